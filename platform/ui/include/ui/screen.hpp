// The screen base. A screen declares its keys once, in a key table (keys,
// name, label, action), and the table drives both the dispatch and the
// status line: a key on the status line always works, and a key that works
// is on the status line (moves left to the browse are the only unlisted
// keys, and say so by an empty name).
//
// The base owns what the screen puts on the console: its windows, its
// colour set, its status line and the title row are taken when it opens
// them and given back when the screen object ends, whichever way it ends
// (Esc, the console's close, an error, an exception). It runs the shared
// loop: over a browse the BrowseLoop (standard row and column moves first),
// or, for a screen without one, the same round of idle, key and dispatch.
//
// Data in use on another workstation (ui::inUseElsewhere: a lock or a
// group's journal waited for to the bound, or the wait given up with Esc)
// met in a round or in a key's action does not end the screen: the clerk is
// told, the screen stays where it stood before the key (a browse goes back
// to its row) and reads nothing until the next key, which leaves when it is
// a way out and otherwise reads the rows again and acts, trying again. The
// console's close (term::ConsoleClosed) goes through, as any other failure.
//
// While a screen runs, the Ui knows its key table (Ui::activeKeys), so that
// a test walking the screen can check its status line against its keys.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/list_keys.hpp"
#include "ui/guards.hpp"
#include "ui/ui.hpp"

namespace ui {

struct ScreenKey {
  std::vector<int> codes;                // the key codes that start it
  std::string name;                      // as the status line names it ("F4", "Ctrl+Ins"); empty: not listed
  std::string label;                     // what it does ("Edycja")
  std::function<Next(int code)> action;  // Stop leaves the screen
  bool exit = false;                     // the way out (listed last)
};

class KeyTable {
public:
  // A listed key.
  KeyTable& add(std::vector<int> codes, std::string name, std::string label, std::function<Next(int)> action);
  // A key that is not listed: a move that the status line does not name.
  KeyTable& quiet(std::vector<int> codes, std::function<Next(int)> action);
  // The way out; the action (when given) runs first and may keep the screen
  // open by answering Go.
  KeyTable& exit(std::vector<int> codes, std::string name, std::string label,
                 std::function<Next(int)> action = {});
  // The entry of a key code; nullptr when no entry has it.
  const ScreenKey* find(int code) const;
  const std::vector<ScreenKey>& entries() const { return keys_; }
  // "name-label" of the listed keys in table order, the way out last,
  // separated by ", " (stored form; fitStatus fits it to the row).
  std::string statusLine() const;
  // The exit codes (the loop ends on them after their action).
  std::vector<int> exitCodes() const;

private:
  std::vector<ScreenKey> keys_;
};

// The key names a status line lists, in order (the text before each item's
// dash, trimmed); works on the stored and on the shown form alike.
std::vector<std::string> statusKeys(std::string_view line);
// Empty when the status row shown (UTF-8, as the screen holds it) lists
// exactly the table's listed keys in the table's order (the way out last),
// fits the 80 columns, and each listed key's codes reach their entry; else
// what disagrees.
std::string keyTableMismatch(const KeyTable& table, std::string_view statusRow);

// Whether the failure is data in use on another workstation, which a screen
// outlives (the next key tries again).
bool inUseElsewhere(const std::exception& e);
// The clerk told of it: the failure's standard message.
void tellInUse(Ui& ui, const std::exception& e);

class Reader;

// The keys of a choice whose list (MENU, ACHOICE) reads them itself; the
// table names them: the moves, Enter, Esc.
void choiceKeys(KeyTable& keys);
// The keys of a form whose reader takes them: Enter, Ins (the reader's
// insert mode), Esc.
void readerKeys(KeyTable& keys, Reader& reader);

class Screen {
public:
  explicit Screen(Ui& ui);
  virtual ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  Ui& ui() { return ui_; }
  KeyTable& keys() { return keys_; }

  // A window of the screen, closed when the screen ends (the first one
  // closes those opened inside it too).
  int openWindow(int style, int top, int left, int bottom, int right, std::string_view title, int set);
  // The current colour set for the screen's life (the first call remembers
  // the one to give back).
  void useColours(int set);
  // Writes the title row; what it showed before comes back at the end.
  void title(std::string_view stored);
  // Shows the status line built from the key table.
  void showStatus();

  // Runs the loop until a way out or an action's Stop; returns the key that
  // ended it (0 when `prepare` did). Over a browse: BrowseLoop with the
  // standard moves; a key the table does not have does nothing. After each
  // action the status line is shown again (an action may have shown its own).
  int run(Browse* browse);

  // Hooks of the loop (see BrowseLoop).
  std::function<Next()> prepare;
  std::function<void()> afterKey;
  std::function<void()> idle;
  std::function<std::optional<int>()> pendingKey;
  // Data in use elsewhere: how the clerk is told (the failure's standard
  // message when empty), and what a screen keeping rows of its own reads
  // again before the next key tries again.
  std::function<void(const std::exception&)> inUse;
  std::function<void()> reread;
  bool rowKeys = true, columnKeys = true, refreshVanished = true;
  bool marks = true;  // the scroll marks of a fully shown list

private:
  Next dispatch(int k);
  void metInUse(const std::exception& e);

  Ui& ui_;
  KeyTable keys_;
  KeepStatus status_;
  KeepTitleRow titleRow_;
  std::optional<ScopedColourSet> colours_;
  std::vector<std::unique_ptr<ScopedWindow>> windows_;
  const KeyTable* outerKeys_;
};

}  // namespace ui
