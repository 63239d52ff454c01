// The screen library's context: colour sets, the window stack, the status
// line. Every call takes the Ui explicitly; a Ui works on one Console.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/console.hpp"

namespace ui {

using term::Attr;

// Colour set numbers.
inline constexpr int kSetFull = 32;     // full-screen option windows
inline constexpr int kSetTitle = 33;    // the title line (row 23)
inline constexpr int kSetPane = 35;     // panes and browse grids
inline constexpr int kSetChoice = 36;   // choice lists
inline constexpr int kSetWarning = 37;  // warnings, message boxes
inline constexpr int kSetDialog = 38;   // dialogs and entry forms

// Colours of a set, by element number:
//   1 normal text, 2 emphasised (the highlighted row, the active button),
//   3 frame, 4 title, 5 unavailable rows and dim text, 6 entry field,
//   7 active entry field, 8 hot-key letter.
inline constexpr int kElements = 8;

inline constexpr int kStatusRow = 24;
inline constexpr int kTitleRow = 23;

// Window styles of ROZWIN_.
inline constexpr int kStyleTitled = 2;   // double frame, title in the top edge
inline constexpr int kStyleFrame = 1;    // single frame, no title
inline constexpr int kStyleDialog = -2;  // titled dialog box with a shadow

// The status line and the depth of its history at one moment, to be put back.
struct StatusState {
  std::string line;
  std::size_t depth = 0;
};

struct Window {
  int handle = 0;
  int style = 0;
  int top = 0, left = 0, bottom = 0, right = 0;
  int set = kSetFull;
  term::SavedRegion under;
  int cursorRow = 0, cursorCol = 0;
  term::CursorShape cursorShape = term::CursorShape::Underline;
  // the title row as it was before a search line was shown over it
  std::optional<term::SavedRegion> titleRow;
  // the status line as it was before the window showed its own keys
  std::optional<StatusState> status;
};

class KeyTable;

class Ui {
public:
  explicit Ui(term::Console& con);

  term::Console& console() { return con_; }
  term::Screen& screen() { return con_.screen(); }

  // Colour sets. Unknown sets read as set 32; missing elements as element 1.
  void defineSet(int set, std::vector<std::string> colours);
  std::string colorText(int set, int element = 1) const;
  Attr color(int set, int element = 1) const;
  int currentSet() const { return set_; }
  // Makes the set current (its normal colour becomes the drawing colour);
  // returns the previous set.
  int selectSet(int set);
  // Colour of the next outputs (the runtime's current colour).
  Attr drawColor() const { return draw_; }
  void setDrawColor(Attr a) { draw_ = a; }

  // Windows, innermost last. open() saves what is under the window (and its
  // shadow) and draws it; close() closes the window and every window opened
  // after it, restoring the screen. Unknown handles are ignored.
  int open(int style, int top, int left, int bottom, int right, std::string_view title, int set);
  void close(int handle);
  bool isOpen(int handle) const;
  const std::vector<Window>& windows() const { return wins_; }
  // The title row goes back to what it shows now when the innermost window
  // closes (a line drawn there belongs to that window).
  void keepTitleRow();
  // The same for the status line: the innermost window shows its own keys
  // there and the line of the screen below comes back when it closes.
  void keepStatusRow();

  // Status line (row 24). show() puts a text (stored form); the number forms
  // follow STATLINE.
  void status(std::string_view stored);
  void statusNumber(int n);
  const std::string& statusText() const { return statusLine_; }
  // The status line and its history as they are now, to be put back after a
  // dialog that shows its own line.
  using StatusState = ui::StatusState;
  StatusState statusState() const { return {statusLine_, statusStack_.size()}; }
  void restoreStatus(const StatusState& st);
  // Texts of the numbered status lines; defineStatus replaces or adds one.
  void defineStatus(int n, std::string stored);

  // Writes a stored text (backquote pairs shown as Polish letters) in the
  // colour given, clipped at maxCol; returns the column after it.
  int say(int row, int col, std::string_view stored, Attr a, int maxCol = term::Screen::kCols - 1);
  // The key table of the screen running now (see ui/screen.hpp); nullptr
  // outside a screen of the base.
  const KeyTable* activeKeys() const { return activeKeys_; }
  void setActiveKeys(const KeyTable* keys) { activeKeys_ = keys; }

  // Key wait that keeps the screen current; see Console::inkey.
  int inkey(std::optional<double> seconds) { return con_.inkey(seconds); }

private:
  void drawStatus();

  term::Console& con_;
  std::map<int, std::vector<std::string>> sets_;
  int set_ = kSetFull;
  Attr draw_ = term::kDefaultAttr;
  std::vector<Window> wins_;
  int nextHandle_ = 1;

  struct StatusEntry {
    std::string text;
    bool mark = false;  // saved by STATLINE(0)
  };
  std::string statusLine_;
  std::vector<StatusEntry> statusStack_;
  std::map<int, std::string> statusTexts_;
  const KeyTable* activeKeys_ = nullptr;

  friend void STATLINE(Ui&, int, bool);
  friend void STATLINE(Ui&, std::string_view, bool);
};

// Display form of a stored text (UTF-8) and its width in cells.
std::string shown(std::string_view stored);
int shownWidth(std::string_view stored);
// A status line (stored form) as it fits the 80 columns of the status row,
// items "key-label" separated by commas. A line that fits stays as it is;
// else one rule shortens it: the blanks around each item's dash and after
// each comma go; then, while it is still too long, the longest label of the
// items is cut by one letter and ends with a dot. The way out (the item whose
// key starts with Esc, else the last) is never cut.
std::string fitStatus(std::string_view stored);

// ---- Runtime names ----

// Opens a framed window and returns its handle (styles 2, 1, -2).
int ROZWIN_(Ui& ui, int style, int top, int left, int bottom, int right, std::string_view title, int set);
// Closes the window (and any opened inside it after it), restoring the screen.
void ZWIN(Ui& ui, int handle);

// Status line: a text shown unchanged, or a number: 0 keeps the line shown
// now and empties it, -1 (and 2) bring back the line kept by the latest 0 (or,
// without one, the line shown before), other numbers show the library's text.
void STATLINE(Ui& ui, std::string_view text, bool redraw = true);
void STATLINE(Ui& ui, int number, bool redraw = true);

// Colours.
int K_SET_ZESTAW(Ui& ui, int set);
std::string K_SET_KOLOR(Ui& ui, int zero, int set, int n = 1);
// mode -1: the set's emphasised (normal) colour becomes the drawing colour and
// "" is returned; mode 0: the colour text is returned (set: given or current).
std::string K_BOLD(Ui& ui, int mode, std::optional<int> set = std::nullopt);
std::string K_NORM(Ui& ui, int mode, std::optional<int> set = std::nullopt);
// K_NORM(): back to the normal colour of the current set.
void K_NORM(Ui& ui);
// The colour list of a choice list of the set (normal, emphasised, ..).
std::string K_SPEC_MEN(Ui& ui, int zero, int set);
// K_CLEAR(1): clears the whole screen in the current set's colour.
void K_CLEAR(Ui& ui, int what);
// The mark character used in check lists ("*" gives the tick).
std::string KODY_RAMEK(std::string_view what);
// The screen character of a console code, as a stored text: 24..27 the arrows
// up, down, right and left; 64 the free-day marker of the calendars (a light
// shade); any other code 1..255 its own byte; "" outside that range.
std::string UNICHR(int code);
// The search line of a browse at the title row: label then the text typed.
void DAJ_WZORZEC(Ui& ui, std::optional<std::string_view> text, std::string_view label);

}  // namespace ui
