// The register's period entry through the headless console: the days of a
// period written or cleared by the employee's calendar, the vacation days of
// the working year handed to the posting, the days of other years counted
// apart, entries of the time-recording system protected.
#include <filesystem>
#include <fstream>

#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "fixture.hpp"
#include "suite/services.hpp"
#include "vacations/period_entry.hpp"
#include "vacations/types.hpp"
#include "worktime/screens.hpp"

namespace {

using namespace vactest;
using vacations::Counters;

class Period : public VacationTest {
protected:
  void SetUp() override {
    VacationTest::SetUp();
    app().var("QOX_data") = Value(day(2026, 12, 1));
    app().var("wz_roz_ur") = Value(1);
    for (int n : {1, 2, 3}) {
      employee(n);
      ASSERT_TRUE(main->lock(main->recno(), true));
      main->put("SL_KALEND", Value(std::string(1, upgrade::demo::calendarDict) + "01"));
      main->put("SL_ETAT", Value(std::string(1, upgrade::demo::fractionDict) + "01"));
      main->commit();
      main->unlock(main->recno());
    }
  }
  // The row of the absence list holding the code (1: presence, removes).
  int rowOf(const std::string& kod) {
    const Value nieob = app().get("nieob");
    int i = 0;
    for (const Value& r : *nieob.arr()) {
      ++i;
      if ((*r.arr())[2].str() == kod) return i;
    }
    return 0;
  }
  // The period entry for employee n from day `from`, absence row `row`.
  int period(int n, core::Date from, int row, vacations::PeriodCounts* counts = nullptr, bool bezKas = true) {
    employee(n);
    vars::Store::Frame frame(app().vars);
    app().vars.declarePrivate("rok") = Value(core::YEAR(from));
    app().vars.declarePrivate("miesiac") = Value(core::MONTH(from));
    app().vars.declarePrivate("wiersz_tab") = Value(row);
    app().vars.declarePrivate("bez_kas") = Value(bezKas);
    const auto g = worktime::monthGrid(core::YEAR(from), core::MONTH(from));
    for (int w = 0; w < 6; ++w)
      for (int c = 0; c < 7; ++c)
        if (g[static_cast<std::size_t>(w)][static_cast<std::size_t>(c)] == core::DAY(from)) {
          app().ws.select(czas->number());
          return vacations::USTALENIE_DATY(app(), w + 1, c + 1, counts);
        }
    ADD_FAILURE() << "no such day";
    return -1;
  }
  std::vector<std::string> kinds(int n, core::Date d) {
    std::vector<std::string> out;
    for (const auto& e : entries(n, d)) out.push_back(e.kod);
    return out;
  }
};

TEST_F(Period, VacationOverAWeekendAndHolidaysCountsWorkingDaysAndPosts) {
  app().var("wz_nomin") = Value("08:00");
  setBalances(2, {12480, 0, 0, 12000, 0});
  ASSERT_FALSE(entries(2, day(2026, 12, 23)).empty());  // the demo's presence
  std::string dialog, posting;
  look([&] { dialog = screen(); });
  keys->script("Enter \"29122026\"");  // from Wednesday 23rd to Tuesday 29th: typed out to the question
  keys->script("Enter");
  look([&] { posting = screen(); });
  keys->script("Enter");  // the proposed hours (the delete question keeps its "T")
  vacations::PeriodCounts c;
  EXPECT_EQ(period(2, day(2026, 12, 23), rowOf(kAnnual), &c), 2);
  EXPECT_NE(dialog.find("Wskaż okres nieobecności"), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("Data początkowa: 23.12.2026"), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("Czy kasować dane za podany okres? (T/N) T"), std::string::npos) << dialog;
  // seven days written, of which Wednesday and Tuesday are working days
  // (Christmas Eve and Christmas Day are holidays, Monday the day off for
  // the Saturday holiday)
  EXPECT_EQ(c.sumaDb, 7);
  EXPECT_EQ(c.liczbaD, 2);
  EXPECT_EQ(c.liczbaDg, 960);
  for (int d = 23; d <= 29; ++d) EXPECT_EQ(kinds(2, day(2026, 12, d)), std::vector<std::string>{kAnnual}) << d;
  EXPECT_NE(posting.find("Liczba pobranych godzin urlopu:    16"), std::string::npos) << posting;
  EXPECT_EQ(balances(2), (Counters{12480, 0, 0, 11040, 960}));
  EXPECT_FALSE(main2->table().isLocked(main2->recno()));
  EXPECT_TRUE(keys->scriptDone());

  // back to presence: the days return to the balance
  keys->script("Enter \"29122026\" Enter Enter");
  EXPECT_EQ(period(2, day(2026, 12, 23), 1, &c), 2);
  EXPECT_EQ(c.sumaUb, 7);
  EXPECT_EQ(c.liczbaU, 2);
  for (int d = 23; d <= 29; ++d) EXPECT_TRUE(kinds(2, day(2026, 12, d)).empty()) << d;
  EXPECT_EQ(balances(2), (Counters{12480, 0, 0, 12000, 0}));
}

TEST_F(Period, KeepingPresenceAndChangingAnAbsence) {
  const core::Date d = day(2026, 12, 2);
  addEntry(3, d, kSick, 480);
  // "N": the presence stays and the sick leave stays; a vacation entry joins them
  keys->script("Enter Enter \"N\" Enter Enter");
  period(3, d, rowOf(kAnnual));
  auto k = kinds(3, d);
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[0], kPresence);
  EXPECT_EQ(k[1], kSick);
  EXPECT_EQ(k[2], kAnnual);
  // "T" on another day: the presence goes, the absence takes the new code
  const core::Date e = day(2026, 12, 3);
  addEntry(3, e, kSick, 480);
  keys->script("Enter Enter Enter Enter");
  period(3, e, rowOf(kAnnual));
  const auto es = entries(3, e);
  ASSERT_EQ(es.size(), 1u);
  EXPECT_EQ(es[0].kod, kAnnual);
  EXPECT_EQ(es[0].lGodz, 480);
  // Esc: nothing
  const auto before = kinds(3, day(2026, 12, 4));
  keys->script("Esc");
  EXPECT_EQ(period(3, day(2026, 12, 4), rowOf(kSick)), 0);
  EXPECT_EQ(kinds(3, day(2026, 12, 4)), before);
  // an end before the start is refused when its field is left
  bool stayed = false;
  keys->script("Enter \"01122026\" Enter");
  look([&] { stayed = shows("Data końcowa:    01.12.2026"); });
  keys->script("Esc");
  EXPECT_EQ(period(3, day(2026, 12, 4), rowOf(kSick)), 0);
  EXPECT_TRUE(stayed);
}

TEST_F(Period, DaysOfTheNextYearAreCountedApartAndNotPosted) {
  setBalances(1, {12480, 0, 0, 12000, 0});
  const core::Date d = day(2027, 1, 4);
  std::string message;
  keys->script("Enter Enter Enter");
  look([&] { message = screen(); });
  keys->script("F12");
  vacations::PeriodCounts c;
  period(1, d, rowOf(kAnnual), &c);
  EXPECT_EQ(c.sumaDn, 1);
  EXPECT_EQ(c.sumaDb, 0);
  EXPECT_NE(message.find("Liczba dopisanych dni urlopu w następnym roku (latach): 1"), std::string::npos) << message;
  EXPECT_EQ(kinds(1, d), std::vector<std::string>{kAnnual});
  keys->script("Enter Enter");
  look([&] { message = screen(); });
  keys->script("F12");
  period(1, d, 1, &c);
  EXPECT_NE(message.find("Liczba skasowanych dni urlopu w następnym roku (latach): 1"), std::string::npos) << message;
  EXPECT_TRUE(kinds(1, d).empty());
  EXPECT_EQ(balances(1), (Counters{12480, 0, 0, 12000, 0}));
}

TEST_F(Period, ADayWithoutNominalTimeRefusesTheWholePeriod) {
  // leave on request settled in days, no suggested day length: Saturday has
  // no nominal time, so none of Friday to Monday is touched and nothing posted
  ASSERT_EQ(vacations::addType(app(), kOnRequest), vacations::AddResult::Added);
  linkFixed(kOnRequest);
  app().var("wz_nomin") = Value("00:00");
  setBalances(1, {26, 0, 0, 20, 0});
  std::vector<std::vector<std::string>> before;
  for (int d = 11; d <= 14; ++d) before.push_back(kinds(1, day(2026, 12, d)));
  ASSERT_EQ(before.front(), std::vector<std::string>{kPresence});
  bool told = false;
  keys->script("Enter \"14122026\" Enter");  // Friday 11th to Monday 14th, the delete question's "T"
  std::string shown;
  look([&] { shown = screen(); told = shows("Brak możliwości wprowadzenia urlopu !") && shows("\"Podpowiedź liczby nominalnych godzin pracy:\""); });
  keys->script("F12");
  vacations::PeriodCounts c;
  EXPECT_EQ(period(1, day(2026, 12, 11), rowOf(kOnRequest), &c), 2);
  EXPECT_TRUE(told) << shown;
  EXPECT_TRUE(c.wylot);
  EXPECT_EQ(c.sumaDb, 0);
  for (int d = 11; d <= 14; ++d) EXPECT_EQ(kinds(1, day(2026, 12, d)), before[static_cast<std::size_t>(d - 11)]) << d;
  EXPECT_EQ(balances(1), (Counters{26, 0, 0, 20, 0}));
  EXPECT_TRUE(keys->scriptDone());

  // with a suggested day length the same period is written whole
  app().var("wz_nomin") = Value("08:00");
  keys->script("Enter \"14122026\" Enter Enter");
  EXPECT_EQ(period(1, day(2026, 12, 11), rowOf(kOnRequest), &c), 2);
  for (int d = 11; d <= 14; ++d) EXPECT_EQ(kinds(1, day(2026, 12, d)), std::vector<std::string>{kOnRequest}) << d;
  EXPECT_EQ(c.sumaDb, 4);
  EXPECT_EQ(c.liczbaD, 2);
  EXPECT_EQ(balances(1), (Counters{26, 0, 0, 18, 2}));
}

TEST_F(Period, APeriodRunningIntoAYearWithoutATemplateWritesNothing) {
  // the demo's templates end with 2027: New Year's Eve 2027 stays unwritten
  bool told = false;
  keys->script("Enter \"03012028\" Enter");
  look([&] { told = shows("nie jest przypisany do żadnego"); });
  keys->script("F12");
  vacations::PeriodCounts c;
  EXPECT_EQ(period(1, day(2027, 12, 31), rowOf(kAnnual), &c), 2);
  EXPECT_TRUE(told) << screen();
  EXPECT_TRUE(c.wylot);
  EXPECT_TRUE(kinds(1, day(2027, 12, 31)).empty());
  EXPECT_TRUE(kinds(1, day(2028, 1, 3)).empty());
  EXPECT_TRUE(keys->scriptDone());
}

TEST_F(Period, EntriesOfTheTimeRecordingSystemAreProtected) {
  const core::Date d1 = day(2026, 12, 15), d2 = day(2026, 12, 16), d3 = day(2026, 12, 17);
  for (core::Date d : {d1, d2, d3}) clearDay(3, d);
  for (core::Date d : {d1, d2, d3}) addEntry(3, d, kPresence, 480);
  addEntry(3, d1, kSick, 480, "!   ");
  addEntry(3, d2, kSick, 480, "GM");
  addEntry(3, d3, kSick, 480, "X1");
  std::vector<std::string> messages;
  keys->script("Enter \"17122026\" Enter");
  look([&] { messages.push_back(screen()); });
  keys->script("F12");
  look([&] { messages.push_back(screen()); });
  keys->script("F12");
  period(3, d1, 1);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("Nieobecność z dnia: 15.12.2026 była przesłana z RCP"), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find("Nieobecność z dnia: 17.12.2026 była przesłana z modułu LUMEKA"), std::string::npos)
      << messages[1];
  EXPECT_EQ(kinds(3, d1), (std::vector<std::string>{kPresence, kSick}));
  EXPECT_EQ(kinds(3, d2), std::vector<std::string>{kPresence});
  EXPECT_EQ(kinds(3, d3), (std::vector<std::string>{kPresence, kSick}));
}

// An entry an earlier version left cut short (okres_<nr>.ary: the days of
// its period as they stood before it) is undone once, as one group, at the
// employee's next entry: the file is taken aside first, so that a removal
// that fails never undoes it again over a later entry (one the
// time-recording system stored meanwhile). A damaged file is refused by
// its name, and stays.
TEST_F(Period, AnEntryLeftByAnEarlierVersionIsUndoneOnce) {
  namespace fio = core::fio;
  const core::Date d1 = day(2026, 12, 15);
  clearDay(3, d1);
  addEntry(3, d1, kSick, 480);  // what the cut-short entry wrote
  const std::string file =
      core::resolvePath(app().pathKadr(), "okres_" + core::ALLTRIM(nr(3)) + ".ary").string();
  suite::ARYWRITE(file, Value::array({Value(nr(3)), Value(d1), Value(d1), Value::array({}), Value::array({})}));
  const std::string undone = core::P_("Przywro`cono ewidencje` i urlopy sprzed przerwanego wprowadzania okresu.");
  std::string told;
  {
    fio::FaultScope removal({fio::kUnlink, file + "*", 0, EIO});
    look([&] { told = screen(); });
    keys->script("Enter Esc");  // the message taken, the dialog left
    EXPECT_EQ(period(3, d1, 1), 0);
  }
  EXPECT_NE(told.find(undone), std::string::npos) << told;
  EXPECT_TRUE(kinds(3, d1).empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  // the time-recording system's entry, then the next entry: kept
  addEntry(3, d1, kSick, 480, "!   ");
  told.clear();
  look([&] { told = screen(); });
  keys->script("Esc");
  EXPECT_EQ(period(3, d1, 1), 0);
  EXPECT_EQ(told.find(undone), std::string::npos) << told;
  EXPECT_EQ(kinds(3, d1), std::vector<std::string>{kSick});
  // damaged: named, nothing undone, the file kept
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "okres";
  told.clear();
  look([&] { told = screen(); });
  EXPECT_EQ(period(3, d1, 1), 0);
  EXPECT_NE(told.find("Plik " + file + " jest uszkodzony !"), std::string::npos) << told;
  EXPECT_EQ(kinds(3, d1), std::vector<std::string>{kSick});
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(keys->scriptDone());
}

TEST_F(Period, WorkingDaysFollowTheTemplate) {
  employee(2);
  const struct {
    int day;
    bool working;
  } cases[] = {{23, true}, {24, false}, {25, false}, {26, false}, {27, false}, {28, false}, {29, true}};
  for (const auto& c : cases) EXPECT_EQ(vacations::ROBOCZY_DZIEN(app(), day(2026, 12, c.day)), c.working) << c.day;
}

}  // namespace
