// Keys, FOR conditions, filters and relations from expression texts.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "dbf/workspace.hpp"
#include "expr/builtins.hpp"
#include "expr/compiler.hpp"
#include "testutil.hpp"

using core::Value;
using dbf::Area;
using dbf::Share;

namespace {

// Runs expression texts through a workspace: index keys, FOR conditions, filters and relations are
// given as text, compiled against the fixture's context and checked by the record numbers they
// yield. SetUp must register the builtins and hand the context to the workspace before makePrac
// builds its tags, since their keys call functions such as DTOS and STR.
class ExprTest : public dbftest::TempDir {
protected:
  vars::Store store;
  expr::Registry reg;
  dbf::Workspace ws;
  // Declared last because its initializer takes the three members above, and members are
  // constructed in declaration order.
  expr::Context ctx{store, reg, &ws, &ws.tableFunctions()};

  void SetUp() override {
    TempDir::SetUp();
    expr::registerBuiltins(reg);
    ws.useExpressions(ctx);
  }
  void TearDown() override {
    // Must happen here: ctx is destroyed before ws, so tables left open would outlive the context
    // their expressions use.
    ws.closeAll();
    TempDir::TearDown();
  }
  // Leaves the table open exclusively as "prac"; a test that wants it shared calls closeAll first.
  std::string makePrac() {
    const auto p = path("prac.dbf");
    dbf::Table::create(p, {{"NR_PRAC", 'C', 5, 0}, {"DATA", 'D', 8, 0}, {"NAZWISKO", 'C', 12, 0}, {"KOD_ZS", 'N', 2, 0}});
    Area& a = ws.open(p, "prac", Share::Exclusive);
    struct Row {
      const char* nr;
      int d;
      // The rows hold a repeated number, an empty one and mixed-case names, so each tag gives an
      // order of its own.
      const char* name;
      int kod;
    } rows[] = {{"00002", 3, "Nowak", 1}, {"00001", 2, "kowalski", 2}, {"00001", 1, "Adamski", 1},
                {"", 5, "Bez", 3},        {"00003", 4, "zieba", 2}};
    for (auto& r : rows) {
      a.appendBlank();
      a.put("nr_prac", Value(r.nr));
      a.put("data", Value(core::Date{dbf::julianDay(2024, 1, r.d)}));
      a.put("nazwisko", Value(r.name));
      a.put("kod_zs", Value(r.kod));
    }
    a.indexOn("PRACDATA", "nr_prac+DTOS(data)", "!EMPTY(nr_prac)");
    a.indexOn("NAZW", "_PL(nazwisko)");
    a.indexOn("KODREC", "STR(kod_zs,2)+STR(RECNO(),5)");
    return p;
  }
  // Follows the current order, filter and scope, and leaves the area at end of file.
  static std::vector<std::uint32_t> walk(Area& a) {
    std::vector<std::uint32_t> r;
    for (a.goTop(); !a.eof(); a.skip()) r.push_back(a.recno());
    return r;
  }
};

// A record appended on a shared table, whose key holds its own number, is
// written once, under that number.
TEST_F(ExprTest, AKeyOfTheRecordsNumberTakesTheAppendedOne) {
  const auto p = makePrac();
  ws.closeAll();
  Area& a = ws.open(p, "prac", Share::Shared);
  a.appendBlank();
  a.put("nr_prac", Value("00004"));
  a.put("kod_zs", Value(7));
  a.unlockAll();
  EXPECT_EQ(a.recCount(), 6u);
  a.setOrder("KODREC");
  // STR(7,2) gives " 7" and STR(6,5) gives "    6".
  ASSERT_TRUE(a.seek(Value(" 7    6")));
  EXPECT_EQ(a.recno(), 6u);
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{1, 3, 2, 5, 4, 6}));
}

TEST_F(ExprTest, KeysAndForConditionsFromText) {
  const auto p = makePrac();
  ws.closeAll();
  Area& a = ws.open(p, "prac", Share::Shared);  // tags compiled from the index file
  EXPECT_EQ(a.orderCount(), 3);
  a.setOrder("PRACDATA");
  EXPECT_EQ(a.orderFor(1), "!EMPTY(nr_prac)");
  // Record 4 has an empty number and fails the FOR condition; 3 precedes 2 because their equal
  // numbers are followed by 20240101 and 20240102.
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{3, 2, 1, 5}));
  EXPECT_EQ(a.keyCount(), 4u);
  EXPECT_TRUE(a.seek(Value("00001")));
  EXPECT_EQ(a.recno(), 3u);
  EXPECT_TRUE(a.seek(Value("0000120240102")));
  EXPECT_EQ(a.recno(), 2u);
  EXPECT_EQ(a.keyValue().str(), "0000120240102");
  a.setOrder("NAZW");
  // Case is ignored: by plain bytes "kowalski" (2) would come after "Nowak" (1).
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{3, 4, 2, 1, 5}));
  a.setOrder(3);
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{1, 3, 2, 5, 4}));
  EXPECT_TRUE(a.seek(Value(" 2")));
  EXPECT_EQ(a.recno(), 2u);
  // Bounds match as key prefixes, so equal ones still span records 1 and 3.
  a.setScope(Value(" 1"), Value(" 1"));
  EXPECT_EQ(a.keyCount(), 2u);
}

TEST_F(ExprTest, FiltersNameVariablesAndSeeksRespectThem) {
  makePrac();
  Area& a = *ws.find("prac");
  store.declarePrivate("_kod") = Value(2);
  a.setFilter("kod_zs == ( _kod )");
  EXPECT_EQ(a.filterText(), "kod_zs == ( _kod )");
  a.setOrder("PRACDATA");
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{2, 5}));
  EXPECT_TRUE(a.seek(Value("00001")));
  // Record 3 is the first key with this number, but its kod_zs is 1, so the seek goes on to 2.
  EXPECT_EQ(a.recno(), 2u);
  EXPECT_FALSE(a.seek(Value("00002")));
  EXPECT_TRUE(a.eof());
  // The filter reads the variable at each evaluation, so no new setFilter is needed.
  store.assign("_kod", Value(1));
  a.setOrder(0);
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{1, 3}));
  a.setFilter("");
  EXPECT_EQ(walk(a).size(), 5u);
  EXPECT_THROW(a.setFilter("kod_zs >"), core::Error);
}

TEST_F(ExprTest, RelationsByKeyText) {
  makePrac();
  const auto up = path("urlopy.dbf");
  dbf::Table::create(up, {{"NR_PRAC", 'C', 5, 0}, {"DNI", 'N', 3, 0}});
  Area& u = ws.open(up, "urlopy", Share::Exclusive);
  for (const char* nr : {"00003", "00009", "00001"}) {
    u.appendBlank();
    u.put("NR_PRAC", Value(nr));
  }
  Area& prac = *ws.find("prac");
  prac.setOrder("PRACDATA");
  u.setRelation(prac, "urlopy->nr_prac");
  std::vector<std::uint32_t> seen;
  for (u.goTop(); !u.eof(); u.skip()) seen.push_back(prac.eof() ? 0 : prac.recno());
  // 00009 has no match and leaves prac at end of file, noted as 0; 00001 lands on its earliest
  // date, record 3.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{5, 0, 3}));
  // The expression layer reads the related record through alias->field.
  u.goTop();
  EXPECT_EQ(expr::evaluate(ctx, "prac->nazwisko").str(), "zieba       ");
  // Without an alias, RECNO() answers for urlopy, although prac stands on record 5.
  EXPECT_EQ(expr::evaluate(ctx, "RECNO()").num(), 1);
  u.skip();
  // At end of file a character field reads as blanks of its full width.
  EXPECT_EQ(expr::evaluate(ctx, "prac->nazwisko").str(), std::string(12, ' '));
}

}  // namespace
