#include <gtest/gtest.h>

#include <string>

#include "calendars/functions.hpp"
#include "core/holidays.hpp"
#include "core/polish.hpp"
#include "expr/builtins.hpp"
#include "expr/compiler.hpp"
#include "expr/context.hpp"
#include "vars/store.hpp"

namespace {

using core::DAJ_SWIETA;
using core::DAJ_ZAW;

TEST(Easter, MondayAndCorpusChristi) {
  struct Case {
    int year;
    const char* monday;
    const char* corpus;
  } cases[] = {
      {2024, "0401", "0530"}, {2025, "0421", "0619"}, {2026, "0406", "0604"},
      {2000, "0424", "0622"}, {1818, "0323", "0521"}, {2038, "0426", "0624"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::MDWP(c.year), c.monday) << c.year;
    EXPECT_EQ(core::MDBC(c.year), c.corpus) << c.year;
  }
}

TEST(Holidays, ByDateAndYear) {
  struct Case {
    int d, m, y;
    const char* name;  // "" when not a holiday
  } cases[] = {
      {1, 1, 2024, "Nowy Rok"},
      {6, 1, 2010, ""},
      {6, 1, 2011, "S`wie`to Trzech Kro`li"},
      {31, 3, 2024, "Wielkanoc"},
      {1, 4, 2024, "Poniedzial`ek Wielkanocny"},
      {20, 4, 2025, "Wielkanoc"},
      {21, 4, 2025, "Poniedzial`ek Wielkanocny"},
      {30, 5, 2024, "Box`e Cial`o"},
      {19, 5, 2024, ""},  // Pentecost
      {1, 5, 2024, "S`wie`to pracy"},
      {3, 5, 2024, "S`wie`to Konstytucji 3 Maja"},
      {15, 8, 2024, "Wniebowzie`cie Najs`wie`tszej Marii Panny"},
      {1, 11, 2024, "Wszystkich S`wie`tych"},
      {11, 11, 2024, "Narodowe S`wie`to Niepodlegl`os`ci"},
      {24, 12, 2024, ""},
      {24, 12, 2025, "Wigilia Box`ego Narodzenia"},
      {25, 12, 2024, "Box`e Narodzenie"},
      {26, 12, 2024, "Box`e Narodzenie"},
      {2, 1, 2024, ""},
      {31, 2, 2024, ""},
  };
  for (const auto& c : cases) {
    const std::string at = std::to_string(c.d) + "." + std::to_string(c.m) + "." + std::to_string(c.y);
    EXPECT_EQ(core::holidayName(c.d, c.m, c.y), c.name) << at;
    EXPECT_EQ(DAJ_SWIETA(c.d, c.m, c.y, false).logical(), *c.name != 0) << at;
    const std::string shown = DAJ_SWIETA(c.d, c.m, c.y, true).str();
    EXPECT_EQ(core::displayWidth(shown), 38u) << at;
    EXPECT_EQ(shown.substr(0, std::string(c.name).size()), c.name) << at;
    EXPECT_EQ(shown.find_first_not_of(' ', std::string(c.name).size()), std::string::npos) << at;
  }
}

TEST(DefaultStatuses, MonthsWithHolidays) {
  struct Case {
    int m, y;
    const char* expected;
  } cases[] = {
      {11, 2024, "111000001110000110000011000001"},
      {12, 2024, "1000001100000110000011001101100"},
      {12, 2025, "0000011000001100000110011111000"},
      {1, 2010, "1110000011000001100000110000011"},
      {1, 2011, "1100010110000011000001100000110"},
  };
  for (const auto& c : cases) EXPECT_EQ(DAJ_ZAW(c.m, c.y), c.expected) << c.m << "/" << c.y;
  EXPECT_EQ(DAJ_ZAW(2, 2024).size(), 29u);
  EXPECT_EQ(DAJ_ZAW(2, 2023).size(), 28u);
  EXPECT_EQ(DAJ_ZAW(13, 2024), "");
  for (int y = 1995; y <= 2040; ++y) {
    const std::string nov = DAJ_ZAW(11, y);
    EXPECT_EQ(nov[0], '1') << y;
    EXPECT_EQ(nov[10], '1') << y;
  }
}

TEST(Registered, CallableFromTexts) {
  vars::Store store;
  expr::Registry reg;
  expr::registerBuiltins(reg);
  calendars::registerFunctions(reg);
  expr::Context ctx(store, reg);
  EXPECT_TRUE(expr::evaluate(ctx, "DAJ_SWIETA(1, 4, 2024, .F.)").logical());
  EXPECT_FALSE(expr::evaluate(ctx, "DAJ_SWIETA(24, 12, 2024)").logical());
  EXPECT_EQ(expr::evaluate(ctx, "TRIM(DAJ_SWIETA(1, 1, 2024, .T.))").str(), "Nowy Rok");
  EXPECT_EQ(expr::evaluate(ctx, "LEN(DAJ_ZAW(2, 2024))").num(), 29);
  EXPECT_EQ(expr::evaluate(ctx, "IL_GDZ(90) * 100 + IL_MIN(90)").num(), 130);
  EXPECT_EQ(expr::evaluate(ctx, "ZAM_MIN('08:30')").num(), 510);
}

}  // namespace
