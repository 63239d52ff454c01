#include <gtest/gtest.h>

#include <filesystem>

#include "core/error.hpp"
#include "dbf/workspace.hpp"
#include "testutil.hpp"

using core::Value;
using dbf::Area;
using dbf::Expr;
using dbf::Share;
using dbf::Workspace;

namespace {

class WorkspaceTest : public dbftest::TempDir {
protected:
  // A table of n records with KOD "k<i>" and NR i.
  std::string makeTable(const std::string& name, int n, Share share = Share::Exclusive) {
    const auto p = path(name);
    dbf::Table::create(p, {{"KOD", 'C', 4, 0}, {"NR", 'N', 4, 0}});
    Workspace ws;
    Area& a = ws.open(p, "", share);
    for (int i = 1; i <= n; ++i) {
      a.appendBlank();
      a.put("kod", Value(std::string("k").append(std::to_string(i))));
      a.put("NR", Value(i));
    }
    return p;
  }
  static std::vector<int> walk(Area& a) {
    std::vector<int> seen;
    for (a.goTop(); !a.eof(); a.skip()) seen.push_back(static_cast<int>(a.get("NR").num()));
    return seen;
  }
};

TEST_F(WorkspaceTest, AreasAliasesAndSelection) {
  const auto p1 = makeTable("first.dbf", 2);
  const auto p2 = makeTable("Second.DBF", 1);
  Workspace ws;
  Area& a = ws.open(p1);
  EXPECT_EQ(a.number(), 1);
  EXPECT_EQ(a.alias(), "FIRST");
  Area& b = ws.open(p2, "sec");
  EXPECT_EQ(b.number(), 2);
  EXPECT_EQ(ws.selected(), 2);
  EXPECT_EQ(ws.areaOf("SEC"), 2);
  EXPECT_EQ(ws.areaOf("nothing"), 0);
  EXPECT_THROW(ws.open(p1, "Sec"), core::ArgumentError);
  EXPECT_EQ(ws.select("first").number(), 1);
  a.goTo(2);
  const auto saved = ws.save();
  ws.select(2);
  a.goTop();
  ws.restore(saved);
  EXPECT_EQ(ws.selected(), 1);
  EXPECT_EQ(a.recno(), 2u);
  const auto v = ws.layoutVersion();
  ws.close("first");
  EXPECT_NE(ws.layoutVersion(), v);
  EXPECT_EQ(ws.find("first"), nullptr);
  EXPECT_EQ(ws.lowestFree(), 1);
  Area& c = ws.open(p1, "again");
  EXPECT_EQ(c.number(), 1);
  // FieldProvider side.
  EXPECT_EQ(ws.fieldPos(1, "nr"), 2);
  Value out;
  c.goTo(2);
  ws.getField(1, 1, out);
  EXPECT_EQ(out.str(), "k2  ");
  ws.setSelected(0);  // areas 1 and 2 are in use
  EXPECT_EQ(ws.selected(), 3);
  EXPECT_EQ(ws.current(), nullptr);
  EXPECT_EQ(ws.open(p2).number(), 3);
  ws.closeAll();
  EXPECT_EQ(ws.current(), nullptr);
}

TEST_F(WorkspaceTest, NavigationEofBofPhantomAndDeleted) {
  const auto p = makeTable("nav.dbf", 5);
  Workspace ws;
  Area& a = ws.open(p, "", Share::Exclusive);
  EXPECT_EQ(walk(a), (std::vector<int>{1, 2, 3, 4, 5}));
  a.goTo(2);
  a.deleteRecord();
  a.goTo(5);
  a.deleteRecord();
  EXPECT_EQ(walk(a), (std::vector<int>{1, 3, 4}));
  a.goBottom();
  EXPECT_EQ(a.recno(), 4u);
  a.skip();
  EXPECT_TRUE(a.eof());
  EXPECT_EQ(a.recno(), 6u);
  EXPECT_EQ(a.get("KOD").str(), "    ");  // phantom is blank
  EXPECT_EQ(a.get("NR").num(), 0);
  a.skip(-1);
  EXPECT_EQ(a.recno(), 4u);
  a.goTop();
  a.skip(-1);
  EXPECT_TRUE(a.bof());
  EXPECT_FALSE(a.eof());
  EXPECT_EQ(a.recno(), 1u);
  a.skip(2);
  EXPECT_EQ(a.recno(), 4u);
  a.skip(-50);
  EXPECT_TRUE(a.bof());
  EXPECT_EQ(a.recno(), 1u);
  a.skip(50);
  EXPECT_TRUE(a.eof());
  a.goTo(2);  // GOTO reaches a deleted record
  EXPECT_TRUE(a.deleted());
  a.recall();
  EXPECT_EQ(walk(a), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(a.recCount(), 5u);
  a.goTo(99);
  EXPECT_TRUE(a.eof());
  a.pack();
  EXPECT_EQ(a.recCount(), 4u);
  EXPECT_EQ(walk(a), (std::vector<int>{1, 2, 3, 4}));
  a.zap();
  EXPECT_EQ(a.recCount(), 0u);
  a.goTop();
  EXPECT_TRUE(a.eof());
  EXPECT_TRUE(a.bof());
}

TEST_F(WorkspaceTest, SharedWritesNeedLocksAndAreSeenByOthers) {
  const auto p = makeTable("sh.dbf", 3);
  Workspace w1, w2;
  Area& a = w1.open(p, "", Share::Shared);
  Area& b = w2.open(p, "", Share::Shared);
  a.goTo(1);
  EXPECT_THROW(a.put("KOD", Value("x")), core::Error);
  ASSERT_TRUE(a.lock());
  EXPECT_FALSE(b.lock(1u));
  a.put("KOD", Value("new"));
  a.skip(0);  // flush
  b.goTo(1);
  EXPECT_EQ(b.get("KOD").str(), "new ");
  a.appendBlank();  // locked and current, releases record 1
  EXPECT_EQ(a.recno(), 4u);
  a.put("NR", Value(44));
  a.commit();
  EXPECT_TRUE(b.lock(1u));
  EXPECT_FALSE(b.lock(4u));
  EXPECT_EQ(b.recCount(), 4u);
  b.goBottom();
  EXPECT_EQ(b.get("NR").num(), 44);
  a.unlockAll();
  EXPECT_TRUE(b.lockFile());
  EXPECT_FALSE(a.lock(2u));
  b.unlockAll();
  // Exclusive refused while the other is open.
  Workspace w3;
  EXPECT_THROW(w3.open(p, "x", Share::Exclusive), core::Error);
  EXPECT_EQ(w3.find("x"), nullptr);
  EXPECT_THROW(a.pack(), core::Error);
}

TEST_F(WorkspaceTest, FiltersWithCompiledConditions) {
  const auto p = makeTable("f.dbf", 6);
  Workspace ws;
  Area& a = ws.open(p);
  int limit = 3;
  ws.setCompiler([&ws, &limit](std::string_view text, bool) {
    return Expr{std::string(text), [&ws, &limit] {
                  Value v;
                  ws.getField(ws.selectedArea(), ws.fieldPos(ws.selectedArea(), "NR"), v);
                  return Value(v.num() > limit);
                }};
  });
  a.setFilter("nr > limit");
  EXPECT_EQ(a.filterText(), "nr > limit");
  EXPECT_EQ(walk(a), (std::vector<int>{4, 5, 6}));
  a.goTop();
  a.skip(-1);
  EXPECT_TRUE(a.bof());
  EXPECT_EQ(a.recno(), 4u);
  limit = 10;
  a.goTop();
  EXPECT_TRUE(a.eof());
  EXPECT_TRUE(a.bof());
  a.setFilter(" ");
  EXPECT_EQ(a.filterText(), "");
  EXPECT_EQ(walk(a).size(), 6u);
}

TEST_F(WorkspaceTest, RelationByRecordNumberFollowsParent) {
  const auto pp = makeTable("parent.dbf", 3);
  const auto pc = makeTable("child.dbf", 2);
  Workspace ws;
  Area& c = ws.open(pc, "child");
  Area& par = ws.open(pp, "parent");
  par.setRelation(c, Expr{"nr", [&ws] { return ws.current()->get("NR"); }});
  par.goTop();
  EXPECT_EQ(c.recno(), 1u);
  par.skip();
  EXPECT_EQ(c.get("KOD").str(), "k2  ");
  par.skip();
  EXPECT_TRUE(c.eof());
  par.clearRelations();
  par.goTop();
  EXPECT_TRUE(c.eof());
}

TEST_F(WorkspaceTest, StructureCopiesAndAppendFrom) {
  const auto src = path("src.dbf");
  dbf::Table::create(src, {{"KOD", 'C', 6, 0}, {"KWOTA", 'N', 6, 2}, {"DATA", 'D', 8, 0}, {"ONLY", 'L', 1, 0}});
  Workspace ws;
  Area& s = ws.open(src, "src", Share::Exclusive);
  const double amounts[] = {12.5, 999.99, 1.49};
  for (double amt : amounts) {
    s.appendBlank();
    s.put("KOD", Value("abcdef"));
    s.put("KWOTA", Value(amt));
    s.put("DATA", Value(core::Date{dbf::julianDay(2024, 3, 1)}));
  }
  s.goTo(2);
  s.deleteRecord();
  // DBSTRUCT / DBCREATE round trip through arrays.
  auto arr = dbf::structToArray(s.table().structure());
  EXPECT_EQ(arr.arr()->size(), 4u);
  EXPECT_EQ((*(*arr.arr())[1].arr())[0].str(), "KWOTA");
  auto st = dbf::structFromArray(arr);
  EXPECT_EQ(st[1].len, 6);
  EXPECT_EQ(st[1].dec, 2);
  // COPY STRUCTURE EXTENDED, then CREATE FROM.
  dbf::copyStructureExtended({{"WIDE", 'C', 960, 0}, {"N", 'N', 6, 2}}, path("ext.dbf"));
  auto back = dbf::structureFromExtended(path("ext.dbf"));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].len, 960);
  EXPECT_EQ(back[1].dec, 2);
  // APPEND FROM by field name: missing fields skipped, deleted rows skipped,
  // widths and types converted by the target.
  const auto dst = path("dst.dbf");
  dbf::Table::create(dst, {{"KOD", 'C', 3, 0}, {"KWOTA", 'N', 3, 0}, {"DATA", 'C', 8, 0}, {"EXTRA", 'N', 2, 0}});
  Area& d = ws.open(dst, "dst", Share::Exclusive);
  d.appendFrom(s);
  EXPECT_EQ(d.recCount(), 2u);
  d.goTop();
  EXPECT_EQ(d.get("KOD").str(), "abc");
  EXPECT_EQ(d.get("KWOTA").num(), 13);
  EXPECT_EQ(d.get("DATA").str(), "        ");  // D into C: left blank
  d.skip();
  EXPECT_EQ(d.get("KWOTA").num(), 1);
  ws.close("src");
  d.appendFrom(src, Expr{"kwota > 10", [&ws] { return Value(ws.current()->get("KWOTA").num() > 10); }});
  EXPECT_EQ(d.recCount(), 3u);
  EXPECT_EQ(ws.selected(), d.number());
  EXPECT_EQ(ws.find("_APPFROM2"), nullptr);
}

}  // namespace
