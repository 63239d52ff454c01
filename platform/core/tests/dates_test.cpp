#include <gtest/gtest.h>

#include "core/dates.hpp"

using namespace core;

TEST(Dates, JulianDayNumbers) {
  EXPECT_EQ(makeDate(2000, 1, 1).jd, 2451545);
  EXPECT_EQ(makeDate(1970, 1, 1).jd, 2440588);
  EXPECT_TRUE(makeDate(2023, 2, 29).empty());
  EXPECT_TRUE(makeDate(2024, 13, 1).empty());
  for (int jd : {1721426, 2299161, 2451545, 2460000, 5373484}) {
    Ymd t = toYmd(Date{jd});
    EXPECT_EQ(makeDate(t.y, t.m, t.d).jd, jd);
  }
  EXPECT_EQ(DOW(makeDate(2000, 1, 1)), 7);  // Saturday
  EXPECT_EQ(DOW(makeDate(2024, 3, 3)), 1);  // Sunday
  EXPECT_EQ(DOW(Date{}), 0);
}

TEST(Dates, TextForms) {
  struct Case {
    const char* text;
    int y, m, d;
  } good[] = {
      {"29.02.2024", 2024, 2, 29}, {"01.01.2000", 2000, 1, 1}, {"31.12.9999", 9999, 12, 31},
      {" 5.3.2021", 2021, 3, 5},   {"05.03.21", 1921, 3, 5},
  };
  for (const auto& c : good) {
    Date d = CTOD(c.text);
    EXPECT_EQ(d, makeDate(c.y, c.m, c.d)) << c.text;
  }
  for (const char* bad : {"", "  .  .    ", "29.02.2023", "32.01.2020", "ab.cd.efgh", "01.13.2020", "1.2"})
    EXPECT_TRUE(CTOD(bad).empty()) << bad;

  EXPECT_EQ(DTOC(makeDate(2024, 2, 9)), "09.02.2024");
  EXPECT_EQ(DTOC(Date{}), "  .  .    ");
  EXPECT_EQ(DTOS(makeDate(2024, 2, 9)), "20240209");
  EXPECT_EQ(DTOS(Date{}), "        ");
  EXPECT_EQ(DTOS(makeDate(1, 1, 5)), "00010105");
  EXPECT_EQ(DTOS(makeDate(9999, 12, 31)), "99991231");
  EXPECT_EQ(DTOS(Date{makeDate(9999, 12, 31).jd + 1}), "100000101");
  EXPECT_EQ(STOD("20240209"), makeDate(2024, 2, 9));
  EXPECT_TRUE(STOD("        ").empty());
  EXPECT_TRUE(STOD("20240230").empty());
  Date d = makeDate(1999, 12, 31);
  EXPECT_EQ(CTOD(DTOC(d)), d);
  EXPECT_EQ(STOD(DTOS(d)), d);
}

TEST(Dates, EomAndArithmetic) {
  struct Case {
    int y, m, d, lastDay;
  } cases[] = {{2024, 2, 10, 29}, {2023, 2, 1, 28}, {1900, 2, 5, 28}, {2000, 2, 5, 29},
               {2024, 12, 31, 31}, {2024, 4, 30, 30}};
  for (const auto& c : cases) EXPECT_EQ(EOM(makeDate(c.y, c.m, c.d)), makeDate(c.y, c.m, c.lastDay));
  EXPECT_TRUE(EOM(Date{}).empty());
  EXPECT_EQ(BOM(makeDate(2024, 2, 10)), makeDate(2024, 2, 1));
  EXPECT_EQ(addDays(makeDate(2024, 2, 28), 2), makeDate(2024, 3, 1));
  EXPECT_EQ(addDays(makeDate(2024, 1, 1), -1), makeDate(2023, 12, 31));
  EXPECT_TRUE(addDays(Date{}, 5).empty());
  EXPECT_EQ(diffDays(makeDate(2025, 1, 1), makeDate(2024, 1, 1)), 366);
  EXPECT_EQ(YEAR(makeDate(2024, 2, 10)), 2024);
  EXPECT_EQ(MONTH(makeDate(2024, 2, 10)), 2);
  EXPECT_EQ(DAY(makeDate(2024, 2, 10)), 10);
  EXPECT_EQ(YEAR(Date{}), 0);
}
