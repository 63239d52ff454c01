// The user-function browse of the selected table, and the incremental search
// of a table browse.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/read.hpp"
#include "ui/tbrowse.hpp"

namespace dbf {
class Area;
}

namespace ui {

// Modes the user function gets and the answers it gives.
enum DbEditMode : int { kDbIdle = 0, kDbTop = 1, kDbBottom = 2, kDbEmpty = 3, kDbException = 4 };
enum DbEditAnswer : int { kDbEnd = 0, kDbGoOn = 1, kDbRepaint = 2 };

// (mode, current column 1-based) -> answer; LASTKEY tells the key.
using DbEditFunction = std::function<int(int mode, int column)>;

struct DbEditOptions {
  std::vector<std::string> fields;    // column expressions: a field name or a text
  DbEditFunction userFunction;        // none: Enter or Esc ends the browse
  std::vector<std::string> pictures;  // per column; missing or empty: none
  std::vector<std::string> headings;  // per column; missing: the expression
  std::string headSep;                // e.g. the bytes 196 194 196
  std::string colSep = "  ";
  TextCompiler compiler;              // for expressions that are not field names
};

// Browses the area in the rectangle until the user function answers 0 (or,
// without one, until Enter or Esc). The user function is called with mode 4
// after a key the browse does not handle, and when the browse is idle after
// one it did handle (0, or 1/2/3 at the top, at the bottom, on an empty table).
void E_DBEDIT(Ui& ui, dbf::Area& area, int top, int left, int bottom, int right, const DbEditOptions& opt);

// The search of a table browse by typed text: each character extends the
// text, Backspace shortens it (a tone when empty); the collation key of the
// text is sought in the area's current order, the last row taken when the
// seek runs past the end, and the browse redrawn. The search line is shown
// with DAJ_WZORZEC.
struct IncrementalSearch {
  std::string text;  // stored form
  std::string label = "Tekst do szukania ";
  // True when the key was a search key (Backspace or a character 32..254).
  bool key(Browse& b, dbf::Area& area, int key);
  void show(Ui& ui) const;
};

}  // namespace ui
