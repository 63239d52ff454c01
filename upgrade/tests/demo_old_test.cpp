/*
 * Runs the complete upgrade on a generated demo tree, which several tests first turn back into an
 * older layout, and examines the tree as files. The demo is built through a workspace, the upgrade
 * works on the same root, and the result is compared by structure, by index or byte for byte with
 * another run. Callbacks in the upgrade context let the tests count the steps, stop the process in
 * the middle and record the wait boxes.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "core/paths.hpp"
#include "core/strings.hpp"

#include "upgrade/demo.hpp"
#include "upgrade/demo_old.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"
#include "upgrade/upgrade_run.hpp"
#include "index_check.hpp"
#include "upgrade_testutil.hpp"

namespace {

namespace fs = std::filesystem;
using upgradetest::names;

class OldDemo : public treetest::TempDir {
protected:
  // Relative path and full content of each regular file below dir_. Relative names make two
  // snapshots comparable, and the map keeps them in a fixed order.
  std::map<std::string, std::string> files() {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      if (e.is_regular_file()) out[fs::relative(e.path(), dir_).string()] = slurp(e.path());
    return out;
  }
};

TEST_F(OldDemo, UpgradedToTheCurrentLayoutAndASecondRunChangesNoByte) {
  dbf::Workspace ws;
  // Not named again, but built on ws before the demo is made and alive until the test ends.
  // Declared after ws, it is also destroyed before it.
  upgrade::KeyCompiler keys(ws);
  upgrade::demo::buildDemo(dir_, ws);
  const fs::path mainFile = upgrade::tableFile(dir_, *upgrade::findTable("MAIN"));
  const auto current = names(upgradetest::structureOfFile(mainFile));
  const auto changed = upgrade::demo::writeOldLayout(dir_, ws);
  // Makes sure the old layout really differs. Without this the upgrade could do nothing and the
  // test would still pass.
  EXPECT_NE(std::find(changed.begin(), changed.end(), "MAIN"), changed.end());
  EXPECT_NE(names(upgradetest::structureOfFile(mainFile)), current);

  const auto r = upgrade::upgradeSuite(dir_, ws);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(names(upgradetest::structureOfFile(mainFile)), current);
  {
    // Indexes are to be opened together with their tables from here on, as orderCount below counts
    // them.
    ws.setAutoIndex(true);
    dbf::Area& sl = ws.open(upgrade::tableFile(dir_, *upgrade::findTable("SLOWNIK")).string(), "SL", dbf::Share::Shared);
    sl.goTop();
    ASSERT_FALSE(sl.eof());
    EXPECT_EQ(sl.text("PTRUP1"), std::string(3, '\xFF'));
    dbf::Area& m = ws.open(mainFile.string(), "M", dbf::Share::Shared);
    EXPECT_GT(m.orderCount(), 3);  // the structure's tags and the dictionary links
    ws.closeAll();
  }
  const auto first = files();
  const auto again = upgrade::upgradeSuite(dir_, ws);
  ASSERT_TRUE(again.ok) << again.error;
  const auto second = files();
  ASSERT_EQ(first.size(), second.size());
  // With equal counts and each path of the first run present in the second, the two sets of files
  // are the same. The bytes are compared inside EXPECT_TRUE so that a failure prints the path and
  // not the content of a table.
  for (const auto& [path, bytes] : first) EXPECT_TRUE(second.at(path) == bytes) << path;
}

// The upgrade of the demo, as made and in the old layout, leaves every index
// whole: each table that had one has it, and it follows its table.
TEST_F(OldDemo, EveryIndexFollowsItsTableAfterTheUpgrade) {
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old ? "old layout" : "fresh demo");
    const fs::path root = dir_ / (old ? "old" : "fresh");
    dbf::Workspace ws;
    upgrade::KeyCompiler keys(ws);
    upgrade::demo::buildDemo(root, ws);
    if (old) upgrade::demo::writeOldLayout(root, ws);
    // Listed before the upgrade: an index lost during the run would otherwise just be missing from
    // the list and go unnoticed.
    const auto indexed = upgradetest::indexedTables(root);
    ASSERT_FALSE(indexed.empty());
    const auto r = upgrade::upgradeSuite(root, ws);
    ASSERT_TRUE(r.ok) << r.error;
    for (const auto& t : indexed) EXPECT_FALSE(upgradetest::indexOf(t).empty()) << t;
    const auto faults = upgradetest::suiteIndexFaults(root, ws);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
  }
}

// DORVEL killed after its n-th replaced file: the next DORVEL ends with the
// same files as an uninterrupted one.
TEST_F(OldDemo, KilledUpgradeCompletesOnTheNextRun) {
  const fs::path base = dir_ / "base", work = dir_ / "work";
  {
    // The block closes the workspace before the tree is copied, so base is complete on disk.
    dbf::Workspace ws;
    upgrade::KeyCompiler keys(ws);
    upgrade::demo::buildDemo(base, ws);
    upgrade::demo::writeOldLayout(base, ws);
  }
  auto snapshot = [&] {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(work))
      if (e.is_regular_file()) out[fs::relative(e.path(), work).string()] = slurp(e.path());
    return out;
  };
  fs::copy(base, work, fs::copy_options::recursive);
  // A first run without interruption gives both the number of steps and the files that each
  // interrupted run must end up with.
  int steps = 0;
  {
    dbf::Workspace ws;
    upgrade::KeyCompiler keys(ws);
    ASSERT_TRUE(upgrade::upgradeSuite(work, ws, [&](upgrade::UpgradeContext& c) { c.afterStep = [&] { ++steps; }; }).ok);
  }
  const auto want = snapshot();
  // Keeps the middle value useful: with 3 steps it is 3 / 2 = 1, but with one step it would be 0,
  // a step the counter never meets.
  ASSERT_GE(steps, 3);
  for (int n : {1, steps / 2, steps}) {
    fs::remove_all(work);
    fs::copy(base, work, fs::copy_options::recursive);
    // The interruption has to end a whole process, so the upgrade runs in a child working on the
    // same files.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dbf::Workspace ws;
      upgrade::KeyCompiler keys(ws);
      int k = 0;
      upgrade::upgradeSuite(work, ws, [&](upgrade::UpgradeContext& c) {
        c.afterStep = [&] {
          // _exit runs no destructors and writes out no buffers of the C library, so open tables
          // are left as in a killed program. Code 0 says the n-th step was reached; the 1 below
          // says the run ended before it.
          if (++k == n) ::_exit(0);
        };
      });
      ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << n;
    dbf::Workspace ws;
    upgrade::KeyCompiler keys(ws);
    // The parent now upgrades what the child left behind, with a new workspace and no callback.
    const auto r = upgrade::upgradeSuite(work, ws);
    ASSERT_TRUE(r.ok) << r.error;
    const auto got = snapshot();
    EXPECT_EQ(got.size(), want.size()) << n;
    for (const auto& [path, bytes] : want) {
      auto it = got.find(path);
      ASSERT_NE(it, got.end()) << path << " killed after " << n;
      // DBF headers carry the date of the last change: compared from byte 4
      if (path.ends_with(".dbf") || path.ends_with(".DBF")) {
        EXPECT_TRUE(it->second.substr(4) == bytes.substr(4)) << path << " killed after " << n;
      } else if (!path.ends_with(".cdx")) {
        // An index file has to be present, as checked above, but its bytes may differ after an
        // interruption.
        EXPECT_TRUE(it->second == bytes) << path << " killed after " << n;
      }
    }
  }
}

// The tree's own empty MODYFIK folder holds no release package: the run puts
// its templates there, so a templated table of an older structure is brought
// to the current one with its records, and the folder is left empty.
TEST_F(OldDemo, ATemplatedTableOfAnOlderStructureIsBroughtUpToDate) {
  dbf::Workspace ws;
  upgrade::KeyCompiler keys(ws);
  upgrade::demo::buildDemo(dir_, ws);
  ws.closeAll();
  const fs::path work = core::resolvePath(dir_, "MODYFIK");
  ASSERT_TRUE(fs::is_directory(work));
  const fs::path file = upgrade::tableFile(dir_, *upgrade::findTable("ZESTAWY"));
  dbf::Structure s = upgrade::structureOf(*upgrade::findTable("ZESTAWY"));
  std::vector<std::string> current = names(s);
  // The definition has the names in small letters, as in poziom_up, while those read from the file
  // are in capitals.
  for (auto& n : current) n = core::UPPER(n);
  std::erase_if(s, [](const dbf::FieldSpec& f) { return f.name == "poziom_up"; });
  fs::remove(file);
  // The index belongs to the table just removed and must not be left beside the one made by hand.
  fs::remove(core::replaceExtension(file.string(), ".cdx"));
  upgradetest::makeTable(file, s, {{{"kod_zs", core::Value(7)}, {"nazwa", core::Value("Stary zestaw")}}});

  const auto r = upgrade::upgradeSuite(dir_, ws);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(names(upgradetest::structureOfFile(file)), current);
  const auto rows = upgradetest::dump(file);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].find("Stary zestaw"), std::string::npos);
  // the rebuilt table named by its file
  EXPECT_NE(std::find(r.log.begin(), r.log.end(), "Przebudowano baze` " + file.string()), r.log.end())
      << ::testing::PrintToString(r.log);
  EXPECT_TRUE(fs::is_directory(work));
  EXPECT_TRUE(fs::is_empty(work));
}

// The stages of the run show their wait boxes (on the text screen with --screen).
TEST_F(OldDemo, StagesShowTheirWaitBoxes) {
  dbf::Workspace ws;
  upgrade::KeyCompiler keys(ws);
  upgrade::demo::buildDemo(dir_, ws);
  upgrade::demo::writeOldLayout(dir_, ws);
  std::vector<std::string> boxes;
  const auto r = upgrade::upgradeSuite(dir_, ws, [&](upgrade::UpgradeContext& c) {
    c.openWait = [&](const std::string& text) {
      boxes.push_back(text);
      return static_cast<int>(boxes.size());
    };
    c.closeWait = [](int) {};
  });
  ASSERT_TRUE(r.ok) << r.error;
  // Looks for each text anywhere in the list: neither the order of the boxes nor further ones
  // matter here.
  for (const char* text : {"modyfikacja bazy \"mervo.dbn\"", "kopiowanie nowych baz danych", "modyfikacja baz danych",
                           "modyfikacja bazy: MAIN_2", "modyfikacja bazy MAIN !"})
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), text), boxes.end()) << text << ::testing::PrintToString(boxes);
}

}  // namespace
