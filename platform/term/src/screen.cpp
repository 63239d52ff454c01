#include "term/screen.hpp"

#include <algorithm>
#include <cctype>

namespace term {

namespace {

// Runtime colour letters in console order.
constexpr const char* kLetters[8] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};

// Parses one side ("W+", "bg*", "15"); returns -1 when empty.
int parseSide(std::string_view s, bool& bright) {
  int value = -1;
  std::string letters;
  std::string digits;
  for (char ch : s) {
    if (ch == '+' || ch == '*') bright = true;
    else if (std::isdigit(static_cast<unsigned char>(ch))) digits += ch;
    else if (std::isalpha(static_cast<unsigned char>(ch)))
      letters += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  if (!digits.empty()) return std::stoi(digits.substr(0, 3)) & 15;
  if (letters.empty()) return value;
  // Order of letters does not matter: "GB" is "BG".
  bool b = letters.find('B') != std::string::npos;
  bool g = letters.find('G') != std::string::npos;
  bool r = letters.find('R') != std::string::npos;
  bool w = letters.find('W') != std::string::npos;
  if (w) return 7;
  return (b ? 1 : 0) | (g ? 2 : 0) | (r ? 4 : 0);
}

// Control characters show as the console's glyphs (24 and 25 are the arrows).
constexpr char32_t kControlGlyphs[32] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};

}  // namespace

Attr parseColor(std::string_view text, Attr dflt) {
  if (auto comma = text.find(','); comma != std::string_view::npos) text = text.substr(0, comma);
  int fg = dflt & 15, bg = dflt >> 4;
  auto slash = text.find('/');
  std::string_view f = text.substr(0, slash);
  std::string_view b = slash == std::string_view::npos ? std::string_view{} : text.substr(slash + 1);
  bool fb = false, bb = false;
  int fv = parseSide(f, fb);
  int bv = parseSide(b, bb);
  if (fv >= 0) fg = fv | (fb ? 8 : 0);
  else if (fb) fg |= 8;
  if (bv >= 0) bg = bv | (bb ? 8 : 0);
  else if (bb) bg |= 8;
  // "+" on the background side makes it bright as well.
  return makeAttr(fg, bg);
}

std::vector<Attr> parseColorList(std::string_view text, Attr dflt) {
  std::vector<Attr> out;
  std::size_t pos = 0;
  while (true) {
    auto comma = text.find(',', pos);
    auto item = text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    out.push_back(parseColor(item, dflt));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return out;
}

std::string colorText(Attr a) {
  int fg = a & 15, bg = a >> 4;
  std::string s = kLetters[fg & 7];
  if (fg & 8) s += '+';
  s += '/';
  s += kLetters[bg & 7];
  if (bg & 8) s += '*';
  return s;
}

Screen::Screen() : cells_(kRows * kCols) {}

void Screen::setCell(int row, int col, Cell c) {
  if (inside(row, col)) cells_[row * kCols + col] = c;
}

int Screen::write(int row, int col, std::string_view utf8, Attr a, int maxCol) {
  return write(row, col, decodeUtf8(utf8), a, maxCol);
}

int Screen::write(int row, int col, std::u32string_view text, Attr a, int maxCol) {
  maxCol = std::min(maxCol, kCols - 1);
  for (char32_t ch : text) {
    if (ch < 0x20) ch = kControlGlyphs[ch];
    if (row >= 0 && row < kRows && col >= 0 && col <= maxCol) cells_[row * kCols + col] = Cell{ch, a};
    ++col;
  }
  return col;
}

void Screen::fill(int top, int left, int bottom, int right, char32_t ch, Attr a) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) cells_[r * kCols + c] = Cell{ch, a};
}

void Screen::box(int top, int left, int bottom, int right, std::u32string_view f, Attr a, bool fillInside) {
  if (bottom < top || right < left) return;
  if (f.size() < 8) f = kFrameSingle;
  if (fillInside) fill(top + 1, left + 1, bottom - 1, right - 1, f.size() > 8 ? f[8] : U' ', a);
  for (int c = left + 1; c < right; ++c) {
    setCell(top, c, {f[1], a});
    setCell(bottom, c, {f[5], a});
  }
  for (int r = top + 1; r < bottom; ++r) {
    setCell(r, left, {f[7], a});
    setCell(r, right, {f[3], a});
  }
  setCell(top, left, {f[0], a});
  setCell(top, right, {f[2], a});
  setCell(bottom, right, {f[4], a});
  setCell(bottom, left, {f[6], a});
}

SavedRegion Screen::save(int top, int left, int bottom, int right) const {
  SavedRegion r;
  r.top = std::max(top, 0);
  r.left = std::max(left, 0);
  r.bottom = std::min(bottom, kRows - 1);
  r.right = std::min(right, kCols - 1);
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col) r.cells.push_back(cell(row, col));
  return r;
}

void Screen::restore(const SavedRegion& r) {
  std::size_t i = 0;
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right && i < r.cells.size(); ++col) cells_[row * kCols + col] = r.cells[i++];
}

std::string Screen::line(int row) const {
  std::string s;
  if (row < 0 || row >= kRows) return s;
  for (int c = 0; c < kCols; ++c) appendUtf8(s, cell(row, c).ch);
  return s;
}

std::vector<std::string> Screen::lines() const {
  std::vector<std::string> out;
  for (int r = 0; r < kRows; ++r) out.push_back(line(r));
  return out;
}

std::string Screen::colors(int row) const {
  std::string s;
  if (row < 0 || row >= kRows) return s;
  for (int c = 0; c < kCols; ++c) {
    if (c) s += ' ';
    s += colorText(cell(row, c).attr);
  }
  return s;
}

std::string Screen::dump() const {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    std::string l = line(r);
    while (!l.empty() && l.back() == ' ') l.pop_back();
    out += l;
    out += '\n';
  }
  return out;
}


}  // namespace term
