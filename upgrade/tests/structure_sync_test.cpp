#include <gtest/gtest.h>

#include <map>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "upgrade/structure_sync.hpp"
#include "upgrade/template_check.hpp"
#include "upgrade/suite_tree.hpp"
#include "upgrade/templates.hpp"
#include "upgrade_testutil.hpp"

namespace {

namespace fs = std::filesystem;
using upgradetest::dump;
using upgradetest::makeTable;
using upgradetest::Row;

// The loaded catalogue as the current structures give it.
upgrade::LoadedCatalogue catalogueFromStructures() {
  upgrade::LoadedCatalogue cat;
  for (const auto& d : upgrade::directories())
    if (d.number >= 2) cat.dbp.resize(static_cast<std::size_t>(d.number - 1)), cat.dbp[d.number - 2] = d.path;
  for (const auto& t : upgrade::allTables())
    cat.dbn.push_back({std::string(t.name), double(upgrade::findDirectory(t.dir)->number), std::string(t.alias),
                       double(t.priority)});
  return cat;
}

// An old layout of a table: its current structure with fields dropped or resized.
struct Edit {
  const char* field;
  int len;  // 0: the field is missing
};
dbf::Structure oldLayout(std::string_view table, std::initializer_list<Edit> edits) {
  dbf::Structure s = upgrade::structureOf(*upgrade::findTable(table));
  for (const auto& e : edits)
    for (auto it = s.begin(); it != s.end(); ++it)
      if (core::fileBaseName(it->name) == e.field || it->name == core::fileBaseName(e.field)) {
        if (e.len == 0) s.erase(it);
        else it->len = e.len;
        break;
      }
  return s;
}

std::map<fs::path, std::string> snapshot(const fs::path& root) {
  std::map<fs::path, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) {
      std::ifstream f(e.path(), std::ios::binary);
      out[e.path()] = std::string(std::istreambuf_iterator<char>(f), {});
    }
  return out;
}

class Sync : public treetest::TempDir {
protected:
  void SetUp() override {
    TempDir::SetUp();
    c = std::make_unique<upgrade::UpgradeContext>(dir_, ws);
    c->catalogue = catalogueFromStructures();
    upgrade::writeTemplates(dir_ / "modyfik");
  }
  void TearDown() override {
    ws.closeAll();
    TempDir::TearDown();
  }
  fs::path table(std::string_view name) {
    const auto* t = upgrade::findTable(name);
    return core::resolvePath(dir_, std::string(t->dir) + std::string(name) + ".dbf");
  }
  void make(std::string_view name, const dbf::Structure& s, const std::vector<Row>& rows,
            const std::vector<bool>& del = {}) {
    makeTable(table(name), s, rows, del);
  }
  std::string field(const std::vector<std::string>& rows, std::size_t i, const std::string& name) {
    const std::string& r = rows.at(i);
    auto p = r.find(";" + name + "=");
    if (p == std::string::npos) p = r.find(name + "=") == 1 ? 0 : std::string::npos;
    else ++p;
    if (p == std::string::npos) return "<none>";
    auto b = r.find('=', p) + 1;
    return r.substr(b, r.find(';', b) - b);
  }
  dbf::Workspace ws;
  std::unique_ptr<upgrade::UpgradeContext> c;
};

TEST_F(Sync, OldLayoutsUpgradeWithValuesKeptAndSecondRunChangesNothing) {
  // TRANS_KD without SYMBOL, CZY_NIESUM; one record marked deleted.
  make("TRANS_KD", oldLayout("TRANS_KD", {{"symbol", 0}, {"czy_niesum", 0}}),
       {{{"nazwa", "Tabela a"}, {"kod_sl", "U01"}}, {{"nazwa", "gone"}}}, {false, true});
  // KONTR_KD with a narrower packed WARTOSCI.
  make("KONTR_KD", oldLayout("KONTR_KD", {{"wartosci", 8}}),
       {{{"nr_prac", "    1"}, {"rok", 2025}, {"wartosci", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)}}});
  // DANE_KD without typ_sl: dictionary items get it from mnemo.
  make("DANE_KD", oldLayout("DANE_KD", {{"typ_sl", 0}}),
       {{{"nazwa", "A"}, {"slownik", true}, {"mnemo", true}},
        {{"nazwa", "B"}, {"slownik", true}, {"mnemo", false}},
        {{"nazwa", "C"}, {"slownik", false}, {"mnemo", true}}});
  // WZORCE with a two-character template number.
  make("WZORCE", oldLayout("WZORCE", {{"nr_wz", 2}}), {{{"nr_wz", "7 "}, {"nazwa_wz", "Dzienny"}}});
  // FELD_OPIS: numbers recomputed from the code.
  make("FELD_OPIS", oldLayout("FELD_OPIS", {{"obl_pion", 0}}), {{{"KOD_FELD", "A"}, {"NR_FELD", "9"}}});
  // URLOPY equal to its template: untouched.
  make("URLOPY", oldLayout("URLOPY", {}), {{{"kod_sl", "U01"}}});
  // MAIN: not a template table, no rebuild.
  const auto urlopyBefore = slurp(table("URLOPY"));

  auto rebuilt = upgrade::syncStructures(*c);
  EXPECT_EQ(rebuilt, (std::vector<std::string>{"FELD_OPIS", "TRANS_KD", "KONTR_KD", "WZORCE", "DANE_KD"}));

  auto tk = dump(table("TRANS_KD"));
  ASSERT_EQ(tk.size(), 1u);
  EXPECT_EQ(field(tk, 0, "SYMBOL"), "T   1");
  EXPECT_EQ(field(tk, 0, "CZY_NIESUM"), "T");
  EXPECT_EQ(field(tk, 0, "KOD_SL"), "U01");
  auto kk = dump(table("KONTR_KD"));
  EXPECT_EQ(field(kk, 0, "WARTOSCI"), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) + std::string(8, '\0'));
  auto dk = dump(table("DANE_KD"));
  EXPECT_EQ(field(dk, 0, "TYP_SL"), "2");
  EXPECT_EQ(field(dk, 1, "TYP_SL"), "1");
  EXPECT_EQ(field(dk, 2, "TYP_SL"), " ");
  EXPECT_EQ(field(dump(table("WZORCE")), 0, "NR_WZ"), "  7");
  EXPECT_EQ(field(dump(table("FELD_OPIS")), 0, "NR_FELD"), " 65");
  EXPECT_EQ(slurp(table("URLOPY")), urlopyBefore);
  EXPECT_TRUE(upgrade::sameStructure(upgradetest::structureOfFile(table("TRANS_KD")),
                                     upgradetest::structureOfFile(dir_ / "modyfik" / "trans_kd.stm")));

  const auto after = snapshot(dir_);
  EXPECT_TRUE(upgrade::syncStructures(*c).empty());
  EXPECT_EQ(snapshot(dir_), after);
}

TEST_F(Sync, WidthChangeKeepsValuesAndExistingTypSl) {
  // SYMBOL one character narrower: the values are kept, padded.
  make("TRANS_KD", oldLayout("TRANS_KD", {{"symbol", 4}}), {{{"symbol", "T  2"}, {"nazwa", "x"}}});
  // DANE_KD with typ_sl already there but another width elsewhere: typ_sl kept.
  make("DANE_KD", oldLayout("DANE_KD", {{"nazwa", 20}}), {{{"slownik", true}, {"mnemo", true}, {"typ_sl", "1"}}});
  upgrade::syncStructures(*c);
  EXPECT_EQ(field(dump(table("TRANS_KD")), 0, "SYMBOL"), "T  2 ");
  EXPECT_EQ(field(dump(table("DANE_KD")), 0, "TYP_SL"), "1");
}

TEST_F(Sync, FirstMemoFieldGetsAMemoFile) {
  // A template that brings the table's first memo field.
  makeTable(dir_ / "modyfik" / "kolor.stm", {{"KOD", 'C', 2, 0}, {"OPIS", 'M', 10, 0}}, {});
  makeTable(dir_ / "kolor.dbf", {{"KOD", 'C', 2, 0}}, {{{"KOD", "k1"}}});
  EXPECT_TRUE(upgrade::syncTable(*c, {"KOLOR", false}));
  EXPECT_TRUE(fs::exists(dir_ / "kolor.dbt"));
  ws.setAutoIndex(false);
  dbf::Area& a = ws.open((dir_ / "kolor.dbf").string(), "K", dbf::Share::Exclusive);
  EXPECT_EQ(a.text("KOD"), "k1");
  a.put("OPIS", std::string("note"));
  a.commit();
  ws.closeAll();
}

TEST_F(Sync, MissingTableStaysMissingAndStaleIndexIsDropped) {
  EXPECT_FALSE(upgrade::syncTable(*c, {"CZAS_PA", true}));
  EXPECT_FALSE(fs::exists(table("CZAS_PA")));
  make("TRANS_KD", oldLayout("TRANS_KD", {{"czy_alg", 0}}), {});
  spit(core::replaceExtension(table("TRANS_KD").string(), ".cdx"), "stale");
  EXPECT_TRUE(upgrade::syncTable(*c, {"TRANS_KD", false}));
  EXPECT_FALSE(fs::exists(core::replaceExtension(table("TRANS_KD").string(), ".cdx")));
  EXPECT_EQ(c->reindex, std::vector<std::string>{"TRANS_KD"});
}

TEST_F(Sync, CopyOfNewTables) {
  const auto urlopy = upgrade::structureOf(*upgrade::findTable("URLOPY"));
  const auto kedudane = upgrade::structureOf(*upgrade::findTable("KEDUDANE"));
  const auto kedublok = upgrade::structureOf(*upgrade::findTable("KEDUBLOK"));
  // Package copies.
  makeTable(dir_ / "modyfik" / "URLOPY.DBF", urlopy, {{{"kod_sl", "NEW"}}});
  makeTable(dir_ / "modyfik" / "KEDUBLOK.DBF", kedublok, {{{"zn_blok", "pkg"}}});
  makeTable(dir_ / "modyfik" / "EW_DEF.DBF", upgrade::structureOf(*upgrade::findTable("EW_DEF")), {});
  makeTable(dir_ / "modyfik" / "KEDUDANE.DBF", kedudane,
            {{{"id_pola", "010001"}, {"nazwa", "Nowa nazwa"}, {"czy_pok", true}, {"kod_danej", "pkg"}},
             {{"id_pola", "010002"}, {"nazwa", "Druga"}, {"kod_danej", "p2"}},
             {{"id_pola", "010003"}, {"nazwa", "Trzecia"}}});
  // Installed: URLOPY empty, KEDUBLOK with rows, EW_DEF with a row, KEDUDANE
  // with a row kept, a row only a deleted record holds and one the package lacks.
  make("URLOPY", urlopy, {});
  make("KEDUBLOK", kedublok, {{{"zn_blok", "old"}}});
  make("EW_DEF", upgrade::structureOf(*upgrade::findTable("EW_DEF")), {{{"kod", "E1"}}});
  make("KEDUDANE", kedudane,
       {{{"id_pola", "010001"}, {"nazwa", "Stara"}, {"kod_danej", "own"}},
        {{"id_pola", "010002"}, {"nazwa", "x"}},
        {{"id_pola", "099999"}, {"nazwa", "own row"}}},
       {false, true, false});
  const auto ewDef = slurp(table("EW_DEF"));

  upgrade::copyNewTables(*c);
  EXPECT_EQ(field(dump(table("URLOPY")), 0, "KOD_SL"), "NEW");
  EXPECT_EQ(field(dump(table("KEDUBLOK")), 0, "ZN_BLOK"), "pkg         ");
  EXPECT_EQ(slurp(table("EW_DEF")), ewDef);
  std::vector<std::string> kd;
  for (const auto& r : dump(table("KEDUDANE")))
    if (r[0] != '*') kd.push_back(r);
  ASSERT_EQ(kd.size(), 4u);
  EXPECT_EQ(treetest::trim(field(kd, 0, "NAZWA")), "Nowa nazwa");
  EXPECT_EQ(field(kd, 0, "CZY_POK"), "T");
  EXPECT_EQ(field(kd, 0, "KOD_DANEJ"), "own");
  EXPECT_EQ(field(kd, 1, "ID_POLA"), "099999");
  EXPECT_EQ(field(kd, 2, "ID_POLA"), "010002");
  EXPECT_EQ(field(kd, 2, "KOD_DANEJ"), "p2 ");
  EXPECT_EQ(field(kd, 3, "ID_POLA"), "010003");
  // named by the path it was looked for at
  const std::string missing = "Brak kopii bazy w pakiecie: " + c->file("MODYFIK\\FORMAT_N.DBF").string();
  EXPECT_NE(std::find(c->log.begin(), c->log.end(), missing), c->log.end()) << ::testing::PrintToString(c->log);

  // Again: KEDUDANE gets no new rows, KEDUBLOK is copied again.
  const auto kdBytes = slurp(table("KEDUDANE"));
  upgrade::copyNewTables(*c);
  EXPECT_EQ(slurp(table("KEDUDANE")), kdBytes);
}

// A copy that cannot be written (a full disk) stops the run with its
// message, naming both files by their paths, and leaves the installed table
// as it was; the next run copies it.
TEST_F(Sync, AFailedCopyLeavesTheInstalledTable) {
  const auto kedublok = upgrade::structureOf(*upgrade::findTable("KEDUBLOK"));
  makeTable(dir_ / "modyfik" / "KEDUBLOK.DBF", kedublok, {{{"zn_blok", "pkg"}}});
  make("KEDUBLOK", kedublok, {{{"zn_blok", "old"}}});
  const auto before = slurp(table("KEDUBLOK"));
  const std::string name = table("KEDUBLOK").filename().string();
  {
    core::fio::FaultScope full({core::fio::kWrite, "*/" + name + "*", 0, ENOSPC});
    try {
      upgrade::copyNewTables(*c);
      ADD_FAILURE() << "the copy went through";
    } catch (const upgrade::UpgradeError& e) {
      const std::string to = table("KEDUBLOK").string();
      const std::string from = (dir_ / "modyfik" / "KEDUBLOK.DBF").string();
      EXPECT_EQ(core::errorText(e),
                "Nie mox`na skopiowac` " + from + " do " + to + ": Brak miejsca na dysku na zapis pliku " + to + " !");
    }
    EXPECT_GT(full.injected(), 0);
  }
  EXPECT_EQ(slurp(table("KEDUBLOK")), before);
  for (const auto& e : fs::directory_iterator(table("KEDUBLOK").parent_path()))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();  // no half-written copy beside it
  upgrade::copyNewTables(*c);
  EXPECT_EQ(field(dump(table("KEDUBLOK")), 0, "ZN_BLOK"), "pkg         ");
}

TEST_F(Sync, Uzup0) {
  EXPECT_EQ(upgrade::UZUP0("ab", 4), std::string("ab\0\0", 4));
  EXPECT_EQ(upgrade::UZUP0("abcd", 2), "ab");
  EXPECT_EQ(upgrade::UZUP0("ab", 2), "ab");
}

}  // namespace
