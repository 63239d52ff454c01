// DORVEL's upgrade under storage faults: a full disk (ENOSPC) or a failing
// device (EIO) at file call k of the run (about forty calls spread over it).
// The run stops with the standard message naming the file, and the next run
// leaves the suite as a run without the fault does.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <map>

#include "core/paths.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"
#include "upgrade/upgrade_run.hpp"
#include "upgrade_testutil.hpp"
#include "zntest/fault_loop.hpp"

namespace {

namespace fs = std::filesystem;

class UpgradeFaults : public treetest::TempDir {
protected:
  // A fresh suite whose TRANS_KD lacks a field the release adds: made once
  // beside the suite's folder, then copied for each round (making its tables
  // afresh flushes each one, which costs most of a round).
  void makeSuite() {
    ws.closeAll();
    const fs::path fresh = dir_.string() + ".fresh";
    if (!fs::exists(fresh)) {
      fs::create_directory(fresh);
      upgrade::createSuiteTree(fresh, ws, {.buildIndexes = false});
      const fs::path tk = core::resolvePath(fresh, std::string(upgrade::findTable("TRANS_KD")->dir) + "TRANS_KD.dbf");
      fs::remove(tk);
      dbf::Structure s = upgrade::structureOf(*upgrade::findTable("TRANS_KD"));
      std::erase_if(s, [](const dbf::FieldSpec& f) { return f.name == "czy_niesum"; });
      upgradetest::makeTable(tk, s, {{{"symbol", "T   2"}, {"kod_sl", "U02"}}});
    }
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    fs::copy(fresh, dir_, fs::copy_options::recursive);
  }
  // The suite lies in memory where such a folder is at hand: the run flushes
  // every file it writes, and what the test proves does not depend on the disk.
  void SetUp() override {
    treetest::TempDir::SetUp();
    std::string tmpl = "/dev/shm/zn_upgrade_faults_XXXXXX";
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && ::mkdtemp(tmpl.data())) {
      fs::remove_all(dir_, ec);
      dir_ = tmpl;
    }
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_.string() + ".fresh", ec);
    treetest::TempDir::TearDown();
  }

  // Every table's rows and every other file's bytes, by name.
  std::map<std::string, std::string> state() {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      if (!e.is_regular_file()) continue;
      const std::string name = fs::relative(e.path(), dir_).string();
      if (e.path().extension() == ".dbf" || e.path().extension() == ".DBF") {
        std::string rows;
        for (const auto& r : upgradetest::dump(e.path())) rows += r + "\n";
        out[name] = rows;
      } else if (e.path().extension() != ".cdx" && e.path().extension() != ".CDX") {
        out[name] = slurp(e.path());
      } else {
        out[name] = "(index)";
      }
    }
    return out;
  }

  upgrade::SuiteUpgrade run() {
    upgrade::KeyCompiler keys(ws);
    auto r = upgrade::upgradeSuite(dir_, ws);
    ws.closeAll();
    return r;
  }

  dbf::Workspace ws;
};

TEST_F(UpgradeFaults, AFailingCallIsToldByFileAndTheNextRunFinishes) {
  const std::string data = dir_.string() + "/*";
  makeSuite();
  const long n = zntest::countCalls(data, [&] { ASSERT_TRUE(run().ok); });
  const auto want = state();
  upgrade::SuiteUpgrade r;
  zntest::eachFailingCall(
      data, n, [&] { makeSuite(); }, [&] { r = run(); },
      [&](const zntest::FaultRound& round) {
        // the standard message ends what the run says
        if (!r.ok) { EXPECT_TRUE(round.endsWithTold(r.error)) << r.error << "\nexpected: " << round.told; }
        // a run that says it is done is done
        if (r.ok) { EXPECT_EQ(state(), want) << "told done"; }
        const auto again = run();
        ASSERT_TRUE(again.ok) << again.error;
        EXPECT_EQ(state(), want);
      });
}

// The work folder's marker that cannot be written stops the run before any
// table is touched, naming the folder and the cause; the next run finishes.
TEST_F(UpgradeFaults, AWorkFolderThatCannotBeMarkedIsToldByPathAndCause) {
  makeSuite();
  const fs::path work = core::resolvePath(dir_, "MODYFIK");
  const std::string marker = (work / "dorvel.own").string();
  const struct {
    const char* what;
    unsigned ops;
    int error;
    bool onward;
    const char* cause;  // "@" the marker's path
  } cases[] = {
      {"its flush fails", core::fio::kSync, EIO, false, "Bl`a`d odczytu lub zapisu pliku @ (bl`a`d systemu nr 5) !"},
      {"its rename fails", core::fio::kRename, EIO, false, "Bl`a`d odczytu lub zapisu pliku @ (bl`a`d systemu nr 5) !"},
      {"the disk is full", core::fio::kWrite | core::fio::kSync | core::fio::kTruncate, ENOSPC, true,
       "Brak miejsca na dysku na zapis pliku @ !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    makeSuite();
    const auto before = state();
    upgrade::SuiteUpgrade r;
    {
      core::fio::Fault f{c.ops, marker + "*", 1, c.error};
      f.onward = c.onward;
      core::fio::FaultScope fault(f);
      r = run();
    }
    std::string cause = c.cause;
    cause.replace(cause.find('@'), 1, marker);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Nie mox`na przygotowac` katalogu roboczego " + work.string() + ": " + cause);
    // nothing of the suite changed; the folder is left as the run found it
    auto after = state();
    EXPECT_EQ(after, before);
    const auto again = run();
    EXPECT_TRUE(again.ok) << again.error;
  }
}

}  // namespace
