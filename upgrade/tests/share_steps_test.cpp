/*
 * Runs the conversion steps for sheet, declaration, payroll, archive and document tables on small
 * tables in a temporary directory. A test makes the installed tables, puts the release's files
 * under MODYFIK where a step draws on them, runs the step and reads names, columns or raw bytes
 * back. Comparing raw bytes shows that a table which doesn't qualify is not even rewritten. Two
 * tests without the fixture cover the helpers that fit control values and unpack slots.
 */
#include <gtest/gtest.h>

#include "core/paths.hpp"
#include "dbf/workspace.hpp"
#include "steps_fixture.hpp"
#include "upgrade/conversion_steps.hpp"
#include "upgrade/structure_sync.hpp"

namespace {

namespace fs = std::filesystem;
using upgradetest::makeTable;
using upgradetest::names;
using upgradetest::Row;
using upgradetest::structureOfFile;
using V = std::vector<std::string>;

// Dates are stored as day numbers, so the calendar date is converted before it is wrapped as a
// value.
core::Value date(int y, int m, int d) { return core::Value(core::Date{dbf::julianDay(y, m, d)}); }

class Share : public upgradetest::StepDir {};

TEST_F(Share, RowsOfEmployeeZeroLeaveTheTablesThatAskForIt) {
  // The one-letter code stands for a table by its character number: "A" is 65 and so FELD65, "B"
  // is FELD66 and "a", 97, is FELD97. OBL_PION says whether that table is to lose the rows of
  // employee 0.
  const dbf::Structure opis{{"KOD_FELD", 'C', 1, 0}, {"NR_FELD", 'C', 3, 0}, {"OBL_PION", 'L', 1, 0}};
  makeTable(root("FELD_OPIS"), opis,
            {{{"KOD_FELD", "A"}, {"OBL_PION", true}}, {{"KOD_FELD", "B"}, {"OBL_PION", false}},
             {{"KOD_FELD", "a"}, {"OBL_PION", true}}});
  const dbf::Structure sheet{{"NR_PRAC", 'C', 5, 0}, {"KWOTA", 'N', 8, 2}};
  // Employee 0 is meant only in the right-aligned form "    0". The first and last rows go, while
  // "0    " and "00000" look alike but must stay.
  const std::vector<Row> rows{{{"NR_PRAC", "    0"}, {"KWOTA", 1.0}}, {{"NR_PRAC", "0    "}, {"KWOTA", 2.0}},
                              {{"NR_PRAC", "00000"}, {"KWOTA", 3.0}}, {{"NR_PRAC", "    1"}, {"KWOTA", 4.0}},
                              {{"NR_PRAC", "    0"}, {"KWOTA", 5.0}}};
  // UZ67 gets a table but no catalogue entry, so the step must leave it alone. UZ66 is listed
  // under another alias and is left alone as well.
  for (const char* t : {"FELD65", "FELD66", "FELD97", "UZ65", "UZ66", "UZ67"}) makeTable(root(t), sheet, rows);
  makeTable(root("UZ68"), sheet, {{{"NR_PRAC", "    2"}}});
  for (const char* t : {"FELD_OPIS", "FELD_NAG"}) c->catalogue.dbn.push_back({t, 1, t, 23});
  c->catalogue.dbn.push_back({"FELD65", 1, "FELDOR", 47});  // A: obl_pion set
  c->catalogue.dbn.push_back({"FELD66", 1, "FELDOR", 47});  // B: not set
  c->catalogue.dbn.push_back({"FELD97", 1, "INNY", 47});    // a: set, but another alias
  c->catalogue.dbn.push_back({"UZ65", 1, "TRIVAN", 30});
  c->catalogue.dbn.push_back({"UZ66", 1, "INNY", 30});
  c->catalogue.dbn.push_back({"UZ68", 1, "TRIVAN", 30});
  // UZ68 qualifies by its alias but has no row to remove, so even its bytes must stay the same.
  const auto keptBytes = slurp(root("UZ68"));
  twice(
      [](upgrade::UpgradeContext& c) {
        upgrade::FeldUsun0Prac(c);
        upgrade::UzUsun0Prac(c);
      },
      {root("FELD65"), root("UZ65")});
  const V zeroGone{"0    ", "00000", "    1"}, all{"    0", "0    ", "00000", "    1", "    0"};
  EXPECT_EQ(column(root("FELD65"), "NR_PRAC"), zeroGone);
  EXPECT_EQ(column(root("UZ65"), "NR_PRAC"), zeroGone);
  for (const char* t : {"FELD66", "FELD97", "UZ66", "UZ67"}) EXPECT_EQ(column(root(t), "NR_PRAC"), all) << t;
  EXPECT_EQ(slurp(root("UZ68")), keptBytes) << "a table without employee 0 is not rewritten";
  // The description table is read only.
  EXPECT_EQ(column(root("FELD_OPIS"), "KOD_FELD"), (V{"A", "B", "a"}));
}

TEST_F(Share, SheetTablesGetTheThirdCostFieldAndTheHeaderMemo) {
  c->catalogue.dbn.push_back({"FELD65", 1, "FELDOR", 47});
  c->catalogue.dbn.push_back({"FELD66", 1, "INNY", 47});    // any alias
  c->catalogue.dbn.push_back({"FELD67", 1, "FELDOR", 47});
  c->catalogue.dbn.push_back({"FELD68", 1, "FELDOR", 40});  // another priority
  makeTable(root("FELD65"), {{"NR_PRAC", 'C', 5, 0}, {"SL_KOSZT2", 'C', 3, 0}, {"KWOTA", 'N', 8, 2}},
            {{{"NR_PRAC", "    1"}, {"SL_KOSZT2", "K2"}, {"KWOTA", 12.5}}});
  // This table has no SL_KOSZT2 to put the new field after, so SL_KOSZT3 goes to the front. Its
  // memo text shows that the DBT file is carried along when the table is rebuilt.
  makeTable(root("FELD66"), {{"NR_PRAC", 'C', 5, 0}, {"OPIS", 'M', 10, 0}},
            {{{"NR_PRAC", "    1"}, {"OPIS", std::string("notatka arkusza")}}});
  makeTable(root("FELD67"), {{"NR_PRAC", 'C', 5, 0}, {"SL_KOSZT3", 'C', 3, 0}}, {{{"NR_PRAC", "    1"}}});
  makeTable(root("FELD68"), {{"NR_PRAC", 'C', 5, 0}}, {});
  const auto untouched = slurp(root("FELD67"));
  // Priority 47 decides, not the alias: FELD66 is changed, FELD68 with priority 40 is not, and
  // FELD67 has the field already.
  twice(upgrade::MOD_FELDXX, {root("FELD65"), root("FELD66"), root("FELD67"), root("FELD68")});
  EXPECT_EQ(names(structureOfFile(root("FELD65"))), (V{"NR_PRAC", "SL_KOSZT2", "SL_KOSZT3", "KWOTA"}));
  EXPECT_EQ(names(structureOfFile(root("FELD66"))), (V{"SL_KOSZT3", "NR_PRAC", "OPIS"}));
  EXPECT_EQ(names(structureOfFile(root("FELD68"))), (V{"NR_PRAC"}));
  EXPECT_EQ(slurp(root("FELD67")), untouched);
  {
    dbf::Area& a = open(root("FELD65"));
    a.goTop();
    EXPECT_EQ(a.text("SL_KOSZT2"), "K2 ");
    EXPECT_EQ(a.text("SL_KOSZT3"), "   ");
    EXPECT_EQ(a.number("KWOTA"), 12.5);
    // The table is closed before the next one is opened, and the area reference must not be used
    // after that.
    ws.closeAll();
    dbf::Area& m = open(root("FELD66"));
    m.goTop();
    EXPECT_EQ(m.get("OPIS").str(), "notatka arkusza") << "the memo goes with the rebuilt table";
    ws.closeAll();
  }

  // COPYFELD_NAG: only a header table without its memo file gets the release's.
  c->catalogue.dbn.push_back({"FELD_NAG", 1, "FELD_NAG", 23});
  // The calls below go through the three situations in turn: no header table, a table without a
  // memo file, and a table with its own memo, which is kept.
  spit(dir_ / "MODYFIK" / "FELD_NAG.DBT", "release memo");
  upgrade::COPYFELD_NAG(*c);
  EXPECT_FALSE(fs::exists(core::resolvePath(dir_, "FELD_NAG.DBT"))) << "no table, no memo";
  makeTable(root("FELD_NAG"), {{"NAZWA", 'C', 10, 0}}, {});
  upgrade::COPYFELD_NAG(*c);
  EXPECT_EQ(slurp(core::resolvePath(dir_, "FELD_NAG.DBT")), "release memo");
  spit(core::resolvePath(dir_, "FELD_NAG.DBT"), "own memo");
  upgrade::COPYFELD_NAG(*c);
  EXPECT_EQ(slurp(core::resolvePath(dir_, "FELD_NAG.DBT")), "own memo");

  // MOD_FELDOPIS clears every vertical-sum flag.
  c->catalogue.dbn.push_back({"FELD_OPIS", 1, "FELD_OPIS", 23});
  makeTable(root("FELD_OPIS"), {{"KOD_FELD", 'C', 1, 0}, {"OBL_PION", 'L', 1, 0}},
            {{{"KOD_FELD", "A"}, {"OBL_PION", true}}, {{"KOD_FELD", "B"}}});
  twice(upgrade::MOD_FELDOPIS, {root("FELD_OPIS")});
  EXPECT_EQ(column(root("FELD_OPIS"), "KOD_FELD"), (V{"A", "B"}));
  dbf::Area& o = open(root("FELD_OPIS"));
  // The flag of A was set and that of B left empty; both must read as false, with neither row
  // lost.
  for (o.goTop(); !o.eof(); o.skip()) EXPECT_FALSE(o.get("OBL_PION").logical());
}

TEST_F(Share, DeclarationTablesFollowTheRelease) {
  const dbf::Structure a{{"SYMBOL", 'C', 8, 0}, {"NR_POLA", 'N', 3, 0}, {"OPIS", 'C', 10, 0}};
  const dbf::Structure x{{"SYMBOL", 'C', 8, 0}, {"NR_STRONY", 'N', 3, 0}, {"OPIS", 'C', 10, 0}};
  auto ra = [](const char* s, int n, const char* o) { return Row{{"SYMBOL", s}, {"NR_POLA", double(n)}, {"OPIS", o}}; };
  auto rx = [](const char* s, int n, const char* o) { return Row{{"SYMBOL", s}, {"NR_STRONY", double(n)}, {"OPIS", o}}; };
  // Rows are matched by SYMBOL and NR_POLA, in DEKL_X by SYMBOL and NR_STRONY. PIT4/1 is in the
  // release, so both own rows stay with their own text. PIT4/2 and OWN/1 are not, so they go.
  makeTable(root("DEKL_A"), a, {ra("PIT4", 1, "own"), ra("PIT4", 2, "gone"), ra("PIT4", 1, "own twice"), ra("OWN", 1, "mine")});
  makeTable(root("DEKL_X"), x, {rx("PIT4", 1, "own")});
  // PIT4/3 is new and comes twice; the first one is added and the second dropped. PIT4/1 exists
  // already, so its release text is not taken.
  makeTable(dir_ / "MODYFIK" / "DEKL_A.DBF", a, {ra("PIT4", 3, "new 1"), ra("PIT4", 1, "release"), ra("PIT4", 3, "new 2")});
  // Without the release's DEKL_X neither table changes.
  const auto before = slurp(root("DEKL_A"));
  // Both tables are changed or neither: DEKL_A's release is there, but DEKL_X's is still missing.
  upgrade::MOD_DEKL(*c);
  EXPECT_EQ(slurp(root("DEKL_A")), before);
  makeTable(dir_ / "MODYFIK" / "DEKL_X.DBF", x, {rx("PIT4", 1, "release"), rx("PIT4", 2, "new")});
  twice(upgrade::MOD_DEKL, {root("DEKL_A"), root("DEKL_X")});
  EXPECT_EQ(column(root("DEKL_A"), "OPIS"), (V{"own       ", "own twice ", "new 1     "}));
  EXPECT_EQ(column(root("DEKL_X"), "OPIS"), (V{"own       ", "new       "}));
}

TEST_F(Share, BirthDatesAndTransferHeaders) {
  const dbf::Structure m{{"NR_PRAC", 'C', 5, 0}, {"DATA_UR", 'D', 8, 0}};
  // Employee 1 appears twice. Only the first row takes the date from MAIN_2, and the second keeps
  // 1971.
  makeTable(mervo("MAIN"), m,
            {{{"NR_PRAC", "    1"}, {"DATA_UR", date(1970, 1, 1)}}, {{"NR_PRAC", "    2"}, {"DATA_UR", date(1980, 2, 2)}},
             {{"NR_PRAC", "    3"}, {"DATA_UR", date(1990, 3, 3)}}, {{"NR_PRAC", "    1"}, {"DATA_UR", date(1971, 1, 1)}}});
  // The empty date of employee 2 must not wipe out 1980, and employee 4, unknown to MAIN, must not
  // be added.
  makeTable(mervo("MAIN_2"), m,
            {{{"NR_PRAC", "    1"}, {"DATA_UR", date(1975, 5, 5)}}, {{"NR_PRAC", "    2"}},  // empty date
             {{"NR_PRAC", "    4"}, {"DATA_UR", date(2000, 1, 1)}}});
  twice(upgrade::MOD_MAIN_UR, {mervo("MAIN")});
  {
    dbf::Area& a = open(mervo("MAIN"));
    std::vector<core::Date> got;
    for (a.goTop(); !a.eof(); a.skip()) got.push_back(a.get("DATA_UR").date());
    EXPECT_EQ(got, (std::vector<core::Date>{date(1975, 5, 5).date(), date(1980, 2, 2).date(), date(1990, 3, 3).date(),
                                            date(1971, 1, 1).date()}));
    ws.closeAll();
  }
  const dbf::Structure t{{"SYMBOL", 'C', 5, 0}, {"NAZWA", 'C', 20, 0}, {"KOD_SL", 'C', 3, 0}};
  // Each table number with a T row needs an N row as header. Number 2 has one, whose name is kept.
  // Number 1 has none and gets a single one at the end, although it has two T rows. The X row asks
  // for nothing.
  makeTable(mervo("TRANS_KD"), t,
            {{{"SYMBOL", "T   1"}, {"KOD_SL", "A01"}}, {{"SYMBOL", "T   2"}}, {{"SYMBOL", "N   2"}, {"NAZWA", "Moja"}},
             {{"SYMBOL", "T   1"}, {"KOD_SL", "A02"}}, {{"SYMBOL", "X   9"}}});
  twice(upgrade::MOD_TRANS_KD, {mervo("TRANS_KD")});
  EXPECT_EQ(column(mervo("TRANS_KD"), "SYMBOL"), (V{"T   1", "T   2", "N   2", "T   1", "X   9", "N   1"}));
  EXPECT_EQ(column(mervo("TRANS_KD"), "NAZWA").back(), "Tabela 1            ");
}

TEST(ControlValues, FittedToTheNewWidth) {
  // Values are padded with NUL bytes on the right or cut on the right: 14 to 20 adds six bytes,
  // and 20 to 14 drops the last six. A NUL inside the value does not end it.
  const std::string v14 = "abcdefghijklmn", v20 = "abcdefghijklmnopqrst";
  const struct {
    std::string in;
    int width;
    std::string out;
  } cases[] = {
      {v14, 20, v14 + std::string(6, '\0')},
      {v20, 14, v20.substr(0, 14)},
      {v14, 14, v14},
      {"", 4, std::string(4, '\0')},
      {std::string("\0\x01", 2), 4, std::string("\0\x01\0\0", 4)},  // slots stay binary
  };
  for (const auto& k : cases) EXPECT_EQ(upgrade::UZUP0(k.in, k.width), k.out) << k.in.size() << " to " << k.width;
}

TEST(PackedSlots, UnpackedAsTheItemsSay) {
  // Tells which codes are long. A slot has 6 bytes, 2 for the code and 4 for the value; a long
  // item also takes the whole next slot, giving 4 + 6 = 10 value bytes.
  auto longB = [](std::string_view k) { return k == "BB"; };
  const std::string w = "AA1234BB5678" "90XXCC" "abcd";  // BB long: 10 bytes over two slots
  // The number is the count of slots in use. With 4, AA is slot 0, BB covers slots 1 and 2, and
  // "ab" in slot 3 gets the two bytes that remain. Bytes beyond the counted slots are otherwise
  // ignored, and slots beyond the text come back empty.
  const struct {
    std::string w;
    int off;
    std::vector<std::tuple<std::string, std::string, int>> want;
  } cases[] = {
      {w, 4, {{"AA", "1234", 0}, {"BB", "567890XXCC", 1}, {"ab", "cd", 3}}},
      {w, 0, {}},
      {w, 2, {{"AA", "1234", 0}, {"BB", "567890XXCC", 1}}},  // a long item in the last slot takes what is there
      {"AA12BB56", 2, {{"AA", "12BB", 0}, {"56", "", 1}}},
      {"", 3, {{"", "", 0}, {"", "", 1}, {"", "", 2}}},
  };
  for (const auto& k : cases) {
    std::vector<std::tuple<std::string, std::string, int>> got;
    for (const auto& p : upgrade::unpackSlots(k.w, k.off, longB)) got.emplace_back(p.kod, p.wartosc, p.slot);
    EXPECT_EQ(got, k.want) << k.w << " " << k.off;
  }
}

TEST_F(Share, PayrollInputValuesGoThroughTheirLayouts) {
  // DLUGI marks a long item, and SLOW1 to SLOW3 say which of SL_A to SL_C belong to it. There is
  // no such flag for SL_D, which is why its values can't be assigned.
  makeTable(mervo("DANEPLAC"),
            {{"KOD", 'C', 2, 0}, {"DLUGI", 'L', 1, 0}, {"SLOW1", 'L', 1, 0}, {"SLOW2", 'L', 1, 0}, {"SLOW3", 'L', 1, 0}},
            {{{"KOD", "AA"}, {"SLOW1", true}}, {{"KOD", "BB"}, {"DLUGI", true}, {"SLOW2", true}, {"SLOW3", true}}});
  // WARTOSCI holds eight slots of 6 bytes. FELD_PRZEP has 3 characters per slot, so its 9
  // characters reach just the first three slots. INNE has no place in the new layout.
  const dbf::Structure packed{{"NR_PRAC", 'C', 5, 0},   {"WARTOSCI", 'C', 48, 0}, {"OFF_KON", 'N', 3, 0},
                              {"FELD_PRZEP", 'C', 9, 0}, {"SL_A", 'C', 3, 0},    {"SL_B", 'C', 3, 0},
                              {"SL_C", 'C', 3, 0},       {"SL_D", 'C', 3, 0},    {"INNE", 'C', 4, 0}};
  const Row dict{{"SL_A", "a"}, {"SL_B", "b"}, {"SL_C", "c"}, {"SL_D", "d"}};
  // Each row gets the same four dictionary letters, so the result shows which item took which
  // field.
  auto with = [&](Row r) {
    r.insert(r.end(), dict.begin(), dict.end());
    return r;
  };
  // The second to fourth rows must yield nothing: a dummy employee, a row without used slots and a
  // deleted row.
  makeTable(mervo("DANE_WE"), packed,
            {with({{"NR_PRAC", "    1"}, {"WARTOSCI", "AA1234BB567890XXCCzz9876"}, {"OFF_KON", 4.0},
                   {"FELD_PRZEP", "f1 f2 f3 "}}),
             with({{"NR_PRAC", "dummy"}, {"WARTOSCI", "AA0000"}, {"OFF_KON", 1.0}}),
             with({{"NR_PRAC", "    2"}, {"WARTOSCI", "AA0000"}, {"OFF_KON", 0.0}}),
             with({{"NR_PRAC", "    3"}, {"WARTOSCI", "AAgone"}, {"OFF_KON", 1.0}}),
             // value bytes are binary: NUL, 0xFF and the like move unchanged
             with({{"NR_PRAC", "    4"}, {"WARTOSCI", std::string("BB\0\x01\xFF\x7F\0\0\0\0\xFE\0", 12)}, {"OFF_KON", 2.0}})},
            {false, false, false, true, false});
  // The steps work on the same table in this order, each one starting from the layout the step
  // before it left.
  auto all = [](upgrade::UpgradeContext& c) {
    upgrade::MOD_DANE_WE(c);
    upgrade::NEW_DANE_WE(c);
    upgrade::NEW2_DANE_WE(c);
  };
  twice(all, {mervo("DANE_WE")});
  EXPECT_EQ(names(structureOfFile(mervo("DANE_WE"))),
            (V{"NR_PRAC", "KOD", "WARTOSC", "FELD_PRZEP", "UZ_PRZEP", "SL_A", "SL_B", "SL_C", "SL_D", "AWARTOSC", "SA_A",
               "SA_B", "SA_C", "SA_D"}));
  // Field 10, counted from 0, is SA_A.
  EXPECT_EQ(structureOfFile(mervo("DANE_WE"))[10].len, 480);
  dbf::Area& a = open(mervo("DANE_WE"));
  std::vector<std::string> got;
  for (a.goTop(); !a.eof(); a.skip())
    got.push_back(a.text("NR_PRAC") + "|" + a.text("KOD") + "|" + a.text("WARTOSC") + "|" + a.text("FELD_PRZEP") + "|" +
                  a.text("UZ_PRZEP") + "|" + a.text("SL_A") + a.text("SL_B") + a.text("SL_C") + a.text("SL_D"));
  // BB sits in slots 1 and 2 and takes "f2 ", so "f3 " is passed over with the second slot. The
  // code zz is in slot 3, past the end of FELD_PRZEP, and gets blanks. The last row needs its
  // length of 40 because its value contains NUL bytes.
  EXPECT_EQ(got, (V{"    1|AA|1234      |f1 |   |a           ",    // item AA keeps the first dictionary field
                    "    1|BB|567890XXCC|f2 |   |   b  c     ",  // a long item takes its next slot
                    "    1|zz|9876      |   |   |            ",  // an unknown code: short, no field
                    std::string("    4|BB|\0\x01\xFF\x7F\0\0\0\0\xFE\0|   |   |   b  c     ", 40)}));
  // The fourth dictionary field cannot be carried: the operator is told.
  ASSERT_FALSE(c->messages.empty());
  EXPECT_NE(c->messages[0].find("SL_D"), std::string::npos) << c->messages[0];
}

TEST_F(Share, APackedTableWithoutItemDefinitionsKeepsItsValues) {
  // Without DANEPLAC nothing tells which items are long, so the slots can't be divided. The table
  // must keep its packed layout and its values.
  const dbf::Structure packed{{"NR_PRAC", 'C', 5, 0}, {"WARTOSCI", 'C', 12, 0}, {"OFF_KON", 'N', 3, 0}};
  makeTable(mervo("DANE_WE"), packed, {{{"NR_PRAC", "    1"}, {"WARTOSCI", "AA1234"}, {"OFF_KON", 1.0}}});
  twice(
      [](upgrade::UpgradeContext& c) {
        upgrade::NEW_DANE_WE(c);
        upgrade::NEW2_DANE_WE(c);
      },
      {mervo("DANE_WE")});
  EXPECT_EQ(names(structureOfFile(mervo("DANE_WE"))), (V{"NR_PRAC", "WARTOSCI", "OFF_KON"}));
  EXPECT_EQ(column(mervo("DANE_WE"), "WARTOSCI"), (V{"AA1234      "}));
}

TEST_F(Share, ItemsOfTheReleaseAddedInCodeOrder) {
  const dbf::Structure dp{{"KOD", 'C', 2, 0}, {"NAZWA", 'C', 10, 0}, {"NR_KL", 'C', 1, 0}};
  // Z9 is marked deleted and disappears when the table is rewritten. The live rows are out of code
  // order on purpose.
  makeTable(mervo("DANEPLAC"), dp,
            {{{"KOD", "B1"}, {"NAZWA", "own b1"}}, {{"KOD", "A1"}, {"NAZWA", "own a1"}}, {{"KOD", "Z9"}, {"NAZWA", "deleted"}}},
            {false, false, true});
  // A1 exists, so the installed name stays. C1 comes twice and the first is taken. EXTRA is
  // unknown to the installed table and is dropped, since the installed structure is kept.
  makeTable(dir_ / "MODYFIK" / "DANE_OBL.DBF", {{"KOD", 'C', 2, 0}, {"NAZWA", 'C', 10, 0}, {"EXTRA", 'C', 5, 0}},
            {{{"KOD", "A1"}, {"NAZWA", "release"}}, {{"KOD", "C1"}, {"NAZWA", "new c1"}},
             {{"KOD", "C1"}, {"NAZWA", "second"}}, {{"KOD", "A2"}, {"NAZWA", "new a2"}, {"EXTRA", "x"}}});
  twice(upgrade::MOD_DPLAC, {mervo("DANEPLAC")});
  EXPECT_EQ(column(mervo("DANEPLAC"), "NAZWA"), (V{"own a1    ", "new a2    ", "own b1    ", "new c1    "}));
  EXPECT_EQ(names(structureOfFile(mervo("DANEPLAC"))), (V{"KOD", "NAZWA", "NR_KL"}));
}

TEST_F(Share, ArchiveListNumbersAndItemClass) {
  // NR_KL is looked up for each archive row by its SK_PLAC. AA gives "!", BB a blank, and QQ,
  // which has no definition, a blank too.
  makeTable(mervo("DANEPLAC"), {{"KOD", 'C', 2, 0}, {"NR_KL", 'C', 1, 0}},
            {{{"KOD", "AA"}, {"NR_KL", "!"}}, {{"KOD", "BB"}, {"NR_KL", " "}}});
  makeTable(mervo("ARCHIW"),
            {{"NR_PRAC", 'C', 5, 0}, {"SK_PLAC", 'C', 2, 0}, {"WARTOSCI", 'C', 144, 0}, {"MIES_BIEZ", 'N', 2, 0},
             {"ROK", 'N', 4, 0}},
            {{{"NR_PRAC", "    1"}, {"SK_PLAC", "AA"}, {"WARTOSCI", std::string(144, 'v')}, {"MIES_BIEZ", 3.0}},
             {{"NR_PRAC", "    1"}, {"SK_PLAC", "BB"}},
             {{"NR_PRAC", "    2"}, {"SK_PLAC", "QQ"}}});
  twice(
      [](upgrade::UpgradeContext& c) {
        upgrade::UZUP_ARCHIW(c);
        upgrade::MOD_STRARCHIW(c);
      },
      {mervo("ARCHIW")});
  const auto s = structureOfFile(mervo("ARCHIW"));
  EXPECT_EQ(names(s), (V{"NR_PRAC", "NR_KL", "SK_PLAC", "WARTOSCI", "NR_LIST", "MIES_BIEZ", "NR_BIEZ", "ROK"}));
  // NR_LIST is half as wide as WARTOSCI: 144 / 2 = 72.
  EXPECT_EQ(s[4].len, 72);
  EXPECT_EQ(column(mervo("ARCHIW"), "NR_KL"), (V{"!", " ", " "}));
  // The new number fields hold NUL bytes, not spaces, because they are binary; comparing with
  // spaces would fail.
  EXPECT_EQ(column(mervo("ARCHIW"), "NR_LIST")[0], std::string(72, '\0'));
  EXPECT_EQ(column(mervo("ARCHIW"), "NR_BIEZ")[2], std::string(2, '\0'));
  EXPECT_EQ(column(mervo("ARCHIW"), "WARTOSCI")[0], std::string(144, 'v'));

  // nr_list there already: only nr_biez, at the end without mies_biez.
  makeTable(mervo("ARCHIW"), {{"NR_PRAC", 'C', 5, 0}, {"WARTOSCI", 'C', 8, 0}, {"NR_LIST", 'C', 4, 0}},
            {{{"NR_PRAC", "    1"}, {"NR_LIST", "ab"}}});
  upgrade::UZUP_ARCHIW(*c);
  // Closed first, because the structure is then read from the file itself.
  ws.closeAll();
  EXPECT_EQ(names(structureOfFile(mervo("ARCHIW"))), (V{"NR_PRAC", "WARTOSCI", "NR_LIST", "NR_BIEZ"}));
  EXPECT_EQ(column(mervo("ARCHIW"), "NR_LIST"), (V{"ab  "}));
}

TEST_F(Share, ContractDocumentsAddedWhenTheProgramIsInstalled) {
  const dbf::Structure d{{"ZBIOR", 'C', 8, 0}, {"NAZWA", 'C', 20, 0}};
  makeTable(mervo("DOKUMENT"), d, {{{"ZBIOR", "ROZZLEC "}, {"NAZWA", "own"}}, {{"ZBIOR", "LISTA   "}}});
  // Of the names missing from the installed table only 1TRIVPR is taken over, and once although it
  // comes twice. NOWY is missing too but is not added, and the installed ROZZLEC keeps its own
  // name.
  makeTable(dir_ / "MODYFIK" / "DOKUMENT.DBF", d,
            {{{"ZBIOR", "ROZZLEC "}, {"NAZWA", "release"}}, {{"ZBIOR", "1TRIVPR "}, {"NAZWA", "umowa"}},
             {{"ZBIOR", "NOWY    "}, {"NAZWA", "other"}}, {{"ZBIOR", "1TRIVPR "}, {"NAZWA", "twice"}}});
  const auto before = slurp(mervo("DOKUMENT"));
  upgrade::MOD_DOKUMENT_DBF(*c);
  EXPECT_EQ(slurp(mervo("DOKUMENT")), before) << "contracts program not installed";
  fs::create_directories(dir_ / "exe");
  // The presence of the program file is what counts as installed, so an empty one will do.
  spit(dir_ / "exe" / "trivan.exe", "");
  twice(upgrade::MOD_DOKUMENT_DBF, {mervo("DOKUMENT")});
  EXPECT_EQ(column(mervo("DOKUMENT"), "NAZWA"),
            (V{"own                 ", "                    ", "umowa               "}));
}

}  // namespace
