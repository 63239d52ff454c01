#include <gtest/gtest.h>

#include "term/screen.hpp"

using namespace term;

TEST(Color, ParsesRuntimeColourTexts) {
  struct Case {
    const char* text;
    int fg, bg;
  } cases[] = {{"W/B", 7, 1},   {"W+/B", 15, 1}, {"N/W", 0, 7},     {"GR+/RB", 14, 5},
               {"BG/R*", 3, 12}, {"15/1", 15, 1}, {"gb+/n", 11, 0}, {"W+/B,N/W", 15, 1}};
  for (const auto& c : cases) {
    Attr a = parseColor(c.text);
    EXPECT_EQ(a & 15, c.fg) << c.text;
    EXPECT_EQ(a >> 4, c.bg) << c.text;
  }
  EXPECT_EQ(colorText(makeAttr(14, 1)), "GR+/B");
  EXPECT_EQ(parseColor(colorText(makeAttr(11, 12))), makeAttr(11, 12));
  auto list = parseColorList("W/B,N/W,,GR+/B", makeAttr(1, 2));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1], makeAttr(0, 7));
  EXPECT_EQ(list[2], makeAttr(1, 2));
}

TEST(Screen, WritesClipsAndReadsBack) {
  Screen s;
  int end = s.write(0, 76, "Zażółć", 0x1F);
  EXPECT_EQ(end, 82);
  EXPECT_EQ(s.line(0).substr(s.line(0).size() - 6), "Zażó");  // ż and ó are 2 bytes each
  s.write(-1, 0, "x", 0x07);
  s.write(1, -2, "abc", 0x07);
  EXPECT_EQ(s.cell(1, 0).ch, U'c');
  s.write(2, 0, std::string("a\xff" "b"), 0x07);
  EXPECT_EQ(s.line(2).substr(0, 3), "a?b");
  s.write(3, 0, std::string("\x18\x19"), 0x07);
  EXPECT_EQ(s.line(3).substr(0, 6), "↑↓");
  s.write(4, 0, "abcdef", 0x07, 2);
  EXPECT_EQ(s.line(4).substr(0, 4), "abc ");
}

TEST(Screen, BoxAndSaveRestore) {
  Screen s;
  s.write(5, 5, "under", 0x07);
  auto saved = s.save(4, 4, 7, 12);
  s.box(4, 4, 7, 12, kFrameDouble, 0x1F);
  EXPECT_EQ(s.line(4).substr(4 * 1), "╔═══════╗" + std::string(67, ' '));
  EXPECT_EQ(s.cell(5, 4).ch, U'║');
  EXPECT_EQ(s.cell(5, 5).ch, U' ');
  EXPECT_EQ(s.cell(7, 12).ch, U'╝');
  EXPECT_EQ(s.cell(5, 6).attr, 0x1F);
  s.restore(saved);
  EXPECT_EQ(s.line(5).substr(0, 10), "     under");
  EXPECT_EQ(s.cell(4, 4).ch, U' ');
  // A region partly off screen is clipped.
  auto edge = s.save(23, 78, 26, 82);
  s.box(23, 78, 26, 82, kFrameSingle, 0x07);
  EXPECT_EQ(s.cell(23, 78).ch, U'┌');
  s.restore(edge);
  EXPECT_EQ(s.cell(23, 78).ch, U' ');
  EXPECT_EQ(s.colors(23).substr(0, 3), "W/N");
}
