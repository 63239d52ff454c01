// DORVEL's upgrade under storage faults: a full disk (ENOSPC) or a failing
// device (EIO) at file call k of the run (about forty calls spread over it).
// The run stops with the standard message naming the file, and the next run
// leaves the suite as a run without the fault does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <regex>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "zntest/told.hpp"
#include "core/paths.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"
#include "upgrade/upgrade_run.hpp"
#include "upgrade_testutil.hpp"

namespace {

namespace fs = std::filesystem;
namespace fio = core::fio;

using zntest::toldFor;

class UpgradeFaults : public treetest::TempDir {
protected:
  // A fresh suite whose TRANS_KD lacks a field the release adds.
  void makeSuite() {
    ws.closeAll();
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    upgrade::createSuiteTree(dir_, ws, {.buildIndexes = false});
    const fs::path tk = core::resolvePath(dir_, std::string(upgrade::findTable("TRANS_KD")->dir) + "TRANS_KD.dbf");
    fs::remove(tk);
    dbf::Structure s = upgrade::structureOf(*upgrade::findTable("TRANS_KD"));
    std::erase_if(s, [](const dbf::FieldSpec& f) { return f.name == "czy_niesum"; });
    upgradetest::makeTable(tk, s, {{{"symbol", "T   2"}, {"kod_sl", "U02"}}});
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
  long n;
  {
    fio::FaultScope count({fio::kAnyOp, data, -1});
    ASSERT_TRUE(run().ok);
    n = count.calls();
  }
  const auto want = state();
  ASSERT_GT(n, 10);
  const long stride = std::max(1L, n / 40);
  for (int error : {ENOSPC, EIO}) {
    for (long k = 1; k <= n; k += stride) {
      const std::string where =
          "call " + std::to_string(k) + " of " + std::to_string(n) + " failing with " + std::strerror(error);
      SCOPED_TRACE(where);
      makeSuite();
      upgrade::SuiteUpgrade r;
      std::string failed;
      {
        fio::FaultScope fault({fio::kAnyOp, data, k, error});
        r = run();
        failed = fault.log();
      }
      ASSERT_FALSE(failed.empty());
      std::string file = failed.substr(failed.find(' ') + 1, failed.find('\n') - failed.find(' ') - 1);
      file = std::regex_replace(file, std::regex("\\.[0-9]+\\.[0-9a-f]{8}\\.tmp$"), "");
      // the standard message ends what the run says
      if (!r.ok) {
        bool told = false;
        for (std::size_t at = 0; !told && at < r.error.size(); ++at) told = toldFor(r.error.substr(at), error, file);
        EXPECT_TRUE(told) << r.error << "\n" << failed;
      }
      // a run that says it is done is done
      if (r.ok) { EXPECT_EQ(state(), want) << "told done"; }
      const auto again = run();
      ASSERT_TRUE(again.ok) << again.error;
      EXPECT_EQ(state(), want);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
