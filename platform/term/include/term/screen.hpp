// The logical 80x25 screen: cells of one displayed character and one colour.
#pragma once

#include "core/utf8.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace term {

// Colour attribute: foreground in the low nibble, background in the high one,
// with the console's 16 colours (0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, 8..15 their bright forms).
using Attr = std::uint8_t;
inline constexpr Attr kDefaultAttr = 0x07;
constexpr Attr makeAttr(int fg, int bg) { return static_cast<Attr>((fg & 15) | ((bg & 15) << 4)); }

// Colour text in the runtime's form: "W+/B", "N/W", "GR+/RB*", "15/1".
// Letters N B G BG R RB GR W, "+" bright foreground, "*" bright background;
// an empty part keeps the default's. Only the first item of a list is read.
Attr parseColor(std::string_view text, Attr dflt = kDefaultAttr);
// Items of a list "W/B,N/W,..." one by one; empty items take dflt.
std::vector<Attr> parseColorList(std::string_view text, Attr dflt = kDefaultAttr);
std::string colorText(Attr a);

// A cell holds the displayed character as a Unicode code point: a stored
// text's backquote pair occupies one cell holding the Polish letter.
struct Cell {
  char32_t ch = U' ';
  Attr attr = kDefaultAttr;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Frame characters in the order: top-left, top, top-right, right,
// bottom-right, bottom, bottom-left, left.
inline constexpr std::u32string_view kFrameSingle = U"┌─┐│┘─└│";
inline constexpr std::u32string_view kFrameDouble = U"╔═╗║╝═╚║";
inline constexpr std::u32string_view kFrameDoubleTop = U"╒═╕│╛═╘│";

// Cursor shapes as SETCURSOR numbers them.
enum class CursorShape : int { Hidden = 0, Underline = 1, Block = 2, Half = 3, UpperHalf = 4 };

struct SavedRegion {
  int top = 0, left = 0, bottom = -1, right = -1;
  std::vector<Cell> cells;
};

class Screen {
public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Screen();

  int rows() const { return kRows; }
  int cols() const { return kCols; }
  static bool inside(int row, int col) { return row >= 0 && row < kRows && col >= 0 && col < kCols; }

  const Cell& cell(int row, int col) const { return cells_[row * kCols + col]; }
  void setCell(int row, int col, Cell c);  // ignored outside the screen

  // Writes UTF-8 text from (row, col), one cell per code point, clipped at
  // the screen's edges (and at maxCol when given). Returns the column after
  // the last character written or skipped. Invalid bytes show as '?'.
  int write(int row, int col, std::string_view utf8, Attr a, int maxCol = kCols - 1);
  int write(int row, int col, std::u32string_view text, Attr a, int maxCol = kCols - 1);
  void fill(int top, int left, int bottom, int right, char32_t ch, Attr a);
  void clear(Attr a = kDefaultAttr) { fill(0, 0, kRows - 1, kCols - 1, U' ', a); }
  // A frame on the rectangle's edge; with fillInside the inside is cleared.
  void box(int top, int left, int bottom, int right, std::u32string_view frame, Attr a,
           bool fillInside = true);

  SavedRegion save(int top, int left, int bottom, int right) const;
  void restore(const SavedRegion& r);

  void setCursor(int row, int col) { curRow_ = row; curCol_ = col; }
  int cursorRow() const { return curRow_; }
  int cursorCol() const { return curCol_; }
  void setCursorShape(CursorShape s) { shape_ = s; }
  CursorShape cursorShape() const { return shape_; }

  // Read-back: one row as UTF-8 (full width), all rows, one row's colours as
  // colour texts separated by blanks (one per cell).
  std::string line(int row) const;
  std::vector<std::string> lines() const;
  std::string colors(int row) const;
  // The rows joined with newlines and trailing blanks removed (for test messages).
  std::string dump() const;

private:
  std::vector<Cell> cells_;
  int curRow_ = 0, curCol_ = 0;
  CursorShape shape_ = CursorShape::Underline;
};

// UTF-8 helpers.
// Bytes that are not UTF-8 show as "?".
inline std::u32string decodeUtf8(std::string_view s) { return core::decodeUtf8(s, U'?'); }
using core::appendUtf8;
using core::encodeUtf8;

}  // namespace term
