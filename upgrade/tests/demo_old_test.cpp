#include <gtest/gtest.h>

#include <map>

#include "upgrade/demo.hpp"
#include "upgrade/demo_old.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"
#include "upgrade/upgrade_run.hpp"
#include "upgrade_testutil.hpp"

namespace {

namespace fs = std::filesystem;
using upgradetest::names;

class OldDemo : public treetest::TempDir {
protected:
  std::map<std::string, std::string> files() {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      if (e.is_regular_file()) out[fs::relative(e.path(), dir_).string()] = slurp(e.path());
    return out;
  }
};

TEST_F(OldDemo, UpgradedToTheCurrentLayoutAndASecondRunChangesNoByte) {
  dbf::Workspace ws;
  upgrade::KeyCompiler keys(ws);
  upgrade::demo::buildDemo(dir_, ws);
  const fs::path mainFile = upgrade::tableFile(dir_, *upgrade::findTable("MAIN"));
  const auto current = names(upgradetest::structureOfFile(mainFile));
  const auto changed = upgrade::demo::writeOldLayout(dir_, ws);
  EXPECT_NE(std::find(changed.begin(), changed.end(), "MAIN"), changed.end());
  EXPECT_NE(names(upgradetest::structureOfFile(mainFile)), current);

  const auto r = upgrade::upgradeSuite(dir_, ws);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(names(upgradetest::structureOfFile(mainFile)), current);
  {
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
  for (const auto& [path, bytes] : first) EXPECT_TRUE(second.at(path) == bytes) << path;
}

}  // namespace
