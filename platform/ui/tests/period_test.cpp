#include "ui/period.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "ui/read.hpp"
#include "vars/store.hpp"

namespace {

using core::Value;

struct PeriodTest : UiFixture, ::testing::Test {
  vars::Store vars;
  ui::Reader reader{ui};
  PeriodTest() {
    vars.assign("QOX_data", Value(core::makeDate(2026, 3, 15)));
    core::Array names;
    for (const char* n : {"styczen`", "luty", "marzec", "kwiecien`", "maj", "czerwiec", "lipiec", "sierpien`",
                          "wrzesien`", "paz`dziernik", "listopad", "grudzien`"})
      names.emplace_back(n);
    vars.assign("tab_mies", Value::array(names));
  }
};

TEST_F(PeriodTest, MonthValuesAndTheirParts) {
  const core::Date work = core::makeDate(2026, 3, 15);
  struct Row {
    Value m;
    int year, month;
  } rows[] = {{ui::monthValue(2025, 11), 2025, 11}, {Value(0), 2026, 3}, {Value(), 2026, 3},
              {Value(core::makeDate(2024, 2, 29)), 2024, 2}, {Value(202613), 2026, 3},
              {Value(11), 2026, 11}};
  for (const auto& r : rows) {
    EXPECT_EQ(ui::ROK_(r.m, work), r.year);
    EXPECT_EQ(ui::MIESIAC_(r.m, work), r.month);
  }
}

TEST_F(PeriodTest, OneMonthPresetFromTheWorkingDate) {
  Value m(0);
  std::string shown;
  keys->then([&] { shown = text(); }).script("Enter \"2025\" Enter");
  ASSERT_TRUE(ui::WYB_OKRESU(reader, vars, 8, 37, m));
  EXPECT_EQ(m.num(), 202503);
  EXPECT_NE(shown.find("Miesiąc:       3 marzec"), std::string::npos) << shown;
}

TEST_F(PeriodTest, EscReturnsNothing) {
  Value m(202511), m2(202512);
  keys->script("\"01\" Esc");
  EXPECT_FALSE(ui::WYB_OKRESU(reader, vars, 8, 20, m, &m2));
  EXPECT_EQ(m.num(), 202511);
  EXPECT_EQ(m2.num(), 202512);
}

TEST_F(PeriodTest, RangeMayNotEndBeforeItStarts) {
  Value m(0), m2(0);
  // 05/2026 .. 02/2026 is refused; the form comes back and 02 becomes 07.
  std::string refused;
  keys->script("\"05\" Enter \"02\" Enter").then([&] { refused = text(); }).script("Enter Enter Enter \"07\" Enter");  // the first Enter closes the message
  ASSERT_TRUE(ui::WYB_OKRESU(reader, vars, 8, 0, m, &m2));
  EXPECT_EQ(m.num(), 202605);
  EXPECT_EQ(m2.num(), 202607);
  EXPECT_NE(refused.find("Koniec okresu nie może poprzedzać jego początku!"), std::string::npos) << refused;
}

TEST_F(PeriodTest, AMonthOrYearOutOfRangeIsSaidSo) {
  Value m(0);
  std::string month, year;
  // month 13, then 12; year 1899, then 2025
  keys->script("\"13\"").then([&] { month = text(); }).script("Esc \"12\" \"1899\" Enter");
  keys->then([&] { year = text(); }).script("Esc \"2025\" Enter");
  ASSERT_TRUE(ui::WYB_OKRESU(reader, vars, 8, 37, m));
  EXPECT_EQ(m.num(), 202512);
  EXPECT_NE(month.find("Dozwolone wartości: od 1 do 12 !"), std::string::npos) << month;
  EXPECT_NE(year.find("Dozwolone wartości: od 1901 do 2099 !"), std::string::npos) << year;
}

// Month 13 typed with Enter after it: the Enter typed ahead does not take
// the message away unseen, and the name beside the field follows the field.
TEST_F(PeriodTest, AMonthTypedAheadIsRefusedInSightAndItsNameFollowsTheField) {
  Value m(202603);
  std::string refused, after, mended;
  keys->script("\"13\"").typedAhead("Enter").then([&] { refused = text(); }).script("Esc");
  keys->then([&] { after = text(); }).script("Home \"11\"").then([&] { mended = text(); }).script("Enter");
  ASSERT_TRUE(ui::WYB_OKRESU(reader, vars, 8, 37, m));
  EXPECT_EQ(m.num(), 202611);  // a month after the one shown at first is taken too
  EXPECT_NE(refused.find("Dozwolone wartości: od 1 do 12 !"), std::string::npos) << refused;
  EXPECT_NE(after.find("Miesiąc:      13 "), std::string::npos) << after;
  EXPECT_EQ(after.find("marzec"), std::string::npos) << after;
  EXPECT_NE(mended.find("Miesiąc:      11 listopad"), std::string::npos) << mended;
}

TEST_F(PeriodTest, DatePairSideBySideAndAskedAgainUntilAccepted) {
  for (int gap : {0, 1}) {
    Value a(core::makeDate(2026, 12, 1)), b(core::makeDate(2026, 12, 31));
    std::string shown;
    keys->then([&] { shown = text(); }).script("Esc");
    EXPECT_FALSE(ui::readDatePair(ui, reader, a, b, {"A", "B", gap, {}, {}, {}}));
    const std::string blank(static_cast<std::size_t>(gap) + 1, ' ');
    EXPECT_NE(shown.find("Wprowadź daty"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Data początkowa:" + blank + "01.12.2026 Data końcowa:" + blank + "31.12.2026"),
              std::string::npos)
        << gap << shown;
  }
  // the first read refused by accept: the form is read again, then taken
  Value a(core::makeDate(2026, 12, 1)), b(core::makeDate(2026, 12, 31));
  int asked = 0;
  auto accept = [&](const Value&, const Value& end) { return ++asked == 2 && end.date() == core::makeDate(2026, 12, 20); };
  keys->script("Ctrl+W Enter \"20\" Ctrl+W");
  EXPECT_TRUE(ui::readDatePair(ui, reader, a, b, {"A", "B", 0, {}, {}, accept}));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(core::DTOS(b.date()), "20261220");
  // the console closed: given up, nothing taken
  keys->script("\"15\" Close");
  EXPECT_THROW(ui::readDatePair(ui, reader, a, b, {"A", "B", 0, {}, {}, {}}), term::ConsoleClosed);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(core::DTOS(a.date()), "20261201");
  EXPECT_EQ(core::DTOS(b.date()), "20261220");
}

}  // namespace
