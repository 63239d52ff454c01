#include <gtest/gtest.h>

#include <fstream>

#include "upgrade/table_access.hpp"
#include "upgrade/template_check.hpp"
#include "upgrade_testutil.hpp"

namespace {

namespace fs = std::filesystem;
using upgradetest::makeTable;
using upgradetest::names;

class TableAccess : public treetest::TempDir {
protected:
  void SetUp() override {
    TempDir::SetUp();
    c = std::make_unique<upgrade::UpgradeContext>(dir_, ws);
    ws.setAutoIndex(false);
  }
  void TearDown() override {
    ws.closeAll();
    TempDir::TearDown();
  }
  dbf::Structure ab() { return {{"A", 'C', 5, 0}, {"B", 'N', 4, 0}}; }
  dbf::Workspace ws;
  std::unique_ptr<upgrade::UpgradeContext> c;
};

TEST_F(TableAccess, OpenDerivesAliasAndShareMode) {
  makeTable(dir_ / "modyfik" / "ins__str.dbf", ab(), {});
  makeTable(dir_ / "dir.x" / "plain", ab(), {});
  makeTable(dir_ / "czas_p.dbf", ab(), {});
  EXPECT_FALSE(upgrade::DB_OPEN_(*c, "", false));
  EXPECT_EQ(ws.current(), nullptr);

  ASSERT_TRUE(upgrade::DB_OPEN_(*c, "MODYFIK\\ins__str.dbf", false));
  EXPECT_EQ(ws.current()->alias(), "INS__STR");
  EXPECT_TRUE(ws.current()->table().exclusive());
  ASSERT_TRUE(upgrade::DB_OPEN_(*c, "CZAS_P"));
  EXPECT_EQ(ws.current()->alias(), "CZAS_P");
  EXPECT_FALSE(ws.current()->table().exclusive());
  ASSERT_TRUE(upgrade::DB_OPEN_(*c, "czas_p", core::Value(7), "OTHER"));  // not a logical: shared
  EXPECT_EQ(ws.current()->alias(), "OTHER");
  ws.closeAll();
  // A dot in a directory name but none in the file's own name.
  std::error_code ec;
  fs::rename(dir_ / "dir.x" / "plain", dir_ / "dir.x" / "plain.dbf", ec);
  ASSERT_TRUE(upgrade::DB_OPEN_(*c, "DIR.X\\PLAIN", false));
  EXPECT_EQ(ws.current()->alias(), "PLAIN");
}

// A table that cannot be opened is named by its path as the system has it:
// slashes, and the case found on the disk.
TEST_F(TableAccess, FailedOpenNamesTheFileAsTheSystemHasIt) {
  makeTable(dir_ / "zunta" / "czas_p.dbf", ab(), {});
  {
    std::fstream f(dir_ / "zunta" / "czas_p.dbf", std::ios::in | std::ios::out | std::ios::binary);
    f.put('\x7f');  // not a table any more
  }
  struct Case {
    const char* asked;
    fs::path named;
  } cases[] = {{"ZUNTA\\CZAS_P.dbf", dir_ / "zunta" / "czas_p.dbf"}, {"ZUNTA\\nosuch.dbf", dir_ / "zunta" / "nosuch.dbf"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.asked);
    try {
      upgrade::DB_OPEN_(*c, k.asked, false);
      ADD_FAILURE() << "opened";
    } catch (const upgrade::UpgradeError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("Nie mox`na otworzyc` " + k.named.string() + ": ", 0), 0u) << what;
      EXPECT_EQ(what.find('\\'), std::string::npos) << what;
    }
  }
}

TEST_F(TableAccess, CloseKeepsTheCallersArea) {
  makeTable(dir_ / "a.dbf", ab(), {});
  makeTable(dir_ / "b.dbf", ab(), {});
  upgrade::DB_OPEN_(*c, "a", false);
  upgrade::DB_OPEN_(*c, "b", false);
  ws.select("A");
  upgrade::DB_CLOSE_(ws, "B");  // another alias: caller's table stays current
  EXPECT_EQ(ws.current()->alias(), "A");
  upgrade::DB_CLOSE_(ws, "NOTOPEN");  // not open: nothing happens
  ASSERT_NE(ws.current(), nullptr);
  EXPECT_EQ(ws.current()->alias(), "A");
  upgrade::DB_CLOSE_(ws, "");
  EXPECT_NE(ws.find("A"), nullptr);
  const int n = ws.selected();
  upgrade::DB_CLOSE_(ws, "a");  // the current one: its empty area stays selected
  EXPECT_EQ(ws.selected(), n);
  EXPECT_EQ(ws.current(), nullptr);
}

TEST_F(TableAccess, PathToDbfByDirectoryNumber) {
  upgrade::LoadedCatalogue cat;
  cat.dbp = {"MERVO\\  ", "SPEC\\", "OPISY\\"};
  struct Case {
    const char* name;
    double path;
    const char* query;
    const char* dir;
  } cases[] = {
      {"CZAS_P    ", 7, " czas_p ", ""},   // beyond the list
      {"MAIN      ", 2, "MAIN", "MERVO\\"},  // 2 is the first record
      {"SPECX", 3, "specx", "SPEC\\"},   {"NEG", -3, "neg", "SPEC\\"}, {"ROOT1", 1, "root1", ""},
      {"ROOTM", -1, "rootm", ""},        {"ZERO", 0, "zero", ""},      {"X", 4, "nosuch", ""},
  };
  for (const auto& k : cases) cat.dbn.push_back({k.name, k.path, "A", 1});
  for (const auto& k : cases) EXPECT_EQ(upgrade::PATH_TO_DBF_(cat, k.query), k.dir) << k.query;
}

TEST_F(TableAccess, EmptyTableAndCompanies) {
  makeTable(dir_ / "e.dbf", ab(), {});
  makeTable(dir_ / "d.dbf", ab(), {{{"A", "x"}}}, {true});
  makeTable(dir_ / "f.dbf", ab(), {{{"A", "x"}}});
  makeTable(dir_ / "MERVO" / "przeds.dbf", {{"PRZEDS", 'C', 4, 0}},
            {{{"PRZEDS", "0001"}}, {{"PRZEDS", ""}}, {{"PRZEDS", "0003"}}, {{"PRZEDS", "0002"}}},
            {false, false, true, false});
  makeTable(dir_ / "caller.dbf", ab(), {});
  upgrade::DB_OPEN_(*c, "caller", false, "F");
  EXPECT_TRUE(upgrade::czy_pusty(*c, "e.dbf"));
  EXPECT_TRUE(upgrade::czy_pusty(*c, "d.dbf"));  // only a deleted record
  EXPECT_FALSE(upgrade::czy_pusty(*c, "f.dbf"));
  ASSERT_NE(ws.current(), nullptr);
  EXPECT_EQ(ws.current()->alias(), "F");
  ws.setAutoIndex(true);
  EXPECT_EQ(upgrade::DAJ_PRZEDSIEBIORSTWA_(*c, "MERVO\\"), (std::vector<std::string>{"0001", "0002"}));
  EXPECT_TRUE(ws.autoIndex());
  EXPECT_EQ(ws.current()->alias(), "F");
  EXPECT_TRUE(c->messages.empty());
  EXPECT_TRUE(upgrade::DAJ_PRZEDSIEBIORSTWA_(*c, "SPEC\\").empty());
  EXPECT_EQ(c->messages.size(), 2u);
  EXPECT_TRUE(ws.autoIndex());
  EXPECT_EQ(ws.current()->alias(), "F");
}

// ---- templates

class Templates : public TableAccess {};

TEST_F(Templates, CompareStructures) {
  struct Case {
    const char* what;
    dbf::Structure live, tpl;
    bool ok;
  } cases[] = {
      {"other order", {{"A", 'C', 5, 0}, {"B", 'N', 4, 1}}, {{"B", 'N', 4, 1}, {"A", 'C', 5, 0}}, true},
      {"longer in template", {{"A", 'C', 5, 0}}, {{"A", 'C', 6, 0}}, false},
      {"other decimals", {{"B", 'N', 4, 1}}, {{"B", 'N', 4, 2}}, false},
      {"extra live field", {{"A", 'C', 5, 0}, {"X", 'C', 1, 0}}, {{"A", 'C', 5, 0}}, false},
      {"other type", {{"A", 'C', 1, 0}}, {{"A", 'L', 1, 0}}, false},
  };
  for (const auto& k : cases) {
    fs::remove_all(dir_ / "t");
    makeTable(dir_ / "t" / "tab.dbf", k.live, {});
    makeTable(dir_ / "t" / "tab.stm", k.tpl, {});
    const auto before = slurp(dir_ / "t" / "tab.stm");
    EXPECT_EQ(upgrade::czy_str_ok(*c, "T\\TAB.DBF", "T\\TAB.STM", false), k.ok) << k.what;
    EXPECT_EQ(slurp(dir_ / "t" / "tab.stm"), before) << k.what;  // keep flag false: never changed
  }
  EXPECT_TRUE(upgrade::czy_str_ok(*c, "T\\MISSING.DBF", "T\\TAB.STM", true));
  EXPECT_TRUE(upgrade::czy_str_ok(*c, "T\\TAB.DBF", "T\\MISSING.STM", true));
  EXPECT_EQ(ws.selected(), 1);
}

TEST_F(Templates, KeepFlagWidensTemplateWithItsRows) {
  makeTable(dir_ / "tab.dbf", {{"A", 'C', 5, 0}, {"B", 'N', 4, 0}, {"X", 'C', 2, 0}}, {});
  makeTable(dir_ / "modyfik" / "tab.stm", {{"A", 'C', 5, 0}, {"B", 'N', 4, 0}, {"N", 'C', 3, 0}},
            {{{"A", "r1"}, {"N", "n1"}}});
  EXPECT_FALSE(upgrade::czy_str_ok(*c, "TAB.DBF", "MODYFIK\\TAB.STM", true));
  EXPECT_EQ(names(upgradetest::structureOfFile(dir_ / "modyfik" / "tab.stm")),
            (std::vector<std::string>{"A", "B", "X", "N"}));
  auto rows = upgradetest::dump(dir_ / "modyfik" / "tab.stm");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].find("A=r1   ;"), std::string::npos);
  EXPECT_NE(rows[0].find("N=n1 ;"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "modyfik" / "ins__str.dbf"));

  // Only a longer B: nothing to add, the template stays as it is.
  makeTable(dir_ / "t2.dbf", {{"A", 'C', 5, 0}, {"B", 'N', 4, 0}}, {});
  makeTable(dir_ / "modyfik" / "t2.stm", {{"A", 'C', 5, 0}, {"B", 'N', 6, 0}}, {});
  const auto before = slurp(dir_ / "modyfik" / "t2.stm");
  EXPECT_FALSE(upgrade::czy_str_ok(*c, "T2.DBF", "MODYFIK\\T2.STM", true));
  EXPECT_EQ(slurp(dir_ / "modyfik" / "t2.stm"), before);
}

TEST_F(Templates, DescriptionTablesWithBlankEndedNumbers) {
  const dbf::Structure s = {{"KOD_FELD", 'C', 1, 0}, {"NR_FELD", 'C', 3, 0}};
  makeTable(dir_ / "feld_opis.dbf", s, {{{"KOD_FELD", "A"}, {"NR_FELD", " 65"}}});
  makeTable(dir_ / "modyfik" / "feld_opis.stm", s, {});
  EXPECT_TRUE(upgrade::czy_str_ok(*c, "FELD_OPIS.DBF", "MODYFIK\\FELD_OPIS.STM", false));
  fs::remove(dir_ / "feld_opis.dbf");
  makeTable(dir_ / "feld_opis.dbf", s, {{{"KOD_FELD", "A"}, {"NR_FELD", " 65"}}, {{"KOD_FELD", "B"}, {"NR_FELD", "A"}}});
  EXPECT_FALSE(upgrade::czy_str_ok(*c, "FELD_OPIS.DBF", "MODYFIK\\FELD_OPIS.STM", false));
  const dbf::Structure u = {{"KOD_UZ", 'C', 1, 0}, {"NR_UZ", 'C', 3, 0}};
  makeTable(dir_ / "trivan" / "uz_opis.dbf", u, {{{"KOD_UZ", "A"}, {"NR_UZ", "6 "}}});
  makeTable(dir_ / "modyfik" / "uz_opis.stm", u, {});
  EXPECT_FALSE(upgrade::czy_str_ok(*c, "TRIVAN\\UZ_OPIS.DBF", "MODYFIK\\UZ_OPIS.STM", false));
}

TEST_F(Templates, FoldLiveStructureIntoTemplate) {
  makeTable(dir_ / "tab.dbf", {{"A", 'C', 5, 0}, {"B", 'N', 4, 0}, {"X", 'C', 2, 0}}, {});
  makeTable(dir_ / "modyfik" / "tab.stm",
            {{"A", 'C', 9, 0}, {"N1", 'C', 1, 0}, {"B", 'N', 4, 0}, {"N2", 'M', 10, 0}}, {{{"A", "row"}}});
  upgrade::uakt_stma(*c, "TAB", "MODYFIK\\TAB.STM");
  const auto s = upgradetest::structureOfFile(dir_ / "modyfik" / "tab.stm");
  EXPECT_EQ(names(s), (std::vector<std::string>{"A", "N1", "B", "N2", "X"}));
  EXPECT_EQ(s[0].len, 5);  // the live definition
  EXPECT_TRUE(upgradetest::dump(dir_ / "modyfik" / "tab.stm").empty());

  // Template whose first field the table lacks: it goes first.
  makeTable(dir_ / "t2.dbf", {{"B", 'C', 1, 0}}, {});
  makeTable(dir_ / "modyfik" / "t2.stm", {{"F", 'C', 1, 0}, {"B", 'C', 1, 0}}, {});
  upgrade::uakt_stma(*c, "T2.DBF", "MODYFIK\\T2.STM");
  EXPECT_EQ(names(upgradetest::structureOfFile(dir_ / "modyfik" / "t2.stm")), (std::vector<std::string>{"F", "B"}));

  // Table with every template field (other lengths, extra fields): untouched.
  makeTable(dir_ / "t3.dbf", {{"B", 'C', 4, 0}, {"Z", 'C', 1, 0}}, {});
  makeTable(dir_ / "modyfik" / "t3.stm", {{"B", 'C', 1, 0}}, {{{"B", "q"}}});
  const auto before = slurp(dir_ / "modyfik" / "t3.stm");
  upgrade::uakt_stma(*c, "T3", "MODYFIK\\T3.STM");
  EXPECT_EQ(slurp(dir_ / "modyfik" / "t3.stm"), before);
  EXPECT_EQ(ws.current(), nullptr);
}

}  // namespace
