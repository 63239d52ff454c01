// Runs over the demo's employees: the range kinds, progress, Esc between
// employees and the closing summary.
#include "suite/employee_runs.hpp"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "suitetest/demo_suite.hpp"
#include "expr/compiler.hpp"
#include "print/layer.hpp"
#include "term/keys.hpp"
#include "ui/ui.hpp"

namespace {

using core::Value;

class EmployeeRuns : public suitetest::DemoSuite {
protected:
  void SetUp() override {
    DemoSuite::SetUp();
    ASSERT_TRUE(rt_->OPEN_SET_("MAIN | SLOWNIK", "SS"));
    main_ = rt_->workspace().find("MAIN");
    main_->setOrder(0);
    for (main_->goTop(); !main_->eof(); main_->skip()) all_.push_back(main_->recno());
    ASSERT_GT(all_.size(), 5u);
  }
  std::string field(std::uint32_t rec, const char* name) {
    main_->goTo(rec);
    const Value v = main_->get(name);
    return core::textOr(v);
  }
  // A block that counts its calls and notes the employee it stands on.
  Value recorder(std::vector<std::string>& seen) {
    return Value(core::makeBlock([this, &seen](std::span<Value>) {
      seen.push_back(main_->get("nr_prac").str());
      EXPECT_EQ(rt_->workspace().selected(), main_->number());
      return Value();
    }));
  }
  dbf::Area* main_ = nullptr;
  std::vector<std::uint32_t> all_;
};

TEST_F(EmployeeRuns, EachRangeKindVisitsExactlyItsEmployees) {
  // all: every employee, in name order
  std::vector<std::uint32_t> recs = suite::rangeRecords(*rt_, suite::kRangeAll, {}, {});
  EXPECT_EQ(recs.size(), all_.size());
  std::vector<std::uint32_t> sorted = recs;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, all_);
  for (std::size_t i = 1; i < recs.size(); ++i)
    EXPECT_LE(core::PL_(field(recs[i - 1], "nazwisko") + field(recs[i - 1], "imie")),
              core::PL_(field(recs[i], "nazwisko") + field(recs[i], "imie")));

  // a group: the division of the first employee
  const std::string division = field(all_[0], "SL_DZIAL");
  std::vector<std::uint32_t> inGroup;
  for (std::uint32_t r : all_)
    if (field(r, "SL_DZIAL") == division) inGroup.push_back(r);
  ASSERT_LT(inGroup.size(), all_.size());
  rt_->vars().assign("kod_sw", Value(division));
  recs = suite::rangeRecords(*rt_, suite::kRangeAll, {}, {});
  std::sort(recs.begin(), recs.end());
  EXPECT_EQ(recs, inGroup);
  EXPECT_EQ(main_->keyCount(), all_.size());  // the group's scope is gone again
  rt_->vars().assign("kod_sw", Value("wszyscy"));

  // a list of keys, taken in key order
  rt_->vars().assign("lista", Value::array({Value(field(all_[3], "nr_prac")), Value(field(all_[1], "nr_prac")),
                                            Value("99999")}));
  recs = suite::rangeRecords(*rt_, suite::kRangeList, Value("lista"), Value("nr_prac"));
  EXPECT_EQ(recs, (std::vector<std::uint32_t>{all_[1], all_[3]}));

  // one employee
  recs = suite::rangeRecords(*rt_, suite::kRangeOne, Value(core::ALLTRIM(field(all_[2], "nr_prac"))), {});
  EXPECT_EQ(recs, std::vector<std::uint32_t>{all_[2]});
  EXPECT_EQ(suite::mainOrderFor(*main_, "nr_prac"), main_->orderOf("MAINPRAC"));
  EXPECT_EQ(suite::mainOrderFor(*main_, "NR_PSEUDO"), main_->orderOf("NR_PSEUDO"));
}

TEST_F(EmployeeRuns, EngineShowsProgressAndItsSummary) {
  std::vector<std::string> seen;
  std::string duringRun, summary;
  Value block(core::makeBlock([&](std::span<Value>) {
    seen.push_back(main_->get("nr_prac").str());
    if (seen.size() == 2) duringRun = con_->screen().dump();
    if (seen.size() == all_.size()) hb_->then([&] { summary = con_->screen().dump(); }).key(term::key::Enter);
    return Value();
  }));
  rt_->vars().assign("blk", block);
  hb_->script("Enter");  // all employees
  const Value n = expr::evaluate(rt_->context(), "GEN_MERVO('zus_write', 5, 24, blk, NIL, NIL, 'Przeliczanie')");
  EXPECT_EQ(n.num(), static_cast<double>(all_.size()));
  EXPECT_EQ(seen.size(), all_.size());
  EXPECT_NE(duringRun.find("Aktualnie przetwarzany pracownik: " + core::ALLTRIM(seen[1])), std::string::npos)
      << duringRun;
  EXPECT_NE(summary.find("Liczba przetworzonych pracowników: " + std::to_string(all_.size())), std::string::npos)
      << summary;
  EXPECT_TRUE(hb_->scriptDone());
}

// A printout whose device fails says what was printed: nothing when the
// printer queue cannot take the job or a file not even its first page, the
// employees whose pages are on disk when a file fills up later.
TEST_F(EmployeeRuns, ADeviceFailureSaysWhatWasPrinted) {
  const std::string oldPath = ::getenv("PATH") ? ::getenv("PATH") : "";
  const std::string page(999, 'x');  // with its line end 1000 bytes, its form feed 1001
  std::size_t calls = 0, lastCall = 0;
  std::string summary;
  Value block(core::makeBlock([&](std::span<Value>) {
    // the summary's key, given in the last employee's step (a key between
    // employees would be taken as an interruption)
    if (++calls == lastCall) hb_->then([&] { summary = con_->screen().dump(); }).key(term::key::Enter);
    rt_->device().DEV_LINIA(Value(page));
    rt_->device().DEV_EJECT();
    return Value();
  }));
  struct Case {
    const char* what;
    int device;
    std::string file;
    const char* keys;  // all employees, the device, the file's name
    rlim_t limit;      // largest file the run may write
    std::size_t last;  // the employee whose step ends the run (0: the last one)
    std::vector<std::string> shown, notShown;
  };
  const std::string full = (root_ / "wydruk.txt").string();
  const Case cases[] = {
      {"no lp", 1, "", "Enter Enter", RLIM_INFINITY, 0, {"Operacja została przerwana.", "Nic nie zostało wydrukowane."},
       {"Liczba przetworzonych"}},
      {"full disk", 2, "/dev/full", "Enter Enter Enter", RLIM_INFINITY, 1,
       {"Operacja została przerwana.", "Nic nie zostało wydrukowane."}, {"Liczba przetworzonych"}},
      {"disk full after two pages", 2, full, "Enter Enter Enter", 2500, 3,
       {"Operacja została przerwana.", "Plik wydruku jest niepełny.", "Liczba pracowników zapisanych przed błędem: 2"},
       {"Liczba przetworzonych", "Nic nie"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    if (c.device == 1) ::setenv("PATH", "/nonexistent", 1);
    rt_->vars().assign("urzadzenie", Value(c.device));
    rt_->vars().assign("rap_file", Value(c.file));
    summary.clear();
    calls = 0;
    lastCall = c.last ? c.last : all_.size();
    hb_->script(c.keys);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old;
    lim.rlim_cur = std::min(c.limit, old.rlim_max);
    ::setrlimit(RLIMIT_FSIZE, &lim);
    const suite::RunSummary s = suite::GEN_MERVO(*rt_, "zus_kart", block, "Wydruk");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_TRUE(hb_->scriptDone());
    EXPECT_TRUE(s.deviceFailed);
    EXPECT_FALSE(messages_.empty());  // the device's own message went first
    for (const std::string& t : c.shown) EXPECT_NE(summary.find(t), std::string::npos) << t << "\n" << summary;
    for (const std::string& t : c.notShown) EXPECT_EQ(summary.find(t), std::string::npos) << t << "\n" << summary;
  }
}

TEST_F(EmployeeRuns, EscBetweenEmployeesStopsTheRun) {
  std::vector<std::string> seen;
  std::string summary;
  hb_->script("Enter Esc").then([&] { summary = con_->screen().dump(); }).script("Enter");
  const suite::RunSummary s = suite::GEN_MERVO(*rt_, "zus_write", recorder(seen), "Przeliczanie");
  EXPECT_EQ(s.visited, 1);
  EXPECT_TRUE(s.interrupted);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_NE(summary.find("Operacja została przerwana."), std::string::npos) << summary;
}

TEST_F(EmployeeRuns, OneEmployeePickedAndEscInTheMenuRunsNothing) {
  std::vector<std::string> seen;
  hb_->script("Esc");
  EXPECT_EQ(suite::GEN_MERVO(*rt_, "zus_write", recorder(seen), "x").visited, 0);
  // one employee: J, then Enter in the pick list takes the first one shown
  hb_->script("J Enter Enter");
  const suite::RunSummary s = suite::GEN_MERVO(*rt_, "zus_write", recorder(seen), "x");
  EXPECT_EQ(s.visited, 1);
  ASSERT_EQ(seen.size(), 1u);
}

// The pick list's people as it orders them (employed, by name): number and
// name as shown.
std::vector<std::pair<std::string, std::string>> listed(dbf::Area& main, const std::vector<std::uint32_t>& all) {
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> people;
  for (std::uint32_t r : all) {
    main.goTo(r);
    if (main.get("status").num() <= 0) continue;
    const std::string surname = main.get("nazwisko").str(), name = main.get("imie").str();
    people.push_back({core::PL_(surname + name),
                      {main.get("nr_prac").str(), core::P_(core::TRIM(surname) + " " + core::TRIM(name))}});
  }
  std::stable_sort(people.begin(), people.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& p : people) out.push_back(p.second);
  return out;
}

// A list of employees: Ins marks (a mark beside the name) or unmarks and
// moves down, Enter takes the marked ones or, with none, the one under the
// cursor; Esc and the console's close run nothing.
TEST_F(EmployeeRuns, AListIsMarkedInThePickListAndTakenWithEnter) {
  const auto people = listed(*main_, all_);
  ASSERT_GE(people.size(), 4u);
  struct Case {
    const char* keys;
    std::vector<std::size_t> run;  // rows of the list
  } cases[] = {
      {"Ins Ins Up Ins Ins Enter", {0, 2}},  // the second row marked and unmarked again
      {"Down Down Enter", {2}},              // none marked: the one under the cursor
      {"Ins Ins Esc", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::vector<std::string> seen;
    hb_->script("Down Enter").script(c.keys);  // the list kind
    const suite::RunSummary s = suite::GEN_MERVO(*rt_, "zus_write", recorder(seen), "x", false);
    std::vector<std::string> want;
    for (std::size_t i : c.run) want.push_back(people[i].first);
    std::sort(want.begin(), want.end());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, want) << c.keys;
    EXPECT_EQ(s.visited, static_cast<long>(want.size())) << c.keys;
    EXPECT_TRUE(hb_->scriptDone()) << c.keys;
  }

  // what the list shows: the marks beside the names, the keys on the status line
  std::vector<std::string> rows;
  hb_->script("Down Enter Ins Down Ins").then([&] {
    for (int r = 0; r < 25; ++r) rows.push_back(hb_->line(r));
  });
  hb_->script("Esc");
  std::vector<std::string> none;
  suite::GEN_MERVO(*rt_, "zus_write", recorder(none), "x");
  EXPECT_TRUE(none.empty());
  ASSERT_EQ(rows.size(), 25u);
  auto rowOf = [&](const std::string& name) {
    for (const std::string& r : rows)
      if (r.find(name) != std::string::npos) return r;
    return std::string();
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string row = rowOf(people[i].second);
    ASSERT_FALSE(row.empty()) << people[i].second;
    EXPECT_EQ(row.find("■") != std::string::npos, i != 1) << row;
  }
  const std::string status = rows[static_cast<std::size_t>(ui::kStatusRow)];
  for (const char* k : {"Ins-Oznacz/Anuluj", "Enter-Potwierdzenie", "F2-Grupa", "Esc-Rezygnacja"})
    EXPECT_NE(status.find(k), std::string::npos) << status;

  // the console closed in the list: nothing is run
  std::vector<std::string> closed;
  hb_->script("Down Enter Ins Ins Close");
  EXPECT_THROW(suite::GEN_MERVO(*rt_, "zus_write", recorder(closed), "x", false), term::ConsoleClosed);
  EXPECT_TRUE(closed.empty());
  EXPECT_TRUE(hb_->scriptDone());
}

TEST_F(EmployeeRuns, GenRunsItsStepsInOrder) {
  std::vector<std::string> log;
  auto step = [&](const char* name, Value result) {
    return Value(core::makeBlock([&log, name, result](std::span<Value>) {
      log.push_back(name);
      return result;
    }));
  };
  int visits = 0;
  Value each(core::makeBlock([&](std::span<Value>) {
    ++visits;
    return Value(visits == 3 ? "T" : " ");
  }));
  std::vector<Value> args(17);
  args[0] = Value("Test");
  args[5] = Value::array({Value(core::makeBlock([](std::span<Value>) { return Value(2); })),
                          Value(core::makeBlock([](std::span<Value>) { return Value(1); }))});
  args[6] = Value::array({Value("Alfabetycznie"), Value("Numerami")});
  args[12] = each;
  args[14] = step("przed", Value(true));
  args[15] = step("po", Value());
  hb_->script("Down Enter Enter");  // by number, all employees
  suite::GEN(*rt_, args);
  EXPECT_EQ(visits, 3);  // "T" stops
  EXPECT_EQ(log, (std::vector<std::string>{"przed", "po"}));

  // a preparation that fails: no employee, the closing step all the same
  visits = 0;
  log.clear();
  args[14] = step("przed", Value(false));
  hb_->script("Enter Enter");
  suite::GEN(*rt_, args);
  EXPECT_EQ(visits, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"przed", "po"}));

  // the chosen ones, marked in the list; the console closed there: nothing
  visits = 0;
  log.clear();
  args[14] = step("przed", Value(true));
  hb_->script("Enter Down Down Enter Ins Down Ins Enter");
  suite::GEN(*rt_, args);
  EXPECT_EQ(visits, 2);
  hb_->script("Enter Down Down Enter Ins Close");
  EXPECT_THROW(suite::GEN(*rt_, args), term::ConsoleClosed);
  EXPECT_EQ(visits, 2);
  EXPECT_EQ(log, (std::vector<std::string>{"przed", "po"}));
  EXPECT_TRUE(hb_->scriptDone());
}

// "Od pracownika do pracownika" asks for its two ends, each in a list titled
// with the end it asks for, and runs from one to the other in the run's
// order whichever was named first; Esc in either list runs nothing.
TEST_F(EmployeeRuns, ARangeAsksForItsFirstAndItsLastEmployee) {
  const auto people = listed(*main_, all_);
  ASSERT_GE(people.size(), 4u);
  // the employees in the run's order (by number)
  std::vector<std::string> byNumber;
  main_->setOrder(1);
  for (main_->goTop(); !main_->eof(); main_->skip()) byNumber.push_back(main_->get("nr_prac").str());
  std::vector<Value> args(17);
  args[0] = Value("Test");
  args[5] = Value::array({Value(core::makeBlock([](std::span<Value>) { return Value(2); })),
                          Value(core::makeBlock([](std::span<Value>) { return Value(1); }))});
  args[6] = Value::array({Value("Alfabetycznie"), Value("Numerami")});
  struct Case {
    const char* keys;  // in the two lists
    std::size_t first, last;  // rows of the lists; first == last: nothing run
  } cases[] = {
      {"Down Enter Down Down Down Enter", 1, 3},
      {"Down Down Down Enter Down Enter", 3, 1},
      {"Down Enter Esc", 0, 0},
      {"Esc", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::vector<std::string> seen, titles;
    args[12] = recorder(seen);
    hb_->script("Down Enter Down Enter");  // by number, from one employee to another
    hb_->then([&] { titles.push_back(hb_->text()); });
    hb_->script(c.keys);
    suite::GEN(*rt_, args);
    EXPECT_TRUE(hb_->scriptDone());
    EXPECT_NE(titles.at(0).find("Pierwszy pracownik zakresu"), std::string::npos) << titles[0];
    std::vector<std::string> want;
    if (c.first != c.last) {
      auto a = std::find(byNumber.begin(), byNumber.end(), people[c.first].first);
      auto b = std::find(byNumber.begin(), byNumber.end(), people[c.last].first);
      if (a > b) std::swap(a, b);
      want.assign(a, b + 1);
    }
    EXPECT_EQ(seen, want);
  }
  // the second list says which end it asks for
  std::string second;
  hb_->script("Down Enter Down Enter Enter");
  hb_->then([&] { second = hb_->text(); });
  hb_->script("Esc");
  suite::GEN(*rt_, args);
  EXPECT_NE(second.find("Ostatni pracownik zakresu"), std::string::npos) << second;
}

}  // namespace
