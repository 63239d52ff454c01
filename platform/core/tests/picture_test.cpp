#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/dates.hpp"
#include "core/picture.hpp"

using namespace core;

TEST(Picture, Parse) {
  struct Case {
    const char* text;
    const char* functions;
    int scroll;
    const char* tmpl;
  } cases[] = {
      {"999.99", "", 0, "999.99"},
      {"@KS40", "KS", 40, ""},
      {"@K 9 999 999 999", "K", 0, "9 999 999 999"},
      {"'99 999 999.99'", "", 0, "99 999 999.99"},
      {"@K '99 999.99'", "K", 0, "99 999.99"},
      {"@KA !", "KA", 0, "!"},
      {"@ks12 XXX", "KS", 12, "XXX"},
      {"@B", "B", 0, ""},
  };
  for (const auto& c : cases) {
    Picture p = Picture::parse(c.text);
    EXPECT_EQ(p.functions, c.functions) << c.text;
    EXPECT_EQ(p.scroll, c.scroll) << c.text;
    EXPECT_EQ(p.tmpl, c.tmpl) << c.text;
  }
}

TEST(Transform, Numbers) {
  struct Case {
    double v;
    const char* pic;
    const char* want;
  } cases[] = {
      {130, "99:99", " 1:30"},
      {1645, "99:99", "16:45"},
      {0, "99:99", "  : 0"},
      {230, "999:99", "  2:30"},
      {-230, "999:99", " -2:30"},
      {10, "99999", "   10"},
      {12.5, "999.99", " 12.50"},
      {2.675, "999.99", "  2.68"},
      {-1.5, "999.99", " -1.50"},
      {0.5, "99.99", " 0.50"},
      {1234.5, "99 999 999.99", "     1 234.50"},
      {1234567, "9 999 999 999", "    1 234 567"},
      {0, "9 999 999 999", "            0"},
      {1234567, "9,999,999", "1,234,567"},
      {5, "9,999,999", "        5"},
      {-1234, "99,999", "-1,234"},
      {12345, "999", "***"},
      {12345, "99:99", "**:**"},
      {-123, "999", "***"},
      {7, "9", "7"},
      {1234.5, "@E 9,999.99", "1.234,50"},
      {2024, "@B", "2024      "},
      {0, "@Z 999", "   "},
      {-5, "@( 999", " (5)"},
      {5, "@Z 999", "  5"},
      {42, "", "        42"},
  };
  for (const auto& c : cases) EXPECT_EQ(TRANSFORM(Value(c.v), c.pic), c.want) << c.v << " " << c.pic;
  EXPECT_EQ(TRANSFORM(Value::number(3.5, 6, 2), ""), "  3.50");
  // more decimal places than a number holds, and values that are no number
  EXPECT_EQ(TRANSFORM(Value(1.5), "9." + std::string(40, '9')), "1.5" + std::string(39, '0'));
  EXPECT_EQ(TRANSFORM(Value(std::numeric_limits<double>::infinity()), "999.99"), "***.**");
  EXPECT_EQ(TRANSFORM(Value(std::nan("")), "999.99"), "***.**");
}

TEST(Transform, TextsDatesLogicals) {
  struct Case {
    const char* v;
    const char* pic;
    const char* want;
  } cases[] = {
      {"abc", "@!", "ABC"},
      {"a`bc", "@!", "A`BC"},
      {"styczen` ", "!XXXXXXXXXX", "Styczen`   "},
      {"abc", "!", "A"},
      {"abcdef", "@KS40", "abcdef"},
      {"1234", "@R 99-99", "12-34"},
      {"1234", "99-99", "12-4 "},
      {"ab", "XXXX", "ab  "},
      {"12:30", "99:99", "12:30"},
  };
  for (const auto& c : cases) EXPECT_EQ(TRANSFORM(Value(c.v), c.pic), c.want) << c.v << " " << c.pic;
  EXPECT_EQ(TRANSFORM(Value(makeDate(2024, 3, 5)), "@D"), "05.03.2024");
  EXPECT_EQ(TRANSFORM(Value(Date{}), ""), "  .  .    ");
  EXPECT_EQ(TRANSFORM(Value(true), ""), "T");
  EXPECT_EQ(TRANSFORM(Value(false), "Y"), "N");
}

TEST(EditMask, NumberField) {
  EditMask m(Picture::parse("@K 9 999 999 999"), Value(0));
  EXPECT_TRUE(m.clearOnFirstKey());
  EXPECT_EQ(m.length(), 13);
  EXPECT_TRUE(m.editable(0));
  EXPECT_FALSE(m.editable(1));
  EXPECT_EQ(m.nextEditable(0), 2);
  EXPECT_EQ(m.prevEditable(2), 0);
  EXPECT_TRUE(m.accepts(2, '7'));
  EXPECT_FALSE(m.accepts(2, 'a'));
  EXPECT_EQ(m.toBuffer(Value(1234567)), "    1 234 567");
  Value v = m.fromBuffer("    1 234 567");
  EXPECT_EQ(v.num(), 1234567);
  EXPECT_EQ(m.fromBuffer("           -5").num(), -5);

  EditMask d(Picture::parse("@K 999.99"), Value(0));
  EXPECT_EQ(d.decimalPos(), 3);
  EXPECT_EQ(d.fromBuffer(" 12.50").num(), 12.5);
  EXPECT_EQ(d.fromBuffer(" 12.50").numberInfo().dec, 2);

  EditMask plain(Picture::parse("@K"), Value::number(3.5, 6, 2));
  EXPECT_EQ(plain.toBuffer(Value::number(3.5, 6, 2)), "  3.50");
}

TEST(EditMask, TextAndOtherFields) {
  EditMask s(Picture::parse("@KS40"), Value(std::string(60, ' ')));
  EXPECT_EQ(s.length(), 60);
  EXPECT_EQ(s.displayWidth(), 40);
  EXPECT_TRUE(s.accepts(59, '%'));

  EditMask t(Picture::parse("99:99"), Value("00:00"));
  EXPECT_FALSE(t.editable(2));
  EXPECT_TRUE(t.accepts(0, '1'));
  EXPECT_FALSE(t.accepts(0, 'x'));
  EXPECT_EQ(t.fromBuffer("08:30").str(), "08:30");

  EditMask up(Picture::parse("@KA !"), Value("C"));
  EXPECT_EQ(up.apply(0, 'n'), 'N');
  EXPECT_EQ(up.apply(0, '5'), 0);

  EditMask r(Picture::parse("@R 99-99"), Value("1234"));
  EXPECT_EQ(r.toBuffer(Value("1234")), "12-34");
  EXPECT_EQ(r.fromBuffer("12-34").str(), "1234");

  EditMask dt(Picture::parse("@D"), Value(Date{}));
  EXPECT_EQ(dt.length(), 10);
  EXPECT_EQ(dt.fromBuffer("05.03.2024").date(), makeDate(2024, 3, 5));

  EditMask yn(Picture::parse("Y"), Value(false));
  EXPECT_EQ(yn.apply(0, 'y'), 'Y');
  EXPECT_FALSE(yn.accepts(0, 'T'));
  EXPECT_TRUE(yn.fromBuffer("Y").logical());
}
