#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/workspace.hpp"
#include "tree_testutil.hpp"
#include "upgrade/suite_tree.hpp"
#include "upgrade/templates.hpp"
#include "vars/memfile.hpp"

using namespace upgrade;
using core::Value;
using treetest::trim;

namespace {

std::string upper(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

bool sameStructure(const dbf::Structure& got, std::span<const FieldDef> want) {
  if (got.size() != want.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i)
    if (upper(got[i].name) != upper(want[i].name) || got[i].type != want[i].type || got[i].len != want[i].len ||
        got[i].dec != want[i].dec)
      return false;
  return true;
}

struct CatalogueRow {
  std::string alias, dir, tags, keys;
  int path = 0;
  bool memo = false;
  int priority = 0;
  std::string note;
};

std::map<std::string, CatalogueRow> readCatalogue(const std::filesystem::path& root, std::vector<std::string>* order) {
  dbf::Workspace ws;
  ws.setAutoIndex(false);
  std::vector<std::string> dirs;
  dbf::Area& p = ws.open(directoryListFile(root).string(), "DBP", dbf::Share::Shared);
  for (p.goTop(); !p.eof(); p.skip()) dirs.push_back(trim(p.get("PATH_TEXT").str()));
  std::map<std::string, CatalogueRow> rows;
  dbf::Area& a = ws.open(catalogueFile(root).string(), "DBN", dbf::Share::Shared);
  for (a.goTop(); !a.eof(); a.skip()) {
    CatalogueRow r;
    r.alias = trim(a.get("BASE_ALIAS").str());
    r.path = static_cast<int>(a.get("BASE_PATH").num());
    int n = std::abs(r.path);
    r.dir = n >= 2 && n - 2 < static_cast<int>(dirs.size()) ? dirs[static_cast<std::size_t>(n - 2)] : "";
    r.tags = trim(a.get("INDEX_NAME").str());
    r.keys = trim(a.get("INDEX_KEY").str());
    r.memo = a.get("DBTFILE").logical();
    r.priority = static_cast<int>(a.get("PRIORYTET").num());
    r.note = trim(a.get("uwagi").str());
    std::string name = trim(a.get("BASE_NAME").str());
    if (order) order->push_back(name);
    rows[name] = r;
  }
  return rows;
}

class SuiteTree : public treetest::TempDir {};

TEST_F(SuiteTree, EveryTableCatalogueAndMemoryFile) {
  dbf::Workspace ws;
  KeyCompiler kc(ws);
  TreeReport rep = createSuiteTree(dir_, ws);
  EXPECT_EQ(rep.tablesCreated.size(), allTables().size());
  EXPECT_EQ(rep.catalogueRowsAdded, static_cast<int>(allTables().size()));

  for (const auto& d : directories())
    if (!d.path.empty()) {
      EXPECT_TRUE(std::filesystem::is_directory(suitePath(dir_, d.path))) << d.path;
    }

  for (const auto& t : allTables()) {
    auto tbl = dbf::Table::open(tableFile(dir_, t).string(), dbf::Share::Shared);
    EXPECT_TRUE(sameStructure(tbl->structure(), t.fields)) << t.name;
    EXPECT_EQ(tbl->recordCount(), t.name == "BAZY_KD" ? 4u : 0u) << t.name;
    EXPECT_EQ(!tbl->memoPath().empty(), t.memo) << t.name;
  }

  std::vector<std::string> order;
  auto rows = readCatalogue(dir_, &order);
  ASSERT_EQ(rows.size(), allTables().size());
  ASSERT_EQ(order.size(), allTables().size());
  int lastPriority = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const CatalogueRow& r = rows[order[i]];
    const TableDef* t = findTable(order[i]);
    ASSERT_NE(t, nullptr) << order[i];
    EXPECT_EQ(r.alias, t->alias);
    EXPECT_EQ(r.dir, t->dir) << t->name;
    EXPECT_EQ(r.tags, indexNames(t->tags));
    EXPECT_EQ(r.keys, indexKeys(t->tags));
    EXPECT_EQ(r.memo, t->memo);
    EXPECT_GT(r.priority, lastPriority) << "rows in priority order";
    lastPriority = r.priority;
    EXPECT_EQ(r.note, i == 0 ? "Konwersja ok" : "");
  }
  EXPECT_EQ(rows["MAIN"].tags, "MAINPRAC|MAINNAZW|NR_PSEUDO");
  EXPECT_EQ(rows["KODY_NO"].dir, "ZUNTA\\");
  EXPECT_EQ(rows["KODY_NO"].path, 7);

  // Memory files in the HR data directory, with the defaults.
  std::map<std::string, Value> vals;
  for (const auto& m : zuntaMemFiles()) {
    auto file = memFile(dir_, m);
    EXPECT_EQ(file.parent_path(), suitePath(dir_, "ZUNTA"));
    EXPECT_EQ(file.extension(), ".xpf");
    for (auto& v : vars::readMemFile(file)) vals[v.name] = v.value;
    for (const auto& v : m.vars) EXPECT_TRUE(vals.count(upper(v.name))) << v.name;
  }
  EXPECT_EQ(vals["_P_WYTL"].num(), 7);
  EXPECT_EQ(vals["_P_IL_ZN"].num(), 110);
  EXPECT_EQ(vals["SYMBOL_U_1"].str(), "   ");
  EXPECT_EQ(vals["SYMBOL_ETA"].str(), "");
  EXPECT_EQ(vals["SYMBOL_WW"].num(), 0);
  EXPECT_EQ(vals["WZ_PICT"].str(), "999.99");
  EXPECT_EQ(vals["WZ_NOMIN"].str(), "00:00");
  EXPECT_EQ(vals["WZ_BEZWAR"].logical(), false);
  EXPECT_EQ(vals["WZ_ZES_STR"].logical(), true);
  EXPECT_EQ(vals["WZ_JUBIL"].num(), 20);

  // The fixed HR data categories.
  dbf::Workspace rws;
  rws.setAutoIndex(false);
  dbf::Area& bk = rws.open(tableFile(dir_, *findTable("BAZY_KD")).string(), "", dbf::Share::Shared);
  std::vector<std::string> bazy, names;
  for (bk.goTop(); !bk.eof(); bk.skip()) {
    bazy.push_back(trim(bk.get("baza").str()));
    names.push_back(trim(bk.get("opis").str()));
    EXPECT_EQ(bk.get("kod_b").num(), static_cast<double>(bazy.size()));
    EXPECT_FALSE(bk.get("wiele").logical());
    EXPECT_FALSE(bk.get("usuwalna").logical());
  }
  EXPECT_EQ(bazy, (std::vector<std::string>{"MAIN", "MAIN_2", "DANE_WE", "ARCHIW"}));
  // category 1 holds the single-valued dictionary items
  EXPECT_EQ(names, (std::vector<std::string>{"Dane pojedyncze sl`ownikowe", "Dane pojedyncze", "Dane wejs`ciowe pl`acowe",
                                             "Dane archiwalne pl`acowe"}));
  EXPECT_EQ(rep.installationRows, 4);

  // Every key compiles and every tag builds into the production index, which
  // opens with the table and holds the tags in catalogue order.
  for (const auto& t : allTables()) {
    dbf::Area& a = ws.open(tableFile(dir_, t).string(), "", dbf::Share::Shared);
    ASSERT_EQ(a.orderCount(), static_cast<int>(t.tags.size())) << t.name;
    for (std::size_t i = 0; i < t.tags.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      EXPECT_EQ(a.orderName(n), upper(t.tags[i].name)) << t.name;
      EXPECT_EQ(a.orderKey(n), t.tags[i].key) << t.name;
    }
    if (!t.tags.empty()) {
      // a key made from a blank record
      a.appendBlank();
      a.commit();
      a.setOrder(1);
      a.goTop();
      EXPECT_FALSE(a.eof()) << t.name;
      EXPECT_EQ(a.keyCount(), a.recCount()) << t.name;
    }
    ws.close(a.number());
  }
}

TEST_F(SuiteTree, SecondRunKeepsWhatExists) {
  dbf::Workspace ws;
  KeyCompiler kc(ws);
  createSuiteTree(dir_, ws);
  const TableDef* sl = findTable("SLOWNIK");
  {
    dbf::Area& a = ws.open(tableFile(dir_, *sl).string(), "SL", dbf::Share::Exclusive);
    a.appendBlank();
    a.put("kod", Value("A  "));
    ws.closeAll();
  }
  const MemFileDef& pd = zuntaMemFiles()[0];
  vars::writeMemFile(memFile(dir_, pd), {{"_P_IL_ZN", Value(80)}});
  // A catalogue row gone is written again; the others stay.
  {
    dbf::Workspace cw;
    cw.setAutoIndex(false);
    dbf::Area& a = cw.open(catalogueFile(dir_).string(), "DBN", dbf::Share::Exclusive);
    a.goBottom();
    a.put("BASE_NAME", Value("OWN_TAB"));
    a.commit();
  }

  TreeReport rep = createSuiteTree(dir_, ws);
  EXPECT_TRUE(rep.tablesCreated.empty());
  EXPECT_EQ(rep.tablesKept, static_cast<int>(allTables().size()));
  EXPECT_EQ(rep.catalogueRowsAdded, 1);
  EXPECT_EQ(rep.memVarsAdded, static_cast<int>(pd.vars.size()) - 1);
  EXPECT_EQ(rep.installationRows, 0);
  EXPECT_EQ(dbf::Table::open(tableFile(dir_, *sl).string(), dbf::Share::Shared)->recordCount(), 1u);
  auto rows = readCatalogue(dir_, nullptr);
  EXPECT_EQ(rows.count("OWN_TAB"), 1u);
  EXPECT_EQ(rows.count(std::string(allTables().back().name)), 1u);
  for (auto& v : vars::readMemFile(memFile(dir_, pd)))
    if (v.name == "_P_IL_ZN") {
      EXPECT_EQ(v.value.num(), 80);
    }
}

// A file of the tree that cannot be looked at stops the making of the tree
// with the standard Polish sentence naming it.
TEST_F(SuiteTree, AFileThatCannotBeLookedAtIsTold) {
  const std::filesystem::path files[] = {tableFile(dir_, allTables().front()), directoryListFile(dir_),
                                         catalogueFile(dir_), memFile(dir_, zuntaMemFiles().front())};
  for (const auto& f : files) {
    SCOPED_TRACE(f.string());
    dbf::Workspace ws;
    std::string told;
    try {
      core::fio::FaultScope fault({core::fio::kStat, f.string(), 1, EIO});
      createSuiteTree(dir_, ws, {.buildIndexes = false});
    } catch (const core::Error& e) {
      told = core::errorText(e);
    }
    EXPECT_EQ(told, "Bl`a`d odczytu lub zapisu pliku " + f.string() + " (bl`a`d systemu nr 5) !");
  }
}

TEST(MemDefault, LiteralForms) {
  struct Case {
    std::string_view init;
    Value want;
  } cases[] = {
      {"\"   \"", Value("   ")}, {"\"\"", Value("")},    {"\"999.99\"", Value("999.99")},
      {".F.", Value(false)},      {".T.", Value(true)},    {"110", Value(110)},
      {"0", Value(0)},            {" 20 ", Value(20)},
  };
  for (const auto& c : cases) {
    Value got = memDefault({"x", 'C', c.init});
    EXPECT_EQ(got.letter(), c.want.letter()) << c.init;
    if (c.want.isNumber()) EXPECT_EQ(got.num(), c.want.num()) << c.init;
    else if (c.want.isString()) EXPECT_EQ(got.str(), c.want.str()) << c.init;
    else EXPECT_EQ(got.logical(), c.want.logical()) << c.init;
  }
  EXPECT_THROW(memDefault({"x", 'N', "DATE()"}), core::Error);
}

TEST_F(SuiteTree, TemplatesHoldTheStructures) {
  TemplatesReport rep = writeTemplates(dir_ / "MODYFIK");
  EXPECT_EQ(rep.written.size() + rep.unknown.size(), structureTemplates().size());
  for (const auto& name : rep.written) {
    const TableDef* t = findTable(name);
    ASSERT_NE(t, nullptr);
    auto file = templateFile(dir_ / "MODYFIK", name);
    EXPECT_EQ(file.extension(), ".stm");
    auto tbl = dbf::Table::open(file.string(), dbf::Share::Shared);
    EXPECT_TRUE(sameStructure(tbl->structure(), t->fields)) << name;
    EXPECT_EQ(tbl->recordCount(), 0u);
  }
  for (const auto& name : rep.unknown) {
    EXPECT_EQ(findTable(name), nullptr);
    EXPECT_FALSE(std::filesystem::exists(templateFile(dir_ / "MODYFIK", name)));
  }
  EXPECT_NE(std::find(rep.written.begin(), rep.written.end(), "CZAS_P"), rep.written.end());
  // Written again over the old ones.
  EXPECT_EQ(writeTemplates(dir_ / "MODYFIK").written, rep.written);
}

TEST_F(SuiteTree, SettingsFileKeepsOtherEntries) {
  auto file = dir_ / "BOREL.INI";
  spit(file, "[Druk]\r\nPort=LPT2\r\n[default]\r\nQVR=7\r\nINNY=x\r\n");
  suite::WorkstationSettings s;
  s.QVR = 3;
  s.QVR_LPT = 0;
  s.QOXOPERATOR = "ADMIN";
  writeWorkstationSettings(file, s);
  auto back = suite::WorkstationSettings::read(dir_, "BOREL.INI");
  EXPECT_EQ(back.QVR, 3);
  EXPECT_EQ(back.QVR_LPT, 0);
  EXPECT_EQ(back.QOXOPERATOR, "ADMIN");
  auto ini = suite::IniFile::load(file);
  EXPECT_EQ(ini.getText("Druk", "Port"), "LPT2");
  EXPECT_EQ(ini.getText("Default", "INNY"), "x");
}

}  // namespace
