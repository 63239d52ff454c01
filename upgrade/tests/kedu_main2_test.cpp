/*
 * Runs conversion steps on small tables written for each test and compares the resulting fields
 * and rows. A test lays down the installed table and, where the step needs one, a release copy
 * under MODYFIK, then calls the step directly or through twice. Expected lists follow record
 * order, so they check which rows survive, where new ones land and which values were carried over.
 * Cases that must change nothing compare the bytes of the file before and after.
 */
#include <gtest/gtest.h>

#include "steps_fixture.hpp"
#include "upgrade/conversion_steps.hpp"
#include "upgrade/upgrade_run.hpp"
#include "vars/memfile.hpp"

namespace {

namespace fs = std::filesystem;
using upgradetest::makeTable;
using upgradetest::names;
using upgradetest::Row;
using upgradetest::structureOfFile;
using V = std::vector<std::string>;

class Later : public upgradetest::StepDir {
protected:
  void SetUp() override {
    StepDir::SetUp();
    for (const char* t : {"KEDUDANE", "KEDUFORM"}) c->catalogue.dbn.push_back({t, 1, t, 20});
  }
};

const dbf::Structure kKeduDane{{"ID_POLA", 'C', 6, 0},  {"NAZWA", 'C', 10, 0},  {"SLOWNIK", 'L', 1, 0},
                               {"KOD_DANEJ", 'C', 3, 0}, {"KOD_SL", 'C', 3, 0}, {"N_BAZY", 'C', 8, 0},
                               {"N_POLA", 'C', 10, 0},   {"CZY_POK", 'L', 1, 0}, {"PROCEDURA", 'C', 20, 0}};

// The result has the release's six rows in the release's order, so installed row 999999, which the
// release lacks, disappears. Bindings come from the installed table: 010003, 030005 and 830004 get
// A01, B01 and C01 although the release leaves them blank, while 83-204 keeps the D02 that the
// release brings.
TEST_F(Later, KeduFieldSettingsGoIntoTheReleasesTable) {
  makeTable(root("KEDUDANE"), kKeduDane,
            {{{"ID_POLA", "010003"}, {"NAZWA", "own"}, {"CZY_POK", true}, {"KOD_DANEJ", "A01"}},
             {{"ID_POLA", "030005"}, {"N_BAZY", "MAIN"}, {"N_POLA", "NAZWISKO"}, {"KOD_DANEJ", "B01"}},
             {{"ID_POLA", "999999"}, {"KOD_DANEJ", "Z99"}},
             {{"ID_POLA", "830004"}, {"KOD_DANEJ", "C01"}, {"SLOWNIK", true}, {"KOD_SL", "S1"}}});
  makeTable(dir_ / "MODYFIK" / "KEDUDANE.DBF", kKeduDane,
            {{{"ID_POLA", "010003"}, {"NAZWA", "release"}, {"CZY_POK", false}},
             {{"ID_POLA", "030005"}, {"NAZWA", "nazwisko"}, {"PROCEDURA", "stara()"}},
             {{"ID_POLA", "830004"}, {"NAZWA", "src"}, {"CZY_POK", true}},
             {{"ID_POLA", "83-104"}, {"NAZWA", "dup1"}},
             {{"ID_POLA", "83-204"}, {"NAZWA", "dup2"}, {"KOD_DANEJ", "D02"}},
             {{"ID_POLA", "84-104"}, {"NAZWA", "dup3"}}});
  twice(upgrade::MOD_KEDUDANE, {root("KEDUDANE")});
  EXPECT_EQ(column(root("KEDUDANE"), "ID_POLA"), (V{"010003", "030005", "830004", "83-104", "83-204", "84-104"}));
  EXPECT_EQ(column(root("KEDUDANE"), "NAZWA")[0], "release   ");
  EXPECT_EQ(column(root("KEDUDANE"), "KOD_DANEJ"), (V{"A01", "B01", "C01", "   ", "D02", "   "}));
  {
    dbf::Area& a = open(root("KEDUDANE"));
    a.goTop();
    EXPECT_FALSE(a.get("CZY_POK").logical()) << "field 010003 keeps the release's setting";
    a.skip();
    // The installed pair MAIN and NAZWISKO is not copied for 030005. It turns into a procedure
    // call that replaces the release's stara(), and both name fields end up blank.
    EXPECT_EQ(a.text("PROCEDURA"), "scal_nazwisko()     ");
    EXPECT_EQ(a.text("N_BAZY"), "        ");
    EXPECT_EQ(a.text("N_POLA"), std::string(10, ' '));
    a.skip();
    EXPECT_FALSE(a.get("CZY_POK").logical()) << "installed setting carried";
    EXPECT_TRUE(a.get("SLOWNIK").logical());
    EXPECT_EQ(a.text("KOD_SL"), "S1 ");
    ws.closeAll();
  }
  // Duplicates bound like their originals, once; a bound one keeps its own.
  twice(upgrade::KDU_KODDBL, {root("KEDUDANE")});
  // 83-104 was blank and takes C01, the code of 830004. 83-204 already has D02 and keeps it.
  // 84-104 stays blank, as the table has no other row beginning with 84.
  EXPECT_EQ(column(root("KEDUDANE"), "KOD_DANEJ"), (V{"A01", "B01", "C01", "C01", "D02", "   "}));
}

// Rows old1 and old2 of form F1 give way to the release rows marked 1 in ZN_XML, and block B3 is
// added. Block B0, with order 0, keeps its installed row; notxml is passed over for its 0 mark. F2
// is already marked and stays as it is, and F3 is not brought in because the installed table does
// not have it. The new rows follow the kept ones in block order, although the release lists B2
// before B1.
TEST_F(Later, XmlFormsReplaceTheirOlderVersion) {
  const dbf::Structure f{{"ZN_FORM", 'C', 3, 0}, {"ZN_BLOK", 'C', 3, 0}, {"KOLEJ_BLOK", 'N', 3, 0},
                         {"ZN_XML", 'N', 1, 0},  {"NAZWA", 'C', 10, 0}};
  auto r = [](const char* form, const char* blok, int kolej, int xml, const char* n) {
    return Row{{"ZN_FORM", form}, {"ZN_BLOK", blok}, {"KOLEJ_BLOK", double(kolej)}, {"ZN_XML", double(xml)}, {"NAZWA", n}};
  };
  makeTable(root("KEDUFORM"), f,
            {r("F1", "B1", 1, 0, "old1"), r("F2", "B1", 1, 1, "keep2"), r("F1", "B0", 0, 0, "old0"),
             r("F1", "B2", 2, 0, "old2")});
  // No release copy: nothing is opened, nothing changes.
  const auto before = slurp(root("KEDUFORM"));
  upgrade::FORM_XML(*c);
  EXPECT_EQ(slurp(root("KEDUFORM")), before);
  makeTable(dir_ / "MODYFIK" / "KEDUFORM.DBF", f,
            {r("F1", "B2", 2, 1, "new2"), r("F1", "B1", 1, 1, "new1"), r("F1", "B0", 0, 1, "new0"),
             r("F1", "B3", 3, 1, "new3"), r("F1", "B9", 9, 0, "notxml"), r("F2", "B1", 1, 1, "rel2"),
             r("F3", "B1", 1, 1, "absent")});
  twice(upgrade::FORM_XML, {root("KEDUFORM")});
  EXPECT_EQ(column(root("KEDUFORM"), "NAZWA"),
            (V{"keep2     ", "old0      ", "new1      ", "new2      ", "new3      "}));
}

struct CounterCase {
  const char* what;
  dbf::Structure s;
  Row row;
  int messages;  // lines shown
  bool rebuilt;
};

TEST_F(Later, VacationCountersNarrowedOnlyWhenSafe) {
  // Builds a layout with five N 5,0 counters and replaces the fields named in change. Type 'X' is
  // a marker of this helper only and removes the field. Each name in change must be one of the
  // fields built here, since the search result is used directly.
  auto counters = [](std::vector<dbf::FieldSpec> change) {
    dbf::Structure s{{"NR_PRAC", 'C', 5, 0}};
    for (const char* n : {"U_NOM_1", "U_ZDP_1", "U_ZP_1", "U_BDP_1", "U_BP_1"}) s.push_back({n, 'N', 5, 0});
    for (const auto& f : change) {
      auto it = std::find_if(s.begin(), s.end(), [&](const dbf::FieldSpec& x) { return x.name == f.name; });
      if (f.type == 'X') s.erase(it);
      else *it = f;
    }
    return s;
  };
  // Only the second case may rewrite the table: 480.6 in an N 6,2 field still fits five digits
  // once rounded. 123456.5 needs six digits before the point, so that file must stay as it was. A
  // missing counter also blocks the change, whether the field of wrong width comes before or after
  // it.
  const CounterCase cases[] = {
      {"all right", counters({}), {{"U_NOM_1", 100.0}}, 0, false},
      {"decimals", counters({{"U_ZP_1", 'N', 6, 2}}), {{"U_ZP_1", 480.6}}, 0, true},
      {"missing after wrong", counters({{"U_NOM_1", 'N', 7, 0}, {"U_BP_1", 'X', 0, 0}}), {}, 2, false},
      {"missing before wrong", counters({{"U_NOM_1", 'X', 0, 0}, {"U_BP_1", 'N', 7, 0}}), {}, 2, false},
      {"value too wide", counters({{"U_ZP_1", 'N', 8, 1}}), {{"U_ZP_1", 123456.5}}, 3, false},
  };
  for (const auto& k : cases) {
    // c serves all the cases, so messages left from one would be counted in the next.
    c->messages.clear();
    Row row = k.row;
    row.insert(row.begin(), {"NR_PRAC", "    1"});
    makeTable(mervo("MAIN_2"), k.s, {row});
    const auto before = slurp(mervo("MAIN_2"));
    upgrade::KONW_URLOP(*c);
    // Closed before the bytes are read again, so the comparison sees the finished file.
    ws.closeAll();
    EXPECT_EQ(static_cast<int>(c->messages.size()), k.messages) << k.what;
    EXPECT_EQ(slurp(mervo("MAIN_2")) != before, k.rebuilt) << k.what;
    if (!k.rebuilt) continue;
    for (const auto& f : structureOfFile(mervo("MAIN_2")))
      if (f.name != "NR_PRAC") {
        EXPECT_TRUE(f.type == 'N' && f.len == 5 && f.dec == 0) << k.what << " " << f.name;
      }
    EXPECT_EQ(column(mervo("MAIN_2"), "NR_PRAC"), (V{"    1"}));
    dbf::Area& a = open(mervo("MAIN_2"));
    a.goTop();
    // 480.6 is rounded, not cut: the result is 481 and not 480.
    EXPECT_EQ(a.number("U_ZP_1"), 481) << k.what;
    ws.closeAll();
  }
}

// Missing fields go directly before GR_INW, or to the end when there is no GR_INW. In the second
// case DATA_JUB already stands earlier and is not moved; only LATA_JUB is inserted. With both
// present the layout stays the same.
TEST_F(Later, JubileeFieldsBeforeTheInventoryGroup) {
  const struct {
    dbf::Structure s;
    V want;
  } cases[] = {
      {{{"NR_PRAC", 'C', 5, 0}, {"GR_INW", 'C', 1, 0}, {"BANK", 'C', 8, 0}},
       {"NR_PRAC", "LATA_JUB", "DATA_JUB", "GR_INW", "BANK"}},
      {{{"NR_PRAC", 'C', 5, 0}, {"DATA_JUB", 'D', 8, 0}, {"BANK", 'C', 8, 0}, {"GR_INW", 'C', 1, 0}},
       {"NR_PRAC", "DATA_JUB", "BANK", "LATA_JUB", "GR_INW"}},
      {{{"NR_PRAC", 'C', 5, 0}, {"LATA_JUB", 'N', 2, 0}, {"DATA_JUB", 'D', 8, 0}, {"GR_INW", 'C', 1, 0}},
       {"NR_PRAC", "LATA_JUB", "DATA_JUB", "GR_INW"}},
      {{{"NR_PRAC", 'C', 5, 0}}, {"NR_PRAC", "LATA_JUB", "DATA_JUB"}},
  };
  for (const auto& k : cases) {
    makeTable(mervo("MAIN_2"), k.s, {{{"NR_PRAC", "    7"}}});
    twice(upgrade::MAIN2_POLA, {mervo("MAIN_2")});
    EXPECT_EQ(names(structureOfFile(mervo("MAIN_2"))), k.want);
    EXPECT_EQ(column(mervo("MAIN_2"), "NR_PRAC"), (V{"    7"}));
  }
}

TEST_F(Later, ParameterIndexOfTheNumberedTables) {
  const dbf::Structure s{{"BASE_NAME", 'C', 8, 0}, {"BASE_ALIAS", 'C', 10, 0}, {"INDEX_NAME", 'C', 40, 0},
                         {"INDEX_KEY", 'C', 60, 0}};
  auto row = [](const char* n, const char* a, const char* names, const char* keys) {
    return Row{{"BASE_NAME", n}, {"BASE_ALIAS", a}, {"INDEX_NAME", names}, {"INDEX_KEY", keys}};
  };
  // Only rows with alias PARAMETR and a name of PARAM plus a number qualify, which leaves out
  // XPARAM1, PARAMX and PARAM3. PARAM2 gets the new index in front of its own, as PARAM2|T with
  // kod_strony|K. PARAM1 already has it and does not get it twice. PARAM5, behind the numberless
  // row PARAM, stays blank, yet PARAM2 and PARAM4 keep their entries although the call returns
  // false.
  makeTable(root("CAT"), s,
            {row("PARAM2", "PARAMETR", "T", "K"), row("XPARAM1", "PARAMETR", "", ""), row("PARAMX", "PARAMETR", "", ""),
             row("PARAM1", "PARAMETR", "PARAM1", "kod_strony"), row("PARAM3", "INNY", "", ""),
             row("PARAM4", "PARAMETR", "", ""), row("PARAM", "PARAMETR", "", ""), row("PARAM5", "PARAMETR", "", "")});
  open(root("CAT"), "MERVO").goTo(2);
  EXPECT_FALSE(upgrade::param_idx(*c, "PARAM", "PARAMETR", "PARAM", "kod_strony", true));
  dbf::Area& m = *ws.find("MERVO");
  EXPECT_EQ(m.recno(), 2u) << "the record position comes back";
  ws.closeAll();
  EXPECT_EQ(c->messages, (V{"Sprawdzic` numery przy nazwach baz PARAM    !", "Modyfikacja pliku niekompletna !"}));
  auto trimmed = [&](const char* f) {
    V out;
    // For an all-blank value find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
    // is an empty string.
    for (auto v : column(root("CAT"), f)) out.push_back(v.substr(0, v.find_last_not_of(' ') + 1));
    return out;
  };
  EXPECT_EQ(trimmed("INDEX_NAME"), (V{"PARAM2|T", "", "", "PARAM1", "", "PARAM4", "", ""}));
  EXPECT_EQ(trimmed("INDEX_KEY"), (V{"kod_strony|K", "", "", "kod_strony", "", "kod_strony", "", ""}));
}

TEST_F(Later, ConfigurationModuleLabels) {
  fs::create_directories(dir_ / "inst");
  upgrade::MOD_PAR_INST(*c);
  EXPECT_TRUE(fs::is_empty(dir_ / "inst")) << "no parameter file, none written";
  vars::writeMemFile(dir_ / "inst" / "par_inst.xpf",
                     {{"PI_DATA_1", core::Value(std::string("Inna"))}, {"PI_FIRMA", core::Value(std::string("Firma"))},
                      {"QQ_X", core::Value(1.0)}});
  twice(upgrade::MOD_PAR_INST, {dir_ / "inst" / "par_inst.xpf"});
  const auto v = vars::readMemFile(dir_ / "inst" / "par_inst.xpf");
  V got;
  for (const auto& m : v) got.push_back(m.name + "=" + core::textOr(m.value, "?"));
  // PI_DATA_1 loses its own text to the fixed label, PI_FIRMA is kept, the missing PI_DATA_2 is
  // added at the end and QQ_X is gone.
  EXPECT_EQ(got, (V{"PI_DATA_1=Data zatrudnienia", "PI_FIRMA=Firma", "PI_DATA_2=Data urodzenia"}));
}

}  // namespace
