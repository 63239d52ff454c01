// Output and key input behind the console: a real terminal or a headless one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "term/screen.hpp"

namespace term {

class Backend {
public:
  virtual ~Backend() = default;
  // Brings the device up to date with the logical screen (cells and cursor).
  virtual void present(const Screen& s) = 0;
  // The next key in the runtime's codes. timeoutMs < 0 waits for ever, 0 only
  // looks; nullopt when no key came in time.
  virtual std::optional<int> readKey(int timeoutMs) = 0;
  // Discards keys typed ahead that the device still holds.
  virtual void drainTypeahead() {}
  // A read asked for after the close key was given (the console raises
  // ConsoleClosed for it): a device may end a program that keeps asking.
  virtual void readAfterClose() {}
  virtual void setTitle(std::string_view utf8) = 0;
  virtual void beep() {}
};

// A backend that remembers what it last drew and sends only changed cells.
class DiffBackend : public Backend {
public:
  void present(const Screen& s) override;
  // Forgets what is on the device: the next present draws every cell.
  void invalidate() { valid_ = false; }
  // Cells sent by the last present.
  std::size_t lastDrawn() const { return lastDrawn_; }

protected:
  virtual void drawCell(int row, int col, const Cell& c) = 0;
  virtual void drawCursor(int row, int col, CursorShape shape) = 0;
  virtual void flush() {}
  const Screen& drawn() const { return last_; }

private:
  Screen last_;
  bool valid_ = false;
  bool cursorValid_ = false;
  int curRow_ = -1, curCol_ = -1;
  CursorShape shape_ = CursorShape::Underline;
  std::size_t lastDrawn_ = 0;
};

}  // namespace term
