// The transfer run on the demo's December 2026: what reaches payroll (every
// call of the payroll library as sent), the control records, reruns, a month
// payroll has closed, and another workstation holding an employee.
#include <cmath>
#include <map>

#include "fixture.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/dates.hpp"
#include "monthly/records.hpp"
#include "payroll/control.hpp"
#include "payroll/transfer.hpp"
#include "suite/payroll_values.hpp"

namespace {

using namespace ptest;
using payroll::PayCall;

struct RowDef {
  std::string kind, dni, stat1, stat2, godz, godz1, kier;
  bool alg = false;
};

// Where each demo figure goes.
const std::vector<RowDef> kRows = {
    {kVacation, "B1", "B2", "B3", "B4", "", ""},
    {kSick, "A4", "", "", "C3", "", ""},
    {kPresence, "A3", "", "", "C1", "", ""},
    {"X06", "", "", "", "C4", "", "", true},
    {std::string(1, upgrade::demo::attendanceDict) + "02", "", "", "", "A1", "", "K"},
};

class Transfer : public PayrollTest {
protected:
  void SetUp() override {
    PayrollTest::SetUp();
    suite::TableSet set(rt(), "TRANS_KD", "S");
    dbf::Area& t = area("TRANS_KD");
    std::string s;
    ASSERT_EQ(payroll::createTable(rt(), t, "Demo", s), payroll::TableResult::Done);
    for (const RowDef& r : kRows) {
      t.appendBlank();
      t.put("symbol", Value("T   1"));
      t.put("kod_sl", Value(r.kind));
      t.put("kod_dni", Value(r.dni));
      t.put("kod_stat1", Value(r.stat1));
      t.put("kod_stat2", Value(r.stat2));
      t.put("kod_godz", Value(r.godz));
      t.put("kod_godz1", Value(r.godz1));
      t.put("kierunek", Value(r.kier));
      t.put("czy_alg", Value(r.alg));
      t.commit();
      t.unlockAll();
    }
  }
  payroll::RunSpec december() {
    return {false, core::makeDate(2026, 12, 1), core::makeDate(2026, 12, 31), 2026, 12, "T   1"};
  }
  // One run over the employees given (all when none), answering the
  // closed-month question with `answer`.
  payroll::RunResult transfer(std::vector<int> who = {}, int answer = payroll::kNo,
                              std::optional<payroll::RunSpec> spec = {}, int* asked = nullptr) {
    suite::TableSet set(rt(), payroll::runTableNames(spec && spec->period), payroll::kRunTableModes);
    EXPECT_TRUE(set);
    payroll::Transfer run(app(), spec.value_or(december()));
    run.askClosed = [&](const std::string&) {
      if (asked) ++*asked;
      return answer;
    };
    dbf::Area& m = area("MAIN");
    m.setOrder(1);
    for (m.goTop(); !m.eof(); m.skip()) {
      const int n = std::stoi(m.text("nr_prac"));
      if (!who.empty() && std::find(who.begin(), who.end(), n) == who.end()) continue;
      const std::uint32_t rec = m.recno();
      run.employee();
      m.goTo(rec);
    }
    m.unlockAll();
    payroll::RunResult out;
    out.ran = true;
    out.counts = run.counts();
    out.calls = run.calls();
    return out;
  }
  // Value sent per employee and item (a deletion takes it away).
  static std::map<std::pair<std::string, std::string>, double> sent(const std::vector<PayCall>& calls) {
    std::map<std::pair<std::string, std::string>, double> out;
    for (const PayCall& c : calls) {
      EXPECT_EQ(c.result, 0) << c.kod << " " << c.nr;
      if (c.kind == PayCall::Save) out[{c.nr, c.kod}] = c.value;
      else out.erase({c.nr, c.kod});
    }
    return out;
  }
  // The figures the register and the monthly record hold for December.
  std::map<std::pair<std::string, std::string>, double> expected() {
    std::map<std::pair<std::string, std::string>, double> out;
    suite::TableSet set(rt(), "CZAS_P | EW_DEF | EW_MIES", "SSS");
    dbf::Area& c = area("CZAS_P");
    std::map<std::pair<std::string, std::string>, std::pair<double, double>> reg;
    for (c.goTop(); !c.eof(); c.skip()) {
      const core::Date d = c.get("data").date();
      if (core::YEAR(d) != 2026 || core::MONTH(d) != 12) continue;
      auto& f = reg[{c.text("nr_prac"), c.text("kod")}];
      f.first += 1;
      f.second += c.number("l_godz");
    }
    auto put = [&](const std::string& nr, const std::string& kod, double v) {
      if (!kod.empty() && std::lround(v) != 0) out[{nr, kod}] = v;
    };
    for (const auto& [k, f] : reg) {
      if (k.second == kVacation) {
        put(k.first, "B1", f.first);
        put(k.first, "B4", std::round(f.second / 60 * 100) / 100);
      } else if (k.second == kSick) {
        put(k.first, "A4", f.first);
        put(k.first, "C3", std::round(f.second / 60 * 100) / 100);
      }
    }
    const auto items = monthly::readItems(area("EW_DEF"));
    dbf::Area& v = area("EW_MIES");
    for (v.goTop(); !v.eof(); v.skip()) {
      if (static_cast<int>(v.number("rok")) != 2026 || static_cast<int>(v.number("mies")) != 12) continue;
      const std::string n = v.text("nr_prac");
      const auto r = monthly::readMonth(v, items, n, 2026, 12);
      put(n, "A3", r->value("X01").days);
      put(n, "C1", std::round(r->value("X01").minutes / 60 * 100) / 100);
      put(n, "C4", std::round(r->value("X06").minutes / 60 * 100) / 100);
    }
    return out;
  }
  std::string slots(int n, const std::string& kind) {
    suite::TableSet set(rt(), "KONTR_KD", "S");
    dbf::Area& k = area("KONTR_KD");
    k.setOrder(1);
    return k.seek(Value(payroll::controlKey(2026, 12, nr(n), kind))) ? k.text("wartosci") : std::string("none");
  }
  void setMain(int n, const char* field, double v) {
    suite::TableSet set(rt(), "MAIN", "S");
    dbf::Area& m = area("MAIN");
    m.setOrder(1);
    ASSERT_TRUE(m.seek(Value(nr(n))));
    ASSERT_TRUE(m.lock(m.recno()));
    m.put(field, Value(v));
    m.commit();
    m.unlockAll();
  }
  double mainNumber(int n, const char* field) {
    suite::TableSet set(rt(), "MAIN", "S");
    dbf::Area& m = area("MAIN");
    m.setOrder(1);
    return m.seek(Value(nr(n))) ? m.number(field) : -1;
  }
  // Deletes employee n's register entries of the kind (the first `count`, all when 0).
  void dropEntries(int n, const std::string& kind, int count = 0) {
    suite::TableSet set(rt(), "CZAS_P", "S");
    dbf::Area& c = area("CZAS_P");
    c.setOrder(1);
    c.seek(Value(nr(n) + "202612"), dbf::SeekMode::Soft);
    int done = 0;
    std::vector<std::uint32_t> recs;
    for (; !c.eof() && c.text("nr_prac") == nr(n); c.skip())
      if (c.text("kod") == kind && (count == 0 || done++ < count)) recs.push_back(c.recno());
    for (std::uint32_t r : recs) {
      c.goTo(r);
      ASSERT_TRUE(c.lock(r));
      c.deleteRecord();
      c.commit();
      c.unlockAll();
    }
  }
  std::optional<double> holds(int n, const std::string& kod) {
    return suite::PayrollValues(rt()).WEZ_WE(nr(n), kod);
  }
};

TEST_F(Transfer, TheDemoMonthReachesPayrollOnceAndTheControlSlotsHoldIt) {
  const payroll::RunResult first = transfer();
  const auto want = expected();
  ASSERT_FALSE(want.empty());
  auto got = sent(first.calls);
  // status days: every vacation day lies on a working day of the template
  for (auto it = got.begin(); it != got.end();) {
    if (it->first.second == "B2" || it->first.second == "B3") {
      EXPECT_EQ(it->first.second, "B2");
      EXPECT_EQ(it->second, want.at({it->first.first, "B1"}));
      it = got.erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_EQ(got, want);
  for (const PayCall& c : first.calls) {
    EXPECT_EQ(c.kind, PayCall::Save);
    EXPECT_NE(c.kod, "A1");  // a row towards the HR program sends nothing
  }
  // employee 1: three vacation days of 480 minutes
  EXPECT_EQ(payroll::WART_LICZB(slots(1, kVacation), 1), 3);
  EXPECT_EQ(payroll::WART_LICZB(slots(1, kVacation), 2), 3);
  EXPECT_EQ(payroll::WART_LICZB(slots(1, kVacation), 7), 1440);
  EXPECT_EQ(slots(1, kVacation), std::string("\x03\0\x03\0\0\0\0\0\0\0\0\0\xa0\x05\0\0", 16));
  EXPECT_EQ(holds(1, "B4"), 24.0);
  EXPECT_EQ(slots(1, kSick), "none");
  EXPECT_EQ(mainNumber(1, "stat_obl"), 1);
  const long employees = static_cast<long>(std::set<std::string>([&] {
                                             std::set<std::string> s;
                                             for (const auto& [k, v] : want) s.insert(k.first);
                                             return s;
                                           }()).size());
  EXPECT_EQ(first.counts.prac, employees);
  EXPECT_EQ(first.counts.nieob, static_cast<long>(first.calls.size()));
  EXPECT_EQ(first.counts.bledy, 0);
  EXPECT_EQ(payroll::summaryLines(first.counts)[5], "Nie stwierdzono bl`e`do`w krytycznych!");

  // a rerun sends nothing and counts nobody
  const payroll::RunResult again = transfer();
  EXPECT_TRUE(again.calls.empty());
  EXPECT_EQ(again.counts.prac, 0);
  EXPECT_EQ(again.counts.kas, 0);

  // one vacation day fewer; the sick leave of employee 3 taken away
  dropEntries(1, kVacation, 1);
  dropEntries(3, kSick);
  setMain(3, "stat_obl", 0);
  const payroll::RunResult changed = transfer({1, 3});
  EXPECT_EQ(mainNumber(3, "stat_obl"), 1);  // deletions alone mark the employee too
  const std::vector<PayCall> want1 = {
      {PayCall::Delete, "B1", nr(1), 3, 0},    {PayCall::Save, "B1", nr(1), 2, 0},
      {PayCall::Delete, "B2", nr(1), 3, 0},    {PayCall::Save, "B2", nr(1), 2, 0},
      {PayCall::Delete, "B4", nr(1), 24, 0},   {PayCall::Save, "B4", nr(1), 16, 0},
      {PayCall::Delete, "A4", nr(3), 5, 0},    {PayCall::Delete, "C3", nr(3), 40, 0},
  };
  EXPECT_EQ(changed.calls, want1);
  EXPECT_EQ(changed.counts.kas, 2);
  EXPECT_EQ(payroll::WART_LICZB(slots(3, kSick), 1), 0);
  EXPECT_EQ(payroll::WART_LICZB(slots(3, kSick), 7), 0);
  EXPECT_FALSE(holds(3, "A4"));
  EXPECT_TRUE(transfer({1, 3}).calls.empty());
}

TEST_F(Transfer, AClosedMonthGetsCorrectionsAskedForBeforeAnythingIsDeleted) {
  transfer({1});
  setMain(1, "rok_arc", 2026);
  setMain(1, "mies_arc", 12);
  dropEntries(1, kVacation, 1);
  // "NIE": nothing deleted, nothing written
  int asked = 0;
  EXPECT_TRUE(transfer({1}, payroll::kNo, {}, &asked).calls.empty());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(holds(1, "B1"), 3.0);
  // "TAK": each item's value replaced by the difference to what was sent before the closing
  const payroll::RunResult yes = transfer({1}, payroll::kYes, {}, &asked);
  EXPECT_EQ(asked, 2);  // once per employee
  const std::vector<PayCall> want = {
      {PayCall::Delete, "B1", nr(1), 3, 0},  {PayCall::Save, "B1", nr(1), -1, 0},
      {PayCall::Delete, "B2", nr(1), 3, 0},  {PayCall::Save, "B2", nr(1), -1, 0},
      {PayCall::Delete, "B4", nr(1), 24, 0}, {PayCall::Save, "B4", nr(1), -8, 0},
  };
  EXPECT_EQ(yes.calls, want);
  EXPECT_EQ(yes.counts.nieob, 0);  // negative corrections are not counted
  // the slots keep what was sent before the closing; a rerun sends nothing
  EXPECT_EQ(payroll::WART_LICZB(slots(1, kVacation), 1), 3);
  EXPECT_TRUE(transfer({1}, payroll::kYes, {}, &asked).calls.empty());
  EXPECT_EQ(asked, 2);
}

TEST_F(Transfer, OverdueHoursOfAClosedMonthGoToTheirOwnItemAndSlot) {
  {
    suite::TableSet set(rt(), "TRANS_KD", "S");
    dbf::Area& t = area("TRANS_KD");
    t.setOrder(1);
    ASSERT_TRUE(t.seek(Value("T   1" + kVacation)));
    ASSERT_TRUE(t.lock(t.recno()));
    t.put("kod_godz1", Value("C5"));
    t.commit();
    t.unlockAll();
  }
  transfer({1});
  setMain(1, "rok_arc", 2026);
  setMain(1, "mies_arc", 12);
  dropEntries(1, kVacation, 2);
  const payroll::RunResult yes = transfer({1}, payroll::kAllYes);
  // B4 keeps the 24 hours it received; C5, which never held them, only gets the correction
  const std::vector<PayCall> want = {
      {PayCall::Delete, "B1", nr(1), 3, 0},  {PayCall::Save, "B1", nr(1), -2, 0},
      {PayCall::Delete, "B2", nr(1), 3, 0},  {PayCall::Save, "B2", nr(1), -2, 0},
      {PayCall::Save, "C5", nr(1), -16, 0},
  };
  EXPECT_EQ(yes.calls, want);
  EXPECT_EQ(holds(1, "B4"), 24.0);
  EXPECT_EQ(payroll::WART_LICZB(slots(1, kVacation), 7), 1440);
  EXPECT_EQ(payroll::WART_LICZB(slots(1, kVacation), 8), -960);
  EXPECT_TRUE(transfer({1}, payroll::kAllYes).calls.empty());
}

TEST_F(Transfer, SlotsAndTheirLimits) {
  const std::string s = payroll::emptySlots();
  EXPECT_EQ(s, std::string(16, '\0'));
  EXPECT_EQ(*payroll::LAD_STR(s, 8, -2), std::string(14, '\0') + "\xfe\xff");
  EXPECT_EQ(payroll::WART_LICZB(*payroll::LAD_STR(s, 3, 32767), 3), 32767);
  EXPECT_EQ(payroll::WART_LICZB(*payroll::LAD_STR(s, 3, -32768), 3), -32768);
  EXPECT_FALSE(payroll::LAD_STR(s, 3, 32768));
  EXPECT_FALSE(payroll::LAD_STR(s, 9, 1));
  // a figure beyond a slot is not sent at all and counts as an error: four
  // vacation entries of 9999 minutes
  {
    suite::TableSet set(rt(), "CZAS_P", "S");
    dbf::Area& c = area("CZAS_P");
    c.setOrder(1);
    std::vector<std::uint32_t> recs;
    for (c.seek(Value(nr(1) + "202612"), dbf::SeekMode::Soft); !c.eof() && c.text("nr_prac") == nr(1); c.skip())
      if (c.text("kod") == kVacation) recs.push_back(c.recno());
    ASSERT_EQ(recs.size(), 3u);
    for (std::uint32_t r : recs) {
      c.goTo(r);
      ASSERT_TRUE(c.lock(r));
      c.put("l_godz", Value(9999));
      c.commit();
      c.unlockAll();
    }
    c.appendBlank();
    c.put("nr_prac", Value(nr(1)));
    c.put("data", Value(core::makeDate(2026, 12, 10)));
    c.put("kod", Value(kVacation));
    c.put("l_godz", Value(9999));
    c.commit();
    c.unlockAll();
  }
  keys->script("F12");
  const payroll::RunResult r = transfer({1});
  EXPECT_EQ(r.counts.bledy, 1);
  for (const PayCall& c : r.calls) EXPECT_NE(c.kod, "B4");
  EXPECT_EQ(payroll::WART_LICZB(slots(1, kVacation), 7), 0);
  EXPECT_EQ(payroll::summaryLines(r.counts)[5], "Podczas przepisywania danych wysta`pil`y bl`e`dy w 1 przypadku !");
  payroll::Counts two;
  two.bledy = 2;
  EXPECT_EQ(payroll::summaryLines(two)[5], "Podczas przepisywania danych wysta`pil`y bl`e`dy w 2 przypadkach !");
}

TEST_F(Transfer, APeriodTakesItsDaysAndTheMonthOfItsEnd) {
  // 8 to 31 December: employee 1's vacation of the 7th is left out
  payroll::RunSpec p{true, core::makeDate(2026, 12, 8), core::makeDate(2026, 12, 31), 2026, 12, "T   1"};
  const payroll::RunResult r = transfer({1}, payroll::kNo, p);
  const auto got = sent(r.calls);
  EXPECT_EQ(got.at({nr(1), "B1"}), 2);
  EXPECT_EQ(got.at({nr(1), "B4"}), 16);
  EXPECT_EQ(payroll::WART_LICZB(slots(1, kVacation), 1), 2);
}

TEST_F(Transfer, AnEmployeeHeldElsewhereIsSkippedAndAControlRecordHeldIsNotSentTo) {
  transfer({1});
  dropEntries(1, kVacation, 1);
  Station other(root, [](suite::Runtime& r) {
    if (!r.OPEN_SET_("MAIN | KONTR_KD", "SS")) throw std::runtime_error("tables");
    const std::string n = nr(1);
    return [&r, n](char c) -> char {
      dbf::Area& a = *r.workspace().find(c == 'm' ? "MAIN" : "KONTR_KD");
      if (c == 'u') {
        r.workspace().find("MAIN")->unlockAll();
        r.workspace().find("KONTR_KD")->unlockAll();
        return 'y';
      }
      a.setOrder(1);
      const bool found = c == 'm' ? a.seek(Value(n)) : a.seek(Value(payroll::controlKey(2026, 12, n, kVacation)));
      return found && a.lock(a.recno(), true) ? 'y' : 'n';
    };
  });
  ASSERT_TRUE(other.ask('m'));
  payroll::RunResult r = transfer({1});
  EXPECT_EQ(r.counts.lock, 1);
  EXPECT_TRUE(r.calls.empty());
  ASSERT_TRUE(other.ask('u'));
  // the control record held: nothing is sent that could not be noted
  ASSERT_TRUE(other.ask('k'));
  r = transfer({1});
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(r.counts.bledy, 3);  // days, days on status 1, hours
  ASSERT_TRUE(other.ask('u'));
  r = transfer({1});
  EXPECT_EQ(r.calls.size(), 6u);
  EXPECT_EQ(holds(1, "B1"), 2.0);
}

TEST_F(Transfer, AnEmployeeWithoutACalendarGetsNothingWritten) {
  {
    suite::TableSet set(rt(), "WZORCE", "E");
    area("WZORCE").zap();
  }
  keys->script("F12 F12");
  const payroll::RunResult r = transfer({1});
  EXPECT_EQ(r.counts.bledy, 1);
  EXPECT_EQ(r.counts.prac, 0);
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(slots(1, kVacation), "none");
}

class DemoTable : public Transfer {
protected:
  DemoTable() { keepDemoTable = true; }
  void SetUp() override { PayrollTest::SetUp(); }
};

TEST_F(DemoTable, TheDemoTableSendsWorkedAndOvertimeHours) {
  const payroll::RunResult r = transfer({1, 2});
  EXPECT_EQ(r.counts.bledy, 0);
  suite::TableSet set(rt(), "EW_DEF | EW_MIES", "SS");
  const auto items = monthly::readItems(area("EW_DEF"));
  for (int n : {1, 2}) {
    const auto m = monthly::readMonth(area("EW_MIES"), items, nr(n), 2026, 12);
    ASSERT_TRUE(m);
    EXPECT_EQ(holds(n, "C1"), std::round(m->value("X01").minutes / 60 * 100) / 100) << n;
    const double extra = std::round(m->value("X02").minutes / 60 * 100) / 100;
    if (extra != 0) { EXPECT_EQ(holds(n, "C2"), extra) << n; }
  }
  EXPECT_TRUE(transfer({1, 2}).calls.empty());
}

// The control table cannot be written (a full disk): the transfer counts
// errors and never ends as a clean run.
TEST_F(DemoTable, AControlTableThatCannotBeWrittenIsCountedAsErrors) {
  suite::TableSet set(rt(), payroll::runTableNames(false), payroll::kRunTableModes);
  ASSERT_TRUE(set);
  payroll::Transfer run(app(), december());
  run.askClosed = [](const std::string&) { return payroll::kNo; };
  dbf::Area& m = area("MAIN");
  m.setOrder(1);
  ASSERT_TRUE(m.seek(Value(nr(1))));
  {
    core::fio::FaultScope full(core::fio::Fault{core::fio::kWrite, "*/kontr_kd.*", 0, ENOSPC});
    try {
      run.employee();
    } catch (const core::IoError&) {
      m.unlockAll();
      return;  // reported
    }
  }
  m.unlockAll();
  EXPECT_GT(run.counts().bledy, 0);
}

}  // namespace
