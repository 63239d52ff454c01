#include "term/backend.hpp"

namespace term {

void DiffBackend::present(const Screen& s) {
  lastDrawn_ = 0;
  for (int r = 0; r < Screen::kRows; ++r) {
    for (int c = 0; c < Screen::kCols; ++c) {
      const Cell& cell = s.cell(r, c);
      if (valid_ && cell == last_.cell(r, c)) continue;
      drawCell(r, c, cell);
      last_.setCell(r, c, cell);
      ++lastDrawn_;
    }
  }
  bool cursorChanged = !valid_ || !cursorValid_ || s.cursorRow() != curRow_ || s.cursorCol() != curCol_ ||
                       s.cursorShape() != shape_;
  valid_ = true;
  if (cursorChanged || lastDrawn_ > 0) {
    curRow_ = s.cursorRow();
    curCol_ = s.cursorCol();
    shape_ = s.cursorShape();
    cursorValid_ = true;
    drawCursor(curRow_, curCol_, shape_);
  }
  if (lastDrawn_ > 0 || cursorChanged) flush();
}

}  // namespace term
