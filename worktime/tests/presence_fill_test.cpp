// Presence fill and deletion of a month: entries per shift, pairing with the
// day's own entries only, the fraction, days outside the employment, and
// which entries the deletion takes.
#include "fixture.hpp"
#include "core/file_io.hpp"
#include "core/numbers.hpp"
#include "upgrade/demo.hpp"
#include "worktime/nominal.hpp"
#include "worktime/presence_fill.hpp"
#include "worktime/screens.hpp"

namespace {

using namespace wttest;

// March 2026: 22 working days, Fridays 6, 13, 20, 27; 1st a Sunday.
const core::Date kMarch = day(2026, 3, 1);

class Fill : public RegisterTest {
protected:
  void SetUp() override {
    RegisterTest::SetUp();
    // employee 1 on the general template (8-16), full time; 2 on shifts
    employee(1);
    put(*main, "SL_KALEND", Value(std::string(1, upgrade::demo::calendarDict) + "01"));
    put(*main, "SL_ETAT", Value(std::string(1, upgrade::demo::fractionDict) + "01"));
    put(*main, "DATA_ZATR", Value(day(2020, 1, 1)));
    put(*main, "DATA_ZWOL", Value(core::Date{}));
    put(*main, "STATUS", Value(1));
    employee(2);
    put(*main, "SL_KALEND", Value(std::string(1, upgrade::demo::calendarDict) + "02"));
    put(*main, "SL_ETAT", Value(std::string(1, upgrade::demo::fractionDict) + "01"));
    put(*main, "DATA_ZATR", Value(day(2020, 1, 1)));
    put(*main, "DATA_ZWOL", Value(core::Date{}));
    put(*main, "STATUS", Value(1));
  }
  std::vector<worktime::Entry> month(int n) {
    std::vector<worktime::Entry> out;
    for (core::Date d = kMarch; d <= core::EOM(kMarch); d = core::addDays(d, 1))
      for (auto& e : entries(n, d)) out.push_back(e);
    return out;
  }
  worktime::FillCount fill(int n, bool zeroDays = false, bool etat = false) {
    employee(n);
    return worktime::fillMonth(app(), day(2026, 3, 15), zeroDays, etat);
  }
};

// A full disk: the entries that cannot be appended are counted as failed,
// never as added.
TEST_F(Fill, EntriesThatCannotBeAppendedAreCountedAsFailed) {
  worktime::FillCount c;
  {
    core::fio::FaultScope full({core::fio::kWrite, czas->table().path(), 0, ENOSPC});
    c = fill(1);
  }
  EXPECT_EQ(c.entries, 0);
  EXPECT_EQ(c.days, 0);
  EXPECT_EQ(c.failed, 22);
  EXPECT_TRUE(month(1).empty());
  // the day list's fill tells them under its counts
  bool told = false;
  keys->onPresent([&] { told = told || shows("Nie udało się dopisać pozycji: 31"); });
  keys->script("Enter F12");  // zero-hour days too (every day of March); the counts
  {
    core::fio::FaultScope full({core::fio::kWrite, czas->table().path(), 0, ENOSPC});
    worktime::WYP_FACIA(app(), kMarch);
  }
  keys->onPresent({});
  EXPECT_TRUE(told);
  EXPECT_TRUE(keys->scriptDone());
}

TEST_F(Fill, EmptyMonthGetsTheTemplatesPresence) {
  const auto c = fill(1);
  EXPECT_EQ(c.days, 22);
  EXPECT_EQ(c.entries, 22);
  const auto e = month(1);
  ASSERT_EQ(e.size(), 22u);
  for (const auto& x : e) {
    EXPECT_EQ(x.kod, kPresence);
    EXPECT_EQ(x.lGodz, 480);
    EXPECT_EQ(x.godzRoz, 8);
    EXPECT_EQ(x.godzZak, 16);
    EXPECT_EQ(x.kodWew, "GM  ");
    EXPECT_FALSE(czas->table().isLocked(x.recno));
  }
  // the template copy is gone with the run
  EXPECT_FALSE(app().ws.find(worktime::kCopyAlias));
  // zero-hour days too: every day of the month
  EXPECT_EQ(worktime::clearMonth(app(), kMarch), 22);
  EXPECT_TRUE(month(1).empty());
  const auto z = fill(1, true);
  EXPECT_EQ(z.days, 31);
  EXPECT_EQ(month(1).size(), 31u);
  EXPECT_EQ(entries(1, kMarch).at(0).lGodz, 0);
  EXPECT_EQ(entries(1, kMarch).at(0).kodWew, "    ");
}

TEST_F(Fill, TwoShiftsOnFridaysAndDaysWithEntriesPairedByTheirOwnKey) {
  const core::Date fri = day(2026, 3, 6), mon = day(2026, 3, 2), tue = day(2026, 3, 3), wed = day(2026, 3, 4);
  // the shifts template's second position: an hour of overtime on Fridays
  dbf::Area& r2 = area("WZ_GODZ2");
  r2.setOrder(1);
  ASSERT_TRUE(r2.seek(Value("2026  2" + core::STR(3, 2))));
  for (int d : {6, 13, 20, 27}) {
    put(r2, "dzien_" + std::to_string(d), Value(60));
    put(r2, "kod_" + std::to_string(d), Value(kOvertime));
  }
  addEntry(2, mon, kPresence);                     // basic presence without times: gets the minutes
  addEntry(2, tue, kPresence, 7, 0, 15, 0, 480);   // with times: keeps its own
  addEntry(2, wed, kSick);                         // an absence: gets the minutes, nothing added
  addEntry(2, fri, kVacation);                     // Friday: absence over the first shift ...
  addEntry(3, fri, kPresence, 6, 0, 14, 0, 480);   // ... and someone else's entry next in the key
  const auto c = fill(2);
  EXPECT_EQ(c.days, 22 - 4);
  EXPECT_EQ(c.entries, 22 - 4 + 3);  // two shifts on three empty Fridays
  EXPECT_EQ(entries(2, mon).size(), 1u);
  EXPECT_EQ(entries(2, mon)[0].lGodz, 480);
  EXPECT_EQ(entries(2, tue)[0].lGodz, 480);
  EXPECT_EQ(entries(2, tue)[0].godzRoz, 7);
  ASSERT_EQ(entries(2, wed).size(), 1u);
  EXPECT_EQ(entries(2, wed)[0].lGodz, 480);
  const auto f = entries(2, fri);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].kod, kVacation);
  EXPECT_EQ(f[0].lGodz, 540);  // the absence takes both shifts' minutes
  // the other employee's entry is untouched
  const auto other = entries(3, fri);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].nrPrac, nr(3));
  EXPECT_EQ(other[0].lGodz, 480);
  const auto later = entries(2, day(2026, 3, 13));
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0].lGodz, 480);
  EXPECT_EQ(later[1].lGodz, 60);
  EXPECT_EQ(later[1].kod, kOvertime);
}

TEST_F(Fill, FractionHiringAndTheKindForDaysOutside) {
  employee(1);
  put(*main, "SL_ETAT", Value(std::string(1, upgrade::demo::fractionDict) + "05"));  // half time
  put(*main, "DATA_ZATR", Value(day(2026, 3, 10)));
  app().var("wz_dnizz") = Value(kSick);  // any absence kind
  const auto c = fill(1, false, true);
  EXPECT_EQ(c.days, 16);
  const auto e = month(1);
  ASSERT_EQ(e.size(), 22u);
  for (const auto& x : e) {
    if (x.data < day(2026, 3, 10)) {
      EXPECT_EQ(x.kod, kSick);
      EXPECT_EQ(x.lGodz, 240);
    } else {
      EXPECT_EQ(x.kod, kPresence);
      EXPECT_EQ(x.lGodz, 240);
      EXPECT_EQ(x.godzRoz, 0);  // not full time: no clock times, no marker
      EXPECT_EQ(x.kodWew, "    ");
    }
  }
}

TEST_F(Fill, DeletionTakesPresenceWithoutTimesOrMarkedByTheFill) {
  struct Case {
    const char* what;
    std::string kod;
    int gr, gz;
    const char* marker;
    bool deleted;
  } cases[] = {
      {"basic, no times", kPresence, 0, 0, "", true},
      {"basic, times, fill", kPresence, 8, 16, "GM", true},
      {"basic, times, own", kPresence, 8, 16, "", false},
      {"additional, no times", kOvertime, 0, 0, "", true},
      {"other presence", std::string(1, upgrade::demo::attendanceDict) + "04", 0, 0, "", false},
      {"recorder presence, no times", std::string(1, upgrade::demo::attendanceDict) + "04", 0, 0, "!", true},
      {"recorder presence, times", kPresence, 8, 16, "!", false},
      {"absence", kSick, 0, 0, "", false},
  };
  int d = 2;
  for (const Case& c : cases) addEntry(1, day(2026, 3, d++), c.kod, c.gr, 0, c.gz, 0, 480, c.marker);
  addEntry(1, day(2026, 4, 1), kPresence);
  addEntry(2, day(2026, 3, 5), kPresence);
  employee(1);
  EXPECT_EQ(worktime::clearMonth(app(), day(2026, 3, 20)), 4);
  d = 2;
  for (const Case& c : cases) EXPECT_EQ(entries(1, day(2026, 3, d++)).empty(), c.deleted) << c.what;
  EXPECT_EQ(entries(1, day(2026, 4, 1)).size(), 1u);
  EXPECT_EQ(entries(2, day(2026, 3, 5)).size(), 1u);
}

}  // namespace
