// Items, codes, layout records and the structure of the values tables.
#include <filesystem>

#include "fixture.hpp"
#include "core/strings.hpp"
#include "expr/error.hpp"
#include "shell/startup.hpp"
#include "suite/catalogue.hpp"
#include "vars/store.hpp"

namespace {

using namespace mtest;
namespace fs = std::filesystem;

// Works on tables opened as sets in the program's workspace: a test fills the item or layout
// table, calls the monthly functions on its area and reads the outcome back. Structure checks
// instead open the table's file a second time, so they see what a restructure left on disk and not
// what an open area remembers. Where a set sits in an inner block, the block's end closes it
// before the values tables are restructured.
class Records : public MonthlyTest {
protected:
  // Gives the names upper-cased and in file order. A values table starts with nr_prac, rok and
  // mies, so callers skip three names to reach the D and G pairs of the items.
  std::vector<std::string> fieldsOf(const char* table) {
    auto t = dbf::Table::open(rt().catalogue().tableFile(*rt().catalogue().find(table)), dbf::Share::Shared);
    std::vector<std::string> out;
    for (const auto& f : t->structure()) out.push_back(core::UPPER(f.name));
    return out;
  }
};

// The next code is one above the highest present, not the first gap: X01, X02 and X04 give X05
// although X03 is free. Once X04 is deleted the highest is X02, so X03 comes next. With X99
// present there is no code to give, even though most lower ones are unused.
TEST_F(Records, CodesFollowTheHighestAndEndAtX99) {
  suite::TableSet set(rt(), "EW_DEF", "E");
  ASSERT_TRUE(set);
  dbf::Area& d = area("EW_DEF");
  EXPECT_EQ(monthly::DAJ_KOD(d), "X01");
  auto add = [&](const char* kod) {
    d.appendBlank();
    d.put("kod", Value(kod));
    d.commit();
  };
  for (const char* k : {"X01", "X02", "X04"}) add(k);
  d.setOrder(1);
  d.goTop();
  // DAJ_KOD has to look through the table for the highest code, yet it must put the caller back on
  // the record it stood on.
  const std::uint32_t here = d.recno();
  EXPECT_EQ(monthly::DAJ_KOD(d), "X05");
  EXPECT_EQ(d.recno(), here);
  d.seek(Value("X04"));
  d.deleteRecord();
  d.commit();
  EXPECT_EQ(monthly::DAJ_KOD(d), "X03");
  add("X98");
  EXPECT_EQ(monthly::DAJ_KOD(d), "X99");
  add("X99");
  EXPECT_EQ(monthly::DAJ_KOD(d), std::nullopt);
}

// The answer is the first item in code order whose formula names the code: X05 stands in the
// formulas of X12 and X20, and X12 is told. An item naming itself counts too, as X21 does, while
// X12 is named by none and gives nullopt.
TEST_F(Records, AFormulaNamingTheCodeKeepsTheItem) {
  defineItems({{"X05", "A", kPresence, ""},
               {"X07", "B", kOvertime, ""},
               {"X12", "C", "   ", "X05+X07"},
               {"X20", "D", "   ", "X05"},
               {"X21", "E", "   ", "X21*2"}});
  suite::TableSet set(rt(), "EW_DEF", "E");
  dbf::Area& d = area("EW_DEF");
  d.setOrder(1);
  EXPECT_EQ(monthly::formulaNaming(d, "X05"), "X12");
  EXPECT_EQ(monthly::formulaNaming(d, "X21"), "X21");
  EXPECT_EQ(monthly::formulaNaming(d, "X07"), "X12");
  EXPECT_EQ(monthly::formulaNaming(d, "X12"), std::nullopt);
  // The text is still in the program's own notation, where a backtick after a letter marks a
  // Polish one; the screen shows the real letter.
  EXPECT_EQ(monthly::cannotDeleteText("X05", "X12")[0], "Kod X05 wyste`puje w algorytmie danej o kodzie: X12");
}

TEST_F(Records, LayoutRecordsOfAnOlderItemList) {
  suite::TableSet set(rt(), "EW_DEF | EW_DEF_P", "EE");
  dbf::Area& d = area("EW_DEF");
  dbf::Area& p = area("EW_DEF_P");
  for (const char* k : {"X01", "X02", "X03"}) {
    d.appendBlank();
    d.put("kod", Value(k));
    d.commit();
  }
  // Three items with two records each, one for days (T) and one for hours (N), make the 6.
  EXPECT_EQ(monthly::LADUJ_EW_P(d, p, "999:99"), 6);
  p.setOrder(1);
  p.goTop();
  // Two skips for each code rely on order 1 keeping a code's records together with T before N.
  // Only the T record has a monthly format here; the format passed in is looked for in f_rokmie of
  // the N record.
  for (const char* k : {"X01", "X02", "X03"}) {
    EXPECT_EQ(p.text("kod"), k);
    EXPECT_EQ(p.text("czy_dzien"), "T");
    EXPECT_EQ(core::TRIM(p.text("f_mies")), "999");
    p.skip();
    EXPECT_EQ(p.text("czy_dzien"), "N");
    EXPECT_EQ(core::TRIM(p.text("f_mies")), "");
    EXPECT_EQ(core::TRIM(p.text("f_rokmie")), "999:99");
    p.skip();
  }
  // any record present: nothing more
  EXPECT_EQ(monthly::LADUJ_EW_P(d, p, "999:99"), 0);
  // Both records of the code must go: the seek afterwards would still find X02 if either were
  // left.
  EXPECT_TRUE(monthly::deleteLayoutRecords(p, "X02"));
  p.setOrder(1);
  EXPECT_FALSE(p.seek(Value("X02")));
}

TEST_F(Records, ValuesTablesFollowTheItemsAndKeepTheirValues) {
  defineItems({{"X01", "A", kPresence, ""}, {"X02", "B", kOvertime, ""}});
  for (const char* t : {"EW_MIES", "EW_MIES1"}) {
    const auto f = fieldsOf(t);
    EXPECT_EQ(std::vector<std::string>(f.begin() + 3, f.end()), (std::vector<std::string>{"D01", "G01", "D02", "G02"})) << t;
  }
  {
    suite::TableSet set(rt(), "EW_MIES", "S");
    dbf::Area& v = area("EW_MIES");
    // The minutes differ by employee, 9631 and 9632, so a later read that lands on the wrong
    // record shows.
    for (int n : {1, 2}) {
      v.appendBlank();
      v.put("nr_prac", Value(nr(n)));
      v.put("rok", Value(2026));
      v.put("mies", Value(12));
      v.put("D01", Value(20.5));
      v.put("G01", Value(9630 + n));
      v.put("G02", Value(60));
      v.commit();
      v.unlock(v.recno());
    }
  }
  // a third item: the values stay, the new fields are 0; the index still finds them
  std::vector<monthly::Item> items{item("X01"), item("X02"), item("X03")};
  const monthly::SyncResult added = monthly::syncValueTables(rt(), items);
  ASSERT_TRUE(added.ok) << added.reason;
  EXPECT_EQ(added.changed, (std::vector<std::string>{"EW_MIES", "EW_MIES1"}));
  {
    suite::TableSet set(rt(), "EW_MIES", "S");
    // Employee 2 is the second record appended, so finding it by key after the rebuild needs a
    // working index and not just the first row.
    auto r = monthly::readMonth(area("EW_MIES"), items, nr(2), 2026, 12);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value("X01").days, 20.5);
    EXPECT_EQ(r->value("X01").minutes, 9632);
    EXPECT_EQ(r->value("X02").minutes, 60);
    EXPECT_EQ(r->value("X03").minutes, 0);
  }
  // nothing to add: no rebuild
  EXPECT_TRUE(monthly::syncValueTables(rt(), items).changed.empty());
  // dropping X02 reopens an open table exclusive
  ASSERT_TRUE(rt().OPEN_SET_("EW_MIES", "E"));
  // The code to drop is given by its digits alone and outweighs the list: items still holds X02,
  // yet D02 and G02 go from both tables and are not added again.
  const monthly::SyncResult dropped = monthly::syncValueTables(rt(), items, "02", true);
  ASSERT_TRUE(dropped.ok) << dropped.reason;
  ASSERT_NE(app().ws.find("EW_MIES"), nullptr);
  EXPECT_TRUE(area("EW_MIES").table().exclusive());
  // Position 0 means that the table has no such field.
  EXPECT_EQ(area("EW_MIES").fieldPos("G02"), 0);
  auto r = monthly::readMonth(area("EW_MIES"), items, nr(1), 2026, 12);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value("X01").minutes, 9631);
  // OPEN_SET_ has no scope to end it, unlike a TableSet, so the set is closed by hand.
  rt().CLOSE_SET_("EW_MIES");
  const auto f1 = fieldsOf("EW_MIES1");
  EXPECT_EQ(std::vector<std::string>(f1.begin() + 3, f1.end()), (std::vector<std::string>{"D01", "G01", "D03", "G03"}));
}

// The limits are worked out from the field's own length and decimals, so the test holds for
// whatever widths the structure has. A field of length 6 with 2 decimals would have 3 whole
// places, as the point takes one: top is 1000 and step 0.01, so 999.99 fits and 1000 does not.
TEST_F(Records, AValueFitsItsFieldUpToTheFieldsWidth) {
  defineItems({{"X01", "A", kPresence, ""}});
  suite::TableSet set(rt(), "EW_MIES", "S");
  dbf::Area& v = area("EW_MIES");
  for (const char* name : {"D01", "G01"}) {
    const int pos = v.fieldPos(name);
    const dbf::Field& f = v.field(pos);
    // the widest whole part the field holds, and one digit more
    const int whole = f.dec > 0 ? f.len - f.dec - 1 : f.len;
    double top = 1;
    for (int i = 0; i < whole; ++i) top *= 10;
    double step = 1;  // the field's last place
    for (int i = 0; i < f.dec; ++i) step /= 10;
    EXPECT_TRUE(monthly::fitsField(v, pos, top - step)) << name;
    EXPECT_FALSE(monthly::fitsField(v, pos, top)) << name;
    // The minus sign takes one whole place, so the negative limit is ten times smaller: in a field
    // of length 6 with 2 decimals, -99.99 fits and -100 does not.
    EXPECT_TRUE(monthly::fitsField(v, pos, -(top / 10 - step))) << name;
    EXPECT_FALSE(monthly::fitsField(v, pos, -(top / 10))) << name;
    EXPECT_TRUE(monthly::fitsField(v, pos, 0)) << name;
  }
}

TEST_F(Records, ARestructureThatCannotTakeTheTableLeavesItAsItWas) {
  defineItems({{"X01", "A", kPresence, ""}});
  std::vector<std::string> shown;
  // another holder of EW_MIES1 (an open of its own, as another workstation's)
  auto held = dbf::Table::open(rt().catalogue().tableFile(*rt().catalogue().find("EW_MIES1")), dbf::Share::Shared);
  const auto before = fieldsOf("EW_MIES1");
  std::vector<monthly::Item> items{item("X01"), item("X02")};
  // Adding X02 needs EW_MIES1 to itself, which the shared open above prevents. The result names
  // the table that could not be taken, and its fields must be as they were.
  const monthly::SyncResult res = monthly::syncValueTables(rt(), items);
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(res.table, "EW_MIES1");
  EXPECT_EQ(fieldsOf("EW_MIES1"), before);
  held.reset();
  EXPECT_TRUE(monthly::syncValueTables(rt(), items).ok);
  // The same call succeeds once the holder is gone, and the two more fields are X02's D and G.
  EXPECT_EQ(fieldsOf("EW_MIES1").size(), before.size() + 2);
}

}  // namespace

namespace {

using namespace mtest;

class Checks : public MonthlyTest {};

// OK_DZ_DF compares the current record with the one before (-1) or after (1) it. Records 3 and 4
// are both X02 with T, so each refuses the other with a message; record 5 is refused without one,
// for its own blank row.
TEST_F(Checks, ALayoutRecordAgainstItsNeighbour) {
  suite::TableSet set(rt(), "EW_DEF_P", "E");
  ASSERT_TRUE(set);
  dbf::Area& p = area("EW_DEF_P");
  struct Row {
    const char* kod;
    const char* row;
    int kolMies;
  } rows[] = {{"X01", "T", 3}, {"X01", "N", 4}, {"X02", "T", 5}, {"X02", "T", 6}, {"X03", " ", 7}, {"X04", "N", 0}};
  for (const Row& r : rows) {
    p.appendBlank();
    p.put("kod", Value(r.kod));
    p.put("czy_dzien", Value(r.row));
    p.put("kol_mies", Value(r.kolMies));
    p.commit();
  }
  // Order 0 is the order of appending, so the record numbers in the cases match the rows above and
  // a neighbour is the next or previous number.
  p.setOrder(0);
  struct Case {
    std::uint32_t rec;
    int which;
    bool ok, told;
  } cases[] = {
      {1, 1, true, false},   // the other row of the item
      {1, -1, true, false},  // nothing before the first record
      {3, 1, false, true},   // the same row twice
      {4, -1, false, true},
      {4, 1, true, false},
      {5, 1, false, false},  // a row neither T nor N
      {6, 1, true, false},   // no monthly-card column
      {2, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rec) + " " + std::to_string(c.which));
    p.goTo(c.rec);
    std::string shown;
    // The key that lets the message go is scripted only where one is expected. A missing message
    // would leave F12 unread, which the scriptDone check catches.
    if (c.told) {
      keys->then([&] { shown = screen(); });
      keys->script("F12");
    }
    const Value ok = shell::runPublic(app(), "OK_DZ_DF", std::vector<Value>{Value(c.which)});
    EXPECT_EQ(ok.logical(), c.ok);
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_EQ(shown.find("Już wskazano taką pozycję") != std::string::npos, c.told) << shown;
    // Looking at the neighbour must not leave the table standing on it.
    EXPECT_EQ(p.recno(), c.rec);
  }
  // a format checked for the record's own monthly column: blank with column 3, then with column 0 given
  p.goTo(1);
  keys->script("F12");
  EXPECT_FALSE(shell::runPublic(app(), "CZY_FRM_OK", std::vector<Value>{Value("   ")}).logical());
  // The column passed in replaces the record's own 3: with column 0 a blank format is accepted.
  // The single F12 is for the first call's message, so this one must show none.
  EXPECT_TRUE(shell::runPublic(app(), "CZY_FRM_OK", std::vector<Value>{Value("   "), Value(0)}).logical());
  EXPECT_TRUE(keys->scriptDone());
}

TEST_F(Checks, OOPSShowsTheCallersLinesAndLeavesTheSequence) {
  // The frame bounds the life of the private variable declared next, through which OOPS gets its
  // lines, as it is called without arguments.
  vars::Store::Frame frame(app().vars);
  app().vars.declarePrivate("__moj_kom") =
      Value::array(core::Array{Value("Bl`e`dnie zdefiniowany algorytm dla danej: X03"), Value("(Suma)")});
  std::string shown;
  keys->then([&] { shown = screen(); });
  keys->script("F12");
  bool after = false;
  // OOPS does not return to its caller: it leaves the whole sequence, which then answers false, so
  // the assignment after the call is never reached.
  const bool ran = expr::sequence([&] {
    shell::runPublic(app(), "OOPS", {});
    after = true;
  });
  EXPECT_FALSE(ran);
  EXPECT_FALSE(after);
  EXPECT_NE(shown.find("Błędnie zdefiniowany algorytm dla danej: X03"), std::string::npos) << shown;
  EXPECT_NE(shown.find("(Suma)"), std::string::npos) << shown;
}

}  // namespace
