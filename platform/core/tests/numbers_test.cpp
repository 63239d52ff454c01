#include <gtest/gtest.h>

#include "core/error.hpp"
#include <sys/param.h>  // MIN/MAX macros must not break the declarations

#include "core/numbers.hpp"

using namespace core;

TEST(Str, WidthAndDecimals) {
  struct Case {
    double v;
    int width, dec;
    const char* want;
  } cases[] = {
      {-1.5, 5, 0, "   -2"},   {1.5, 5, 0, "    2"},   {1234567, 5, 0, "*****"},
      {12345, 5, 0, "12345"},  {-1234, 4, 0, "****"},   {3.7, 5, 0, "    4"},
      {2.675, 6, 2, "  2.68"}, {1.005, 5, 2, " 1.01"},  {0.5, 5, 2, " 0.50"},
      {-0.001, 5, 2, " 0.00"}, {10, 2, 0, "10"},        {1.25, 3, 2, "***"},
      {-1, 3, 0, " -1"},       {1, 3, 0, "  1"},        {10, 2, 0, "10"},
      {123.456, 8, 1, "   123.5"}, {-2.5, 3, 0, " -3"}, {0.125, 6, 2, "  0.13"},
      {-0.0, 3, 0, "  0"},     {-0.0, 5, 2, " 0.00"},   {480, 7, 2, " 480.00"},
      {-12, 6, 2, "-12.00"},   {999999999999999, 15, 0, "999999999999999"},
      {1e15, 18, 1, "1000000000000000.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(STR(c.v, c.width, c.dec), c.want) << c.v << "," << c.width << "," << c.dec;
}

TEST(Str, DefaultWidth) {
  EXPECT_EQ(STR(42.0), "        42");
  EXPECT_EQ(STR(-7.0), "        -7");
  EXPECT_EQ(STR(10.0 / 4), "         2.50");
  EXPECT_EQ(STR(Number{3.5, 6, 2}), "  3.50");
  EXPECT_EQ(STR(Number{12, 3, 0}), " 12");
  EXPECT_EQ(STR(Number{1.5, -1, 1}), "         1.5");
  EXPECT_EQ(STR(12345678901.0), "12345678901");  // widened, never stars
  EXPECT_EQ(STR(Number{1234, 3, 0}), "1234");
}

TEST(Val, StopsAtFirstNonNumber) {
  struct Case {
    const char* s;
    double v;
    int dec;
  } cases[] = {
      {"123", 123, 0},  {"  7:30", 7, 0},  {"12.50abc", 12.5, 2}, {"-3", -3, 0},
      {"", 0, 0},       {"abc", 0, 0},     {" .5", 0.5, 1},       {"+4", 4, 0},
      {"12 5", 12, 0},  {"1e3", 1, 0},     {"-", 0, 0},           {"00:00", 0, 0},
      {"30", 30, 0},    {"08", 8, 0},      {"-0.25", -0.25, 2},
  };
  for (const auto& c : cases) {
    Number n = VAL(c.s);
    EXPECT_DOUBLE_EQ(n.v, c.v) << c.s;
    EXPECT_EQ(n.dec, c.dec) << c.s;
  }
}

TEST(Round, HalfAwayFromZeroOnDecimals) {
  struct Case {
    double v;
    int dec;
    double want;
  } cases[] = {
      {2.675, 2, 2.68},  {-2.675, 2, -2.68}, {1.005, 2, 1.01},   {2.5, 0, 3},
      {-2.5, 0, -3},     {0.285, 2, 0.29},   {1.4999, 0, 1},     {1234.5, -1, 1230},
      {1235, -1, 1240},  {-1250, -2, -1300}, {49, -2, 0},        {0.1 + 0.2, 1, 0.3},
      {123.455, 2, 123.46}, {8.325, 2, 8.33}, {0, 2, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ROUND(c.v, c.dec), c.want) << c.v << "," << c.dec;
}

TEST(Arithmetic, IntModAndPercent) {
  EXPECT_EQ(INT(7.9), 7);
  EXPECT_EQ(INT(-7.9), -7);
  EXPECT_EQ(MOD(-1, 3), 2);
  EXPECT_EQ(MOD(1, -3), -2);
  EXPECT_EQ(MOD(5, 0), 5);
  EXPECT_EQ(modulo(-150, 60), -30);
  EXPECT_EQ(modulo(150, -60), 30);
  EXPECT_EQ(modulo(7.5, 2), 1.5);
  EXPECT_THROW(modulo(1, 0), DivisionByZeroError);
  EXPECT_EQ((MAX)(Value(3), Value(4)).num(), 4);
  EXPECT_EQ((MIN)(Value(Date{10}), Value(Date{5})).date().jd, 5);
  EXPECT_THROW((MIN)(Value(3), Value("a")), TypeError);
}
