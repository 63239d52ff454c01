#include <gtest/gtest.h>

#include "core/checksum.hpp"
#include "core/compare.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"

using namespace core;

TEST(Strings, PadTrimSubstr) {
  EXPECT_EQ(PADR("ab", 4), "ab  ");
  EXPECT_EQ(PADR("abcdef", 3), "abc");
  EXPECT_EQ(PADL("ab", 4, '0'), "00ab");
  EXPECT_EQ(PADL("abcdef", 3), "abc");
  EXPECT_EQ(PADC("ab", 5), " ab  ");
  EXPECT_EQ(PADR(Value(12), 4), "12  ");
  EXPECT_EQ(PADR(Value(true), 2), "T ");
  EXPECT_EQ(ALLTRIM("  a b  "), "a b");
  EXPECT_EQ(TRIM("  a  "), "  a");
  EXPECT_EQ(LTRIM("  a  "), "a  ");
  EXPECT_EQ(SUBSTR("abcde", 2, 3), "bcd");
  EXPECT_EQ(SUBSTR("abcde", -2), "de");
  EXPECT_EQ(SUBSTR("abcde", 0, 2), "ab");
  EXPECT_EQ(SUBSTR("abcde", 6), "");
  EXPECT_EQ(SUBSTR("abcde", 2, -1), "");
  EXPECT_EQ(LEFT("abc", 5), "abc");
  EXPECT_EQ(RIGHT("  7:30", 2), "30");
  EXPECT_EQ(RIGHT("abc", 0), "");
}

TEST(Strings, SearchAndReplace) {
  EXPECT_EQ(AT("b", "abcb"), 2);
  EXPECT_EQ(RAT("b", "abcb"), 4);
  EXPECT_EQ(AT("", "abc"), 0);
  EXPECT_EQ(AT("x", "abc"), 0);
  EXPECT_EQ(STRTRAN("a;b;c", ";", " "), "a b c");
  EXPECT_EQ(STRTRAN("a;b;c", ";"), "abc");
  EXPECT_EQ(STRTRAN("aaaa", "a", "b", 2, 2), "abba");
  EXPECT_EQ(STUFF("abcdef", 2, 3, "XY"), "aXYef");
  EXPECT_EQ(STUFF("abc", 4, 0, "d"), "abcd");
  EXPECT_EQ(REPLICATE("ab", 3), "ababab");
  EXPECT_EQ(SPACE(3), "   ");
  EXPECT_EQ(UPPER("ab`z1"), "AB`Z1");
  EXPECT_EQ(LOWER("AB`Z1"), "ab`z1");
  EXPECT_EQ(CHR(196), "\xC4");
  EXPECT_EQ(ASC("\xC4"), 196);
  EXPECT_EQ(ASC(""), 0);
  EXPECT_EQ(concatMinus("ab  ", "cd"), "abcd  ");
}

TEST(Strings, Empty) {
  EXPECT_TRUE(EMPTY(Value()));
  EXPECT_TRUE(EMPTY(Value(false)));
  EXPECT_TRUE(EMPTY(Value(0)));
  EXPECT_TRUE(EMPTY(Value(" \t\r\n")));
  EXPECT_TRUE(EMPTY(Value("")));
  EXPECT_TRUE(EMPTY(Value(Date{})));
  EXPECT_TRUE(EMPTY(Value::array()));
  EXPECT_FALSE(EMPTY(Value(" x")));
  EXPECT_FALSE(EMPTY(Value(0.01)));
  EXPECT_FALSE(EMPTY(Value(Date{2451545})));
  EXPECT_FALSE(EMPTY(Value::array(1)));
}

TEST(Compare, InexactAndExactText) {
  struct Case {
    const char* a;
    const char* b;
    bool eq, exactEq, lt;
  } cases[] = {
      {"abc", "ab", true, false, false},   {"ab", "abc", false, false, true},
      {"abc", "", true, false, false},     {"", "", true, true, false},
      {"", "a", false, false, true},       {"ab ", "ab", true, false, false},
      {"ab", "ab ", false, false, true},   {"KAS  Kas", "KAS", true, false, false},
      {"a", "b", false, false, true},      {"\xC4", "a", false, false, false},
      {"abc", "abc", true, true, false},
  };
  for (const auto& c : cases) {
    Value a(c.a), b(c.b);
    EXPECT_EQ(EQ(a, b), c.eq) << c.a << "=" << c.b;
    EXPECT_EQ(NE(a, b), !c.eq) << c.a << "!=" << c.b;
    EXPECT_EQ(EXACT_EQ(a, b), c.exactEq) << c.a << "==" << c.b;
    EXPECT_EQ(LT(a, b), c.lt) << c.a << "<" << c.b;
    EXPECT_EQ(GE(a, b), !c.lt) << c.a << ">=" << c.b;
  }
}

TEST(Compare, OtherTypes) {
  EXPECT_TRUE(EQ(Value(0.1 + 0.2), Value(0.3)));
  EXPECT_TRUE(LT(Value(1), Value(2)));
  EXPECT_TRUE(LT(Value(false), Value(true)));
  EXPECT_TRUE(LT(Value(Date{}), Value(Date{2451545})));
  EXPECT_TRUE(EQ(Value(), Value()));
  EXPECT_FALSE(EQ(Value(), Value(1)));
  EXPECT_TRUE(NE(Value(1), Value()));
  Value arr = Value::array(1);
  EXPECT_TRUE(EXACT_EQ(arr, arr));
  try {
    LT(Value(1), Value("1"));
    FAIL();
  } catch (const TypeError& e) {
    EXPECT_EQ(e.operation(), "<");
  }
  EXPECT_THROW(EQ(Value(1), Value(Date{})), TypeError);
  EXPECT_THROW(LT(Value(), Value()), TypeError);
  EXPECT_TRUE(contains(Value("b"), Value("abc")));
  EXPECT_FALSE(contains(Value(""), Value("abc")));
  EXPECT_THROW(contains(Value(1), Value("abc")), TypeError);
}

TEST(Strings, IequalAndChecksum) {
  EXPECT_TRUE(iequal("Nr_Prac", "NR_PRAC"));
  EXPECT_FALSE(iequal("nr_prac", "nr_pra"));
  EXPECT_FALSE(iequal("a`", "A'"));
  EXPECT_FALSE(iequal("\xA5", "\x85"));  // only ASCII letters fold
  EXPECT_EQ(crc32(""), 0u);
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);  // the polynomial's check value
  EXPECT_EQ(crc32("56789", crc32("1234")), 0xCBF43926u);
}
