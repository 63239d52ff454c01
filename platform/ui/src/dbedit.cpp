/*
 * Shows a table as a browse with the caller's columns, and searches a table as the clerk types.
 * E_DBEDIT builds the columns, then goes round: stabilise, tell the user function the list's
 * state, read a key, and let the browse apply it or report it as an exception.
 * IncrementalSearch::key changes its text by one letter and seeks the table by the result.
 */
#include "ui/dbedit.hpp"

#include "core/error.hpp"
#include "core/polish.hpp"
#include "dbf/workspace.hpp"
#include "term/keys.hpp"

namespace ui {

namespace key = term::key;

void E_DBEDIT(Ui& ui, dbf::Area& area, int top, int left, int bottom, int right, const DbEditOptions& opt) {
  Browse browse(ui, top, left, bottom, right);
  attachTable(browse, area);
  browse.headSep = opt.headSep;
  browse.colSep = opt.colSep;
  for (std::size_t i = 0; i < opt.fields.size(); ++i) {
    const std::string& f = opt.fields[i];
    Column c;
    c.heading = i < opt.headings.size() ? opt.headings[i] : f;
    if (i < opt.pictures.size()) c.picture = opt.pictures[i];
    int pos = area.fieldPos(f);
    if (pos > 0) {
      // pos is copied because it ends with this pass of the loop, while area is held by reference
      // and outlives the browse, which is local to this call.
      c.block = [&area, pos] { return area.get(pos); };
    } else if (opt.compiler) {
      c.block = opt.compiler(f);
    } else {
      throw core::ArgumentError("E_DBEDIT", "unknown field " + f);
    }
    browse.addColumn(std::move(c));
  }
  term::Console& con = ui.console();
  // The state is reported on the first round and after each key the browse applied. A key it did
  // not apply skips the report for one round, so the user function is not called twice for it.
  bool askIdle = true;
  for (;;) {
    browse.stabilize();
    if (opt.userFunction && askIdle) {
      int mode = area.eof() ? kDbEmpty : browse.hitTop() ? kDbTop : browse.hitBottom() ? kDbBottom : kDbIdle;
      int r = opt.userFunction(mode, browse.colPos());
      if (r == kDbEnd) return;
      if (r == kDbRepaint) {
        browse.refreshAll();
        browse.stabilize();
      }
    }
    askIdle = true;
    int k = con.inkey(0);
    if (browse.applyKey(k)) continue;
    if (!opt.userFunction) {
      if (k == key::Enter || k == key::Esc) return;
      askIdle = false;
      continue;
    }
    int r = opt.userFunction(kDbException, browse.colPos());
    if (r == kDbEnd) return;
    if (r == kDbRepaint) browse.refreshAll();
    askIdle = false;
  }
}

void IncrementalSearch::show(Ui& ui) const { DAJ_WZORZEC(ui, text, label); }

// False means the key is not for the search and nothing has changed; Backspace on an empty text
// only beeps.
bool IncrementalSearch::key(Browse& browse, dbf::Area& area, int k) {
  if (k == key::Backspace) {
    if (text.empty()) {
      browse.ui().console().beep();
      return true;
    }
    // a Polish letter is a pair
    std::size_t n = text.size() >= 2 && core::isPolishPair(text, text.size() - 2) ? 2 : 1;
    text.resize(text.size() - n);
  } else if (k >= 32 && k <= 254) {
    char32_t ch = term::charFromKey(k);
    std::string u8;
    term::appendUtf8(u8, ch);
    text += ch < 128 ? std::string(1, static_cast<char>(k)) : core::storedFromUtf8(u8);
  } else {
    return false;
  }
  show(browse.ui());
  // A soft seek with no match stops at the next higher key, or at the end of the table when there
  // is none; the last record is then shown instead.
  area.seek(core::Value(core::PL_(text)), dbf::SeekMode::Soft);
  if (area.eof()) area.goBottom();
  browse.refreshAll();
  return true;
}

}  // namespace ui
