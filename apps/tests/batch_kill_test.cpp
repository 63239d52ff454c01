// Batch runs killed at points spread over their file changes: the next
// opener finds every table and index sound, and the data as a whole run
// leaves it once the run is made again (or, where the run is all or nothing,
// as it was before or as the whole run leaves it).
#include "batch_safety.hpp"

#include "core/dates.hpp"
#include "core/error.hpp"
#include "monthly/fill.hpp"
#include "payroll/transfer.hpp"
#include "suite/employee_runs.hpp"
#include "upgrade/demo.hpp"
#include "upgrade/demo_old.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/upgrade_run.hpp"
#include "context/program.hpp"

namespace {

using namespace safety;

class BatchKill : public ::testing::Test {
protected:
  void sweep(const fs::path& base, const MakeBody& make, const std::vector<std::string>& tables,
             const std::function<bool(const fs::path&)>& allowed = {}, long most = 6) {
    sweepKills(base, make, tables, allowed, most);
  }
  void sweep(const StationRun& run, const std::vector<std::string>& tables,
             const std::function<bool(const fs::path&)>& allowed = {}, long most = 6) {
    sweepKills(run, tables, allowed, most);
  }
};

// The year-end carry-over killed part way: the next run undoes what the
// killed one wrote and carries over once (never twice); killed after it
// recorded its year, the next run is refused and the balances stay carried.
TEST_F(BatchKill, AKilledCarryOverIsUndoneAndMadeOnceByTheNextRun) {
  const StationRun run = [](context::App& app, term::HeadlessBackend& keys) {
    app.var("QOX_data") = Value(core::makeDate(2026, 12, 31));
    keys.script("Left Enter F12 F12 F12");
    shell::runPublic(app, "URLOPY", {});
  };
  TreeCopy start(testkit::demoTemplate()), whole(testkit::demoTemplate());
  ASSERT_FALSE(runKilledAt(whole.path(), 0, run));
  ASSERT_NE(differences(contents(start.path(), {"MAIN_2"}), contents(whole.path(), {"MAIN_2"})), "");
  sweep(run, {"MAIN_2"});
}

// The monthly fill of every employee (sums of the register and the
// calendar's nominal time) and the register's fill with nominal time.
void fillAll(context::App& app, const char* kind) {
  monthly::FillSettings s;
  s.kind = kind;
  s.jakie = std::string(kind) == "M" ? "2" : "";
  s.from = core::makeDate(2027, 1, 1);
  s.to = core::makeDate(2027, 1, 31);
  monthly::FillRun r(app, s);
  if (!r.prepare()) throw std::runtime_error("the fill did not start");
  dbf::Area& main = *app.ws.find("MAIN");
  for (std::uint32_t rec : suite::rangeRecords(app.rt, suite::kRangeAll, Value(""), Value(false))) {
    main.goTo(rec);
    r.employee();
  }
  r.finish();
  // an employee left out is told in the summary
  const monthly::FillCounts& c = r.counts();
  if (c.locked + c.unavailable > 0) throw std::runtime_error("Liczba pracowniko`w o niedoste`pnych danych");
}

TEST_F(BatchKill, AKilledMonthlyFillIsMendedByItsRerun) {
  sweep([](context::App& app, term::HeadlessBackend&) { fillAll(app, "M"); }, {"EW_MIES"}, {}, 3);
}

TEST_F(BatchKill, AKilledRegisterFillIsMendedByItsRerun) {
  sweep([](context::App& app, term::HeadlessBackend&) { fillAll(app, "D"); }, {"CZAS_P"}, {}, 3);
}

// The transfer of December to payroll.
void transferDecember(context::App& app) {
  if (!transferMonth(app, 2026, 12)) throw std::runtime_error("the transfer's tables");
}

TEST_F(BatchKill, AKilledTransferIsMendedByItsRerun) {
  sweep([](context::App& app, term::HeadlessBackend&) { transferDecember(app); }, {"KONTR_KD", "DANE_WE"}, {}, 4);
}

// DORVEL bringing a tree of an older layout up to date, killed in the middle
// of its steps: the next DORVEL ends with the same tables.
TEST_F(BatchKill, AKilledUpgradeIsCompletedByTheNextRun) {
  TreeCopy old(testkit::demoTemplate());
  {
    dbf::Workspace ws;
    upgrade::KeyCompiler keys(ws);
    upgrade::demo::writeOldLayout(old.path(), ws);
  }
  const MakeBody make = [](const fs::path& root) -> Body {
    return [root](const std::function<void()>& arm) -> long {
      dbf::Workspace ws;
      upgrade::KeyCompiler keys(ws);
      arm();
      const upgrade::SuiteUpgrade r = upgrade::upgradeSuite(root, ws);
      if (!r.ok) std::fprintf(stderr, "upgrade: %s\n", r.error.c_str());
      return r.ok ? 0 : 1;
    };
  };
  sweep(old.path(), make, {"MAIN", "MAIN_2", "DANE_KD"}, {}, 5);
}

// A full disk at points spread over a run: the run fails with an error or
// has written all it had to (a failed write of a table it did not change),
// never crashes; the tables stay sound, and the run made again when there is
// room leaves what a whole run leaves. Each run is a test of its own.
struct DiskCase {
  const char* name;
  StationRun run;
  std::vector<std::string> tables;
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

class FullDisk : public ::testing::TestWithParam<DiskCase> {};

TEST_P(FullDisk, InTheMiddleOfARunIsReportedAndMendedByItsRerun) {
  const DiskCase& c = GetParam();
  // the counted run is a whole one: its tree holds what a whole run leaves
  TreeCopy whole(testkit::demoTemplate());
  const long total = changesOf(whole.path(), c.run);
  ASSERT_GT(total, 0);
  const auto after = contents(whole.path(), c.tables);
  for (long n : killPoints(total, 3)) {
    SCOPED_TRACE("disk full at change " + std::to_string(n) + " of " + std::to_string(total));
    TreeCopy t(testkit::demoTemplate());
    const ChildEnd e = inChild(0, [&](const std::function<void()>&) -> long {
      Station s(t.path());
      core::fio::FaultScope full(core::fio::Fault{kChanges, "", n, ENOSPC});
      try {
        c.run(s.app(), *s.keys);
      } catch (const std::exception&) {
        return 1;  // reported
      }
      return full.injected() ? 2 : 0;
    });
    EXPECT_NE(e.result, -1) << "the run crashed";
    EXPECT_EQ(treeFaults(t.path(), testkit::demoTemplate()), "");
    // a run that ended as if all went well wrote all it had to
    if (e.result == 2) { EXPECT_EQ(differences(contents(t.path(), c.tables), after), "") << "ended as a whole run"; }
    EXPECT_FALSE(runKilledAt(t.path(), 0, c.run));
    EXPECT_EQ(differences(contents(t.path(), c.tables), after), "");
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    BatchKill, FullDisk,
    ::testing::Values(
        DiskCase{"MonthlyFill", [](context::App& app, term::HeadlessBackend&) { fillAll(app, "M"); }, {"EW_MIES"}},
        DiskCase{"RegisterFill", [](context::App& app, term::HeadlessBackend&) { fillAll(app, "D"); }, {"CZAS_P"}},
        DiskCase{"Transfer", [](context::App& app, term::HeadlessBackend&) { transferDecember(app); },
                 {"KONTR_KD", "DANE_WE"}}),
    [](const ::testing::TestParamInfo<DiskCase>& i) { return std::string(i.param.name); });

}  // namespace
