// The service-length, data-copy and jubilee runs over the demo: figures per
// period and employee, the range kinds from the keys, records held by
// another workstation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "service/copy.hpp"
#include "service/jubilee.hpp"
#include "service/staz.hpp"
#include "service_fixture.hpp"
#include "suite/payroll_values.hpp"
#include "upgrade/demo.hpp"
#include "zntest/child_station.hpp"
#include "zntest/fault_loop.hpp"
#include "zntest/lock_probe.hpp"

namespace {

using core::Value;
using core::makeDate;
using service::Scheme;

const std::string kNr = "    1";

TEST(ServiceFigures, UnpaidDaysBorrowFromAYearOf365Days) {
  struct Case {
    int y, d;
    long unpaid;
    int wy, wd;
  };
  const Case cases[] = {
      {3, 10, 15, 2, 360}, {1, 10, 11, 0, 364}, {1, 10, 10, 1, 0}, {0, 10, 20, 0, 0},
      {5, 0, 0, 5, 0},     {5, 3, -4, 5, 3},    {2, 0, 730, 0, 0}, {2, 0, 731, 0, 0},
  };
  for (const Case& c : cases) {
    const suite::YearsDays r = service::subtractUnpaid({c.y, c.d}, c.unpaid);
    EXPECT_EQ(r.years, c.wy) << c.y << "/" << c.d << " - " << c.unpaid;
    EXPECT_EQ(r.days, c.wd) << c.y << "/" << c.d << " - " << c.unpaid;
  }
  EXPECT_DOUBLE_EQ(service::stazValue({12, 45}), 12.045);
}

TEST(ServiceFigures, PeriodLengthsAsTheRunCountsThem) {
  // the end day counts; 29 February's anniversary in a common year is 1 March
  struct Case {
    core::Date from, to;
    int y, d;
  };
  const Case cases[] = {
      {makeDate(2000, 1, 1), makeDate(2009, 12, 31), 10, 0},
      {makeDate(2020, 1, 1), makeDate(2020, 12, 31), 1, 0},
      {makeDate(2021, 1, 1), makeDate(2021, 1, 1), 0, 1},
      {makeDate(2024, 2, 29), makeDate(2025, 2, 28), 1, 0},
      {makeDate(2024, 2, 29), makeDate(2025, 2, 27), 0, 365},
      {makeDate(2021, 5, 1), makeDate(2021, 1, 1), 0, 0},
  };
  for (const Case& c : cases) {
    const suite::YearsDays r = suite::LATA_DNI(c.from, c.to);
    EXPECT_EQ(r.years, c.y) << core::DTOS(c.from) << "-" << core::DTOS(c.to);
    EXPECT_EQ(r.days, c.d) << core::DTOS(c.from) << "-" << core::DTOS(c.to);
  }
}

TEST(ServiceFigures, JubileeDates) {
  EXPECT_TRUE(service::RokPrzest(2000));
  EXPECT_FALSE(service::RokPrzest(1900));
  EXPECT_TRUE(service::RokPrzest(2024));
  EXPECT_FALSE(service::RokPrzest(2023));
  struct Case {
    int years;
    long days;
    core::Date hired;
    long unpaid;
    int lowest;
    core::Date limit;
    std::optional<service::Jubilee> want;
  };
  const Case cases[] = {
      {2, 0, makeDate(1996, 3, 1), 0, 20, makeDate(2014, 6, 30), service::Jubilee{25, makeDate(2019, 3, 1)}},
      {0, 0, makeDate(1990, 5, 10), 0, 20, makeDate(2010, 5, 31), service::Jubilee{25, makeDate(2015, 5, 10)}},
      {0, 0, makeDate(1990, 5, 10), 0, 20, makeDate(2010, 4, 30), service::Jubilee{20, makeDate(2010, 5, 10)}},
      {0, 0, makeDate(2000, 2, 29), 0, 20, makeDate(2019, 12, 31), service::Jubilee{20, makeDate(2020, 2, 29)}},
      {0, 0, makeDate(2000, 2, 29), 0, 20, makeDate(2020, 3, 31), service::Jubilee{25, makeDate(2025, 3, 1)}},
      {1, 0, makeDate(1996, 2, 29), 0, 15, makeDate(2010, 1, 31), service::Jubilee{15, makeDate(2010, 3, 1)}},
      {0, 0, makeDate(2000, 1, 10), 10, 15, makeDate(2014, 12, 31), service::Jubilee{15, makeDate(2015, 1, 20)}},
      {0, 10, makeDate(2000, 1, 10), 0, 25, makeDate(2014, 12, 31), service::Jubilee{25, makeDate(2024, 12, 31)}},
      {0, 0, makeDate(1950, 1, 1), 0, 20, makeDate(2026, 12, 31), std::nullopt},
      {0, 0, makeDate(1977, 1, 1), 0, 20, makeDate(2026, 12, 31), service::Jubilee{50, makeDate(2027, 1, 1)}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(service::nextJubilee(c.years, c.days, c.hired, c.unpaid, c.lowest, c.limit), c.want)
        << core::DTOS(c.hired) << " " << c.years << "/" << c.days;
}

class ServiceRuns : public servicetest::ServiceTest {
protected:
  void SetUp() override {
    ServiceTest::SetUp();
    app().var("QOX_alfa") = Value(false);
    clearHistory(kNr);
  }
  // The base tables of the service-length run and the history table.
  void openStaz() {
    ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | DANE_KD | KDR_50", "SSSS"));
    area("KDR_50").setOrder(1);
    main().setOrder("MAINPRAC");
    ASSERT_TRUE(main().seek(Value(kNr)));
  }
  dbf::Area& main() { return area("MAIN"); }
  const Scheme staz = {{"H_STAZ", "H_OD", "H_DO", "H_LICZ", "H_BEZPL"}};
};

TEST_F(ServiceRuns, PeriodsOfOneEmployee) {
  history(kNr, makeDate(2000, 1, 1), makeDate(2009, 12, 31), true);
  history(kNr, makeDate(2020, 1, 1), makeDate(2020, 12, 31), true, 15);
  history(kNr, makeDate(2020, 3, 1), makeDate(2021, 3, 10), false, 0, {}, 7.5);    // not counted: 0
  history(kNr, makeDate(2022, 1, 1), {}, true, 0, {}, 7.5);                      // open: kept
  history(kNr, makeDate(2021, 5, 1), makeDate(2021, 1, 1), true, 0, {}, 7.5);    // reversed: kept
  history(kNr, {}, makeDate(2021, 1, 1), true, 0, {}, 7.5);                      // no start: kept
  history(kNr, makeDate(2024, 2, 29), makeDate(2025, 2, 28), true);
  openStaz();
  service::StazCounts c;
  service::OblStaz(app(), {"KDR_50"}, staz, c);
  // a row of four cells subtracts no unpaid days
  service::OblStaz(app(), {"KDR_50"}, {{"H_STAZ", "H_OD", "H_DO", "H_LICZ"}}, c);
  rt().CLOSE_SET_("MAIN");
  EXPECT_EQ(results(kNr), (std::vector<double>{10.0, 1.0, 0.0, 7.5, 7.5, 7.5, 1.0}));
  service::StazCounts once;
  openStaz();
  service::OblStaz(app(), {"KDR_50"}, staz, once);
  rt().CLOSE_SET_("MAIN");
  EXPECT_EQ(results(kNr)[1], 0.35);
  EXPECT_EQ(once.employees, 1);
  EXPECT_EQ(once.written, 4);
  EXPECT_EQ(once.badDates, 3);
  EXPECT_EQ(once.unwritten.total(), 0);
  // the stored form keeps the days in the thousandths
  history(kNr, makeDate(2010, 1, 1), makeDate(2022, 2, 14), true);
  openStaz();
  service::OblStaz(app(), {"KDR_50"}, staz, once);
  rt().CLOSE_SET_("MAIN");
  EXPECT_EQ(results(kNr).back(), 12.045);
}

TEST_F(ServiceRuns, ResultColumnsWithoutRoomForDaysAreRefused) {
  openStaz();
  EXPECT_EQ(service::checkResultColumns(app(), {"KDR_50"}, staz), "");
  const std::string bad =
      service::checkResultColumns(app(), {"KDR_50"}, {{"H_BEZPL", "H_OD", "H_DO", "H_LICZ", ""}});
  EXPECT_NE(bad.find("H_BEZPL"), std::string::npos) << bad;
  std::string unknown;
  EXPECT_FALSE(service::stazTables(app(), {{"H_STAZ"}, {"NIEMA", "H_OD"}}, unknown));
  EXPECT_EQ(unknown, "NIEMA");
  const auto tables = service::stazTables(app(), staz, unknown);
  ASSERT_TRUE(tables);
  EXPECT_EQ(*tables, std::vector<std::string>{"KDR_50"});
  rt().CLOSE_SET_("MAIN");
}

TEST_F(ServiceRuns, KloblstazCountsPlainDays) {
  history(kNr, makeDate(2020, 1, 1), core::addDays(makeDate(2020, 1, 1), 400), true);
  history(kNr, makeDate(2020, 1, 1), core::addDays(makeDate(2020, 1, 1), 730), true);
  history(kNr, makeDate(2020, 1, 1), makeDate(2021, 1, 1), false, 0, {}, 3.0);
  openStaz();
  dbf::Area& h = area("KDR_50");
  app().ws.select(h.number());
  h.goBottom();
  const std::uint32_t rec = h.recno();
  service::KLOBLSTAZ(app());
  EXPECT_EQ(h.recno(), rec);
  rt().CLOSE_SET_("MAIN");
  EXPECT_EQ(results(kNr), (std::vector<double>{1.035, 2.0, 0.0}));
}

TEST_F(ServiceRuns, TheOptionOverTheRangeKinds) {
  history(kNr, makeDate(2000, 1, 1), makeDate(2009, 12, 31), true);
  struct Case {
    const char* keys;
    long employees;
  };
  // keys typed during a run of several employees are read as a request to
  // stop: Esc stops ranges 1 and 2 after their first employee
  const Case cases[] = {
      {"Enter Enter Esc", 1},                 // all employees, stopped
      {"Enter J Enter", 1},                   // one employee
      {"Enter L Ins Ins Enter Esc", 1},       // a list of two marked, stopped
      {"Enter W J Enter", 1},                 // in the employee-run engine: one summary
  };
  for (const Case& c : cases) {
    std::string shown;
    keys->script(c.keys).then([&] { shown = screen(); }).script("Enter");
    const service::StazCounts n = service::GOTO_STAZ(app());
    EXPECT_TRUE(keys->scriptDone()) << c.keys;
    EXPECT_EQ(n.employees, c.employees) << c.keys;
    EXPECT_NE(shown.find("Operacja zosta"), std::string::npos) << c.keys;
    EXPECT_NE(shown.find("Liczba obliczonych pracownik"), std::string::npos) << c.keys;
    EXPECT_EQ(shown.find("Liczba przetworzonych pracownik"), std::string::npos) << c.keys;  // the engine's own
    EXPECT_EQ(rt().openSetCount(), 0u) << c.keys;
  }
  EXPECT_EQ(results(kNr).front(), 10.0);
  // answering no computes nothing
  keys->script("N");
  EXPECT_EQ(service::GOTO_STAZ(app()).employees, 0);
  EXPECT_TRUE(keys->scriptDone());
}

TEST_F(ServiceRuns, APeriodHeldElsewhereIsLeftAndCounted) {
  history(kNr, makeDate(2000, 1, 1), makeDate(2009, 12, 31), true, 0, {}, 1.5);
  history(kNr, makeDate(2010, 1, 1), makeDate(2010, 12, 31), true, 0, {}, 1.5);
  const std::filesystem::path r = root;
  zntest::ChildStation other([r]() -> zntest::ChildStation::Answer {
    auto rt = testkit::stationRuntime(r, "KDR_50", "S");
    dbf::Area& t = *rt->workspace().find("KDR_50");
    t.setOrder(1);
    t.seek(Value("    1"));
    const std::uint32_t rec = t.recno();
    return [rt, &t, rec](char) { return t.lock(rec, true) ? 'y' : 'n'; };
  });
  ASSERT_EQ(other.send('l'), 'y');
  openStaz();
  service::StazCounts c;
  service::OblStaz(app(), {"KDR_50"}, staz, c);
  rt().CLOSE_SET_("MAIN");
  EXPECT_EQ(c.written, 1);
  EXPECT_EQ(c.unwritten.inUse, 1);
  EXPECT_EQ(c.unwritten.total(), 1);
  EXPECT_EQ(results(kNr), (std::vector<double>{1.5, 1.0}));
  const auto lines = service::stazSummary(c);
  EXPECT_EQ(lines.back(), "Niezapisane okresy (dane ux`ywane na innym stanowisku): 1");
}

// A write that fails is counted by its cause, never as a record held
// elsewhere, and the period keeps what it had; a disk that stays full leaves
// every period as it was, each counted, and the run goes on to its summary.
TEST_F(ServiceRuns, AFailedWriteIsCountedByItsCause) {
  struct Case {
    int error;
    long nth;
    const char* line;
  };
  const Case cases[] = {
      {ENOSPC, 1, "Niezapisane okresy (brak miejsca na dysku): 1"},
      {EIO, 1, "Niezapisane okresy (bl`a`d odczytu lub zapisu): 1"},
      {EACCES, 1, "Niezapisane okresy (brak prawa zapisu): 1"},
      {ENOSPC, 0, "Niezapisane okresy (brak miejsca na dysku): 2"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(std::strerror(k.error)) + (k.nth ? " once" : " on every write"));
    clearHistory(kNr);
    history(kNr, makeDate(2000, 1, 1), makeDate(2009, 12, 31), true, 0, {}, 1.5);
    history(kNr, makeDate(2010, 1, 1), makeDate(2010, 12, 31), true, 0, {}, 1.5);
    openStaz();
    service::StazCounts c;
    {
      core::fio::FaultScope fault({core::fio::kWrite, area("KDR_50").table().path(), k.nth, k.error});
      service::OblStaz(app(), {"KDR_50"}, staz, c);
    }
    rt().CLOSE_SET_("MAIN");
    EXPECT_EQ(c.written + c.unwritten.total(), 2);
    EXPECT_EQ(c.unwritten.inUse, 0);
    const auto lines = service::stazSummary(c);
    EXPECT_NE(std::find(lines.begin(), lines.end(), k.line), lines.end()) << ::testing::PrintToString(lines);
    // told written: stored; told not written: as it was
    std::string want;
    for (double v : results(kNr)) want += Value(v).debugString() + ";";
    EXPECT_EQ(fieldElsewhere("KDR_50", kNr, "h_staz"), want);
    const std::vector<double> now = results(kNr);
    EXPECT_EQ(std::count(now.begin(), now.end(), 1.5), c.unwritten.total());
  }
}

// The faults of the runs' loops: each of the table's file calls failing
// once, a disk full and a device gone from call k on. A lock call (the
// share's, not the disk's) is left to the lock tests.
constexpr unsigned kFileCalls = core::fio::kAnyOp & ~core::fio::kLock;
constexpr zntest::FaultKind kFileFaults[] = {
    {ENOSPC, false, kFileCalls}, {EIO, false, kFileCalls},
    {ENOSPC, true, core::fio::kWrite | core::fio::kSync | core::fio::kTruncate}, zntest::kDeadDevice};

// The run with file call k on the history table failing, once or from k on
// (a full disk, a device gone), for every k: afterwards a second process
// finds no write lock of the run on the history table, its index or the
// semaphore, and finds the period written exactly when the run counted it
// written; a period not written is counted by its cause, or the run was
// broken off by the failure.
TEST_F(ServiceRuns, EveryFailingCallIsCountedAsItEnds) {
  namespace fio = core::fio;
  auto period = [&] {
    clearHistory(kNr);
    history(kNr, makeDate(2000, 1, 1), makeDate(2009, 12, 31), true, 0, {}, 1.5);
  };
  period();
  openStaz();
  const std::string path = area("KDR_50").table().path();
  rt().CLOSE_SET_("MAIN");
  zntest::LockProbe probe({path, path.substr(0, path.size() - 4) + ".cdx", (root / "semafor.sem").string()});
  const std::string files = path.substr(0, path.size() - 4) + ".*";
  const std::string before = fieldElsewhere("KDR_50", kNr, "h_staz");
  for (const zntest::FaultKind& kind : kFileFaults) {
    period();
    long n = 0;
    {
      openStaz();
      fio::FaultScope count({kind.ops, files, -1});
      service::StazCounts c;
      service::OblStaz(app(), {"KDR_50"}, staz, c);
      n = count.calls();
      rt().CLOSE_SET_("MAIN");
    }
    const std::string counted = fieldElsewhere("KDR_50", kNr, "h_staz");
    ASSERT_NE(counted, before);
    ASSERT_GT(n, 0);
    for (long k = 1; k <= n; ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(n) + (kind.onward ? " and on" : "") +
                   " failing with " + std::strerror(kind.error));
      period();
      openStaz();
      std::string log;
      service::StazCounts c;
      bool broken = false;
      {
        fio::Fault f{kind.ops, files, k, kind.error};
        f.onward = kind.onward;
        fio::FaultScope fault(f);
        try {
          service::OblStaz(app(), {"KDR_50"}, staz, c);
        } catch (const core::Error&) {
          broken = true;
        }
        log = fault.log();
      }
      EXPECT_TRUE(probe.none()) << log;
      try {
        rt().CLOSE_SET_("MAIN");
      } catch (const core::Error&) {
      }
      EXPECT_EQ(fieldElsewhere("KDR_50", kNr, "h_staz"), c.written == 1 ? counted : before) << log;
      // each period is told written or not written, unless the run broke off before it
      EXPECT_EQ(c.written + c.unwritten.total(), broken ? c.written + c.unwritten.total() : 1) << log;
      EXPECT_LE(c.written + c.unwritten.total(), 1) << log;
      EXPECT_EQ(c.unwritten.inUse, 0) << log;
      if (HasFailure()) return;
    }
  }
}

// ---- the data-copy run

class ServiceCopy : public ServiceRuns {
protected:
  void openCopy() {
    ASSERT_TRUE(rt().OPEN_SET_("DANEPLAC | MAIN | SLOWNIK | DANE_WE | BAZY_KD | DANE_KD | KDR_50 | MAIN_2",
                               "SSSSSSSS"));
    area("KDR_50").setOrder(1);
    area("MAIN_2").setOrder(1);
    main().setOrder("MAINPRAC");
    ASSERT_TRUE(main().seek(Value(kNr)));
  }
  service::CopyCounts copy(const Scheme& rows, const Value& month = Value(202612), const std::string& nr = kNr) {
    service::CopyCounts c;
    openCopy();
    EXPECT_TRUE(main().seek(Value(nr)));
    std::string problem;
    const auto cats = service::schemeCategories(app(), rows, problem);
    EXPECT_TRUE(cats) << problem;
    if (cats) service::DAJ_KDRAKT(app(), staz, rows, *cats, month, c);
    rt().CLOSE_SET_("DANEPLAC");
    return c;
  }
  std::optional<double> pay(const char* code) {
    EXPECT_TRUE(rt().OPEN_SET_("DANEPLAC | MAIN | DANE_WE", "SSS"));
    const auto v = suite::PayrollValues(rt()).WEZ_WE(kNr, code);
    rt().CLOSE_SET_("DANEPLAC");
    return v;
  }
};

TEST_F(ServiceCopy, LengthsAreSummedIntoYearsAndDays) {
  history(kNr, makeDate(2000, 1, 1), makeDate(2002, 4, 10), true, 0, makeDate(2026, 12, 3), 2.1);
  history(kNr, makeDate(2003, 1, 1), makeDate(2006, 4, 10), true, 0, makeDate(2026, 12, 3), 3.3);
  const service::CopyCounts c = copy({{"H_STAZ", "D1", "D2", "", "", "Tak"}});
  EXPECT_EQ(c.employees, 1);
  EXPECT_EQ(pay("D1"), 6.0);   // 2225 days
  EXPECT_EQ(pay("D2"), 35.0);
  // a change in another month skips the whole row; the values stay
  history(kNr, makeDate(2007, 1, 1), makeDate(2008, 1, 1), true, 0, makeDate(2026, 11, 30), 1.0);
  const service::CopyCounts s = copy({{"H_STAZ", "D1", "D2", "", "H_ZMIANA", "Tak"}});
  EXPECT_EQ(s.rowsSkipped, 1);
  EXPECT_EQ(pay("D1"), 6.0);
  // without the filter the new record counts
  copy({{"H_STAZ", "D1", "D2", "", "", "Tak"}});
  EXPECT_EQ(pay("D1"), 7.0);
  EXPECT_EQ(pay("D2"), 35.0);
}

TEST_F(ServiceCopy, TargetsTakeValuesOfTheirOwnTypeOnly) {
  history(kNr, makeDate(2000, 1, 1), makeDate(2001, 6, 30), true, 12);
  const Value surname = field("MAIN", kNr, "nazwisko");
  const service::CopyCounts c = copy({
      {"H_DO", "DATA_ZWOL", "", "", "", "Nie"},  // date into a MAIN date column
      {"H_OD", "NAZWISKO", "", "", "", "Nie"},   // date into a text column: refused, named
      {"H_BEZPL", "DK313620", "", "", "", "Nie"}, // number into MAIN_2 ("16 Liczba dzieci")
  });
  EXPECT_EQ(field("MAIN", kNr, "data_zwol").date(), makeDate(2001, 6, 30));
  EXPECT_EQ(field("MAIN", kNr, "nazwisko").str(), surname.str());
  EXPECT_EQ(field("MAIN_2", kNr, "DK313620").num(), 12);
  ASSERT_EQ(c.problems.size(), 1u);
  EXPECT_NE(c.problems[0].find("Wiersz 2"), std::string::npos) << c.problems[0];
  EXPECT_NE(c.problems[0].find("NAZWISKO"), std::string::npos) << c.problems[0];
  // an employee without history: a date target keeps its date, a MAIN_2
  // number is not overwritten with 0; no scheme error
  const std::string other = "    2";
  clearHistory(other);
  const Value left = field("MAIN", other, "data_zwol"), kids = field("MAIN_2", other, "DK313620");
  const service::CopyCounts n = copy({{"H_DO", "DATA_ZWOL", "", "", "", "Nie"}, {"H_BEZPL", "DK313620", "", "", "", "Nie"}},
                                     Value(202612), other);
  EXPECT_EQ(n.employees, 1);
  EXPECT_TRUE(n.problems.empty());
  EXPECT_EQ(field("MAIN", other, "data_zwol").date(), left.date());
  EXPECT_EQ(field("MAIN_2", other, "DK313620").num(), kids.num());
}

TEST_F(ServiceCopy, AnEmployeeHeldElsewhereIsSkippedAndCounted) {
  history(kNr, makeDate(2000, 1, 1), makeDate(2002, 4, 10), true, 0, {}, 2.1);
  const std::filesystem::path r = root;
  zntest::ChildStation other([r]() -> zntest::ChildStation::Answer {
    auto rt = testkit::stationRuntime(r, "MAIN", "S");
    dbf::Area& m = *rt->workspace().find("MAIN");
    m.setOrder("MAINPRAC");
    m.seek(Value("    1"));
    const std::uint32_t rec = m.recno();
    return [rt, &m, rec](char) { return m.lock(rec, true) ? 'y' : 'n'; };
  });
  ASSERT_EQ(other.send('l'), 'y');
  const service::CopyCounts c = copy({{"H_STAZ", "D1", "D2", "", "", "Tak"}});
  EXPECT_EQ(c.employees, 0);
  EXPECT_EQ(c.held, 1);
  EXPECT_FALSE(pay("D1"));
  EXPECT_EQ(service::copySummary(c)[2], "Pominie`ci pracownicy (dane ux`ywane na innym stanowisku): 1");
}

TEST_F(ServiceCopy, TheOptionFromTheKeys) {
  history(kNr, makeDate(2000, 1, 1), makeDate(2002, 4, 10), true, 0, {}, 2.1);
  std::string shown;
  // the month as offered, one employee (number 1)
  keys->script("Enter Enter J Enter").then([&] { shown = screen(); }).script("Enter");
  const service::CopyCounts c = service::KDRAKT_SHOW(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(c.employees, 1);
  EXPECT_NE(shown.find("Liczba przepisanych pracownik"), std::string::npos);
  EXPECT_EQ(pay("D1"), 2.0);
  EXPECT_EQ(pay("D2"), 100.0);
  EXPECT_EQ(rt().openSetCount(), 0u);
}

// ---- jubilees

TEST_F(ServiceCopy, JubileesOfTheRange) {
  app().var("QOX_data") = Value(makeDate(2026, 12, 14));
  app().var("wz_jubil") = Value(20);
  app().var("wz_bezp") = Value("B5");
  // employee 1: hired 1 March 2010 here, 2 years of prior service in D1, 10 unpaid days
  ASSERT_TRUE(rt().OPEN_SET_("MAIN", "S"));
  main().setOrder("MAINPRAC");
  ASSERT_TRUE(main().seek(Value(kNr)));
  app().ws.select(main().number());
  ASSERT_TRUE(rt().REC_LOCK_());
  main().put("data_zatr", Value(makeDate(2010, 3, 1)));
  main().put("status", Value(1));
  main().commit();
  main().unlockAll();
  rt().CLOSE_SET_("MAIN");
  ASSERT_TRUE(rt().OPEN_SET_("DANEPLAC | MAIN | DANE_WE", "SSS"));
  suite::PayrollValues pv(rt());
  ASSERT_EQ(pv.CHG_SKL("D1", kNr, 2), suite::kPayDone);
  ASSERT_EQ(pv.CHG_SKL("B5", kNr, 10), suite::kPayDone);
  rt().CLOSE_SET_("DANEPLAC");
  history(kNr, makeDate(2000, 1, 1), makeDate(2002, 4, 10), true, 0, {}, 2.1);
  // the HR item "16 Liczba dzieci" has a column of its own, not the run's
  std::string children;
  ASSERT_TRUE(rt().OPEN_SET_("DANE_KD", "S"));
  for (area("DANE_KD").goTop(); !area("DANE_KD").eof(); area("DANE_KD").skip())
    if (area("DANE_KD").text("kod_dk") == "16 ") children = core::ALLTRIM(area("DANE_KD").text("atrybut"));
  rt().CLOSE_SET_("DANE_KD");
  EXPECT_EQ(children, "DK313620");
  ASSERT_TRUE(rt().OPEN_SET_("MAIN_2", "S"));
  area("MAIN_2").setOrder(1);
  ASSERT_TRUE(area("MAIN_2").seek(Value(kNr)));
  app().ws.select(area("MAIN_2").number());
  ASSERT_TRUE(rt().REC_LOCK_());
  area("MAIN_2").put(children, Value(3));
  area("MAIN_2").commit();
  area("MAIN_2").unlockAll();
  rt().CLOSE_SET_("MAIN_2");
  service::JubileeCounts c;
  keys->script("Enter Enter J Enter").then([] {}).script("Enter");
  EXPECT_TRUE(service::OBL_JUBIL(app(), &c));
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(c.employees, 1);
  EXPECT_EQ(c.stored, 1);
  // 1 March 2010 less 2 years, 10 days later: 20 years on 11 March 2028
  EXPECT_EQ(field("MAIN_2", kNr, "lata_jub").num(), 20);
  EXPECT_EQ(field("MAIN_2", kNr, "data_jub").date(), makeDate(2028, 3, 11));
  EXPECT_EQ(field("MAIN_2", kNr, children.c_str()).num(), 3);
  // all employees, stopped after the first (keys typed during a run ask to stop)
  service::JubileeCounts all;
  std::string shown;
  keys->script("Enter Enter Enter Esc").then([&] { shown = screen(); }).script("Enter");
  EXPECT_TRUE(service::OBL_JUBIL(app(), &all));
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_LE(all.employees, 1);
  EXPECT_NE(shown.find("Liczba obliczonych pracownik"), std::string::npos) << shown;
  // a wrong lowest jubilee stops the option
  app().var("wz_jubil") = Value(30);
  EXPECT_FALSE(service::OBL_JUBIL(app()));
}

// The jubilee and the copy of one employee into MAIN_2 with file call k of
// MAIN_2 failing, once or from k on, for every k: a second process finds the
// value written exactly when the run counted it written, a value not written
// is counted by its cause (never as held elsewhere) or the step was broken
// off by the failure, and no lock of the step is left.
TEST_F(ServiceCopy, AMain2WriteFailingAtAnyCallIsCountedAsItEnds) {
  namespace fio = core::fio;
  app().var("QOX_data") = Value(makeDate(2026, 12, 14));
  app().var("wz_jubil") = Value(20);
  app().var("wz_bezp") = Value("  ");
  ASSERT_TRUE(rt().OPEN_SET_("MAIN", "S"));
  main().setOrder("MAINPRAC");
  ASSERT_TRUE(main().seek(Value(kNr)));
  app().ws.select(main().number());
  ASSERT_TRUE(rt().REC_LOCK_());
  main().put("data_zatr", Value(makeDate(2010, 3, 1)));
  main().commit();
  main().unlockAll();
  rt().CLOSE_SET_("MAIN");
  history(kNr, makeDate(2000, 1, 1), makeDate(2001, 6, 30), true, 12);
  ASSERT_TRUE(rt().OPEN_SET_("MAIN_2", "S"));
  const std::string path = area("MAIN_2").table().path();
  rt().CLOSE_SET_("MAIN_2");
  const std::string files = path.substr(0, path.size() - 4) + ".*";
  zntest::LockProbe probe({path, path.substr(0, path.size() - 4) + ".cdx", (root / "semafor.sem").string()});
  // the value stored before each round
  auto reset = [&] {
    ASSERT_TRUE(rt().OPEN_SET_("MAIN_2", "S"));
    dbf::Area& m2 = area("MAIN_2");
    m2.setOrder(1);
    ASSERT_TRUE(m2.seek(Value(kNr)));
    app().ws.select(m2.number());
    ASSERT_TRUE(rt().REC_LOCK_());
    m2.put("data_jub", Value(core::Date()));
    m2.put("DK313620", Value(3));
    m2.commit();
    m2.unlockAll();
    rt().CLOSE_SET_("MAIN_2");
  };
  struct Told {
    long written = 0, unwritten = 0, inUse = 0;
    bool broken = false;
  };
  struct Run {
    const char* name;
    const char* column;
    std::function<Told()> step;
  };
  const Run runs[] = {
      {"jubilee", "data_jub",
       [&] {
         Told t;
         service::JubileeCounts c;
         try {
           service::JubilPrac(app(), {0, 0}, c);
         } catch (const core::Error&) {
           t.broken = true;
         }
         t = {c.stored, c.unwritten.total() + c.noRecord, c.unwritten.inUse, t.broken};
         return t;
       }},
      {"copy", "DK313620",
       [&] {
         Told t;
         service::CopyCounts c;
         const Scheme rows = {{"H_BEZPL", "DK313620", "", "", "", "Nie"}};
         std::string problem;
         const auto cats = service::schemeCategories(app(), rows, problem);
         EXPECT_TRUE(cats) << problem;
         try {
           if (cats) service::DAJ_KDRAKT(app(), staz, rows, *cats, Value(202612), c);
         } catch (const core::Error&) {
           t.broken = true;
         }
         // the copy counts no value written: one not left undone is written
         t = {0, c.unwritten.total() + c.refused, c.unwritten.inUse, t.broken};
         if (!t.broken && t.unwritten == 0) t.written = 1;
         return t;
       }},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.name);
    reset();
    const std::string before = fieldElsewhere("MAIN_2", kNr, r.column);
    long n = 0;
    openCopy();
    {
      fio::FaultScope count({kFileCalls, files, -1});
      ASSERT_EQ(r.step().written, 1);
      n = count.calls();
    }
    rt().CLOSE_SET_("DANEPLAC");
    const std::string done = fieldElsewhere("MAIN_2", kNr, r.column);
    ASSERT_NE(done, before);
    for (const zntest::FaultKind& kind : kFileFaults) {
      for (long k = 1; k <= n; ++k) {
        SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(n) + (kind.onward ? " and on" : "") +
                     " failing with " + std::strerror(kind.error));
        reset();
        openCopy();
        Told t;
        std::string log;
        {
          fio::Fault f{kind.ops, files, k, kind.error};
          f.onward = kind.onward;
          fio::FaultScope fault(f);
          t = r.step();
          log = fault.log();
        }
        EXPECT_TRUE(probe.none()) << log;
        try {
          rt().CLOSE_SET_("DANEPLAC");
        } catch (const core::Error&) {
        }
        EXPECT_EQ(t.inUse, 0) << log;
        EXPECT_EQ(t.written + t.unwritten + (t.broken ? 1 : 0), 1) << log;
        EXPECT_EQ(fieldElsewhere("MAIN_2", kNr, r.column), t.written == 1 ? done : before) << log;
        if (HasFailure()) return;
      }
    }
  }
}

// The causes as the summaries of the three runs name them.
TEST(ServiceSummaries, EachCauseHasALine) {
  service::Unwritten u;
  for (core::Cause c : {core::Cause::InUse, core::Cause::NoSpace, core::Cause::NoSpace, core::Cause::ReadOnly,
                        core::Cause::OtherIo, core::Cause::Damaged})
    u.add(c);
  service::JubileeCounts j;
  j.employees = 7;
  j.noRecord = 1;
  j.unwritten = u;
  EXPECT_EQ(service::jubileeSummary(j),
            (std::vector<std::string>{"Operacja zostal`a zakon`czona.", "Liczba obliczonych pracowniko`w: 7",
                                      "Niezapisane terminy (brak rekordu pracownika w tabeli MAIN_2): 1",
                                      "Niezapisane terminy (dane ux`ywane na innym stanowisku): 1",
                                      "Niezapisane terminy (brak miejsca na dysku): 2",
                                      "Niezapisane terminy (brak prawa zapisu): 1",
                                      "Niezapisane terminy (bl`a`d odczytu lub zapisu): 2"}));
  service::CopyCounts c;
  c.employees = 3;
  c.unwritten.add(core::Cause::NoSpace);
  EXPECT_EQ(service::copySummary(c),
            (std::vector<std::string>{"Operacja zostal`a zakon`czona.", "Liczba przepisanych pracowniko`w: 3",
                                      "Niezapisane wartos`ci (brak miejsca na dysku): 1"}));
  service::StazCounts s;
  s.employees = 2;
  s.unwritten.add(core::Cause::ReadOnly);
  EXPECT_EQ(service::stazSummary(s).back(), "Niezapisane okresy (brak prawa zapisu): 1");
}

// A table that cannot be written out when the run closes it (a full disk):
// told before the summary, which counts it.
TEST_F(ServiceCopy, ATableThatCannotBeClosedIsToldBeforeTheSummary) {
  history(kNr, makeDate(2000, 1, 1), makeDate(2009, 12, 31), true);
  app().var("wz_jubil") = Value(20);
  const std::string daneKd = rt().catalogue().tableFile(*rt().catalogue().find("DANE_KD"));
  struct Case {
    const char* name;
    const char* keys;
    std::function<long()> run;
  };
  const Case cases[] = {
      {"staz", "Enter J Enter", [&] { return service::GOTO_STAZ(app()).unsavedTables; }},
      {"copy", "Enter Enter J Enter", [&] { return service::KDRAKT_SHOW(app()).unsavedTables; }},
      {"jubilee", "Enter Enter J Enter", [&] {
         service::JubileeCounts c;
         service::OBL_JUBIL(app(), &c);
         return c.unsavedTables;
       }},
  };
  for (const Case& c : cases) {
    // the run only reads DANE_KD: its second write is its close
    std::optional<core::fio::FaultScope> full(std::in_place, core::fio::Fault{core::fio::kWrite, daneKd, 2, ENOSPC});
    bool told = false, toldFirst = false;
    std::string shown;
    keys->onPresent([&] { told = told || shows("Brak miejsca na dysku na zapis pliku " + daneKd); });
    keys->script(c.keys).script("F12").then([&] {
      shown = screen();
      toldFirst = told;
    }).script("Enter");
    EXPECT_EQ(c.run(), 1) << c.name;
    keys->onPresent({});
    ASSERT_TRUE(keys->scriptDone()) << c.name;
    EXPECT_TRUE(toldFirst) << c.name;
    EXPECT_NE(shown.find("Operacja została zakończona."), std::string::npos) << c.name << shown;
    EXPECT_NE(shown.find("Niezapisane tabele (błąd zapisu danych): 1"), std::string::npos) << c.name << shown;
    EXPECT_EQ(rt().openSetCount(), 0u) << c.name;
    // the next open mends the header the failed close left
    full.reset();
    ASSERT_TRUE(rt().OPEN_SET_("DANE_KD", "S"));
    rt().CLOSE_SET_("DANE_KD");
  }
}

}  // namespace
