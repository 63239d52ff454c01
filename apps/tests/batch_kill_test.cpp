// Batch runs killed at points spread over their file changes: the next
// opener finds every table and index sound, and the data as a whole run
// leaves it once the run is made again (or, where the run is all or nothing,
// as it was before or as the whole run leaves it).
#include "batch_safety.hpp"

#include "core/dates.hpp"
#include "shell/program.hpp"

namespace {

using namespace safety;

using MakeBody = std::function<Body(const fs::path& root)>;

class BatchKill : public ::testing::Test {
protected:
  // The run (made by `make` on a copy of base) killed at points spread over
  // its changes of files: after each kill the tree is sound and `tables`
  // hold what `allowed` accepts, and a whole run made then leaves them as a
  // whole run from the start does.
  void sweep(const fs::path& base, const MakeBody& make, const std::vector<std::string>& tables,
             const std::function<bool(const fs::path&)>& allowed = {}, long most = 12) {
    TreeCopy clean(base);
    const long total = changesOf(make(clean.path()));
    ASSERT_GT(total, 0);
    TreeCopy whole(base);
    ASSERT_FALSE(runKilledAt(0, make(whole.path())));
    const auto after = contents(whole.path(), tables);
    int killed = 0;
    for (long n : killPoints(total, most)) {
      SCOPED_TRACE("killed at change " + std::to_string(n) + " of " + std::to_string(total));
      TreeCopy t(base);
      if (!runKilledAt(n, make(t.path()))) continue;
      ++killed;
      EXPECT_EQ(treeFaults(t.path(), base), "");
      if (allowed) EXPECT_TRUE(allowed(t.path()));
      EXPECT_FALSE(runKilledAt(0, make(t.path())));
      EXPECT_EQ(differences(contents(t.path(), tables), after), "");
      if (HasFailure()) break;
    }
    EXPECT_GT(killed, 0);
  }
  void sweep(const StationRun& run, const std::vector<std::string>& tables,
             const std::function<bool(const fs::path&)>& allowed = {}, long most = 12) {
    sweep(testkit::demoTemplate(), [run](const fs::path& root) { return onStation(root, run); }, tables, allowed,
          most);
  }
};

// The year-end carry-over killed part way: the next run undoes what the
// killed one wrote and carries over once (never twice); killed after it
// recorded its year, the next run is refused and the balances stay carried.
TEST_F(BatchKill, AKilledCarryOverIsUndoneAndMadeOnceByTheNextRun) {
  const StationRun run = [](shell::App& app, term::HeadlessBackend& keys) {
    app.var("QOX_data") = Value(core::makeDate(2026, 12, 31));
    keys.script("Left Enter F12 F12 F12");
    shell::runPublic(app, "URLOPY", {});
  };
  TreeCopy start(testkit::demoTemplate()), whole(testkit::demoTemplate());
  ASSERT_FALSE(runKilledAt(whole.path(), 0, run));
  ASSERT_NE(differences(contents(start.path(), {"MAIN_2"}), contents(whole.path(), {"MAIN_2"})), "");
  sweep(run, {"MAIN_2"});
}

}  // namespace
