// Pick lists over arrays and the vertical menu. Items are stored texts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ui.hpp"

namespace ui {

// Modes a list's key handler is called with, after each key.
enum ChoiceMode : int {
  kIdle = 0,       // the list moved (or the key was its own)
  kHitTop = 1,     // a move up at the first item
  kHitBottom = 2,  // a move down at the last item
  kException = 3,  // a key the list does not handle itself (Enter, Esc, letters, ...)
  kNoItem = 4,     // no item is available
};
// Verdicts a handler returns.
enum ChoiceVerdict : int {
  kAbort = 0,     // the list returns 0
  kSelect = 1,    // the list returns the current item
  kContinue = 2,  // go on
  kGoto = 3,      // move to the next item starting with the last key's letter
};
// (mode, current item 1-based, row of the current item in the window 0-based)
using ChoiceHandler = std::function<int(int mode, int item, int row)>;

// Array choice list in the rectangle, in the current colour set (element 1
// rows, 2 the current row, 5 unavailable rows). available: one flag per item,
// empty = all. Without a handler: Enter takes the item, Esc gives 0, a letter
// moves to the next available item starting with it. first: the item current
// at the start; windowRow: its row in the window. Key handlers bound with
// SETKEY run while the list waits. Returns the chosen item or 0.
int ACHOICE(Ui& ui, int top, int left, int bottom, int right, const std::vector<std::string>& items,
            const std::vector<bool>& available = {}, const ChoiceHandler& handler = {}, int first = 1,
            int windowRow = 0);

// The position (1-based) of the next item after `position` (wrapping) whose
// first displayed character is the one of the key, case aside; `position`
// when there is none.
int SZUK_ACHOICE(const std::vector<std::string>& items, int position, int key);
int SZUK_ACHOICE(const std::vector<std::string>& items, int position, std::string_view character);

// A key a caller of MENU takes beyond the list's own (one that ends the list
// through extraKeys or that the handler acts on): listed on the list's row
// under its name, or, with an empty name, named in the list's frame by the
// caller's help text.
struct MenuKey {
  std::vector<int> codes;
  std::string name, label;
};

class KeyTable;

struct MenuOptions {
  std::optional<int> row, col;  // top-left corner of the box; centred when missing
  int first = 1;                // item current at the start
  // When given the window stays open after the call and its handle is put
  // here; a handle of an open window given here is used again.
  int* window = nullptr;
  ChoiceHandler handler;
  std::string title;
  std::optional<std::string> colors;  // colour list "normal,current,frame,title,unavailable"
  std::string help;                   // in the lower frame (the keys the row has no room for)
  // The caller's keys, listed on the list's row between Enter and Esc, and
  // the labels of Enter and Esc.
  std::vector<MenuKey> keys;
  std::string enterLabel = "Wybo`r", escLabel = "Rezygnacja";
  // The list's whole key table when the caller names every key itself (the
  // pull-down menu); without it the list names its own.
  const KeyTable* table = nullptr;
  // False keeps the row below as it is while the list runs (a caption the
  // caller shows under a list whose keys it names elsewhere).
  bool ownRow = true;
  std::vector<int> extraKeys;         // keys that end the list with the current item
  // Asked after every key that leaves the list open: true ends the list with
  // the current item, so that a caller whose items changed elsewhere can read
  // them again and show the list anew.
  std::function<bool()> stale;
  std::vector<bool> available;
  int set = kSetChoice;
};

// Vertical choice in a framed box: a letter chooses the (next) item starting
// with it at once; Enter chooses; Esc gives 0. The list is a screen of the
// base while it runs: its row names its keys ("↑↓-Poruszanie, Enter-Wybór",
// the caller's keys, "Esc-Rezygnacja"; the moves go unnamed when the caller's
// keys leave them no room) and the row of the screen below comes back when
// it returns, also when its window stays open.
int MENU(Ui& ui, const std::vector<std::string>& items, const MenuOptions& opt = {});

}  // namespace ui
