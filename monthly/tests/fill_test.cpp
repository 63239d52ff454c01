// The batch fill over the demo's December 2026, checked against the
// register; the other kinds; reruns; nothing left behind.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "fixture.hpp"
#include "zntest/child_station.hpp"
#include "calendars/templates.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "monthly/fill.hpp"
#include "suite/employee_runs.hpp"
#include "worktime/nominal.hpp"
#include "worktime/register.hpp"

namespace {

using namespace mtest;
namespace fs = std::filesystem;

// Runs the batch fill over a test database and compares the monthly records it writes with figures
// worked out separately from the register and the shift templates. A test first changes items,
// register entries or settings, then lets the fixture's run drive a FillRun: prepare, one employee
// call for each selected MAIN record, finish. The readers registerSums, month and nominal then
// open the tables in short-lived sets of their own, so they see what was stored and not what the
// run held in memory. Two tests start a second station to see which records are locked during or
// after a run.
const core::Date kDec1 = core::makeDate(2026, 12, 1), kDec31 = core::makeDate(2026, 12, 31);

// A kind without entries has no key, so readers ask count before at. An entry of zero minutes
// creates the key in minutes but not in days. days counts entries, not dates: two entries of one
// kind on one date, each with minutes, add 2.
struct Sums {
  std::map<std::string, double> minutes, days;  // by register kind
};

class Fill : public MonthlyTest {
protected:
  // The base SetUp comes first because demoItems works on the database it prepares.
  void SetUp() override {
    MonthlyTest::SetUp();
    demoItems();
  }
  // Runs the whole fill and returns its counts. With errors given, the first line of each formula
  // message is collected there; the handler has to be set before the first employee call, since
  // messages come during the walk.
  monthly::FillCounts run(monthly::FillSettings s, std::vector<std::string>* errors = nullptr) {
    monthly::FillRun r(app(), s);
    if (errors) r.formulaError = [errors](const std::vector<std::string>& l) { errors->push_back(l[0]); };
    EXPECT_TRUE(r.prepare());
    dbf::Area& main = area("MAIN");
    // rangeRecords is evaluated once, so the list of record numbers is complete before goTo first
    // moves MAIN. employee takes no argument: it works on the record where MAIN stands.
    for (std::uint32_t rec : suite::rangeRecords(rt(), suite::kRangeAll, Value(""), Value(false))) {
      main.goTo(rec);
      r.employee();
    }
    r.finish();
    // Only the path is noted here, after finish, so that a test can check that the file is gone.
    copy = worktime::copyPath(app()) + ".dbf";
    return r.counts();
  }
  // Settings for the whole of December 2026. The stored-values reader below has the same name: one
  // argument or none selects this overload, two or more select the reader.
  static monthly::FillSettings month(std::string jakie = "1") {
    monthly::FillSettings s;
    s.jakie = std::move(jakie);
    s.from = kDec1;
    s.to = kDec31;
    return s;
  }
  // The register's sums per kind of the employee's entries from..to.
  Sums registerSums(const std::string& n, core::Date from, core::Date to) {
    suite::TableSet set(rt(), "CZAS_P", "S");
    dbf::Area& c = area("CZAS_P");
    Sums s;
    for (c.goTop(); !c.eof(); c.skip()) {
      const core::Date d = c.get("data").date();
      // Both ends of the period count: for 21 November to 20 December, entries on either of those
      // dates are summed.
      if (c.text("nr_prac") != n || d < from || d > to) continue;
      s.minutes[c.text("kod")] += c.number("l_godz");
      if (c.number("l_godz") > 0) s.days[c.text("kod")] += 1;
    }
    return s;
  }
  // An empty map means that the employee has no record for the month, and the tests use it that
  // way. The items are read again on each call, so one that formula has just added is among the
  // values.
  std::map<std::string, monthly::ItemValue> month(const char* table, const std::string& n, int y = 2026, int m = 12) {
    suite::TableSet set(rt(), std::string("EW_DEF | ") + table, "SS");
    const auto items = monthly::readItems(area("EW_DEF"));
    auto r = monthly::readMonth(area(table), items, n, y, m);
    return r ? r->values : std::map<std::string, monthly::ItemValue>{};
  }
  // The nominal days and minutes of the employee's template month.
  std::pair<double, double> nominal(const std::string& n, int y, int m) {
    suite::TableSet set(rt(), "MAIN | SLOWNIK | WZORCE | WZ_GODZ", "SSSS");
    dbf::Area& main = area("MAIN");
    main.setOrder(1);
    EXPECT_TRUE(main.seek(Value(n)));
    // Called for the first day of the month with MAIN on the employee; the WZORCE record it leaves
    // current supplies nr_wz for the key below.
    calendars::ZNAJDZ_ST(app(), core::makeDate(y, m, 1), false);
    dbf::Area& g = area("WZ_GODZ");
    g.setOrder(1);
    // The key is year, template number and month, the month padded to two places: January 2027 is
    // "2027", nr_wz, " 1".
    EXPECT_TRUE(g.seek(Value(core::STR(y, 4) + area("WZORCE").text("nr_wz") + core::STR(m, 2))));
    // nom_godz is in hours while the monthly records keep minutes, so 168 becomes 10080.
    return {g.number("nom_dni"), g.number("nom_godz") * 60};
  }
  // Sets an item's formula; an unknown code becomes a new item of that name
  // with its fields.
  void formula(const char* kod, const char* algorytm, const char* nazwa = "") {
    bool added = false;
    {
      suite::TableSet set(rt(), "EW_DEF", "E");
      dbf::Area& d = area("EW_DEF");
      d.setOrder(1);
      if (!d.seek(Value(kod))) {
        d.appendBlank();
        d.put("kod", Value(kod));
        d.put("nazwa", Value(nazwa));
        added = true;
      }
      d.put("algorytm", Value(algorytm));
      d.commit();
    }
    // Just a new code needs its fields made in the value tables. An existing item gets the formula
    // alone, and nazwa is ignored for it.
    if (added) {
      ASSERT_TRUE(monthly::syncValueTables(rt(), {item(kod)}).ok);
    }
  }
  // Counts the MAIN records with a positive status, the number of employees a run with nothing
  // held should process.
  int employed() {
    suite::TableSet set(rt(), "MAIN", "S");
    int n = 0;
    dbf::Area& m = area("MAIN");
    for (m.goTop(); !m.eof(); m.skip()) n += m.number("status") > 0;
    return n;
  }
  // Set by run alone; a test that drives a FillRun itself leaves it unchanged.
  std::string copy;
};

// X01 to X04 are compared with the register's sums by kind, X05 with the template's nominal time,
// and X06 with X01 plus X02, in days as well as minutes.
TEST_F(Fill, TheMonthMatchesTheRegister) {
  const monthly::FillCounts c = run(month());
  EXPECT_EQ(c.processed, employed());
  EXPECT_EQ(c.locked, 0);
  EXPECT_EQ(c.unavailable, 0);
  EXPECT_GT(c.values, 0);
  EXPECT_FALSE(fs::exists(copy)) << "template copy left behind";
  // Counts the employees really compared. Without the check after the loop, the test would pass
  // even if every month came back empty.
  int checked = 0;
  for (int n = 1; n <= 12; ++n) {
    const Sums s = registerSums(nr(n), kDec1, kDec31);
    const auto v = month("EW_MIES", nr(n));
    if (v.empty()) continue;  // dismissed
    ++checked;
    const std::pair<const char*, const std::string*> kinds[] = {
        {"X01", &kPresence}, {"X02", &kOvertime}, {"X03", &kVacation}, {"X04", &kSick}};
    for (auto [kod, kind] : kinds) {
      // A kind the employee has no entries of must be stored as 0, not left out: at would throw
      // for a missing item.
      EXPECT_EQ(v.at(kod).minutes, s.minutes.count(*kind) ? s.minutes.at(*kind) : 0) << n << " " << kod;
      EXPECT_EQ(v.at(kod).days, s.days.count(*kind) ? s.days.at(*kind) : 0) << n << " " << kod;
    }
    const auto [nd, nm] = nominal(nr(n), 2026, 12);
    EXPECT_EQ(v.at("X05").days, nd) << n;
    EXPECT_EQ(v.at("X05").minutes, nm) << n;
    EXPECT_EQ(v.at("X06").minutes, v.at("X01").minutes + v.at("X02").minutes) << n;
    EXPECT_EQ(v.at("X06").days, v.at("X01").days + v.at("X02").days) << n;
  }
  EXPECT_GT(checked, 5);
  // employee 1 of the demo: a vacation of three days
  EXPECT_EQ(month("EW_MIES", nr(1)).at("X03").days, 3);
  // a rerun gives the same
  const auto before = month("EW_MIES", nr(6));
  // The second run must replace the stored values. If it added to them, X01 would come out
  // doubled.
  const monthly::FillCounts again = run(month());
  EXPECT_EQ(again.values, c.values);
  EXPECT_EQ(month("EW_MIES", nr(6)).at("X01").minutes, before.at("X01").minutes);
  EXPECT_EQ(month("EW_MIES", nr(6)).at("X06").days, before.at("X06").days);
}

TEST_F(Fill, DaysWithoutEntriesTakeTheCalendar) {
  // January 2027 has no register entries: option 2 gives the nominal time as worked
  monthly::FillSettings s = month("2");
  s.from = core::makeDate(2027, 1, 1);
  s.to = core::makeDate(2027, 1, 31);
  run(s);
  const auto v = month("EW_MIES", nr(2), 2027, 1);
  ASSERT_FALSE(v.empty());
  const auto [nd, nm] = nominal(nr(2), 2027, 1);
  EXPECT_EQ(v.at("X01").minutes, nm);
  EXPECT_EQ(v.at("X05").minutes, nm);
  // option 3 alone fills nothing
  suite::TableSet set(rt(), "EW_MIES", "S");
  const std::uint32_t records = area("EW_MIES").recCount();
  // Closed by hand because the set would otherwise stay open to the end of the test, through the
  // next run.
  set.close();
  s.jakie = "3";
  s.from = kDec1;
  s.to = kDec31;
  run(s);
  suite::TableSet again(rt(), "EW_MIES", "S");
  // A month stored by option 3 would have been appended and raised the count.
  EXPECT_EQ(area("EW_MIES").recCount(), records);
}

TEST_F(Fill, APeriodGoesIntoTheMonthOfItsEnd) {
  monthly::FillSettings s = month();
  s.kind = "M1";
  s.from = core::makeDate(2026, 11, 21);
  s.to = core::makeDate(2026, 12, 20);
  run(s);
  // Kind M1 writes to EW_MIES1, so the same run must leave EW_MIES without a December record.
  EXPECT_TRUE(month("EW_MIES", nr(1)).empty());
  const auto v = month("EW_MIES1", nr(1));
  ASSERT_FALSE(v.empty());
  const Sums sums = registerSums(nr(1), s.from, s.to);
  EXPECT_EQ(v.at("X01").minutes, sums.minutes.at(kPresence));
  // nominal time of the period's last month
  EXPECT_EQ(v.at("X05").minutes, nominal(nr(1), 2026, 12).second);
}

TEST_F(Fill, AnAbsenceWithoutMinutesTakesTheNominalTimeOfItsDay) {
  const core::Date day = core::makeDate(2026, 12, 10);
  // The expected minutes are read from the templates before the run, independently of the fill.
  double nominalOfDay = 0;
  {
    suite::TableSet set(rt(), "MAIN | SLOWNIK | WZORCE | WZ_GODZ | WZ_GODZ2", "SSSSS");
    dbf::Area& main = area("MAIN");
    main.setOrder(1);
    ASSERT_TRUE(main.seek(Value(nr(3))));
    calendars::ZNAJDZ_ST(app(), day, false);
    const std::string key = "2026" + area("WZORCE").text("nr_wz") + "12";
    // the day's last shift: the second when it works that day
    area("WZ_GODZ").setOrder(1);
    ASSERT_TRUE(area("WZ_GODZ").seek(Value(key)));
    // dzien_10 is the field of the tenth, the day under test. It is compared as minutes directly,
    // unlike nom_godz, which nominal multiplies by 60.
    nominalOfDay = area("WZ_GODZ").number("dzien_10");
    area("WZ_GODZ2").setOrder(1);
    if (area("WZ_GODZ2").seek(Value(key)) && area("WZ_GODZ2").number("dzien_10") > 0)
      nominalOfDay = area("WZ_GODZ2").number("dzien_10");
  }
  ASSERT_GT(nominalOfDay, 0);
  // Taken before the new entry goes in; the expectations add that entry's share, the nominal
  // minutes and one day.
  const Sums sums = registerSums(nr(3), kDec1, kDec31);
  {
    suite::TableSet set(rt(), "CZAS_P", "S");
    dbf::Area& c = area("CZAS_P");
    // l_godz is left unfilled, which is the case under test: the entry has a date and a kind but
    // no minutes.
    c.appendBlank();
    c.put("nr_prac", Value(nr(3)));
    c.put("data", Value(day));
    c.put("kod", Value(kSick));
    c.commit();
    c.unlock(c.recno());
  }
  const monthly::FillCounts c = run(month());
  EXPECT_EQ(c.unavailable, 0);
  EXPECT_FALSE(fs::exists(copy)) << "template copy left behind";
  const auto v = month("EW_MIES", nr(3));
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v.at("X04").minutes, (sums.minutes.count(kSick) ? sums.minutes.at(kSick) : 0) + nominalOfDay);
  EXPECT_EQ(v.at("X04").days, (sums.days.count(kSick) ? sums.days.at(kSick) : 0) + 1);
}

TEST_F(Fill, FormulaErrorsAndNegativeResults) {
  // The result is -1 whatever X01 holds, so the stored value must be 0.
  formula("X06", "X01-X01-1");
  // X88 is not a defined item, so the formula cannot be evaluated.
  formula("X07", "X01+X88", "Zly");
  // days beyond what the days field holds: a failed formula, its minutes not evaluated
  formula("X08", "X01*1000", "Duzy");
  std::vector<std::string> errors;
  run(month(), &errors);
  const auto v = month("EW_MIES", nr(1));
  EXPECT_EQ(v.at("X06").minutes, 0);
  EXPECT_EQ(v.at("X07").days, 0);
  EXPECT_EQ(v.at("X08").days, 0);
  EXPECT_EQ(v.at("X08").minutes, 0);
  ASSERT_GE(errors.size(), 2u);
  // The first message is X07's, so the negative result of X06 was turned into 0 without one.
  EXPECT_EQ(errors[0], "Bl`e`dnie zdefiniowany algorytm dla danej: X07");
  EXPECT_NE(std::find(errors.begin(), errors.end(), "Bl`e`dnie zdefiniowany algorytm dla danej: X08"), errors.end());
}

// Days are written rounded to the hundredth: 1.005 gives 1.01, not the
// 1.00 of its binary value.
TEST_F(Fill, AFormulasDaysAreRoundedToTheHundredth) {
  formula("X09", "2.01/2", "Pol");
  // The double nearest to 0.575 lies just below it, so rounding by the binary value would give
  // 0.57.
  formula("X10", "0.575", "Stala");
  run(month());
  const auto v = month("EW_MIES", nr(1));
  EXPECT_EQ(v.at("X09").days, 1.01);
  EXPECT_EQ(v.at("X10").days, 0.58);
}

// The month's nominal time scaled by the employment fraction: thirds exact,
// as the days' nominal time is scaled, other fractions by their thousandths.
TEST_F(Fill, NominalTimeOfAPartTimeEmployee) {
  app().vars.assign("symbol_eta", Value("ETAT"));
  // The full nominal time, read once before any fraction is set; each case is a share of it.
  const double nm = nominal(nr(1), 2026, 12).second;
  // With a nominal time of 10080 minutes, two thirds give 6720, where the thousandths 0.667 would
  // give 6723; 0.875 gives 8820. The full-time word comes last and must bring the whole time back
  // after the reduced ones.
  const struct {
    const char* word;
    double minutes;
  } cases[] = {{"04", std::round(nm * 2 / 3)}, {"02", std::round(nm * 0.875)}, {"01", nm}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    {
      suite::TableSet set(rt(), "MAIN", "S");
      dbf::Area& m = area("MAIN");
      m.setOrder(1);
      ASSERT_TRUE(m.seek(Value(nr(1))));
      // The table is open shared, so the record is locked for the change. It is released again
      // before the run, which counts an employee held elsewhere as unavailable or locked.
      ASSERT_TRUE(m.lock());
      m.put("SL_ETAT", Value(std::string(1, upgrade::demo::fractionDict) + c.word));
      m.commit();
      m.unlockAll();
    }
    monthly::FillSettings s = month();
    s.czyEtat = true;
    run(s);
    EXPECT_EQ(month("EW_MIES", nr(1)).at("X05").minutes, c.minutes);
  }
}

// Two transfer tables with rows for the hours-worked code: the one first by
// the table's key decides, whatever the order of the file.
TEST_F(Fill, HoursFromPayrollFollowTheFirstTransferRowByKey) {
  const struct {
    const char *inFile, *later;
  } cases[] = {{"K", "P"}, {"P", "K"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inFile);
    {
      suite::TableSet set(rt(), "TRANS_KD", "E");
      dbf::Area& t = area("TRANS_KD");
      // Takes the code off every row that carries it, including the two appended in the previous
      // round, so that the two new rows alone decide.
      for (t.goTop(); !t.eof(); t.skip())
        if (t.text("kod_sl") == kPresence) t.put("kod_sl", Value("   "));
      // table 3's row stands first in the file, table 2's sorts first
      for (const auto& [symbol, kierunek] : {std::pair{"T   3", c.inFile}, std::pair{"T   2", c.later}}) {
        t.appendBlank();
        t.put("symbol", Value(symbol));
        t.put("kod_sl", Value(kPresence));
        t.put("kierunek", Value(kierunek));
      }
      t.commit();
    }
    monthly::FillRun r(app(), month());
    ASSERT_TRUE(r.prepare());
    // later is the direction of "T   2", the first row by key. The first case gives P and expects
    // false, the second gives K and expects true; going by file order would fail both.
    EXPECT_EQ(r.nominalFromPayroll(), std::string(c.later) == "K");
    r.finish();
  }
}

// Kind D writes into the register itself, so the result is read with registerSums and not from a
// monthly table.
TEST_F(Fill, NominalTimeIntoTheRegister) {
  monthly::FillSettings s = month();
  s.kind = "D";
  s.jakie.clear();
  s.from = core::makeDate(2027, 1, 1);
  s.to = core::makeDate(2027, 1, 31);
  const monthly::FillCounts c = run(s);
  EXPECT_GT(c.values, 0);
  // employee 2 works the shift template: the register holds its nominal time
  const Sums sums = registerSums(nr(2), s.from, s.to);
  // The nominal time is compared with the total over all kinds, since it need not all stand under
  // one.
  double all = 0;
  for (const auto& [kod, m] : sums.minutes) all += m;
  EXPECT_EQ(all, nominal(nr(2), 2027, 1).second);
  // full-time employees get the template's clock times and the marker
  {
    // This set lives in a block of its own so that the register is closed again before the rerun.
    suite::TableSet set(rt(), "CZAS_P", "S");
    dbf::Area& c = area("CZAS_P");
    int marked = 0;
    for (c.goTop(); !c.eof(); c.skip())
      marked += core::YEAR(c.get("data").date()) == 2027 && core::TRIM(c.text("kod_wew")) == "GM" && c.number("godz_roz") > 0;
    EXPECT_GT(marked, 0);
  }
  // a rerun appends nothing more
  EXPECT_EQ(run(s).values, 0);
  EXPECT_EQ(registerSums(nr(2), s.from, s.to).minutes.at(kPresence), sums.minutes.at(kPresence));
}

class DemoMonth : public Fill {
protected:
  // Set in the constructor because the fixture's SetUp runs after it and must find the value in
  // place.
  DemoMonth() { clean = false; }
  // Leaves out demoItems, so the items stay as the database brings them.
  void SetUp() override { MonthlyTest::SetUp(); }
};

TEST_F(DemoMonth, TheDemoMonthIsWhatTheFillWrites) {
  std::map<std::string, std::map<std::string, monthly::ItemValue>> demo;
  // The stored months are copied before the run, which writes over the same records.
  for (int n = 1; n <= upgrade::demo::employeeCount; ++n) demo[nr(n)] = month("EW_MIES", nr(n));
  EXPECT_EQ(demo[nr(1)].size(), 6u);
  const monthly::FillCounts c = run(month("1"));
  EXPECT_EQ(c.processed, employed());
  for (int n = 1; n <= upgrade::demo::employeeCount; ++n) {
    const auto now = month("EW_MIES", nr(n));
    // Sizes are compared first because operator[] below would quietly supply zeros for a code the
    // demo month lacks.
    ASSERT_EQ(now.size(), demo[nr(n)].size()) << n;
    for (const auto& [kod, v] : now) {
      EXPECT_EQ(v.minutes, demo[nr(n)][kod].minutes) << n << " " << kod;
      EXPECT_EQ(v.days, demo[nr(n)][kod].days) << n << " " << kod;
    }
  }
}

// Another workstation holding employee 1's MAIN record and employee 2's
// December record.
TEST_F(Fill, HeldEmployeesAndRecordsAreCountedAndLeftWhole) {
  // The first run creates the December records, so that there is one for the other station to
  // hold.
  run(month());
  const auto before2 = month("EW_MIES", nr(2));
  const fs::path r = root;
  zntest::ChildStation other([r]() -> zntest::ChildStation::Answer {
    auto rt = stationRuntime(r, "MAIN | EW_MIES", "SS");
    dbf::Area& m = *rt->workspace().find("MAIN");
    dbf::Area& v = *rt->workspace().find("EW_MIES");
    m.setOrder(1);
    v.setOrder(1);
    if (!m.seek(Value("    1")) || !v.seek(Value(monthly::monthKey("    2", 2026, 12)))) throw std::runtime_error("seek");
    const std::uint32_t mr = m.recno(), vr = v.recno();
    // The lambda keeps rt, so the runtime that owns both areas lives as long as the station
    // answers. The locks are not given back here and last through the second run.
    return [rt, &m, &v, mr, vr](char) { return m.lock(mr, true) && v.lock(vr, true) ? 'y' : 'n'; };
  });
  ASSERT_TRUE(other.ask('l'));
  // employee 2's register changes meanwhile: his held record must keep its values
  {
    suite::TableSet set(rt(), "CZAS_P", "S");
    dbf::Area& c = area("CZAS_P");
    c.appendBlank();
    c.put("nr_prac", Value(nr(2)));
    c.put("data", Value(core::makeDate(2026, 12, 31)));
    c.put("kod", Value(kPresence));
    // Ten extra hours of presence: if the held record were written after all, X01 and X06 would
    // both change.
    c.put("l_godz", Value(600));
    c.commit();
    c.unlock(c.recno());
  }
  const monthly::FillCounts c = run(month());
  EXPECT_EQ(c.locked, 1);
  EXPECT_EQ(c.unavailable, 1);
  // Two employees are held, yet processed falls by one only, while the summary's fourth line adds
  // both counts: 1 + 1 = 2.
  EXPECT_EQ(c.processed, employed() - 1);
  EXPECT_EQ(monthly::summaryText(c)[3], "Liczba pracowniko`w o niedoste`pnych danych: 2");
  const auto after2 = month("EW_MIES", nr(2));
  EXPECT_EQ(after2.at("X01").minutes, before2.at("X01").minutes);
  EXPECT_EQ(after2.at("X06").minutes, before2.at("X06").minutes);
}

// Another workstation that locks the first monthly record and tells whether
// it holds filled values ('l'), or locks the last employee ('m').
TEST_F(Fill, NothingIsHeldWhileAMessageWaitsAndTheLastRecordsAreOthersToSee) {
  formula("X07", "X01+X88", "Zly");
  const fs::path r = root;
  zntest::ChildStation other([r]() -> zntest::ChildStation::Answer {
    auto rt = stationRuntime(r, "EW_MIES | MAIN", "SS");
    dbf::Area& v = *rt->workspace().find("EW_MIES");
    dbf::Area& m = *rt->workspace().find("MAIN");
    return [rt, &v, &m](char c) {
      // One character carries either a command letter or a MAIN record number, so numbers 1 to 64,
      // those below 'A', can be asked for.
      if (c > 0 && c < 'A') {  // a record number: is it free?
        const bool got = m.lock(static_cast<std::uint32_t>(c), true);
        if (got) m.unlock(static_cast<std::uint32_t>(c));
        return got ? 'y' : 'n';
      }
      if (c == 'm') {
        // Order 0 is the file's own order, so goBottom finds the last record stored, not the last
        // by key.
        m.setOrder(0);
        m.goBottom();
        const bool got = !m.eof() && m.lock(m.recno(), true);
        if (got) m.unlock(m.recno());
        return got ? 'y' : 'n';
      }
      v.setOrder(0);
      v.goTop();
      if (c != 'l' || v.eof() || !v.lock(v.recno(), true)) return 'n';
      const bool filled = v.number("G01") > 0;
      v.unlock(v.recno());
      return filled ? 'y' : 'n';
    };
  });
  // Walks the employees without calling finish, so that each part below decides how its run ends.
  auto fill = [&](monthly::FillRun& run) {
    ASSERT_TRUE(run.prepare());
    dbf::Area& main = area("MAIN");
    int visited = 0;
    for (std::uint32_t rec : suite::rangeRecords(rt(), suite::kRangeAll, Value(""), Value(false))) {
      main.goTo(rec);
      run.employee();
      ++visited;
    }
    ASSERT_GT(visited, 5);
  };
  {
    monthly::FillRun run(app(), month());
    std::vector<bool> whileShown, othersFree, hisFree;
    // The handler is called in the middle of employee, so the station's answers show what is
    // locked while the operator would be reading the message.
    run.formulaError = [&](const std::vector<std::string>&) {
      if (whileShown.size() < 2) whileShown.push_back(other.ask('l'));
      if (othersFree.size() < 2) othersFree.push_back(other.ask('m'));
      const std::uint32_t his = area("MAIN").recno();
      if (hisFree.size() < 2 && his < 'A') {
        hisFree.push_back(other.ask(static_cast<char>(his)));
        // The record before the current one must already be free. Record 1 has none before it, and
        // 0 is not a record number in the station's protocol.
        if (his > 1) othersFree.push_back(other.ask(static_cast<char>(his - 1)));
      }
    };
    fill(run);
    // Already at the first message, the first monthly record can be locked elsewhere and holds
    // filled values.
    EXPECT_EQ(whileShown, (std::vector<bool>{true, true}));
    EXPECT_EQ(hisFree, (std::vector<bool>{false, false}));  // the employee being filled stays held
    EXPECT_EQ(othersFree, std::vector<bool>(othersFree.size(), true));
    // Messages at records 1 and 2, for example, give two answers about the last employee and one
    // about record 1: three in all.
    EXPECT_GE(othersFree.size(), 3u);
  }
  // A valid formula again, so no message interrupts the next run.
  formula("X07", "X01+1");
  // without messages the last employees are written when the run ends
  monthly::FillRun run(app(), month());
  fill(run);
  run.finish();
  EXPECT_TRUE(other.ask('l'));
  EXPECT_TRUE(other.ask('m'));
  EXPECT_TRUE(other.ask(1));
}

TEST(SettlementDay, Periods) {
  // The period ends in the month of the working date. Day 15 in January 2025 reaches back over the
  // year's end to 15 December; day 31 in February 2024 ends on the 29th, since the month has no
  // 30th. Days 1 and 0 both give the calendar month.
  struct Case {
    core::Date working;
    int day;
    core::Date from, to;
  } cases[] = {
      {core::makeDate(2025, 1, 10), 15, core::makeDate(2024, 12, 15), core::makeDate(2025, 1, 14)},
      {core::makeDate(2024, 2, 10), 31, core::makeDate(2024, 1, 31), core::makeDate(2024, 2, 29)},
      {core::makeDate(2024, 3, 10), 31, core::makeDate(2024, 2, 1), core::makeDate(2024, 3, 30)},
      {core::makeDate(2024, 3, 10), 1, core::makeDate(2024, 3, 1), core::makeDate(2024, 3, 31)},
      {core::makeDate(2024, 3, 10), 0, core::makeDate(2024, 3, 1), core::makeDate(2024, 3, 31)},
  };
  for (const Case& c : cases) {
    const auto [f, t] = monthly::settlementPeriod(c.working, c.day);
    EXPECT_EQ(core::DTOS(f), core::DTOS(c.from)) << c.day;
    EXPECT_EQ(core::DTOS(t), core::DTOS(c.to)) << c.day;
  }
  // The fourth line adds the two middle counts, 1 + 2 = 3; the third shows the last one, 30.
  EXPECT_EQ(monthly::summaryText({10, 1, 2, 30})[3], "Liczba pracowniko`w o niedoste`pnych danych: 3");
  EXPECT_EQ(monthly::summaryText({10, 1, 2, 30})[2], "Liczba wpisanych danych:      30");
}

}  // namespace
