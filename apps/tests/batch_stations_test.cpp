// Two workstations running batch jobs on the same data at once: neither
// corrupts the other's work, and together they leave what one run leaves.
#include "batch_safety.hpp"

#include "core/dates.hpp"
#include "monthly/fill.hpp"
#include "payroll/transfer.hpp"
#include "suite/employee_runs.hpp"
#include "upgrade/demo_old.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/upgrade_run.hpp"
#include "zntest/child_station.hpp"

namespace {

using namespace safety;

monthly::FillSettings january() {
  monthly::FillSettings s;
  s.jakie = "2";
  s.from = core::makeDate(2027, 1, 1);
  s.to = core::makeDate(2027, 1, 31);
  return s;
}

// A fill of every employee on one station, in steps: 'p' prepares it, 'h'
// takes the first half of the employees, 'r' the rest and ends it.
class FillSteps {
public:
  explicit FillSteps(context::App& app) : app_(app), run_(app, january()) {}
  char step(char c) {
    if (c == 'p') {
      if (!run_.prepare()) return 'n';
      recs_ = suite::rangeRecords(app_.rt, suite::kRangeAll, Value(""), Value(false));
      return 'y';
    }
    const std::size_t end = c == 'h' ? recs_.size() / 2 : recs_.size();
    dbf::Area& main = *app_.ws.find("MAIN");
    for (; next_ < end; ++next_) {
      main.goTo(recs_[next_]);
      run_.employee();
    }
    if (c == 'r') run_.finish();
    return 'y';
  }
  const monthly::FillCounts& counts() const { return run_.counts(); }

private:
  context::App& app_;
  monthly::FillRun run_;
  std::vector<std::uint32_t> recs_;
  std::size_t next_ = 0;
};

// The employees' January records: each employee's values once.
std::map<std::string, int> recordsPerEmployee(const fs::path& root) {
  std::map<std::string, int> out;
  Station s(root);
  suite::TableSet set(s.app().rt, "EW_MIES", "S");
  dbf::Area& m = *s.app().ws.find("EW_MIES");
  for (m.goTop(); !m.eof(); m.skip())
    if (m.number("rok") == 2027 && m.number("mies") == 1) ++out[m.text("nr_prac")];
  return out;
}

// A whole fill on one station.
void fillWhole(const fs::path& root) {
  Station s(root);
  FillSteps f(s.app());
  ASSERT_EQ(f.step('p'), 'y') << s.messages;
  ASSERT_EQ(f.step('r'), 'y');
}

// Another station whose fill is half way ('r' ends it).
std::unique_ptr<zntest::ChildStation> halfWayFill(const fs::path& root) {
  auto other = std::make_unique<zntest::ChildStation>([root]() -> zntest::ChildStation::Answer {
    auto s = std::make_shared<Station>(root);
    auto f = std::make_shared<FillSteps>(s->app());
    return [s, f](char c) { return f->step(c); };
  });
  EXPECT_TRUE(other->ask('p'));
  EXPECT_TRUE(other->ask('h'));
  return other;
}

class BatchStations : public ::testing::Test {};

// A fill started while another station's fill of the same month is half
// way is refused with the table's message; once that one has ended it runs.
// Each employee has one January record, the month as one fill writes it.
TEST_F(BatchStations, AFillWhileAnotherIsHalfWayIsRefusedThenRuns) {
  TreeCopy alone(testkit::demoTemplate()), both(testkit::demoTemplate());
  fillWhole(alone.path());
  const fs::path root = both.path();
  {
    auto other = halfWayFill(root);
    {
      Station s(root);
      FillSteps f(s.app());
      EXPECT_EQ(f.step('p'), 'n');
      // the other fill holds the month's index for its whole run: busy, not held alone
      EXPECT_NE(s.messages.find("ew_mies.cdx\njest zaje`ty na innym stanowisku - spro`buj po`z`niej !"), std::string::npos)
          << s.messages;
    }
    ASSERT_TRUE(other->ask('r'));
  }
  fillWhole(root);
  EXPECT_EQ(treeFaults(root, testkit::demoTemplate()), "");
  const auto perEmployee = recordsPerEmployee(root);
  for (const auto& [nr, n] : perEmployee) EXPECT_EQ(n, 1) << nr;
  EXPECT_EQ(perEmployee, recordsPerEmployee(alone.path()));
  EXPECT_EQ(differences(contents(root, {"EW_MIES"}), contents(alone.path(), {"EW_MIES"})), "");
}

}  // namespace

namespace {

// ZUNTA started while DORVEL is half way through an upgrade is told so and
// ends at once: DORVEL ends its run, and the tables are those of a whole one.
TEST_F(BatchStations, ZuntaStartedWhileDorvelIsHalfWay) {
  TreeCopy old(testkit::demoTemplate());
  {
    dbf::Workspace ws;
    upgrade::KeyCompiler keys(ws);
    upgrade::demo::writeOldLayout(old.path(), ws);
  }
  TreeCopy whole(old.path());
  {
    dbf::Workspace ws;
    upgrade::KeyCompiler keys(ws);
    ASSERT_TRUE(upgrade::upgradeSuite(whole.path(), ws).ok);
  }
  const fs::path root = old.path();
  zntest::Pipe stopped, go;
  std::fflush(nullptr);
  const pid_t dorvel = ::fork();
  if (dorvel == 0) {
    dbf::Workspace ws;
    upgrade::KeyCompiler keys(ws);
    int step = 0;
    const auto r = upgrade::upgradeSuite(root, ws, [&](upgrade::UpgradeContext& c) {
      c.afterStep = [&] {
        if (++step != 2) return;
        stopped.signal();
        go.waitSignal();
      };
    });
    if (!r.ok) std::fprintf(stderr, "dorvel: %s\n", r.error.c_str());
    ::_exit(r.ok ? 0 : 1);
  }
  ASSERT_TRUE(stopped.waitSignal());
  int st = 0;
  int zunta = -1;
  try {
    Station s(root);
  } catch (const suite::ProgramEnd& e) {
    zunta = e.code;
  }
  go.signal();
  ::waitpid(dorvel, &st, 0);
  EXPECT_EQ(zunta, 1);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  EXPECT_EQ(treeFaults(root), "");
  EXPECT_EQ(differences(contents(root, {"MAIN", "MAIN_2", "DANE_KD"}), contents(whole.path(), {"MAIN", "MAIN_2", "DANE_KD"})), "");
}

}  // namespace

namespace {

// A transfer while another station's fill of the month is half way is
// refused with the table's message, never sends half-filled figures; made
// after the fill it sends what a transfer after a lone fill sends.
TEST_F(BatchStations, ATransferWhileAFillIsHalfWayIsRefusedThenRuns) {
  TreeCopy alone(testkit::demoTemplate()), both(testkit::demoTemplate());
  fillWhole(alone.path());
  {
    Station s(alone.path());
    ASSERT_TRUE(transferMonth(s.app(), 2027, 1)) << s.messages;
  }
  const fs::path root = both.path();
  {
    auto other = halfWayFill(root);
    {
      Station s(root);
      EXPECT_FALSE(transferMonth(s.app(), 2027, 1));
      // the other fill holds the month's index for its whole run: busy, not held alone
      EXPECT_NE(s.messages.find("ew_mies.cdx\njest zaje`ty na innym stanowisku - spro`buj po`z`niej !"), std::string::npos)
          << s.messages;
    }
    ASSERT_TRUE(other->ask('r'));
  }
  {
    Station s(root);
    ASSERT_TRUE(transferMonth(s.app(), 2027, 1)) << s.messages;
  }
  EXPECT_EQ(treeFaults(root, testkit::demoTemplate()), "");
  EXPECT_EQ(differences(contents(root, {"KONTR_KD", "DANE_WE"}), contents(alone.path(), {"KONTR_KD", "DANE_WE"})), "");
}

}  // namespace
