// Register records: the duration rule, origin markers, the order of a day's
// entries and the day total.
#include "fixture.hpp"
#include "worktime/entry_edit.hpp"
#include "worktime/screens.hpp"

namespace {

using namespace wttest;
using worktime::Origin;

// Pins the arithmetic, text formats and key layouts of the register, then runs the day total
// against real tables. The plain tests call pure functions with fixed values, while the Register
// tests add entries through the fixture and read them back by employee and date. There employee()
// has to run before a total is asked for, because dayTotal and DODAJ_CZAS are given a date but no
// employee. An end before the start runs past midnight, so 22:00-6:00 is 480 minutes, yet equal
// times give 0 and not a full day.
TEST(Duration, Rule) {
  struct Case {
    int gr, mr, gz, mz, minutes;
  } cases[] = {
      {8, 0, 16, 0, 480}, {22, 0, 6, 0, 480}, {8, 0, 8, 0, 0},   {0, 0, 23, 59, 1439},
      {23, 59, 0, 0, 1},  {7, 45, 15, 30, 465}, {12, 30, 12, 29, 1439},
  };
  for (const Case& c : cases)
    EXPECT_EQ(worktime::durationMinutes(c.gr, c.mr, c.gz, c.mz), c.minutes) << c.gr << ":" << c.mr << "-" << c.gz;
}

// Trailing blanks don't count, and a leading "!" decides whatever follows it. GM has to match as a
// whole: "G" alone falls through to Benefits like any other non-blank code here.
TEST(Origin, Markers) {
  struct Case {
    const char* kodWew;
    Origin origin;
  } cases[] = {
      {"", Origin::Own},         {"    ", Origin::Own},        {"GM  ", Origin::Template},
      {"GM", Origin::Template},  {"!   ", Origin::Recorder},   {"!RCP", Origin::Recorder},
      {"!!  ", Origin::Recorder}, {"ZAS ", Origin::Benefits},  {"G   ", Origin::Benefits},
  };
  for (const Case& c : cases) EXPECT_EQ(worktime::originOf(c.kodWew), c.origin) << "[" << c.kodWew << "]";
}

TEST(HoursText, Minutes) {
  EXPECT_EQ(worktime::hoursText(510), "08:30");
  EXPECT_EQ(worktime::hoursText(0), "00:00");
  // Hours are not wrapped at 24 or cut to two digits: 6000 / 60 = 100.
  EXPECT_EQ(worktime::hoursText(6000), "100:00");
  // The sign stands before the whole text, and hours and minutes come from the absolute value: 90
  // = 1 h 30 min.
  EXPECT_EQ(worktime::hoursText(-90), "-01:30");
}

TEST(Keys, EmployeeAndDay) {
  EXPECT_EQ(worktime::employeeKey("7"), "    7");
  EXPECT_EQ(worktime::employeeKey(" 12 "), "   12");
  // Six characters don't fit the five-wide key; the result is empty rather than a shortened number
  // that could match another employee.
  EXPECT_EQ(worktime::employeeKey("123456"), "");
  EXPECT_EQ(worktime::dayKey("    7", day(2026, 3, 4)), "    720260304");
  EXPECT_EQ(worktime::monthKey("    7", 2026, 3), "    7202603");
}

using Register = RegisterTest;

TEST_F(Register, DayEntriesInTheOrderAddedAndNothingOfOthers) {
  const core::Date d = day(2026, 3, 4);
  // Overtime goes in before the earlier presence, so sorting by start time would fail the order
  // checks below.
  addEntry(2, d, kOvertime, 16, 0, 18, 0, 120);
  addEntry(1, d, kPresence, 8, 0, 16, 0, 480);
  addEntry(2, d, kPresence, 8, 0, 16, 0, 480);
  addEntry(2, day(2026, 3, 5), kSick);
  const auto e = entries(2, d);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kod, kOvertime);
  EXPECT_EQ(e[1].kod, kPresence);
  EXPECT_TRUE(entries(3, d).empty());
  EXPECT_TRUE(entries(2, day(2026, 3, 6)).empty());

  employee(2);
  EXPECT_EQ(worktime::dayTotal(app(), d), 600);
  EXPECT_EQ(eval("DODAJ_CZAS(STOD('20260304'))").str(), "10:00");
  EXPECT_EQ(eval("DODAJ_CZAS(STOD('20260304'), .T.)").num(), 600);
  EXPECT_EQ(eval("DODAJ_CZAS(STOD('20260306'))").str(), "00:00");
}

TEST_F(Register, TheDayTotalLeavesOutKindsTheFirstTransferTableDoesNotSum) {
  // the demo's first transfer table sums worked hours and overtime; a kind
  // without a row there is summed too
  const core::Date d = day(2026, 3, 4);
  addEntry(2, d, kPresence, 8, 0, 16, 0, 480);
  addEntry(2, d, kOvertime, 16, 0, 18, 0, 120);
  // Start and end are equal, so only the stored 30 minutes can bring the total to 630; recomputing
  // from the hours would give 600.
  addEntry(2, d, kSick, 0, 0, 0, 0, 30);
  employee(2);
  EXPECT_EQ(worktime::dayTotal(app(), d), 630);  // without the table: every entry
  ASSERT_TRUE(rt().OPEN_SET_("TRANS_KD", "S"));
  dbf::Area& trans = area("TRANS_KD");
  trans.setOrder(1);
  // The key joins the table's prefix "T   1" with the kind.
  ASSERT_TRUE(trans.seek(Value("T   1" + kOvertime)));
  put(trans, "czy_niesum", Value(true));
  // Moves off the flagged row, so the total has to find it by itself: 630 - 120 = 510.
  trans.goTop();
  EXPECT_EQ(worktime::dayTotal(app(), d), 510);
  EXPECT_EQ(eval("DODAJ_CZAS(STOD('20260304'))").str(), "08:30");
  ASSERT_TRUE(trans.seek(Value("T   1" + kPresence)));
  put(trans, "czy_niesum", Value(true));
  addEntry(3, d, kPresence, 8, 0, 16, 0, 480);
  addEntry(3, d, kOvertime, 16, 0, 18, 0, 120);
  employee(3);
  EXPECT_EQ(eval("DODAJ_CZAS(STOD('20260304'))").str(), "00:00");
  EXPECT_FALSE(trans.eof());  // the table's place is kept
}

}  // namespace

namespace {

using wttest::day;

// A typed digit replaces the hour and keeps the minutes: 1 and 2 become the tens (10, 20), while 7
// can't start an hour and becomes 07.
TEST(TimeTexts, ListColumnsAndChecks) {
  struct Case {
    int h, m;
    const char* digit;
    const char* text;
  } cases[] = {
      {8, 5, "", " 8:05"}, {8, 5, "1", "10:05"}, {8, 5, "2", "20:05"}, {8, 5, "7", "07:05"},
      {0, 0, "", " 0:00"}, {16, 30, "", "16:30"},
  };
  for (const Case& c : cases) EXPECT_EQ(worktime::timeText(c.h, c.m, c.digit), c.text) << c.h << c.digit;
  // WART_CZAS takes the end first, the reverse of durationMinutes: 16:30 less 8:00 is 510.
  EXPECT_EQ(worktime::WART_CZAS(16, 30, 8, 0), 510);
  EXPECT_EQ(worktime::WART_CZAS(6, 0, 22, 0), 480);
  EXPECT_EQ(worktime::WART_CZAS(8, 0, 8, 0), 0);
  EXPECT_EQ(worktime::WART_CZAS(0, 0, 7, 0), 1020);
  for (const char* ok : {"23:59", " 0:00", "07:30", "00:00"}) EXPECT_TRUE(worktime::validTime(ok)) << ok;
  for (const char* bad : {"24:00", "08:60", "99:99", "0800", "ab:cd"}) EXPECT_FALSE(worktime::validTime(bad)) << bad;
  EXPECT_EQ(worktime::dayName(day(2026, 3, 1)), "Nd");
  EXPECT_EQ(worktime::dayName(day(2026, 3, 2)), "Pn");
  EXPECT_EQ(worktime::dayName(day(2026, 3, 4)), "S`r");
  EXPECT_EQ(worktime::dayName(core::Date{}), "  ");
}

TEST(MonthGrid, WeeksFromMonday) {
  // February 2027 begins on a Monday and has 28 days: four full weeks
  const auto g = worktime::monthGrid(2027, 2);
  EXPECT_EQ(g[0][0], 1);
  EXPECT_EQ(g[3][6], 28);
  for (int c = 0; c < 7; ++c) EXPECT_EQ(g[4][static_cast<std::size_t>(c)], 0);
  // March 2026 begins on a Sunday: the 1st is the last cell of week 1, the 31st a Tuesday of week 6
  const auto m = worktime::monthGrid(2026, 3);
  EXPECT_EQ(m[0][6], 1);
  EXPECT_EQ(m[0][5], 0);
  // Six blanks precede the 1st, so the 31st has cell index 36: row 36 / 7 = 5, column 36 % 7 = 1.
  EXPECT_EQ(m[5][1], 31);
}

}  // namespace
