/*
 * Shows rows of a table or an array as a scrolling grid with headings, frozen columns and a
 * highlighted cell. The data is reached through blocks that the attach functions install, so the
 * grid knows only how to skip, go to an end and test for emptiness. A move first shifts the data
 * source, then adjusts the row or column and marks what is out of date; stabilize later reads and
 * draws that much. Between calls the source must rest on the record of the highlighted row, which
 * is why each probing skip is undone. Column widths and the visible set are worked out before the
 * first use.
 */
#include "ui/tbrowse.hpp"

#include <algorithm>
#include <map>

#include "core/picture.hpp"
#include "core/polish.hpp"
#include "dbf/workspace.hpp"
#include "term/keys.hpp"

namespace ui {

namespace key = term::key;

namespace {

// Decodes stored text and pads it to its byte length: 6 bytes that decode to 5 characters get one
// blank at the end.
std::u32string cells(std::string_view stored) {
  // one blank per backquote pair keeps the stored width
  std::u32string s = core::toCodePoints(stored);
  std::size_t w = stored.size();
  if (s.size() < w) s.append(w - s.size(), U' ');
  return s;
}

// Cuts or pads on the right to exactly the width; a negative width gives an empty text.
std::u32string fit(std::u32string s, int width) {
  s.resize(static_cast<std::size_t>(std::max(width, 0)), U' ');
  return s;
}

// Splits a heading at semicolons. An empty heading still gives one empty line, which layout has to
// allow for.
std::vector<std::string> headingLines(const std::string& h) {
  std::vector<std::string> out;
  std::size_t b = 0;
  for (;;) {
    std::size_t e = h.find(';', b);
    out.push_back(h.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) break;
    b = e + 1;
  }
  return out;
}

// Counts characters after decoding, the unit in which screen columns are reckoned.
int sepWidth(const std::string& s) { return static_cast<int>(core::toCodePoints(s).size()); }

}  // namespace

namespace {

// Live browses by handle (the screen runs in one thread).
std::map<int, Browse*>& liveBrowses() {
  static std::map<int, Browse*> m;
  return m;
}
// Raised before use, so handles start at 1 and one that belonged to a destroyed browse is not
// given out again.
int nextHandle = 0;

}  // namespace

std::string hLine(int width) { return std::string(static_cast<std::size_t>(std::max(width, 0)), '\xc4'); }

// The separator stands between columns and not at the edges: widths 3 and 2 give three line
// characters, the separator, then two more.
std::string boxHeadLine(const std::vector<int>& widths) {
  std::string line;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) line += kBoxHeadSep;
    line += hLine(widths[i]);
  }
  return line;
}

// The registry keeps a bare pointer to this object, which the destructor removes; byHandle then
// answers null for the old handle.
Browse::Browse(Ui& ui, int top, int left, int bottom, int right)
    : ui_(ui), handle_(++nextHandle), top_(top), left_(left), bottom_(bottom), right_(right) {
  liveBrowses()[handle_] = this;
}

Browse::~Browse() { liveBrowses().erase(handle_); }

Browse* Browse::byHandle(int handle) {
  const auto it = liveBrowses().find(handle);
  return it == liveBrowses().end() ? nullptr : it->second;
}

// Clearing `configured_` has the widths measured again at the next move or stabilize, not here.
void Browse::addColumn(Column c) {
  cols_.push_back(std::move(c));
  configured_ = false;
  refreshAll();
}

// Columns count from 1; a number outside the existing ones throws from at().
void Browse::setColumn(int n, Column c) {
  cols_.at(n - 1) = std::move(c);
  configured_ = false;
  refreshAll();
}

// Makes column n current, counting from 1 and clamped to the existing columns, and scrolls
// sideways as far as needed to show it.
void Browse::setColPos(int n) {
  if (!configured_) layout();
  if (cols_.empty()) return;
  colPos_ = std::clamp(n, 1, colCount());
  // A frozen column is in view whatever the scroll position, so only a column past the frozen ones
  // pulls the left edge back.
  if (colPos_ > freeze && colPos_ < leftVis_) leftVis_ = colPos_;
  computeVisible();
  // Column widths differ, so the left edge goes one column at a time and the fit is worked out
  // anew until the target shows or the last column is reached.
  while (colPos_ > rightVis_ && leftVis_ < colCount()) {
    ++leftVis_;
    computeVisible();
  }
  refreshAll();
}

// Depends on `dataTop_`, which layout sets, so callers that need the true height run layout first.
int Browse::rowCount() const { return std::max(0, bottom_ - dataTop_ + 1); }

// Colours count from 1. A number outside the list falls back to the first colour, and an empty
// list to the terminal default.
term::Attr Browse::colour(int n) const {
  if (n >= 1 && n <= static_cast<int>(colors_.size())) return colors_[n - 1];
  return colors_.empty() ? term::kDefaultAttr : colors_[0];
}

std::string Browse::format(const Column& c, const core::Value& v) const {
  if (v.isNil()) return {};
  return core::TRANSFORM(v, c.picture);
}

// Works out colours, heading height, column widths and the first data row. Automatic widths come
// from the headings and the value in the current record alone, so a longer value in another row is
// cut when read.
void Browse::layout() {
  if (colorSpec.empty()) colors_ = {ui_.color(kSetPane, 1), ui_.color(kSetPane, 2)};
  else colors_ = term::parseColorList(colorSpec, ui_.color(kSetPane, 1));
  headLines_ = 0;
  bool anyHeading = false, anySep = !headSep.empty();
  for (const Column& c : cols_) {
    if (!c.heading.empty()) anyHeading = true;
    if (!c.headSep.empty()) anySep = true;
    headLines_ = std::max<int>(headLines_, static_cast<int>(headingLines(c.heading).size()));
  }
  // Each empty heading was counted as one line above; with no heading text at all no line is
  // reserved.
  if (!anyHeading) headLines_ = 0;
  // With `top_` 3, two heading lines and a separator, the data starts at row 6.
  dataTop_ = top_ + headLines_ + (anySep ? 1 : 0);
  widths_.assign(cols_.size(), 0);
  for (std::size_t i = 0; i < cols_.size(); ++i) {
    const Column& c = cols_[i];
    int w = c.width;
    if (w <= 0) {
      for (const std::string& l : headingLines(c.heading)) w = std::max(w, shownWidth(l));
      // On an empty source there is no record to measure, so the block is not called.
      if (c.block && !(emptyBlock && emptyBlock()))
        w = std::max<int>(w, static_cast<int>(cells(format(c, c.block())).size()));
    }
    // A column with neither heading nor value still takes one cell.
    widths_[i] = std::max(1, w);
  }
  freeze = std::clamp(freeze, 0, colCount());
  leftVis_ = std::max(leftVis_, std::min(freeze + 1, colCount()));
  colPos_ = std::clamp(colPos_, 1, std::max(1, colCount()));
  configured_ = true;
  computeVisible();
}

// Chooses the columns that fit: the frozen ones first, then from `leftVis_` on until one does not.
// `visible_` holds indexes from 0, while `leftVis_` and `rightVis_` count from 1.
void Browse::computeVisible() {
  visible_.clear();
  int width = right_ - left_ + 1, used = 0;
  auto tryAdd = [&](int i) {
    int need = widths_[i] + (visible_.empty() ? 0 : sepWidth(cols_[i].colSep.empty() ? colSep : cols_[i].colSep));
    // The first column is taken even if wider than the pane. In a pane of 20, columns of 8 with a
    // one-cell separator use 8, then 17; a third would need 26 and is left out.
    if (!visible_.empty() && used + need > width) return false;
    visible_.push_back(i);
    used += need;
    return true;
  };
  for (int i = 0; i < freeze && i < colCount(); ++i) tryAdd(i);
  leftVis_ = std::clamp(leftVis_, std::min(freeze + 1, colCount()), std::max(1, colCount()));
  // Stays one below `leftVis_` when no scrolled column fits, which the callers read as "not in
  // view".
  rightVis_ = leftVis_ - 1;
  for (int i = leftVis_ - 1; i < colCount(); ++i) {
    if (!tryAdd(i)) break;
    rightVis_ = i + 1;
  }
}

// Fills the cached texts of row r from the record the source stands on now, so the caller must
// have moved the source there first.
void Browse::readRow(int r) {
  auto& row = rows_[r];
  row.clear();
  for (int i : visible_) {
    const Column& c = cols_[i];
    core::Value v = c.block ? c.block() : core::Value();
    CellText ct;
    ct.text = term::encodeUtf8(fit(cells(format(c, v)), widths_[i]));
    // The colour is chosen from the raw value, not from the formatted text.
    if (c.colorBlock) ct.color = c.colorBlock(v);
    row.push_back(std::move(ct));
  }
}

// Paints from the cache without touching the data source, so rows can be repainted while the
// source stands elsewhere.
void Browse::drawRow(int r) {
  term::Screen& s = ui_.screen();
  int y = dataTop_ + r;
  term::Attr normal = colour(1);
  // Rows past the last record are blanked, as the cache there may hold old texts.
  if (r >= filled_) {
    s.fill(y, left_, y, right_, U' ', normal);
    return;
  }
  // With `wholeRow` the bar covers the separators and the rest of the line too; otherwise just the
  // current cell is lit.
  const bool barRow = wholeRow && r == rowPos_;
  const term::Attr between = barRow ? colour(2) : normal;
  int x = left_;
  for (std::size_t k = 0; k < visible_.size(); ++k) {
    int i = visible_[k];
    if (k > 0) {
      const std::string& sep = cols_[i].colSep.empty() ? colSep : cols_[i].colSep;
      x = s.write(y, x, shown(sep), between, right_);
    }
    const CellText& ct = rows_[r][k];
    bool cur = r == rowPos_ && (barRow || i + 1 == colPos_);
    x = s.write(y, x, ct.text, colour(cur ? ct.color.second : ct.color.first), right_);
  }
  if (x <= right_) s.fill(y, x, y, right_, U' ', between);
  if (r == rowPos_) {
    // the cursor rests on the current cell
    int cx = left_;
    for (std::size_t k = 0; k < visible_.size(); ++k) {
      int i = visible_[k];
      if (k > 0) cx += sepWidth(cols_[i].colSep.empty() ? colSep : cols_[i].colSep);
      if (i + 1 == colPos_) break;
      cx += widths_[i];
    }
    s.setCursor(y, std::min(cx, right_));
  }
}

void Browse::drawHeadings() {
  term::Screen& s = ui_.screen();
  term::Attr normal = colour(1);
  for (int l = 0; l < headLines_; ++l) {
    int x = left_;
    for (std::size_t k = 0; k < visible_.size(); ++k) {
      int i = visible_[k];
      if (k > 0) {
        const std::string& sep = cols_[i].colSep.empty() ? colSep : cols_[i].colSep;
        x = s.write(top_ + l, x, shown(sep), normal, right_);
      }
      auto lines = headingLines(cols_[i].heading);
      std::string text = l < static_cast<int>(lines.size()) ? lines[l] : std::string();
      x = s.write(top_ + l, x, fit(core::toCodePoints(text), widths_[i]), normal, right_);
    }
    if (x <= right_) s.fill(top_ + l, x, top_ + l, right_, U' ', normal);
  }
  // Layout leaves this extra row when the browse or a column has a heading separator.
  if (dataTop_ > top_ + headLines_) {
    int y = top_ + headLines_;
    int x = left_;
    char32_t lastFill = U' ';
    for (std::size_t k = 0; k < visible_.size(); ++k) {
      int i = visible_[k];
      const std::string& hs = cols_[i].headSep.empty() ? headSep : cols_[i].headSep;
      std::u32string h = core::toCodePoints(hs);
      // The last character of the separator fills the width of the column, and the whole separator
      // is used for the joint between columns.
      char32_t fill = h.empty() ? U' ' : h.back();
      if (k > 0) {
        const std::string& cs = cols_[i].colSep.empty() ? colSep : cols_[i].colSep;
        int w = sepWidth(cs);
        // The joint is cut or padded to the column separator's width. A "─┬─" over " │ " becomes
        // "─┼─" when there are headings above, and stays as it is when there are none.
        std::u32string j = h;
        j.resize(static_cast<std::size_t>(w), fill);
        // under headings the column line goes on through the separator
        const std::u32string line = core::toCodePoints(cs);
        for (std::size_t p = 0; headLines_ > 0 && p < j.size() && p < line.size(); ++p)
          if (j[p] == U'┬' && line[p] == U'│') j[p] = U'┼';
        x = s.write(y, x, j, normal, right_);
      }
      x = s.write(y, x, std::u32string(static_cast<std::size_t>(widths_[i]), fill), normal, right_);
      lastFill = fill;
    }
    // the line runs on to the edge, also over the room that the next
    // column does not fit into
    if (x <= right_) s.fill(y, x, y, right_, lastFill, normal);
  }
}

// Brings the screen up to date with the least work: the whole window, the current row read anew,
// or just the bar moved. It finishes in one call and returns true.
bool Browse::stabilize() {
  if (!configured_) layout();
  int rows = rowCount();
  // A changed height makes the cached rows useless, so all of them are read again.
  if (static_cast<int>(rows_.size()) != rows) {
    rows_.assign(static_cast<std::size_t>(rows), {});
    full_ = true;
  }
  // Without rows or a source nothing is drawn, and a full refresh that was asked for stays
  // pending.
  if (rows == 0 || !skipBlock) return stable_ = true;
  bool empty = emptyBlock && emptyBlock();
  if (full_) {
    drawHeadings();
    if (empty) {
      filled_ = 0;
      rowPos_ = 0;
    } else {
      rowPos_ = std::clamp(rowPos_, 0, rows - 1);
      // Too few rows after the current one to fill the window: the rows
      // before it come into view.
      const long room = rows - 1 - rowPos_;
      const long below = room > 0 ? skipBlock(room) : 0;
      if (below > 0) skipBlock(-below);
      // With 10 rows, the bar on row 7 and one record after it, `room` is 2 and `below` is 1, so
      // the bar goes to row 8 and the last record lands on row 9.
      if (below < room) rowPos_ = rows - 1 - static_cast<int>(below);
      // Goes to the record of the top row. If fewer records lie before than asked for, the bar
      // moves up to the number really skipped.
      if (rowPos_ > 0) rowPos_ = static_cast<int>(-skipBlock(-rowPos_));
      int at = 0;
      filled_ = 0;
      for (int r = 0; r < rows; ++r) {
        if (r > 0) {
          if (skipBlock(1) != 1) break;
          at = r;
        }
        readRow(r);
        filled_ = r + 1;
      }
      // Reading left the source on the last row filled; this returns it to the record under the
      // bar.
      if (at != rowPos_) skipBlock(rowPos_ - at);
    }
    for (int r = 0; r < rows; ++r) drawRow(r);
  } else if (current_ && !empty) {
    readRow(rowPos_);
    // The row the bar has left is repainted from its cached text.
    if (lastDrawnRow_ >= 0 && lastDrawnRow_ != rowPos_ && lastDrawnRow_ < filled_) drawRow(lastDrawnRow_);
    drawRow(rowPos_);
  } else if (!empty && rowPos_ < filled_) {
    // No text was asked for again, so the bar moves without reading data.
    if (lastDrawnRow_ >= 0 && lastDrawnRow_ != rowPos_ && lastDrawnRow_ < filled_) drawRow(lastDrawnRow_);
    drawRow(rowPos_);
  }
  full_ = current_ = false;
  lastDrawnRow_ = rowPos_;
  return stable_ = true;
}

// Remembers the record and the screen row together, for back; -1 stands for a source that cannot
// tell its place.
Browse::Place Browse::place() const { return {placeBlock ? placeBlock() : -1, rowPos_}; }

// Returns to a remembered place. If the place is unknown the position is left alone, but the
// window is still read again.
void Browse::back(const Place& p) {
  if (p.at >= 0 && toPlaceBlock) {
    toPlaceBlock(p.at);
    rowPos_ = p.row;
  }
  hitTop_ = hitBottom_ = false;
  current_ = false;
  refreshAll();
}

// Only marks the window; the reading and drawing wait for stabilize, so several calls cost one
// redraw.
void Browse::refreshAll() {
  full_ = true;
  stable_ = false;
}

void Browse::refreshCurrent() {
  current_ = true;
  stable_ = false;
}

// ---- record moves

// Before a move: a refresh of the current row asked for is read while the
// row's record is still the current one (a row marked and left at once).
void Browse::moved() {
  hitTop_ = hitBottom_ = false;
  if (current_ && !full_ && rowPos_ < filled_ && !(emptyBlock && emptyBlock())) {
    readRow(rowPos_);
    current_ = false;
  }
}

// The source moves first, and a refused step leaves the row untouched and sets `hitBottom_`.
void Browse::down() {
  if (!configured_) layout();
  moved();
  if (!skipBlock || skipBlock(1) != 1) {
    hitBottom_ = true;
    return;
  }
  if (full_ || rows_.empty() || rowPos_ + 1 >= filled_) {
    // Nothing is drawn yet, or a record appeared below the last row.
    rowPos_ = std::min(rowPos_ + 1, std::max(0, rowCount() - 1));
    refreshAll();
    return;
  }
  if (rowPos_ < rowCount() - 1) {
    ++rowPos_;
  } else {
    // scroll one row up: the rows above keep their texts
    std::rotate(rows_.begin(), rows_.begin() + 1, rows_.end());
    for (int r = 0; r + 1 < rowCount(); ++r) drawRow(r);
    lastDrawnRow_ = -1;
  }
  refreshCurrent();
}

// The mirror of down, except that at the top row the cached rows are shifted instead of all being
// read again.
void Browse::up() {
  if (!configured_) layout();
  moved();
  if (!skipBlock || skipBlock(-1) != -1) {
    hitTop_ = true;
    return;
  }
  if (full_ || rows_.empty()) {
    rowPos_ = std::max(0, rowPos_ - 1);
    refreshAll();
    return;
  }
  if (rowPos_ > 0) {
    --rowPos_;
  } else {
    // Rows A B C become C A B; the slot at the top holds an old text until stabilize reads the new
    // current record into it, so drawing starts at row 1.
    std::rotate(rows_.rbegin(), rows_.rbegin() + 1, rows_.rend());
    filled_ = std::min(filled_ + 1, rowCount());
    for (int r = 1; r < rowCount(); ++r) drawRow(r);
    // The old row number no longer means the same record, and row 1 has just been painted without
    // the bar.
    lastDrawnRow_ = -1;
  }
  refreshCurrent();
}

// Moves the source by one window height and keeps the bar's row; stabilize then builds the window
// around the new record.
void Browse::pageDown() {
  if (!configured_) layout();
  moved();
  int rows = rowCount();
  long n = skipBlock ? skipBlock(rows) : 0;
  if (n == 0) {
    hitBottom_ = true;
    return;
  }
  // Fewer records than a page means the end was reached: with 10 rows and 4 records left, the bar
  // goes to row 9 on the last record.
  if (n < rows) rowPos_ = rows - 1;
  refreshAll();
}

void Browse::pageUp() {
  if (!configured_) layout();
  moved();
  int rows = rowCount();
  long n = skipBlock ? -skipBlock(-rows) : 0;
  if (n == 0) {
    hitTop_ = true;
    return;
  }
  // A short page means the first record was reached, so the bar goes to the top row.
  if (n < rows) rowPos_ = 0;
  refreshAll();
}

void Browse::goTop() {
  moved();
  if (goTopBlock) goTopBlock();
  rowPos_ = 0;
  refreshAll();
}

void Browse::goBottom() {
  if (!configured_) layout();
  moved();
  if (goBottomBlock) goBottomBlock();
  // Asks for the bottom row even when records are few; stabilize corrects it, so 3 records in 10
  // rows put the bar on row 2.
  rowPos_ = rowCount() - 1;
  refreshAll();
}

// ---- column moves

void Browse::colRight() {
  if (!configured_) layout();
  if (colPos_ < colCount()) setColPos(colPos_ + 1);
}

void Browse::colLeft() {
  if (!configured_) layout();
  if (colPos_ > 1) setColPos(colPos_ - 1);
}

// Goes to the leftmost column in view, which is a frozen one if there are any, without going back
// to the first scrolled column.
void Browse::home() {
  if (!configured_) layout();
  if (!visible_.empty()) setColPos(visible_.front() + 1);
}

void Browse::end() {
  if (!configured_) layout();
  if (!visible_.empty()) setColPos(visible_.back() + 1);
}

void Browse::panHome() {
  if (!configured_) layout();
  // Set by hand because setColPos does not scroll back when column 1 is frozen.
  leftVis_ = freeze + 1;
  setColPos(1);
}

void Browse::panEnd() {
  if (!configured_) layout();
  setColPos(colCount());
}

// Scrolls the view by one column and keeps the current column unless it drops out on the right.
void Browse::panLeft() {
  if (!configured_) layout();
  if (leftVis_ > freeze + 1) --leftVis_;
  computeVisible();
  if (colPos_ > rightVis_) colPos_ = rightVis_;
  refreshAll();
}

void Browse::panRight() {
  if (!configured_) layout();
  if (rightVis_ < colCount()) ++leftVis_;
  computeVisible();
  // A frozen current column stays in view, so it is not carried along.
  if (colPos_ > freeze && colPos_ < leftVis_) colPos_ = leftVis_;
  refreshAll();
}

// Shows at the pane's edges whether more columns or records lie outside. It relies on the row
// counts from stabilize, so it belongs after it.
void Browse::drawMarks() {
  if (!configured_) layout();
  term::Screen& s = ui_.screen();
  term::Attr a = colour(1);
  bool above = false, below = false;
  if (skipBlock && filled_ > 0) {
    // Tries to go one record above the top row: from row 2 that is 3 back, and only a full 3
    // proves there is more. The next skip returns by the number really moved.
    long back = -skipBlock(-(rowPos_ + 1));
    above = back == rowPos_ + 1;
    skipBlock(back);
    // The same below: with 10 rows filled and the bar on row 2, 8 steps forward reach one past row
    // 9.
    long fwd = skipBlock(filled_ - rowPos_);
    below = fwd == filled_ - rowPos_;
    skipBlock(-fwd);
  }
  int markRow = headLines_ > 0 ? top_ : dataTop_;
  // A mark cell shows the mark or else what was there before the first
  // marks were drawn (the frame's line, or a blank inside a wider pane).
  auto mark = [&](int row, int col, bool on, char32_t ch) {
    if (!term::Screen::inside(row, col)) return;
    // The cell is stored on the first call for this spot and kept afterwards, so a mark drawn
    // later is not taken for the background.
    auto [it, added] = underMarks_.try_emplace({row, col}, s.cell(row, col));
    // a mark left by an earlier browse in the same place stood on a frame
    if (added && std::u32string_view(U"◄►▲▼").find(it->second.ch) != std::u32string_view::npos)
      it->second.ch = U'│';
    s.setCell(row, col, on ? term::Cell{ch, a} : it->second);
  };
  mark(markRow, left_ - 1, !visible_.empty() && leftVis_ > freeze + 1, U'◄');
  mark(markRow, right_ + 1, rightVis_ < colCount(), U'►');
  mark(dataTop_, right_ + 1, above, U'▲');
  mark(bottom_, right_ + 1, below, U'▼');
}

const std::vector<int>& Browse::moveKeys() {
  static const std::vector<int> codes{key::Down,   key::Up,    key::PgDn,     key::PgUp,    key::CtrlPgUp,
                                      key::CtrlPgDn, key::Right, key::Left,     key::Home,    key::End,
                                      key::CtrlHome, key::CtrlEnd, key::CtrlLeft, key::CtrlRight};
  return codes;
}

// Carries out a move key and returns true; other keys return false and are left to the caller.
bool Browse::applyKey(int k) {
  // The column moves do not call this themselves, so it is done here to clear the end flags and
  // save a pending row. For record moves the second call finds nothing left to read.
  moved();
  switch (k) {
    case key::Down: down(); return true;
    case key::Up: up(); return true;
    case key::PgDn: pageDown(); return true;
    case key::PgUp: pageUp(); return true;
    case key::CtrlPgUp: goTop(); return true;
    case key::CtrlPgDn: goBottom(); return true;
    case key::Right: colRight(); return true;
    case key::Left: colLeft(); return true;
    case key::Home: home(); return true;
    case key::End: end(); return true;
    case key::CtrlHome: panHome(); return true;
    case key::CtrlEnd: panEnd(); return true;
    case key::CtrlLeft: panLeft(); return true;
    case key::CtrlRight: panRight(); return true;
    default: return false;
  }
}

// ---- data sources

namespace {

// The current record read again from the file: deleted meanwhile.
bool recordGone(dbf::Area& a) {
  if (a.eof()) return false;
  // Going to the record already current makes the area fetch it again, so a deletion by another
  // user is seen.
  a.goTo(a.recno());
  return a.deleted();
}

// Skips n records either way, stopping at the ends and before a record that
// `inside` refuses; the number skipped.
template <class Inside>
long skipWithin(dbf::Area& a, long n, Inside inside) {
  long done = 0;
  if (n == 0) {
    a.skip(0);
    return 0;
  }
  while (done < n) {
    a.skip(1);
    // One step too far is taken back, leaving the area on the last accepted record. Asked for 5
    // with 2 such records ahead, it returns 2.
    if (a.eof() || !inside(a)) {
      a.skip(-1);
      break;
    }
    ++done;
  }
  while (done > n) {
    a.skip(-1);
    // At the beginning no step is taken back, unlike after a refused record. The count is negative
    // in this direction.
    if (a.bof()) break;
    if (!inside(a)) {
      a.skip(1);
      break;
    }
    --done;
  }
  return done;
}

}  // namespace

long skipArea(dbf::Area& a, long n) {
  return skipWithin(a, n, [](dbf::Area&) { return true; });
}

namespace {

// The record of the current row, and the move back to it (the top of the
// list from its end) with what the area held unwritten given up.
void attachPlace(Browse& b, dbf::Area& a) {
  // Gives 0 for an area at its end, which the move back answers by going to the top. The blocks
  // refer to the browse and the area, so both must stay in place while they are in use.
  b.placeBlock = [&a] { return a.eof() ? 0L : static_cast<long>(a.recno()); };
  b.toPlaceBlock = [&b, &a](long at) {
    // Comes before the move, so that unwritten changes are dropped and not carried into it.
    a.discard();
    if (at > 0) a.goTo(static_cast<std::uint32_t>(at));
    else if (b.goTopBlock) b.goTopBlock();
  };
}

}  // namespace

void attachTable(Browse& b, dbf::Area& a) {
  b.goTopBlock = [&a] { a.goTop(); };
  b.goBottomBlock = [&a] { a.goBottom(); };
  b.skipBlock = [&a](long n) { return skipArea(a, n); };
  b.emptyBlock = [&a] { return a.eof(); };
  b.vanishedBlock = [&a] { return recordGone(a); };
  attachPlace(b, a);
}

// Limits the browse to records whose index key starts with k; an empty k means the whole table.
// The blocks keep their own copies of k.
void attachTable(Browse& b, dbf::Area& a, std::string k) {
  if (k.empty()) return attachTable(b, a);
  b.goTopBlock = [&a, k] { NA_GORE(a, k); };
  b.goBottomBlock = [&a, k] { NA_DOL(a, k); };
  b.skipBlock = [&a, k](long n) { return DO_REKORDU(a, n, k); };
  // Testing for the end is enough, because the two go-to-end blocks put the area there when no key
  // matches.
  b.emptyBlock = [&a] { return a.eof(); };
  b.vanishedBlock = [&a] { return recordGone(a); };
  attachPlace(b, a);
}

// The position counts from 1 and belongs to the caller, so it must outlive the browse's blocks.
// The size is asked for at each use, so the array may grow or shrink meanwhile.
void attachArray(Browse& b, std::function<std::size_t()> count, int& pos) {
  b.placeBlock = [&pos] { return static_cast<long>(pos); };
  b.toPlaceBlock = [&pos, count](long at) {
    pos = static_cast<int>(std::clamp<long>(at, 1, std::max(1L, static_cast<long>(count()))));
  };
  b.goTopBlock = [&pos] { pos = 1; };
  b.goBottomBlock = [&pos, count] { pos = static_cast<int>(count()); };
  b.skipBlock = [&pos, count](long n) {
    long size = static_cast<long>(count());
    // With 5 elements, position 4 and n of 3, the target is clamped to 5 and the result is 1.
    long to = std::clamp<long>(pos + n, 1, std::max(1L, size));
    long done = to - pos;
    pos = static_cast<int>(to);
    return done;
  };
  b.emptyBlock = [count] { return count() == 0; };
}

namespace {

// True when the current key begins with k: "AB" matches "ABC" but not "A". A key that is not a
// string does not match.
bool keyMatches(dbf::Area& a, const std::string& k) {
  if (a.eof()) return false;
  core::Value v = a.keyValue();
  return v.isString() && v.str().compare(0, k.size(), k) == 0;
}

// Leaves the area past its last record, the state the browse reads as empty.
void toEnd(dbf::Area& a) {
  a.goBottom();
  if (!a.eof()) a.skip(1);
}

}  // namespace

void NA_GORE(dbf::Area& a, const std::string& k) {
  if (k.empty()) return a.goTop();
  // The soft seek stops at the first key not below k, which may already lie outside the prefix,
  // hence the check after it.
  a.seek(core::Value(k), dbf::SeekMode::Soft);
  if (!keyMatches(a, k)) toEnd(a);
}

void NA_DOL(dbf::Area& a, const std::string& k) {
  if (k.empty()) return a.goBottom();
  // Seek the first key past the prefix, then step one back.
  std::string next = k;
  while (!next.empty() && static_cast<unsigned char>(next.back()) == 0xFF) next.pop_back();
  // Nothing but 0xFF bytes means no greater prefix can be formed, so the last record is the
  // candidate.
  if (next.empty()) {
    a.goBottom();
  } else {
    // "AB" becomes "AC", and "A" followed by 0xFF becomes "B", the trailing 0xFF having been
    // removed so that the byte cannot overflow.
    next.back() = static_cast<char>(static_cast<unsigned char>(next.back()) + 1);
    a.seek(core::Value(next), dbf::SeekMode::Soft);
    // No key lies past the prefix, so the last record of the table is the one to test.
    if (a.eof()) a.goBottom();
    else a.skip(-1);
  }
  // The record before may belong to a smaller key when no record has the prefix.
  if (!keyMatches(a, k)) toEnd(a);
}

long DO_REKORDU(dbf::Area& a, long n, const std::string& k) {
  if (k.empty()) return skipArea(a, n);
  return skipWithin(a, n, [&k](dbf::Area& x) { return keyMatches(x, k); });
}

// ---- runtime names

bool DBSTABILIZE(Browse& b) { return b.stabilize(); }
void TBSTRZALKI(Browse& b) { b.drawMarks(); }
// Handles the record moves alone; for the column keys it returns false, so a caller can treat them
// in its own way.
bool OBS_OBIEKT(int k, Browse& b) {
  switch (k) {
    case key::Down: case key::Up: case key::PgDn: case key::PgUp: case key::CtrlPgUp: case key::CtrlPgDn:
      return b.applyKey(k);
    default: return false;
  }
}

void WPRAWO(Browse& b) { b.colRight(); }
void WLEWO(Browse& b) { b.colLeft(); }
void CTRLWPRAWO(Browse& b) { b.panRight(); }
void CTRLWLEWO(Browse& b) { b.panLeft(); }
void DOPOCZATKU(Browse& b) { b.panHome(); }
void DOKONCA(Browse& b) { b.panEnd(); }

// Steps away from a current record that was deleted meanwhile and asks for a full redraw; true
// tells the caller that the position changed. Sources without a `vanishedBlock`, such as a plain
// array, answer false.
bool IFDELFRESH(Browse& b) {
  if (!b.vanishedBlock || !b.vanishedBlock()) return false;
  if (b.skipBlock) b.skipBlock(1);
  // If the step left the source at its end, the last record becomes the current one.
  if (b.emptyBlock && b.emptyBlock() && b.goBottomBlock) b.goBottomBlock();
  b.refreshAll();
  return true;
}

}  // namespace ui
