/*
 * Exercises the code that adds, widens and drops item columns in the employee tables, against real
 * table files in a copied demo directory. A test notes columns, records or raw bytes, runs one
 * change through the runtime, then reopens the file with the helpers here and compares. The
 * helpers open shared and let go on return, because a table held by another handle makes the
 * change fail. Category 10 is built by the fixture as KDR_10, while categories 1 and 2 use the
 * demo's MAIN and MAIN_2. The count in main_const is followed alongside, since it must move with
 * MAIN's item columns and stay put otherwise.
 */
#include "dictionary/restructure.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

#include "core/file_io.hpp"

#include "suite_fixture.hpp"

namespace dicttest {
namespace {

using core::Value;

// Every record of a table file as name -> value text, by field name.
std::vector<std::map<std::string, std::string>> records(const std::string& file) {
  auto t = dbf::Table::open(file, dbf::Share::Shared);
  std::vector<std::map<std::string, std::string>> out;
  // One buffer of a full record's length is reused for the whole file, so each value has to be
  // turned into text before the next read overwrites it.
  std::vector<char> rec(t->recordLength());
  Value v;
  // Record numbers start at 1, so the last valid one equals recordCount() and the loop bound is
  // inclusive. An empty table gives an empty result.
  for (std::uint32_t r = 1; r <= t->recordCount(); ++r) {
    t->readRecord(r, rec.data());
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < t->fields().size(); ++i) {
      t->getField(rec.data(), static_cast<int>(i), v);
      // Numbers go through std::to_string, which writes six decimals: 42 becomes "42.000000". That
      // is why the tests compare with std::to_string(42.0) and not with "42". Character values
      // keep their padding, dates become their day number, and a value of another kind becomes an
      // empty text.
      std::string text = v.isString() ? v.str() : v.isNumber() ? std::to_string(v.num())
                         : v.isLogical() ? (v.logical() ? "T" : "F") : v.isDate() ? std::to_string(v.date().jd) : "";
      // Keys are upper-cased because tables may be created with lower-case names such as nr_prac,
      // while the tests look up NR_PRAC.
      row[core::UPPER(t->fields()[i].name)] = text;
    }
    out.push_back(row);
  }
  return out;
}

std::vector<std::string> columns(const std::string& file) {
  auto t = dbf::Table::open(file, dbf::Share::Shared);
  std::vector<std::string> names;
  for (const auto& f : t->fields()) names.push_back(core::UPPER(f.name));
  return names;
}

// The wanted name must be given in upper case, since only the stored side is converted. A column
// that is not there gives a default FieldSpec instead of a failure, so a wrong name shows up as an
// unexpected length.
dbf::FieldSpec column(const std::string& file, std::string_view name) {
  auto t = dbf::Table::open(file, dbf::Share::Shared);
  for (const auto& f : t->structure())
    if (core::UPPER(f.name) == name) return f;
  return {};
}

class Restructure : public SuiteTest {
protected:
  // A user category KDR_<code> registered and indexed, with a few records.
  void userTable(int code, const std::vector<std::string>& employees) {
    const std::string name = "KDR_" + std::to_string(code);
    const std::string file = rt().catalogue().directory(7) + core::LOWER(name) + ".dbf";
    // The file starts with the employee number alone, so a column found later beside it must come
    // from the code under test. ASSERT_TRUE in this helper leaves the helper, not the calling
    // test.
    dbf::Table::create(file, {{"nr_prac", 'C', 5, 0}});
    ASSERT_TRUE(rt().ADD_DBF_(name, name, 63 + code, name, "nr_prac", 7));
    ASSERT_TRUE(rt().REINDEKS(false, false, true, name, name));
    ASSERT_TRUE(rt().OPEN_SET_(name + " | BAZY_KD", "EE"));
    dbf::Area& k = ws().select(name);
    for (const auto& e : employees) {
      k.appendBlank();
      k.put("nr_prac", Value(e));
      k.commit();
    }
    // The category also needs its row in BAZY_KD, tying the code to the table name. With code 10
    // the row holds kod_b 10 and baza "KDR_10".
    dbf::Area& b = ws().select("BAZY_KD");
    b.appendBlank();
    b.put("kod_b", Value(code));
    b.put("baza", Value(name));
    b.put("opis", Value("Kategoria " + std::to_string(code)));
    b.put("wiele", Value(true));
    b.put("usuwalna", Value(true));
    b.commit();
    // The set has to be closed before a test restructures the table, as the change is refused
    // while another handle holds the file.
    rt().CLOSE_SET_(name);
  }
};

TEST(ColumnName, TwoHexDigitsPerCodeCharacter) {
  // '!' is 0x21, so three of them give "212121" after the DK prefix. Three code characters at two
  // digits each plus the prefix make an eight-character name.
  EXPECT_EQ(dictionary::columnName("!!!"), "DK212121");
  EXPECT_EQ(dictionary::columnName("AB "), "DK414220");
  EXPECT_EQ(dictionary::columnName("A1!"), "DK413121");
  // A byte above 0x7F must still give exactly two digits: 0xFF becomes "FF", without sign
  // extension. 0x10 gives "10" and 'z' gives "7A".
  EXPECT_EQ(dictionary::columnName("\xff\x10z"), "DKFF107A");
}

TEST(UserTableName, OnlyKdrAndDigits) {
  EXPECT_TRUE(dictionary::isUserTableName("KDR_10"));
  EXPECT_TRUE(dictionary::isUserTableName("kdr_123"));
  // The whole name has to match, so wildcards, a dot, a trailing blank, path parts, a missing
  // number and a longer prefix are all refused. Lower case is accepted above.
  for (const char* bad : {"KDR_", "KDR_1*", "KDR_1.", "MAIN", "KDR_1 ", "../KDR_1", "KDR_1/x", "XKDR_10"})
    EXPECT_FALSE(dictionary::isUserTableName(bad)) << bad;
}

TEST_F(Restructure, FirstItemOfAUserCategoryKeepsTheRecords) {
  userTable(10, {"00001", "00002", "00001"});
  const std::string file = tableFile("KDR_10");
  // 'A', 'B' and the blank are 41, 42 and 20 in hexadecimal, hence DK414220. The trailing blank is
  // part of the three-character code and counts in the name.
  auto col = dictionary::MOD_BAZE(rt(), "AB ", 10, {'N', 8, 2, false});
  ASSERT_TRUE(col) << shown();
  EXPECT_EQ(*col, "DK414220");
  EXPECT_EQ(columns(file), (std::vector<std::string>{"NR_PRAC", "DK414220"}));
  const auto rows = records(file);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].at("NR_PRAC"), "00001");
  EXPECT_EQ(rows[1].at("NR_PRAC"), "00002");
  // Records that existed before the change read the new numeric column as zero, which records()
  // writes as "0.000000".
  EXPECT_EQ(rows[0].at("DK414220"), std::to_string(0.0));
  EXPECT_EQ(column(file, "DK414220").len, 8);
  EXPECT_EQ(column(file, "DK414220").dec, 2);
  // the index is rebuilt: a seek by employee number finds the records
  ASSERT_TRUE(rt().OPEN_SET_("KDR_10", "S"));
  dbf::Area& k = ws().select("KDR_10");
  // Employee 00002 was appended second, so a correct index must lead to record 2. An index left
  // from the old file or built on other positions would miss it.
  EXPECT_TRUE(k.seek(Value("00002")));
  EXPECT_EQ(k.recno(), 2u);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Restructure, DictionaryItemColumnIsThreeWide) {
  userTable(10, {});
  // Length 14 is asked for, but with the last flag true the stored column is 3 wide whatever the
  // length says.
  ASSERT_TRUE(dictionary::MOD_BAZE(rt(), "X1 ", 10, {'C', 14, 0, true}));
  EXPECT_EQ(column(tableFile("KDR_10"), "DK583120").len, 3);
}

TEST_F(Restructure, MainGetsTheColumnBeforeItsLinkColumns) {
  const std::string file = tableFile("MAIN");
  const auto before = columns(file);
  const auto rowsBefore = records(file);
  ASSERT_FALSE(rowsBefore.empty());
  // Finds the first column whose name starts with SL_. The new column is expected at this
  // position, pushing the link columns one place to the right.
  std::size_t firstSl = 0;
  while (firstSl < before.size() && before[firstSl].rfind("SL_", 0) != 0) ++firstSl;
  ASSERT_LT(firstSl, before.size()) << "the demo's MAIN has link columns";
  const double mainConst = rt().vars().find("main_const")->num();

  // the item list's set is open, DANE_KD related as the list leaves it
  ASSERT_TRUE(rt().OPEN_SET_("DANEPLAC | SLOWNIK | BAZY_KD | DANE_KD | ZESTAWY | ZEST_DK", "EEEEEE"));
  dbf::Area& bazy = ws().select("BAZY_KD");
  // Order, record and current area are set to particular values here, so that the checks after the
  // change can tell a restored state from a freshly opened one.
  bazy.setOrder(2);
  bazy.goBottom();
  const std::uint32_t bazyRec = bazy.recno();
  ws().select("ZESTAWY");

  ASSERT_TRUE(dictionary::MOD_BAZE(rt(), "M1 ", 1, {'C', 3, 0, true})) << shown();

  auto after = columns(file);
  std::vector<std::string> expected = before;
  // 'M', '1' and the blank are 4D, 31 and 20. With link columns starting at index n, the new name
  // takes index n and the rest of the old order is unchanged.
  expected.insert(expected.begin() + static_cast<long>(firstSl), "DK4D3120");
  EXPECT_EQ(after, expected);
  // A column added to MAIN raises main_const by exactly one. The test for category 2 shows that
  // other tables leave it alone.
  EXPECT_EQ(rt().vars().find("main_const")->num(), mainConst + 1);
  // every employee keeps every value, memo included
  const auto rowsAfter = records(file);
  ASSERT_EQ(rowsAfter.size(), rowsBefore.size());
  // Old rows drive the comparison, so the extra column is ignored, while a lost column makes at()
  // throw and fails the test.
  for (std::size_t r = 0; r < rowsBefore.size(); ++r)
    for (const auto& [name, value] : rowsBefore[r]) EXPECT_EQ(rowsAfter[r].at(name), value) << name;
  // the set is back, exclusive, related, and BAZY_KD where it was
  EXPECT_EQ(ws().current()->alias(), "ZESTAWY");
  for (const char* a : {"SL", "BAZY_KD", "DANE_KD", "ZESTAWY", "ZEST_DK"}) {
    ASSERT_NE(ws().find(a), nullptr) << a;
    EXPECT_TRUE(ws().find(a)->table().exclusive()) << a;
  }
  dbf::Area& b = *ws().find("BAZY_KD");
  // Order and record are compared before DANE_KD is moved below, because moving it repositions the
  // related BAZY_KD.
  EXPECT_EQ(b.order(), 2);
  EXPECT_EQ(b.recno(), bazyRec);
  dbf::Area& dane = *ws().find("DANE_KD");
  dane.goTop();
  // The fixture empties DANE_KD, so the relation can be compared only if a row is there. skip(0)
  // stays on the row and lets the relation follow it.
  if (!dane.eof()) {
    dane.skip(0);
    EXPECT_EQ(b.get("kod_b").num(), dane.get("kod_b").num());
  }
  rt().CLOSE_SET_("DANEPLAC");
  // MAIN opens with its rebuilt index
  ASSERT_TRUE(rt().OPEN_SET_("MAIN", "S"));
  dbf::Area& m = ws().select("MAIN");
  EXPECT_TRUE(m.seek(Value(rowsBefore.back().at("NR_PRAC"))));
}

TEST_F(Restructure, OtherCategoriesGetTheColumnLastAndLeaveMainConst) {
  const std::string file = tableFile("MAIN_2");
  auto before = columns(file);
  const double mainConst = rt().vars().find("main_const")->num();
  ASSERT_TRUE(dictionary::MOD_BAZE(rt(), "Z9 ", 2, {'D', 8, 0, false}));
  // 'Z', '9' and the blank give 5A, 39 and 20. Here the column goes at the end, unlike in MAIN.
  before.push_back("DK5A3920");
  EXPECT_EQ(columns(file), before);
  EXPECT_EQ(rt().vars().find("main_const")->num(), mainConst);
}

TEST_F(Restructure, FailedRebuildLeavesTheTableByteForByte) {
  userTable(10, {"00001", "00002"});
  const std::string file = tableFile("KDR_10");
  // Replaces the last three characters, so kdr_10.dbf gives kdr_10.cdx beside it.
  const std::string cdx = file.substr(0, file.size() - 3) + "cdx";
  const std::string data = fileBytes(file), index = fileBytes(cdx);
  // the new file cannot be written: its name is taken by a directory
  const auto slash = file.rfind('/');
  // This must equal the temporary name the rebuild uses. For process 4321 and kdr_10.dbf it is
  // "_4321_kdr_10.dbf.new" in the same directory. If that naming changes, the directory no longer
  // blocks anything and the test has to follow.
  const std::string blocker = file.substr(0, slash + 1) + "_" + std::to_string(::getpid()) + "_" + file.substr(slash + 1) + ".new";
  fs::create_directory(blocker);
  const double mainConst = rt().vars().find("main_const")->num();

  EXPECT_FALSE(dictionary::MOD_BAZE(rt(), "AB ", 10, {'C', 10, 0, false}));
  EXPECT_EQ(fileBytes(file), data);
  EXPECT_EQ(fileBytes(cdx), index);
  EXPECT_NE(shown().find("KDR_10"), std::string::npos) << shown();
  // The message has to name both the table and the path that could not be written.
  EXPECT_NE(shown().find(blocker), std::string::npos) << shown();
  EXPECT_EQ(rt().vars().find("main_const")->num(), mainConst);
  fs::remove(blocker);
}

// The new table is in place but its directory cannot be flushed: the change
// stands and the operator is told it may not survive a crash.
TEST_F(Restructure, RebuildNotFlushedIsKeptAndTold) {
  userTable(10, {"00001", "00002"});
  const std::string file = tableFile("KDR_10");
  // Declared outside the block so the result outlives the fault, which is confined to the
  // restructuring call and does not touch the reads below.
  std::optional<std::string> column;
  {
    // the second flush of the directory: the one after the new file is renamed in
    core::fio::FaultScope f({core::fio::kSync, file.substr(0, file.rfind('/')), 2, EIO});
    column = dictionary::MOD_BAZE(rt(), "AB ", 10, {'C', 10, 0, false});
    // Proves that the fault really struck. Without this the test could pass on an ordinary
    // successful rebuild.
    EXPECT_EQ(f.injected(), 1);
  }
  ASSERT_TRUE(column);
  const auto names = columns(file);
  EXPECT_NE(std::find(names.begin(), names.end(), *column), names.end());
  EXPECT_EQ(records(file).size(), 2u);
  EXPECT_NE(shown().find("mox`e nie byc` trwal`a"), std::string::npos) << shown();
  EXPECT_EQ(shown().find("nie powiodl`a sie`"), std::string::npos) << shown();
}

TEST_F(Restructure, TableHeldElsewhereIsNotTouched) {
  userTable(10, {"00001"});
  const std::string file = tableFile("KDR_10");
  const std::string data = fileBytes(file);
  // Even a shared handle is enough to make the change fail, so the rebuild needs the table to
  // itself.
  auto other = dbf::Table::open(file, dbf::Share::Shared);
  EXPECT_FALSE(dictionary::MOD_BAZE(rt(), "AB ", 10, {'C', 10, 0, false}));
  other.reset();
  EXPECT_EQ(fileBytes(file), data);
  EXPECT_NE(shown().find("KDR_10"), std::string::npos);
}

TEST_F(Restructure, CategoriesWithoutTableAreRefused) {
  for (int code : {3, 4, 77}) {
    // Cleared for each code, so that a message left from the previous one cannot satisfy the
    // check.
    messages.clear();
    EXPECT_FALSE(dictionary::MOD_BAZE(rt(), "AB ", code, {'C', 10, 0, false})) << code;
    EXPECT_FALSE(messages.empty()) << code;
  }
}

TEST_F(Restructure, ChangeAndDropKeepTheOtherValues) {
  userTable(10, {"00001", "00002"});
  const std::string file = tableFile("KDR_10");
  ASSERT_TRUE(dictionary::MOD_BAZE(rt(), "A1 ", 10, {'C', 4, 0, false}));
  ASSERT_TRUE(dictionary::MOD_BAZE(rt(), "A2 ", 10, {'N', 5, 0, false}));
  {
    ASSERT_TRUE(rt().OPEN_SET_("KDR_10", "E"));
    dbf::Area& k = ws().select("KDR_10");
    k.goTop();
    k.put("DK413120", Value("abcd"));
    k.put("DK413220", Value(42));
    k.commit();
    // Closed again before the next change, which needs the file free.
    rt().CLOSE_ONLY_("KDR_10");
  }
  // The column name is given in lower case on purpose: it has to match DK413120 regardless of
  // case.
  ASSERT_TRUE(dictionary::changeItemColumn(rt(), 10, "dk413120", 8, 0));
  EXPECT_EQ(column(file, "DK413120").len, 8);
  // Widening from 4 to 8 keeps "abcd" on the left and pads it with four blanks. The neighbouring
  // numeric column must still read 42.
  EXPECT_EQ(records(file)[0].at("DK413120"), "abcd    ");
  EXPECT_EQ(records(file)[0].at("DK413220"), std::to_string(42.0));

  ASSERT_TRUE(dictionary::dropItemColumn(rt(), 10, "DK413120"));
  EXPECT_EQ(columns(file), (std::vector<std::string>{"NR_PRAC", "DK413220"}));
  EXPECT_EQ(records(file)[0].at("DK413220"), std::to_string(42.0));
  EXPECT_EQ(records(file)[1].at("NR_PRAC"), "00002");

  // what is not an item column is not dropped
  for (const char* c : {"NR_PRAC", "DK999999"}) EXPECT_FALSE(dictionary::dropItemColumn(rt(), 10, c)) << c;
  // A refused drop must leave the layout as it was, both for a column that is no item and for one
  // that does not exist.
  EXPECT_EQ(columns(file), (std::vector<std::string>{"NR_PRAC", "DK413220"}));
}

TEST_F(Restructure, DroppingAMainColumnLowersMainConst) {
  ASSERT_TRUE(dictionary::MOD_BAZE(rt(), "M1 ", 1, {'C', 3, 0, true}));
  // Taken after the column was added, so the drop must bring the count to one less than this. The
  // change of width in between must not move it.
  const double mainConst = rt().vars().find("main_const")->num();
  ASSERT_TRUE(dictionary::changeItemColumn(rt(), 1, "DK4D3120", 5, 0));
  EXPECT_EQ(rt().vars().find("main_const")->num(), mainConst);
  ASSERT_TRUE(dictionary::dropItemColumn(rt(), 1, "DK4D3120"));
  EXPECT_EQ(rt().vars().find("main_const")->num(), mainConst - 1);
  for (const auto& c : columns(tableFile("MAIN"))) EXPECT_NE(c, "DK4D3120");
}

TEST_F(Restructure, DisplayedLength) {
  // One row of the dictionary with the text expected for it. Results are two characters wide,
  // right-aligned, so zero is " 0". A length of 3 can show as 14, 20 or 10 when slownik is set,
  // depending on typ_sl and mnemo, and a plain item shows its own length.
  struct Case {
    int dlugosc;
    bool slownik;
    const char* typSl;
    bool mnemo;
    const char* shown;
  } cases[] = {
      {0, false, " ", false, " 0"},  {-1, true, "1", false, " 0"}, {12, false, " ", false, "12"},
      {3, true, "1", false, "14"},   {3, true, " ", false, "14"},  {3, true, " ", true, "20"},
      {3, true, "2", false, "20"},   {3, true, "3", false, "10"},  {3, true, "4", true, "10"},
  };
  ASSERT_TRUE(rt().OPEN_SET_("DANE_KD", "E"));
  dbf::Area& d = ws().select("DANE_KD");
  // A single record is rewritten for each case, so every field a case depends on has to be put
  // again or it would carry over from the case before.
  d.appendBlank();
  for (const auto& c : cases) {
    d.put("dlugosc", Value(c.dlugosc));
    d.put("slownik", Value(c.slownik));
    d.put("typ_sl", Value(c.typSl));
    d.put("mnemo", Value(c.mnemo));
    EXPECT_EQ(dictionary::PODAJ_DL(d, 20), c.shown) << c.dlugosc << c.slownik << c.typSl << c.mnemo;
  }
}

}  // namespace
}  // namespace dicttest
