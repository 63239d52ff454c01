/*
 * Runs single conversion steps of the upgrade on small tables written to a temporary directory,
 * then checks structure, records and raw bytes. One fixture holds a workspace and an upgrade
 * context whose catalogue is filled by hand; a test writes its input files, calls a step on the
 * context and reads the file back. Many steps are run twice, because a step has to recognise a
 * file it has already converted and leave its bytes alone. Questions to the user and wait boxes go
 * through callbacks in the context, which the tests replace to give answers and to record what was
 * shown.
 */
#include <gtest/gtest.h>

#include <functional>

#include "suite/payroll_values.hpp"
#include "suite/services.hpp"
#include "upgrade/conversion_steps.hpp"
#include "upgrade_testutil.hpp"
#include "vars/memfile.hpp"

namespace {

namespace fs = std::filesystem;
using upgradetest::dump;
using upgradetest::makeTable;
using upgradetest::names;
using upgradetest::Row;

// The context is built with ws and declared after it, so it is destroyed first, while the
// workspace still exists. Keep that order of the two members.
class Steps : public treetest::TempDir {
protected:
  void SetUp() override {
    TempDir::SetUp();
    c = std::make_unique<upgrade::UpgradeContext>(dir_, ws);
    // Directory number 2 in the entries below means the first path of this list (index 2 - 2 = 0),
    // and number 1 the root itself. So MAIN is looked for in MERVO, and KEDUDANE directly in dir_.
    c->catalogue.dbp = {"MERVO\\"};
    for (const char* t : {"MAIN", "MAIN_2", "ARCHIW", "DANE_KD", "SLOWNIK", "FUNCTION", "DANE_WE", "DANEPLAC"})
      c->catalogue.dbn.push_back({t, 2, t, 10});
    for (const char* t : {"KEDUDANE", "KEDUFORM", "KEDUPLAC"}) c->catalogue.dbn.push_back({t, 1, t, 20});
    // Has to exist even for steps that don't use it: twice() calls fs::is_empty on it, which
    // throws when the directory is missing.
    fs::create_directories(dir_ / "MODYFIK");
  }
  void TearDown() override {
    // Tables are closed before the base class takes the directory away, so no area still refers to
    // a file in it.
    ws.closeAll();
    TempDir::TearDown();
  }
  fs::path mervo(const std::string& t) { return dir_ / "MERVO" / (t + ".DBF"); }
  // Runs a step twice: the second run must change no byte of the file.
  template <class Fn>
  void twice(Fn step, const fs::path& file) {
    // The areas are closed before the bytes are read, so both snapshots show the file as the step
    // finally left it. The file must exist after the first run.
    step(*c);
    ws.closeAll();
    const auto first = slurp(file);
    step(*c);
    ws.closeAll();
    EXPECT_EQ(slurp(file), first) << file;
    // Holds only for tests that put nothing in MODYFIK themselves; a test with a template there
    // has to compare the two runs by hand.
    EXPECT_TRUE(fs::is_empty(dir_ / "MODYFIK")) << "work files left";
  }
  // Opened without its index, so goTop and skip follow the order of the records in the file, on
  // which the expected lists rely. The reference is good only until ws closes the area, for
  // instance through closeAll.
  dbf::Area& open(const fs::path& f) {
    ws.setAutoIndex(false);
    return ws.open(f.string(), "T", dbf::Share::Exclusive);
  }
  dbf::Workspace ws;
  std::unique_ptr<upgrade::UpgradeContext> c;
};

// A value made up of blanks and 0xFF bytes in any mix counts as empty and becomes three 0xFF
// bytes. Once it holds another character, trailing 0xFF bytes become blanks instead: "A\xFF\xFF"
// gives "A  ".
TEST(StepValues, EmptyPtrupValueIsThreeFFBytes) {
  const std::string ff3(3, '\xFF');
  const struct {
    std::string in, out;
  } cases[] = {
      {"   ", ff3},           {"A1 ", "A1 "},     {"A\xFF\xFF", "A  "}, {ff3, ff3},
      {" \xFF ", ff3},  // blanks and FF only: stored empty at once, so a second run keeps it
      {"\xFF  ", ff3},        {"XYZ", "XYZ"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(upgrade::normalPtrup(k.in), k.out) << k.in;
    // The result has to be a fixed point of the function, otherwise a repeated upgrade would
    // rewrite the dictionary: "A\xFF\xFF" gives "A  ", and "A  " must then stay as it is.
    EXPECT_EQ(upgrade::normalPtrup(upgrade::normalPtrup(k.in)), k.out) << k.in;
  }
}

// The argument is the present width of the archive's value field, at 4 characters a month: 3 years
// are 36 * 4 = 144, 5 years 240 and 10 years 480. A period is offered only when it is longer than
// the present one, so 144 no longer offers 3 years, and 480 or more offers nothing.
TEST(StepValues, ArchivePeriodsOffered) {
  using P = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(upgrade::archivePeriods(120), (P{{"3 lata", 144}, {"5 lat", 240}, {"10 lat", 480}}));
  EXPECT_EQ(upgrade::archivePeriods(144), (P{{"5 lat", 240}, {"10 lat", 480}}));
  EXPECT_TRUE(upgrade::archivePeriods(480).empty());
  EXPECT_TRUE(upgrade::archivePeriods(600).empty());
}

TEST_F(Steps, DictionaryEmptyValuesAndNewFields) {
  const dbf::Structure s{{"KOD", 'C', 4, 0},      {"PTRUP1", 'C', 3, 0}, {"PTRUP2", 'C', 3, 0},
                         {"PTRUP3", 'C', 3, 0},   {"KOD_KEDU", 'C', 10, 0}, {"NIEDRUK", 'L', 1, 0},
                         {"DOP_ZUS", 'N', 1, 0}};
  // The last argument marks records as deleted, here the third one. PTRUP2 and PTRUP3 of A002 are
  // not given and so start as blanks.
  makeTable(mervo("SLOWNIK"), s,
            {{{"KOD", "A001"}, {"PTRUP1", "   "}, {"PTRUP2", "A1 "}, {"PTRUP3", "B\xFF\xFF"}, {"KOD_KEDU", "0123456789"}},
             {{"KOD", "A002"}, {"PTRUP1", " \xFF "}},
             {{"KOD", "A003"}}},
            {false, false, true});
  twice(upgrade::mod_slownik, mervo("SLOWNIK"));
  // The existing fields keep their order and the two new ones are added at the end. NIEDRUK and
  // DOP_ZUS were there before and must not appear a second time.
  EXPECT_EQ(names(upgradetest::structureOfFile(mervo("SLOWNIK"))),
            (std::vector<std::string>{"KOD", "PTRUP1", "PTRUP2", "PTRUP3", "KOD_KEDU", "NIEDRUK", "DOP_ZUS", "ZM_ED",
                                      "OBL_ZAS"}));
  dbf::Area& a = open(mervo("SLOWNIK"));
  // A003 was marked deleted, and the rebuild copies the live records only, so it is gone from the
  // file and not merely marked.
  EXPECT_EQ(a.table().recordCount(), 2u);
  a.goTop();
  EXPECT_EQ(a.text("PTRUP1"), std::string(3, '\xFF'));
  EXPECT_EQ(a.text("PTRUP2"), "A1 ");
  EXPECT_EQ(a.text("PTRUP3"), "B  ");
  // KOD_KEDU has grown from 10 to 12 characters; the old text stays at the left and two blanks
  // fill the rest.
  EXPECT_EQ(a.text("KOD_KEDU"), "0123456789  ");
  EXPECT_FALSE(a.get("ZM_ED").logical());
  a.skip();
  EXPECT_EQ(a.text("PTRUP1"), std::string(3, '\xFF'));
}

TEST_F(Steps, ArchiveWidenedWithEmptyMonthsAsNulBytes) {
  // Both fields hold 30 months: WARTOSCI has 4 characters a month (120 / 4), NR_LIST has 2 (60 /
  // 2). They must grow together, or the months in them would no longer match.
  const dbf::Structure s{{"NR_PRAC", 'C', 5, 0}, {"WARTOSCI", 'C', 120, 0}, {"NR_LIST", 'C', 60, 0}};
  // Two characters short of the field's 60, so that the check below can tell the blanks of the old
  // value from the NUL bytes added behind it.
  const std::string vals(120, 'v'), lists(58, 'l');
  makeTable(mervo("ARCHIW"), s, {{{"NR_PRAC", "    1"}, {"WARTOSCI", vals}, {"NR_LIST", lists}}});
  std::vector<std::string> offered, lines;
  // Answers are counted from 1 in the list of options, and 0 means Esc. The default 4 is the last
  // option, "Bez zmian", so a user who just confirms changes nothing.
  c->choose = [&](const std::string&, const std::vector<std::string>& o, int def, const std::vector<std::string>& l) {
    offered = o;
    lines = l;
    EXPECT_EQ(def, 4);
    return 2;  // "5 lat"
  };
  upgrade::mod_archiw(*c);
  EXPECT_EQ(offered, (std::vector<std::string>{"3 lata", "5 lat", "10 lat", "Bez zmian"}));
  // Stops the test here when the text is shorter, since lines[1] is read next.
  ASSERT_EQ(lines.size(), 5u);
  // The 30 months come from the field's width, 120 / 4. A backtick after a letter stands for its
  // Polish diacritic.
  EXPECT_EQ(lines[1], "w archiwum przez okres 30 miesie`cy.");
  {
    dbf::Area& a = open(mervo("ARCHIW"));
    a.goTop();
    // The width goes from 120 to 240, that is 60 months. The added months must be NUL bytes and
    // not the blanks a character field is normally padded with.
    EXPECT_EQ(a.text("WARTOSCI"), vals + std::string(120, '\0'));
    // the old value as stored (blank-padded to its width), then NUL bytes
    EXPECT_EQ(a.text("NR_LIST"), lists + "  " + std::string(60, '\0'));
    ws.closeAll();
  }
  // Esc and "Bez zmian" change nothing; at 480 nothing is asked.
  const auto before = slurp(mervo("ARCHIW"));
  for (int answer : {0, 3}) {
    c->choose = [&](const std::string&, const std::vector<std::string>& o, int, const std::vector<std::string>&) {
      // At width 240 only "10 lat" is still longer, which together with "Bez zmian" makes two
      // options.
      EXPECT_EQ(o.size(), 2u);
      return answer;
    };
    upgrade::mod_archiw(*c);
    EXPECT_EQ(slurp(mervo("ARCHIW")), before);
  }
  c->choose = nullptr;
  upgrade::mod_archiw(*c);  // no answer given: the default, no change
  EXPECT_EQ(slurp(mervo("ARCHIW")), before);
  // The first option is now "10 lat", as the shorter periods have dropped out of the list; this
  // brings the field to 480.
  c->choose = [](auto&&...) { return 1; };
  upgrade::mod_archiw(*c);  // "10 lat"
  // At full width a question would be an error, so the callback itself fails the test if it is
  // called in either run.
  c->choose = [](auto&&...) -> int { ADD_FAILURE() << "asked at 480"; return 0; };
  twice(upgrade::mod_archiw, mervo("ARCHIW"));
  EXPECT_EQ(upgradetest::structureOfFile(mervo("ARCHIW"))[1].len, 480);
}

// Items are matched by ATRYBUT, and those the table lacks are taken from the template. When the
// template's code is occupied, the middle character is raised until the code is free: for NEW1,
// AAB and ABB are taken, which gives ACB; NEW2 then finds ACB taken as well and gets ADB.
TEST_F(Steps, NewItemDefinitionsGetAFreePrintableCode) {
  const dbf::Structure s{{"ATRYBUT", 'C', 10, 0}, {"KOD_DK", 'C', 3, 0}, {"KOD_B", 'N', 3, 0}, {"NAZWA", 'C', 20, 0}};
  makeTable(mervo("DANE_KD"), s,
            {{{"ATRYBUT", "OLD"}, {"KOD_DK", "AAB"}, {"NAZWA", "own"}},
             {{"ATRYBUT", "OTHER"}, {"KOD_DK", "ABB"}},
             {{"ATRYBUT", "PAY"}, {"KOD_DK", "P1 "}},
             {{"ATRYBUT", "TOP"}, {"KOD_DK", "Z~Z"}}});
  // OLD is known already, so the user's code and name stay. PAYNEW has KOD_B set and its code P1
  // is occupied: it is left out, not moved to another code. PAYFREE has a free code and goes in
  // unchanged. TOPNEW already has '~', the last printable ASCII character, in the middle, so no
  // code can be found and it is left out.
  makeTable(dir_ / "MODYFIK" / "DANE_KD.WZR", s,
            {{{"ATRYBUT", "OLD"}, {"KOD_DK", "QQQ"}, {"NAZWA", "release"}},
             {{"ATRYBUT", "NEW1"}, {"KOD_DK", "AAB"}, {"NAZWA", "n1"}},
             {{"ATRYBUT", "NEW2"}, {"KOD_DK", "AAB"}, {"NAZWA", "n2"}},
             {{"ATRYBUT", "PAYNEW"}, {"KOD_DK", "P1 "}, {"KOD_B", 3.0}},
             {{"ATRYBUT", "PAYFREE"}, {"KOD_DK", "P2 "}, {"KOD_B", 4.0}},
             {{"ATRYBUT", "TOPNEW"}, {"KOD_DK", "Z~Z"}}});
  // Called directly and not through twice(), which would find the template in MODYFIK and report
  // it as a work file left behind.
  upgrade::mod_dane_kd(*c);
  fs::remove(dir_ / "MODYFIK" / "DANE_KD.WZR");
  // Work files of the step: none; the template is the release's.
  EXPECT_TRUE(fs::is_empty(dir_ / "MODYFIK"));
  // NEW1 is in the table by now under the code ACB, while the template still says AAB. Comparing
  // by code would add it again; comparing by ATRYBUT must not.
  makeTable(dir_ / "MODYFIK" / "DANE_KD.WZR", s,
            {{{"ATRYBUT", "NEW1"}, {"KOD_DK", "AAB"}}, {{"ATRYBUT", "PAYNEW"}, {"KOD_DK", "P1 "}, {"KOD_B", 3.0}}});
  const auto first = slurp(mervo("DANE_KD"));
  upgrade::mod_dane_kd(*c);
  EXPECT_EQ(slurp(mervo("DANE_KD")), first);
  dbf::Area& a = open(mervo("DANE_KD"));
  std::vector<std::string> got;
  for (a.goTop(); !a.eof(); a.skip()) got.push_back(treetest::trim(a.text("ATRYBUT")) + "=" + a.text("KOD_DK") + "/" +
                                                    treetest::trim(a.text("NAZWA")));
  // The old records come first and unchanged, then the accepted new ones in the order of the
  // template.
  EXPECT_EQ(got, (std::vector<std::string>{"OLD=AAB/own", "OTHER=ABB/", "PAY=P1 /", "TOP=Z~Z/", "NEW1=ACB/n1",
                                           "NEW2=ADB/n2", "PAYFREE=P2 /"}));
}

// The step sets fixed properties of certain items and must leave the others alone. For U_BP_1 the
// picture goes from a decimal point to a colon, '999:99', and the length to 5 without decimals.
// NAZWISKO only gets longer, from 20 to 25; its decimals and picture stay.
TEST_F(Steps, FixedItemSettings) {
  const dbf::Structure s{{"ATRYBUT", 'C', 10, 0}, {"DLUGOSC", 'N', 3, 0}, {"PO_KROPCE", 'N', 2, 0}, {"SZABLON", 'C', 42, 0}};
  makeTable(mervo("DANE_KD"), s,
            {{{"ATRYBUT", "U_BP_1"}, {"DLUGOSC", 6.0}, {"PO_KROPCE", 2.0}, {"SZABLON", "'999.99'"}},
             {{"ATRYBUT", "NAZWISKO"}, {"DLUGOSC", 20.0}, {"PO_KROPCE", 1.0}, {"SZABLON", "'@!'"}}});
  twice(upgrade::zmien_danekd, mervo("DANE_KD"));
  dbf::Area& a = open(mervo("DANE_KD"));
  a.goTop();
  EXPECT_EQ(a.number("DLUGOSC"), 5);
  EXPECT_EQ(a.number("PO_KROPCE"), 0);
  EXPECT_EQ(treetest::trim(a.text("SZABLON")), "'999:99'");
  a.skip();
  EXPECT_EQ(a.number("DLUGOSC"), 25);
  EXPECT_EQ(a.number("PO_KROPCE"), 1);
  EXPECT_EQ(treetest::trim(a.text("SZABLON")), "'@!'");
}

TEST_F(Steps, KeduRepairs) {
  // 050114 stands here twice; the second record has to disappear. 999999 is an identifier without
  // special treatment and must come through with CZY_POK false.
  makeTable(dir_ / "KEDUDANE.DBF", {{"ID_POLA", 'C', 6, 0}, {"CZY_POK", 'L', 1, 0}},
            {{{"ID_POLA", "050117"}}, {{"ID_POLA", "850003"}}, {{"ID_POLA", "050114"}}, {{"ID_POLA", "840003"}},
             {{"ID_POLA", "999999"}}, {{"ID_POLA", "860005"}}, {{"ID_POLA", "050114"}}});
  // EXTRA with its 42 is the control: the block order is corrected for known blocks only. In NAZWA
  // of the second record RCX occurs twice, and both occurrences must become RCA.
  makeTable(dir_ / "KEDUFORM.DBF",
            {{"ZN_FORM", 'C', 3, 0}, {"ZN_BLOK", 'C', 12, 0}, {"KOLEJ_BLOK", 'N', 3, 0}, {"NAZWA", 'C', 20, 0}},
            {{{"ZN_FORM", "RNA"}, {"ZN_BLOK", "DDORNA"}, {"KOLEJ_BLOK", 5.0}},
             {{"ZN_FORM", "RCA"}, {"ZN_BLOK", "DORCA"}, {"KOLEJ_BLOK", 9.0}, {"NAZWA", "RCX a RCX"}},
             {{"ZN_FORM", "RCA"}, {"ZN_BLOK", "DDORCA3"}, {"KOLEJ_BLOK", 5.0}},
             {{"ZN_FORM", "RCA"}, {"ZN_BLOK", "EXTRA"}, {"KOLEJ_BLOK", 42.0}}});
  // The file name is in lower case while the catalogue says KEDUPLAC, so the step has to find the
  // file whatever its case.
  makeTable(dir_ / "keduplac.dbf",
            {{"PRZEDS", 'C', 4, 0}, {"ZAKLAD", 'C', 2, 0}, {"KOD_PL", 'C', 3, 0}, {"RODZ_KOD", 'C', 1, 0}},
            {{{"PRZEDS", "0001"}, {"ZAKLAD", "01"}, {"KOD_PL", "K1"}, {"RODZ_KOD", " "}},
             {{"PRZEDS", "0001"}, {"ZAKLAD", "01"}, {"KOD_PL", "K1"}, {"RODZ_KOD", " "}},
             {{"PRZEDS", "0001"}, {"ZAKLAD", "01"}, {"KOD_PL", "K2"}, {"RODZ_KOD", "5"}},
             {{"PRZEDS", "0001"}, {"ZAKLAD", "01"}, {"KOD_PL", "K1"}, {"RODZ_KOD", " "}}});
  twice(upgrade::popr_kdane, dir_ / "KEDUDANE.DBF");
  twice(upgrade::zmien_k_form, dir_ / "KEDUFORM.DBF");
  twice(upgrade::napr_keduplac, dir_ / "keduplac.dbf");
  // This step is compared on KEDUDANE.DBF, the table popr_kdane has already repaired; the values
  // checked below are those after both.
  twice(upgrade::spr_keduform, dir_ / "KEDUDANE.DBF");
  std::vector<std::string> d;
  // A dumped row is the deletion mark, then NAME=value; for each field. The value of ID_POLA
  // therefore starts at 1 + 8 = 9, and the character before the closing semicolon is the one of
  // CZY_POK.
  for (const auto& r : dump(dir_ / "KEDUDANE.DBF")) d.push_back(r.substr(9, 6) + r.substr(r.size() - 2, 1));
  EXPECT_EQ(d, (std::vector<std::string>{"050117T", "850003T", "050114F", "840003F", "999999F", "860005F"}));
  const auto f = dump(dir_ / "KEDUFORM.DBF");
  EXPECT_NE(f[0].find("KOLEJ_BLOK=  3;"), std::string::npos) << f[0];
  EXPECT_NE(f[1].find("KOLEJ_BLOK=  1;NAZWA=RCA a RCA"), std::string::npos) << f[1];
  EXPECT_NE(f[3].find("KOLEJ_BLOK= 42;"), std::string::npos) << f[3];
  const auto p = dump(dir_ / "keduplac.dbf");
  ASSERT_EQ(p.size(), 4u);  // duplicates marked deleted, not packed
  // The first character is the deletion mark, the other one RODZ_KOD. The first K1 record stays
  // live and its blank kind becomes 0; the repeats of it are marked with * and the first repeat
  // keeps its blank, while K2 keeps its own 5.
  EXPECT_EQ(p[0].substr(0, 1) + p[0].substr(p[0].size() - 2, 1), " 0");
  EXPECT_EQ(p[1].substr(0, 1) + p[1].substr(p[1].size() - 2, 1), "* ");
  EXPECT_EQ(p[2].substr(p[2].size() - 2, 1), "5");
  EXPECT_EQ(p[3].substr(0, 1), "*");
}

// A step must check the fields it needs before it writes. Here ZN_FORM and KOLEJ_BLOK are missing:
// the error has to name the table, the area must not stay open and the file must keep its bytes.
TEST_F(Steps, ATableWithoutTheFieldsOfItsStepStopsTheRunNamingIt) {
  makeTable(dir_ / "KEDUFORM.DBF", {{"ZN_BLOK", 'C', 12, 0}}, {{{"ZN_BLOK", "DORCA"}}});
  const auto before = slurp(dir_ / "KEDUFORM.DBF");
  try {
    upgrade::zmien_k_form(*c);
    // Reached only when the step did not throw. The exception is caught by hand because its text
    // is examined as well.
    ADD_FAILURE() << "no stop";
  } catch (const upgrade::UpgradeError& e) {
    EXPECT_NE(std::string(e.what()).find("KEDUFORM.DBF"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ws.find("keduform"), nullptr);
  EXPECT_EQ(slurp(dir_ / "KEDUFORM.DBF"), before);
}

TEST_F(Steps, FunctionTable) {
  // SKROT is 10 characters wide, and FUN_DICT below only 6. After the step FUN_DICT has the width
  // of SKROT, so a full dictionary name fits.
  makeTable(mervo("SLOWNIK"), {{"KOD", 'C', 4, 0}, {"SKROT", 'C', 10, 0}}, {});
  makeTable(mervo("FUNCTION"),
            {{"FUN_CODE", 'C', 3, 0}, {"FUN_NAME", 'C', 20, 0}, {"FUN_MESS", 'C', 60, 0}, {"FUN_DICT", 'C', 6, 0}},
            {{{"FUN_CODE", " U"}, {"FUN_NAME", "mine"}, {"FUN_DICT", "ABCDEF"}}, {{"FUN_CODE", " X"}}}, {false, true});
  twice(upgrade::mod_fun_dict, mervo("FUNCTION"));
  twice(upgrade::mod_function, mervo("FUNCTION"));
  EXPECT_EQ(upgradetest::structureOfFile(mervo("FUNCTION"))[3].len, 10);
  dbf::Area& a = open(mervo("FUNCTION"));
  std::vector<std::string> got;
  for (a.goTop(); !a.eof(); a.skip()) got.push_back(a.text("FUN_CODE") + "|" + treetest::trim(a.text("FUN_NAME")));
  // The user's own U stays as it was, and the missing R, S and T are added behind it. The codes
  // come back with a third character because the field is 3 wide.
  EXPECT_EQ(got, (std::vector<std::string>{" U |mine", " R |\xE4 0.0-0.0", " S |\xE4 0.0-0.0", " T |\xE4 0.0-0.0"}));
  // The count includes records marked deleted, so 4 proves that X was really removed: U and the
  // three new ones.
  EXPECT_EQ(a.table().recordCount(), 4u);
}

// A step that rebuilds a table shows its own wait box while the records
// are copied, and only that one.
TEST_F(Steps, ARebuildShowsItsStepsOwnWaitBox) {
  using V = std::vector<std::string>;
  // make writes an input the step has to rebuild, run is the step, and boxes the exact list of
  // texts expected. An empty list, as for KONW_URLOP, means that the step must show no box.
  const struct {
    const char* step;
    std::function<void()> make;
    void (*run)(upgrade::UpgradeContext&);
    V boxes;
  } cases[] = {
      {"mod_fun_dict",
       [&] {
         makeTable(mervo("SLOWNIK"), {{"KOD", 'C', 4, 0}, {"SKROT", 'C', 10, 0}}, {});
         makeTable(mervo("FUNCTION"), {{"FUN_CODE", 'C', 3, 0}, {"FUN_DICT", 'C', 6, 0}}, {{{"FUN_CODE", " U"}}});
       },
       upgrade::mod_fun_dict, {"modyfikacja bazy function"}},
      {"mod_slownik", [&] { makeTable(mervo("SLOWNIK"), {{"KOD", 'C', 4, 0}}, {{{"KOD", "A01"}}}); },
       upgrade::mod_slownik, {"modyfikacja bazy sl`ownik"}},
      {"naz_main", [&] { makeTable(mervo("MAIN"), {{"NR_PRAC", 'C', 5, 0}, {"NAZWISKO", 'C', 20, 0}}, {}); },
       upgrade::naz_main, {"modyfikacja bazy MAIN !"}},
      {"main2_konto0", [&] { makeTable(mervo("MAIN_2"), {{"NR_PRAC", 'C', 5, 0}, {"KONTO2", 'C', 48, 0}}, {}); },
       upgrade::main2_konto0, {"modyfikacja bazy \"main_2.dbf\""}},
      {"KONW_URLOP",
       [&] {
         dbf::Structure s{{"NR_PRAC", 'C', 5, 0}};
         for (const char* n : {"U_NOM_1", "U_ZDP_1", "U_ZP_1", "U_BDP_1", "U_BP_1"}) s.push_back({n, 'N', 6, 2});
         makeTable(mervo("MAIN_2"), s, {});
       },
       upgrade::KONW_URLOP, {}},
      {"popr_kdane",
       [&] {
         makeTable(dir_ / "KEDUDANE.DBF", {{"ID_POLA", 'C', 6, 0}}, {{{"ID_POLA", "050114"}}, {{"ID_POLA", "050114"}}});
       },
       upgrade::popr_kdane, {" sprawdzanie poprawnos`ci bazy KEDUDANE.DBF"}},
      {"MOD_DANE_WE",
       [&] { makeTable(mervo("DANE_WE"), {{"NR_PRAC", 'C', 5, 0}, {"WARTOSCI", 'C', 48, 0}}, {}); },
       upgrade::MOD_DANE_WE, {"modyfikacja bazy dane_we"}},
      {"MOD_STRARCHIW",
       [&] { makeTable(mervo("ARCHIW"), {{"NR_PRAC", 'C', 5, 0}, {"SK_PLAC", 'C', 2, 0}}, {}); },
       upgrade::MOD_STRARCHIW, {"modyfikacja bazy archiw"}},
      {"MOD_FELDXX",
       [&] {
         // The catalogue entry is added when this case runs, so the cases before it work without
         // FELD65. Number 1 places the table in the root.
         c->catalogue.dbn.push_back({"FELD65", 1, "FELDOR", 47});
         makeTable(dir_ / "FELD65.DBF", {{"NR_PRAC", 'C', 5, 0}, {"SL_KOSZT2", 'C', 3, 0}}, {});
       },
       upgrade::MOD_FELDXX, {"modyfikacja bazy FELD65"}},
  };
  V boxes;
  // The number returned serves as the handle of the box; the size of the list after the push is
  // never 0.
  c->openWait = [&](const std::string& text) {
    boxes.push_back(text);
    return static_cast<int>(boxes.size());
  };
  c->closeWait = [](int) {};
  for (const auto& k : cases) {
    k.make();
    // Cleared after make, so that only texts from the step itself are compared.
    boxes.clear();
    k.run(*c);
    // The cases share tables, for instance SLOWNIK and MAIN_2; the next make may replace them only
    // once nothing has them open.
    ws.closeAll();
    EXPECT_EQ(boxes, k.boxes) << k.step;
  }
}

// New fields go to fixed places, not just to the end: NAZWISKO2 behind NAZWISKO, and KONTO0 and
// KONTO0_3 each before the account they belong to. The order is checked as well, since the whole
// list of names is compared.
TEST_F(Steps, MainFieldsSurnameAndAccountPrefixes) {
  makeTable(mervo("MAIN"),
            {{"NR_PRAC", 'C', 5, 0}, {"NAZWISKO", 'C', 20, 0}, {"ROK_ARC", 'N', 4, 0}, {"NOTKA", 'M', 10, 0}},
            {{{"NR_PRAC", "    1"}, {"NAZWISKO", "Kowalski"}, {"NOTKA", "note"}}});
  makeTable(mervo("MAIN_2"), {{"NR_PRAC", 'C', 5, 0}, {"KONTO2", 'C', 48, 0}, {"KONTO2_3", 'C', 48, 0}},
            {{{"NR_PRAC", "    1"}, {"KONTO2", "1020"}}});
  twice(upgrade::mod_main, mervo("MAIN"));
  twice(upgrade::naz_main, mervo("MAIN"));
  twice(upgrade::main2_konto0, mervo("MAIN_2"));
  const auto m = upgradetest::structureOfFile(mervo("MAIN"));
  EXPECT_EQ(names(m), (std::vector<std::string>{"NR_PRAC", "NAZWISKO", "NAZWISKO2", "ROK_ARC", "DATA_ZAMKN", "NOTKA",
                                                "OPERATOR", "DATA_WPR", "POWOD_WPR"}));
  EXPECT_EQ(m[1].len, 25);
  EXPECT_EQ(names(upgradetest::structureOfFile(mervo("MAIN_2"))),
            (std::vector<std::string>{"NR_PRAC", "KONTO0", "KONTO2", "KONTO0_3", "KONTO2_3"}));
  dbf::Area& a = open(mervo("MAIN"));
  a.goTop();
  EXPECT_EQ(treetest::trim(a.text("NAZWISKO")), "Kowalski");
  // The text of a memo lies in a file beside the table and the record holds only a reference, so a
  // rebuild has to carry over both.
  EXPECT_EQ(a.text("NOTKA"), "note");
}

// The step adds DNI_POZA and fills it once from the monthly data. The variable zsx_dni11 names the
// component, here DN, whose value is looked up in WARTOSCI.
TEST_F(Steps, DayCountFilledWhenTheFieldIsAdded) {
  makeTable(mervo("MAIN"), {{"NR_PRAC", 'C', 5, 0}, {"DNI_RDZ", 'N', 2, 0}},
            {{{"NR_PRAC", "    1"}}, {{"NR_PRAC", "    2"}}});
  const std::string seven = *suite::encodeValue(7, false);
  makeTable(mervo("DANE_WE"), {{"NR_PRAC", 'C', 5, 0}, {"OFF_KON", 'N', 3, 0}, {"WARTOSCI", 'C', 60, 0}},
            {{{"NR_PRAC", "    1"}, {"OFF_KON", 2.0}, {"WARTOSCI", "AA" + *suite::encodeValue(3, false) + "DN" + seven}}});
  makeTable(mervo("DANEPLAC"), {{"KOD", 'C', 2, 0}, {"DLUGI", 'L', 1, 0}}, {{{"KOD", "DN"}}});
  vars::writeMemFile(dir_ / suite::FMEMORXPF("zus.mem"), {});
  fs::create_directories(dir_ / "SPEC");
  vars::writeMemFile(dir_ / "SPEC" / "zas.zus", {{"zsx_dni11", core::Value(std::string("DN"))}});
  upgrade::mod_main(*c);
  ws.closeAll();
  dbf::Area& a = open(mervo("MAIN"));
  a.goTop();
  EXPECT_EQ(a.number("DNI_POZA"), 7);
  a.skip();
  // Employee 2 has no record in DANE_WE; the new field must then be 0.
  EXPECT_EQ(a.number("DNI_POZA"), 0);
}

TEST_F(Steps, BankDescriptionFilesRenamed) {
  fs::create_directories(dir_ / "OPISY");
  // Each file holds its own name as content, so a renamed or overwritten file can be recognised
  // afterwards.
  for (const char* n : {"X.PKO", "A.TXT.TXT", "b.txt", "C.IMP", "C.EBP", "D.001"}) spit(dir_ / "OPISY" / n, n);
  upgrade::bank_rename(*c);
  // The second call meets the names made by the first and must change none of them.
  upgrade::bank_rename(*c);
  std::vector<std::string> got;
  for (const auto& e : fs::directory_iterator(dir_ / "OPISY")) got.push_back(e.path().filename().string());
  // A directory is listed in no fixed order. Sorted by bytes, capitals come before small letters,
  // which puts b.txt last.
  std::sort(got.begin(), got.end());
  // In A.TXT.TXT both parts are replaced, not just the last extension. b.txt stays because the
  // match is on capitals, and C.IMP stays because C.EBP exists already.
  EXPECT_EQ(got, (std::vector<std::string>{"A.EBP.EBP", "C.EBP", "C.IMP", "D.EBP", "X.EBP", "b.txt"}));
  EXPECT_EQ(slurp(dir_ / "OPISY" / "C.EBP"), "C.EBP");  // an existing target is never replaced
}

// Gives a variable file as sorted NAME=value lines, so tests do not depend on the order of
// variables in the file. Names come back in capitals however they were written; a value that
// yields no text shows as "?".
std::vector<std::string> memText(const fs::path& f) {
  std::vector<std::string> out;
  for (const auto& v : vars::readMemFile(f)) out.push_back(v.name + "=" + core::textOr(v.value, "?"));
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(Steps, VersionFileTakesTheUpdatedModules) {
  const auto name = suite::FMEMORXPF("valdrim.mem");
  fs::create_directories(dir_ / "_QVR_BAZ");
  auto s = [](const char* v) { return core::Value(std::string(v)); };
  vars::writeMemFile(dir_ / "_QVR_BAZ" / name,
                     {{"ver_PRAXEL", s("25.01")}, {"ver_MERVO", s("25.02")}, {"ver_ZUNTA", s("25.03")}, {"ver_FELD", s("25.04")}});
  // With "PK", MERVO and ZUNTA take the versions of the new file; with "D", MERVO keeps its 10.01
  // and ZUNTA is not added. FELD keeps 10.01 in both although the new file has 25.04. PELMA and
  // TRIVAN are in neither input, so their figures come from the step itself, and the variable
  // "other" is dropped.
  const struct {
    std::string moduly;
    std::vector<std::string> expect;
  } cases[] = {
      {"PK",
       {"VER_FELD=10.01", "VER_MERVO=25.02", "VER_PELMA=24.05", "VER_PRAXEL=25.01", "VER_TRIVAN=17.02",
        "VER_ZUNTA=25.03"}},
      {"D", {"VER_FELD=10.01", "VER_MERVO=10.01", "VER_PELMA=24.05", "VER_PRAXEL=25.01", "VER_TRIVAN=17.02"}},
  };
  for (const auto& k : cases) {
    // Written anew for each case, so the second does not start from the result of the first.
    vars::writeMemFile(dir_ / name, {{"ver_MERVO", s("10.01")}, {"ver_FELD", s("10.01")}, {"other", s("x")}});
    upgrade::MOD_VALDRIMMEM(*c, k.moduly);
    EXPECT_EQ(memText(dir_ / name), k.expect) << k.moduly;
    const auto first = slurp(dir_ / name);
    upgrade::MOD_VALDRIMMEM(*c, k.moduly);
    EXPECT_EQ(slurp(dir_ / name), first);
  }
  fs::remove_all(dir_ / "_QVR_BAZ");
  const auto before = slurp(dir_ / name);
  upgrade::MOD_VALDRIMMEM(*c, "PK");  // no new version file: nothing
  EXPECT_EQ(slurp(dir_ / name), before);
}

// A surname picture that is too short is filled up with X to 25 characters, "@!" included: 2 + 23.
// The one in feld.mem is 25 long already, so that file must keep its bytes.
TEST_F(Steps, SurnamePictureAndDocumentTemplates) {
  auto s = [](const char* v) { return core::Value(std::string(v)); };
  vars::writeMemFile(dir_ / suite::FMEMORXPF("zunta.mem"), {{"QOX_pic_na", s("@!XXXXXXXX")}, {"QOX_a", s("1")}});
  vars::writeMemFile(dir_ / suite::FMEMORXPF("feld.mem"), {{"QOX_pic_na", s(std::string(25, 'X').c_str())}});
  const auto feld = slurp(dir_ / suite::FMEMORXPF("feld.mem"));
  upgrade::mod_mems(*c);
  EXPECT_EQ(memText(dir_ / suite::FMEMORXPF("zunta.mem")),
            (std::vector<std::string>{"QOX_A=1", "QOX_PIC_NA=@!" + std::string(23, 'X')}));
  EXPECT_EQ(slurp(dir_ / suite::FMEMORXPF("feld.mem")), feld);
  fs::create_directories(dir_ / "ZUNTA");
  spit(dir_ / "MODYFIK" / "UMOWA.DOK", "new");
  spit(dir_ / "MODYFIK" / "lower.dok", "new");
  spit(dir_ / "MODYFIK" / "HAVE.DOK", "new");
  // The user's own HAVE.DOK must win over the one in MODYFIK. Of the others only UMOWA.DOK is
  // copied, because lower.dok does not match the extension in capitals.
  spit(dir_ / "ZUNTA" / "HAVE.DOK", "mine");
  upgrade::SPR_DOK_TRIV(*c);
  EXPECT_EQ(slurp(c->file("ZUNTA\\UMOWA.DOK")), "new");
  EXPECT_EQ(slurp(dir_ / "ZUNTA" / "HAVE.DOK"), "mine");
  EXPECT_FALSE(c->exists("ZUNTA\\lower.dok"));
}

// UPR_OPC2 takes the place of UPR_OPC when QOX_MENU is true, and the former table is kept as
// UPR_OPC.BAK. While the variable is false, nothing may change.
TEST_F(Steps, OptionRightsTakenOverOnce) {
  c->catalogue.dbn.push_back({"UPR_OPC", 2, "UPR_OPC", 10});
  const dbf::Structure s{{"OPERATOR", 'C', 10, 0}, {"OPCJA", 'C', 10, 0}};
  makeTable(mervo("UPR_OPC"), s, {{{"OPERATOR", "ADAM"}, {"OPCJA", "old"}}});
  makeTable(mervo("UPR_OPC2"), s, {{{"OPERATOR", "ADAM"}, {"OPCJA", "menu"}}});
  const auto old = slurp(mervo("UPR_OPC")), menu = slurp(mervo("UPR_OPC2"));
  const auto mem = dir_ / suite::FMEMORXPF("mervo.mem");
  vars::writeMemFile(mem, {{"QOX_MENU", core::Value(false)}});
  upgrade::mod_upr_opc(*c);
  EXPECT_EQ(slurp(mervo("UPR_OPC")), old);
  vars::writeMemFile(mem, {{"QOX_MENU", core::Value(true)}});
  upgrade::mod_upr_opc(*c);
  EXPECT_EQ(slurp(mervo("UPR_OPC")), menu);
  EXPECT_EQ(slurp(c->file("MERVO\\UPR_OPC.BAK")), old);
  // Rights set by the users after the take-over survive the next upgrade.
  makeTable(dir_ / "new.dbf", s, {{{"OPERATOR", "ADAM"}, {"OPCJA", "custom"}}});
  // Renamed over the table to stand for rights edited after the take-over. The backup must also
  // stay the first one: a further copy would replace the original rights.
  fs::rename(dir_ / "new.dbf", mervo("UPR_OPC"));
  const auto custom = slurp(mervo("UPR_OPC"));
  upgrade::mod_upr_opc(*c);
  EXPECT_EQ(slurp(mervo("UPR_OPC")), custom);
  EXPECT_EQ(slurp(c->file("MERVO\\UPR_OPC.BAK")), old);
}

}  // namespace
