/*
 * Checks how mainTwoFields brings an older MAIN_2 table up to the current structure. Each test
 * derives its old layout from the current one through layout, writes a table with it, runs the
 * conversion and reads back fields and values. The return value tells whether the table was
 * changed, so a table that is already current must give false and keep its bytes. The joining of
 * account parts is also tested by itself, without a table.
 */
#include <gtest/gtest.h>

#include "upgrade/main2_fields.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"
#include "upgrade_testutil.hpp"

namespace {

namespace fs = std::filesystem;
using upgradetest::makeTable;
using upgradetest::names;

class MainTwo : public treetest::TempDir {
protected:
  void SetUp() override {
    TempDir::SetUp();
    c = std::make_unique<upgrade::UpgradeContext>(dir_, ws);
    c->catalogue.dbp = {"MERVO\\"};
    c->catalogue.dbn = {{"MAIN_2", 2, "MAIN_2", 11}};
  }
  void TearDown() override {
    ws.closeAll();
    TempDir::TearDown();
  }
  // Lower case on disk while the catalogue has upper case, so the conversion has to find the file
  // whatever the case of its name.
  fs::path file() { return dir_ / "mervo" / "main_2.dbf"; }
  // The current structure with edits: fields dropped, resized or added at the end.
  dbf::Structure layout(std::initializer_list<std::string> drop, std::initializer_list<dbf::FieldSpec> change) {
    // Names are raised to upper case first because the comparisons below are exact; drop and
    // change must therefore use upper case too. Drops come before changes, so a field named in
    // both returns at the end, whereas a field that is only changed keeps its place.
    dbf::Structure s = upgrade::structureOf(*upgrade::findTable("MAIN_2"));
    for (auto& f : s)
      for (char& ch : f.name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const auto& d : drop) std::erase_if(s, [&](const dbf::FieldSpec& f) { return f.name == d; });
    for (const auto& ch : change) {
      auto it = std::find_if(s.begin(), s.end(), [&](const dbf::FieldSpec& f) { return f.name == ch.name; });
      if (it == s.end()) s.push_back(ch);
      else *it = ch;
    }
    return s;
  }
  dbf::Workspace ws;
  std::unique_ptr<upgrade::UpgradeContext> c;
};

TEST_F(MainTwo, CurrentStructureIsLeft) {
  makeTable(file(), layout({}, {}), {{{"NR_PRAC", "    1"}}});
  const auto before = slurp(file());
  EXPECT_FALSE(upgrade::mainTwoFields(*c));
  EXPECT_EQ(slurp(file()), before);
}

// KONTO2 to KONTO5 hold 1020, blank, 4440 and 17, which become 1020-4440-17 in the widened KONTO2;
// likewise 99 and 88 become 99-88 in KONTO2_3. The second row, flagged true in the last argument,
// is not in the converted table.
TEST_F(MainTwo, OldAccountsJoinedFieldsAddedAndWidened) {
  makeTable(file(),
            layout({"KONTO2_2", "ZIPCODE"}, {{"KONTO2", 'C', 26, 0},
                                             {"REZYDENT", 'C', 1, 0},
                                             {"KONTO3", 'C', 8, 0},
                                             {"KONTO4", 'C', 8, 0},
                                             {"KONTO5", 'C', 8, 0},
                                             {"KONTO3_3", 'C', 8, 0}}),
            {{{"NR_PRAC", "    1"}, {"KONTO2", "1020 "}, {"KONTO4", "4440"}, {"KONTO5", "17"}, {"REZYDENT", "T"},
              {"KONTO2_3", "99"}, {"KONTO3_3", "88"}},
             {{"NR_PRAC", "    2"}}},
            {false, true});
  EXPECT_TRUE(upgrade::mainTwoFields(*c));
  const auto s = upgradetest::structureOfFile(file());
  const auto n = names(s);
  EXPECT_EQ(n.back(), "ZIPCODE");
  EXPECT_EQ(std::count(n.begin(), n.end(), "KONTO2_2"), 0);  // not added when missing
  EXPECT_EQ(std::count(n.begin(), n.end(), "KONTO3"), 0);
  for (const auto& f : s) {
    if (f.name == "KONTO2") {
      EXPECT_EQ(f.len, 48);
    }
    if (f.name == "REZYDENT") {
      EXPECT_EQ(f.type, 'C');
    }
  }
  ws.setAutoIndex(false);
  dbf::Area& a = ws.open(file().string(), "M", dbf::Share::Exclusive);
  EXPECT_EQ(a.recCount(), 1u);
  EXPECT_EQ(treetest::trim(a.text("KONTO2")), "1020-4440-17");
  EXPECT_EQ(treetest::trim(a.text("KONTO2_3")), "99-88");
  EXPECT_EQ(a.text("REZYDENT"), "T");
  ws.closeAll();
  const auto after = slurp(file());
  // A second run finds nothing left to convert.
  EXPECT_FALSE(upgrade::mainTwoFields(*c));
  EXPECT_EQ(slurp(file()), after);
}

// KONTO2 itself is missing here, so it has to be created to receive 111-222 from the two parts.
TEST_F(MainTwo, PartsWithoutJoinedFieldKeepTheirDigits) {
  makeTable(file(), layout({"KONTO2"}, {{"KONTO3", 'C', 8, 0}, {"KONTO4", 'C', 8, 0}}),
            {{{"NR_PRAC", "    1"}, {"KONTO3", "111"}, {"KONTO4", "222"}}});
  EXPECT_TRUE(upgrade::mainTwoFields(*c));
  ws.setAutoIndex(false);
  dbf::Area& a = ws.open(file().string(), "M", dbf::Share::Exclusive);
  EXPECT_EQ(treetest::trim(a.text("KONTO2")), "111-222");
}

// Parts are trimmed and blank ones skipped before joining, so no dash is doubled or left at an
// end: a lone 5 stays 5, and four blanks give an empty text.
TEST_F(MainTwo, JoinAccountParts) {
  struct {
    const char *a, *b, *c, *d, *want;
  } cases[] = {{"1020 ", "", "4440", "17", "1020-4440-17"}, {"", "", "", "5", "5"}, {"", " ", "", "", ""},
               {" 1", "2 ", "3", "4", "1-2-3-4"}};
  for (const auto& k : cases) EXPECT_EQ(upgrade::tworz_konto(k.a, k.b, k.c, k.d), k.want);
}

}  // namespace
