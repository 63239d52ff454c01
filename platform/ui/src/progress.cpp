/*
 * Shows the progress of a long operation in up to two windows, a trace line and a set of bars, and
 * checks for Esc between items. A window handle of 0 means closed. The two windows share one key
 * table: nameKeys installs it when either opens, and giveKeysBack restores the caller's table once
 * both are closed.
 */
#include "ui/progress.hpp"

#include <algorithm>

#include "term/keys.hpp"
#include "vars/store.hpp"

namespace ui {

Progress::Progress(Ui& ui) : ui_(ui) {
  // PRZERWANIE reads the key between items; the table names it
  keys_.exit({term::key::Esc}, "Esc", "Przerwanie operacji");
}

Progress::~Progress() {
  closeBars();
  closeTrace();
}

void Progress::nameKeys() {
  ui_.keepStatusRow();
  ui_.status(keys_.statusLine());
  // Saved only for the first window; with a second one open the active table is already keys_, and
  // saving it would lose the caller's.
  if (!named_) outerKeys_ = ui_.activeKeys();
  named_ = true;
  ui_.setActiveKeys(&keys_);
}

void Progress::giveKeysBack() {
  // The close methods set their handle to 0 before calling this, or the keys would never be
  // returned.
  if (!named_ || trace_ != 0 || bars_ != 0) return;
  named_ = false;
  ui_.setActiveKeys(outerKeys_);
}

void Progress::openTrace(std::string_view label, std::string_view blank, int row) {
  closeTrace();
  int lw = shownWidth(label), bw = shownWidth(blank);
  int width = std::min(term::Screen::kCols - 2, lw + bw + 4);
  int left = std::max(0, (term::Screen::kCols - width) / 2);
  int right = left + width - 1;
  // Leaves a row above and below the text for the frame.
  row = std::clamp(row, 1, term::Screen::kRows - 3);
  trace_ = ui_.open(kStyleDialog, row - 1, left, row + 1, right, "", kSetDialog);
  nameKeys();
  int col = ui_.say(row, left + 2, label, ui_.color(kSetDialog, 1), right - 1);
  ui_.say(row, col, blank, ui_.color(kSetDialog, 2), right - 1);
  traceRow_ = row;
  traceCol_ = col;
  ui_.console().refresh();
}

void Progress::closeTrace() {
  if (trace_ != 0 && ui_.isOpen(trace_)) ui_.close(trace_);
  trace_ = 0;
  giveKeysBack();
}

void Progress::openBars(std::string_view title, bool itemBar) {
  closeBars();
  itemBar_ = itemBar;
  barWidth_ = 50;
  barLeft_ = (term::Screen::kCols - barWidth_ - 10) / 2;
  barTop_ = 9;
  int bottom = barTop_ + (itemBar ? 4 : 2);
  bars_ = ui_.open(kStyleDialog, barTop_, barLeft_ - 2, bottom, barLeft_ + barWidth_ + 7, title, kSetDialog);
  nameKeys();
  // bar draws nothing while bars_ is 0, so the window has to be opened first.
  bar(barTop_ + 1, 0, 1);
  if (itemBar) bar(barTop_ + 3, 0, 1);
  ui_.console().refresh();
}

void Progress::bar(int row, long done, long total) {
  if (bars_ == 0) return;
  // A total of 0 or less counts as 1, which avoids dividing by zero. For 3 of 8, 3 * 50 / 8 fills
  // 18 cells and the share shows 37%.
  total = std::max(total, 1L);
  done = std::clamp(done, 0L, total);
  int full = static_cast<int>(done * barWidth_ / total);
  std::u32string cells(static_cast<std::size_t>(full), U'█');
  cells.append(static_cast<std::size_t>(barWidth_ - full), U'░');
  term::Screen& s = ui_.screen();
  s.write(row, barLeft_, cells, ui_.color(kSetDialog, 2));
  char pct[24];  // room for any long, though the share is 0 to 100
  std::snprintf(pct, sizeof pct, "%4ld%%", done * 100 / total);
  s.write(row, barLeft_ + barWidth_ + 1, std::string_view(pct), ui_.color(kSetDialog, 1));
}

void Progress::overall(long done, long total) {
  bar(barTop_ + 1, done, total);
  ui_.console().refresh();
}

void Progress::item(long done, long total) {
  // Without an item bar the window ends at barTop_ + 2, so row barTop_ + 3 would be drawn below
  // it.
  if (bars_ == 0 || !itemBar_) return;
  bar(barTop_ + 3, done, total);
  ui_.console().refresh();
}

void Progress::closeBars() {
  if (bars_ != 0 && ui_.isOpen(bars_)) ui_.close(bars_);
  bars_ = 0;
  giveKeysBack();
}

// Passes on where the blank part begins, through tr_y and tr_x, so that later text can be written
// there.
void TRACE_OPEN(Progress& p, vars::Store& vars, std::string_view label, std::string_view blank, int row) {
  p.openTrace(label, blank, row);
  vars.assign("tr_y", core::Value(p.traceRow()));
  vars.assign("tr_x", core::Value(p.traceCol()));
}

void TRACE_CLOS(Progress& p) { p.closeTrace(); }

bool PRZERWANIE(Ui& ui, std::string_view, bool) {
  term::Console& con = ui.console();
  // Keys read before Esc are dropped; those after it stay unread.
  while (auto k = con.readKey(std::nullopt)) {
    if (*k == term::key::Esc) return true;
  }
  return false;
}

}  // namespace ui
