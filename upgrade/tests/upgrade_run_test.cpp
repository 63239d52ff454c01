#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "core/paths.hpp"
#include "upgrade/structure_sync.hpp"
#include "upgrade/suite_tree.hpp"
#include "upgrade/templates.hpp"
#include "upgrade/upgrade_run.hpp"
#include "upgrade_testutil.hpp"

namespace {

namespace fs = std::filesystem;
using upgradetest::dump;
using upgradetest::makeTable;
using upgradetest::Row;

std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) {
      std::ifstream f(e.path(), std::ios::binary);
      out[fs::relative(e.path(), root).string()] = std::string(std::istreambuf_iterator<char>(f), {});
    }
  return out;
}

Row catRow(const char* name, const char* alias, int path, const char* names, const char* keys, int prio) {
  return {{"BASE_NAME", name}, {"BASE_ALIAS", alias}, {"BASE_PATH", path}, {"INDEX_NAME", names},
          {"INDEX_KEY", keys}, {"PRIORYTET", prio}};
}

class Run : public treetest::TempDir {
protected:
  void SetUp() override {
    TempDir::SetUp();
    upgrade::createSuiteTree(dir_, ws, {.buildIndexes = false});
    upgrade::writeTemplates(dir_ / "modyfik");
    c = std::make_unique<upgrade::UpgradeContext>(dir_, ws);
  }
  void TearDown() override {
    ws.closeAll();
    TempDir::TearDown();
  }
  fs::path table(std::string_view name) {
    const auto* t = upgrade::findTable(name);
    return core::resolvePath(dir_, std::string(t->dir) + std::string(name) + ".dbf");
  }
  std::vector<std::string> catalogue() {
    std::vector<std::string> out;
    for (const auto& r : dump(dir_ / "mervo.dbn"))
      if (r[0] != '*') out.push_back(r);
    return out;
  }
  static std::string field(const std::string& row, const std::string& name) {
    auto p = row.find(";" + name + "=");
    p = p == std::string::npos ? row.find(name + "=") : p + 1;
    auto b = row.find('=', p) + 1;
    return treetest::trim(row.substr(b, row.find(';', b) - b));
  }
  std::string catField(const std::string& name, const std::string& f) {
    for (const auto& r : catalogue())
      if (field(r, "BASE_NAME") == name) return field(r, f);
    return "<none>";
  }
  dbf::Workspace ws;
  std::unique_ptr<upgrade::UpgradeContext> c;
};

TEST_F(Run, CatalogueMergeAppendsRefreshesAndSorts) {
  const auto cat = upgrade::structureOf(upgrade::catalogueTable());
  // DANEPLAC with some tags missing; a row to refresh; rows to append.
  upgrade::setCatalogueTags(dir_, "DANEPLAC", "DP_SKROT|DP_KOD| ARCH3", "skrot|kod| arch3");
  makeTable(dir_ / "modyfik" / "oper.dbn", cat,
            {catRow("OPER_GR", "OPER_GR", 1, "", "", 2), catRow("NOWA", "NOWA", 2, "N", "nr", 1),
             catRow("DANEPLAC", "DANEPLAC", 2, "X", "x", 99)});
  makeTable(dir_ / "modyfik" / "zunta.dbn", cat, {catRow("ZNOWA", "ZNOWA", 7, "", "", 5)});
  makeTable(dir_ / "modyfik" / "mod.dbn", cat,
            {catRow("URLOPY", "URLOPY", 7, "UR_X", "kod_sl", 46), catRow("MNOWA", "M", 1, "", "", 1)});
  makeTable(dir_ / "modyfik" / "trivan.dbn", cat, {catRow("PARAM3", "PARAMETR", 5, "OLD", "old", 33)});

  upgrade::mergeCatalogues(*c);
  EXPECT_EQ(catField("NOWA", "BASE_PATH"), "2");
  EXPECT_EQ(catField("ZNOWA", "BASE_NAME"), "<none>");  // no exe\zunta.exe
  EXPECT_EQ(catField("MNOWA", "BASE_NAME"), "<none>");  // mod.dbn only refreshes
  EXPECT_EQ(catField("URLOPY", "INDEX_NAME"), "UR_X");
  EXPECT_EQ(catField("DANEPLAC", "INDEX_NAME"), "DP_SKROT|DP_KOD| ARCH3| ARCH1| ARCH2| ARCH4| ARCH5| KLASA");
  EXPECT_EQ(catField("DANEPLAC", "INDEX_KEY"), "skrot|kod| arch3| arch1| arch2| arch4| arch5| nr_kl");
  EXPECT_EQ(catField("PARAM3", "INDEX_NAME"), "PARAM3|OLD");
  EXPECT_EQ(catField("PARAM3", "INDEX_KEY"), "kod_strony|old");
  double last = -1;
  for (const auto& r : catalogue()) {
    const double p = std::stod(field(r, "PRIORYTET"));
    EXPECT_LE(last, p);
    last = p;
  }
  EXPECT_EQ(upgrade::PATH_TO_DBF_(c->catalogue, "nowa"), "MERVO\\");
  EXPECT_EQ(upgrade::PATH_TO_DBF_(c->catalogue, "czas_p"), "ZUNTA\\");
  EXPECT_NE(std::find(c->log.begin(), c->log.end(), "Brak katalogu modul`u: MODYFIK\\kedu.dbn"), c->log.end());
  for (const char* f : {"mervo.new", "mervo.bak", "mervo.srt"}) EXPECT_FALSE(fs::exists(dir_ / "modyfik" / f));

  // With exe\zunta.exe the HR module's rows are appended; a second run is stable.
  fs::create_directories(dir_ / "exe");
  spit(dir_ / "exe" / "zunta.exe", "");
  upgrade::mergeCatalogues(*c);
  EXPECT_EQ(catField("ZNOWA", "BASE_PATH"), "7");
  const auto bytes = slurp(dir_ / "mervo.dbn");
  upgrade::mergeCatalogues(*c);
  EXPECT_EQ(slurp(dir_ / "mervo.dbn"), bytes);
}

TEST_F(Run, MainTwoBankTagsFollowItsAccounts) {
  const auto cat = upgrade::structureOf(upgrade::catalogueTable());
  makeTable(dir_ / "modyfik" / "mod.dbn", cat, {catRow("MAIN_2", "MAIN_2", 2, "MAIN2PRAC", "nr_prac", 11)});
  upgrade::mergeCatalogues(*c);
  // The current MAIN_2 has both further accounts.
  EXPECT_EQ(catField("MAIN_2", "INDEX_NAME"), "MAIN2PRAC|MB_NR2|MKONT2|MB_NR3|MKONT3");
  EXPECT_EQ(catField("MAIN_2", "INDEX_KEY"),
            "nr_prac|Bank_2 + nr_prac|Bank_2 + Konto2_2|Bank_3 + nr_prac|Bank_3 + Konto2_3");
  upgrade::mergeCatalogues(*c);  // rewritten from mod.dbn: never doubled
  EXPECT_EQ(catField("MAIN_2", "INDEX_NAME"), "MAIN2PRAC|MB_NR2|MKONT2|MB_NR3|MKONT3");
}

TEST_F(Run, OldLayoutSuiteUpgradesAndSecondRunChangesNoByte) {
  const auto urlopy = upgrade::structureOf(*upgrade::findTable("URLOPY"));
  makeTable(dir_ / "modyfik" / "URLOPY.DBF", urlopy, {{{"kod_sl", "PKG"}}});
  makeTable(dir_ / "modyfik" / "WZ_GODZ2.DBF", upgrade::structureOf(*upgrade::findTable("WZ_GODZ2")),
            {{{"nr_wz", "  1"}}});
  // Old layout: a table with a missing column, one with a changed width, a
  // missing table and an empty one (URLOPY is empty in a fresh tree).
  fs::remove(table("TRANS_KD"));
  dbf::Structure tk = upgrade::structureOf(*upgrade::findTable("TRANS_KD"));
  std::erase_if(tk, [](const dbf::FieldSpec& f) { return f.name == "kierunek"; });
  makeTable(table("TRANS_KD"), tk, {{{"symbol", "T   7"}, {"nazwa", "Siedem"}, {"czy_alg", true}}});
  fs::remove(table("KONTR_KD"));
  dbf::Structure kk = upgrade::structureOf(*upgrade::findTable("KONTR_KD"));
  for (auto& f : kk)
    if (f.name == "wartosci") f.len = 4;
  makeTable(table("KONTR_KD"), kk, {{{"nr_prac", "   12"}, {"rok", 2024}, {"mies", 3}, {"wartosci", "abcd"}}});
  fs::remove(table("WZ_GODZ2"));

  ASSERT_TRUE(upgrade::MODYFIK_(*c));
  auto t = dump(table("TRANS_KD"));
  ASSERT_EQ(t.size(), 2u);  // the table's row and the header row it lacked
  EXPECT_EQ(field(t[1], "SYMBOL"), "N   7");
  EXPECT_EQ(field(t[1], "NAZWA"), "Tabela 7");
  EXPECT_EQ(field(t[0], "SYMBOL"), "T   7");
  EXPECT_EQ(field(t[0], "NAZWA"), "Siedem");
  EXPECT_EQ(field(t[0], "CZY_ALG"), "T");
  EXPECT_EQ(field(t[0], "KIERUNEK"), "");
  auto k = dump(table("KONTR_KD"));
  EXPECT_NE(k[0].find(std::string("WARTOSCI=abcd") + std::string(12, '\0') + ";"), std::string::npos);
  EXPECT_EQ(field(k[0], "ROK"), "2024");
  EXPECT_EQ(field(dump(table("URLOPY"))[0], "KOD_SL"), "PKG");
  EXPECT_EQ(field(dump(table("WZ_GODZ2"))[0], "NR_WZ"), "1");
  EXPECT_TRUE(c->catalogue.dbn.empty());  // gone with the run

  const auto after = snapshot(dir_);
  upgrade::UpgradeContext again(dir_, ws);
  ASSERT_TRUE(upgrade::MODYFIK_(again));
  EXPECT_EQ(snapshot(dir_), after);
}

}  // namespace

namespace {

class Dorvel : public Run {};

TEST_F(Dorvel, UpgradesWithBuiltInTemplatesAndRebuildsIndexes) {
  fs::remove_all(dir_ / "modyfik");
  fs::remove(table("TRANS_KD"));
  dbf::Structure tk = upgrade::structureOf(*upgrade::findTable("TRANS_KD"));
  std::erase_if(tk, [](const dbf::FieldSpec& f) { return f.name == "czy_niesum"; });
  makeTable(table("TRANS_KD"), tk, {{{"symbol", "T   2"}, {"kod_sl", "U02"}}});
  upgrade::KeyCompiler keys(ws);
  auto r = upgrade::upgradeSuite(dir_, ws);
  ASSERT_TRUE(r.ok) << r.error;
  // FUNCTION gets the summing functions it lacks
  EXPECT_EQ(r.reindexed, (std::vector<std::string>{"FUNCTION", "TRANS_KD"}));
  EXPECT_FALSE(fs::exists(dir_ / "modyfik"));
  ws.setAutoIndex(true);
  dbf::Area& a = ws.open(table("TRANS_KD").string(), "TK", dbf::Share::Shared);
  ASSERT_GT(a.orderCount(), 0);
  a.setOrder("TKD_SYMBOL");
  EXPECT_TRUE(a.seek(core::Value("T   2")));
  EXPECT_EQ(a.get("CZY_NIESUM"), core::Value(true));
  ws.closeAll();
  const auto after = snapshot(dir_);
  auto again = upgrade::upgradeSuite(dir_, ws);
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(snapshot(dir_), after);
}

TEST_F(Dorvel, ASecondDorvelIsRefused) {
  int toParent[2], toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    upgrade::SuiteLock held(dir_);
    char ch = held.held() ? 'y' : 'n';
    if (::write(toParent[1], &ch, 1) != 1) ::_exit(2);
    if (::read(toChild[0], &ch, 1) != 1) ::_exit(2);
    ::_exit(0);
  }
  char ch = 0;
  ASSERT_EQ(::read(toParent[0], &ch, 1), 1);
  EXPECT_EQ(ch, 'y');
  auto r = upgrade::upgradeSuite(dir_, ws);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("DORVEL"), std::string::npos);
  ASSERT_EQ(::write(toChild[1], "x", 1), 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
  upgrade::SuiteLock mine(dir_);
  EXPECT_TRUE(mine.held());
}

}  // namespace

namespace {

// A run killed after its n-th replaced file leaves every table old or new, and
// the next run ends with the same bytes as an uninterrupted one.
TEST_F(Run, KilledRunsCompleteOnTheNextRun) {
  const auto cat = upgrade::structureOf(upgrade::catalogueTable());
  makeTable(dir_ / "modyfik" / "oper.dbn", cat, {catRow("NOWA", "NOWA", 2, "N", "nr", 1)});
  makeTable(dir_ / "modyfik" / "URLOPY.DBF", upgrade::structureOf(*upgrade::findTable("URLOPY")),
            {{{"kod_sl", "PKG"}}});
  fs::remove(table("TRANS_KD"));
  dbf::Structure tk = upgrade::structureOf(*upgrade::findTable("TRANS_KD"));
  std::erase_if(tk, [](const dbf::FieldSpec& f) { return f.name == "kierunek"; });
  makeTable(table("TRANS_KD"), tk, {{{"symbol", "T   7"}, {"nazwa", "Siedem"}}});
  fs::remove(table("MAIN_2"));
  dbf::Structure m2 = upgrade::structureOf(*upgrade::findTable("MAIN_2"));
  std::erase_if(m2, [](const dbf::FieldSpec& f) { return f.name == "ZIPCODE"; });
  makeTable(table("MAIN_2"), m2, {{{"NR_PRAC", "    1"}}});
  const fs::path base = dir_.string() + "_base";
  fs::copy(dir_, base, fs::copy_options::recursive);

  // The uninterrupted run, and the number of files it replaces.
  int steps = 0;
  c->afterStep = [&] { ++steps; };
  ASSERT_TRUE(upgrade::MODYFIK_(*c));
  const auto want = snapshot(dir_);
  ASSERT_GE(steps, 5);

  // A few kill points across the run (each costs two runs).
  for (int n : {1, 3, steps / 2, steps - 1}) {
    fs::remove_all(dir_);
    fs::copy(base, dir_, fs::copy_options::recursive);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dbf::Workspace cws;
      upgrade::UpgradeContext cc(dir_, cws);
      int k = 0;
      cc.afterStep = [&] {
        if (++k == n) ::_exit(0);
      };
      upgrade::MODYFIK_(cc);
      ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << n;
    upgrade::UpgradeContext next(dir_, ws);
    ASSERT_TRUE(upgrade::MODYFIK_(next)) << n;
    auto got = snapshot(dir_);
    // Work files a killed run leaves are removed by the next one.
    EXPECT_EQ(got, want) << "killed after step " << n;
  }
  fs::remove_all(base);
}

}  // namespace
