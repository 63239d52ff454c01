#include <gtest/gtest.h>

#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "expr/compiler.hpp"
#include "ui/dbedit.hpp"
#include "ui/tbrowse.hpp"

#include "table_fixture.hpp"

using namespace ui;
namespace key = term::key;

namespace {

// 10,000 records: NR, NAZW "N00001".., three wide columns; tag NAZW on the
// collation key of the name.
struct Table : uitest::TempTable {
  Table()
      : TempTable("browse",
                  {{"NR", 'N', 5, 0}, {"NAZW", 'C', 6, 0}, {"A", 'C', 20, 0}, {"B", 'C', 20, 0}, {"C", 'C', 20, 0}},
                  dbf::Share::Exclusive) {
    for (int i = 1; i <= 10000; ++i) {
      a->appendBlank();
      a->put(1, core::Value(i));
      char buf[8];
      std::snprintf(buf, sizeof buf, "N%05d", i);
      a->put(2, core::Value(buf));
      a->put(3, core::Value("a" + std::to_string(i)));
      a->put(4, core::Value("b" + std::to_string(i)));
    }
    a->commit();
    a->goTop();
  }
  void index() { a->indexOn("NAZW", "_PL(nazw)"); }
};

struct Screen : uitest::Screen {
  int nr(int r) { return std::atoi(at(r, 1, 5).c_str()); }  // NR column at the data row
};

Column fieldColumn(dbf::Area& a, int pos, std::string heading) {
  Column c;
  c.heading = std::move(heading);
  c.block = [&a, pos] { return a.get(pos); };
  return c;
}

// Rows 2-3 headings, 4 separator, 5..13 data (9 rows), columns 1..34.
void build(Browse& b, dbf::Area& a) {
  attachTable(b, a);
  b.colSep = " \xB3 ";
  b.headSep = "\xC4\xC2\xC4";
  b.addColumn(fieldColumn(a, 1, "Nr;rek."));
  b.addColumn(fieldColumn(a, 2, "Nazwa"));
  b.addColumn(fieldColumn(a, 3, "Kolumna A"));
  b.addColumn(fieldColumn(a, 4, "Kolumna B"));
  b.freeze = 1;
}

}  // namespace

TEST(Browse, TenThousandRecordsPagesAndEnds) {
  Table t;
  Screen s;
  Browse b(s.ui, 2, 1, 13, 34);
  build(b, *t.a);
  ASSERT_TRUE(DBSTABILIZE(b));
  EXPECT_EQ(b.rowCount(), 9);
  EXPECT_EQ(s.at(2, 1, 15), "Nr    \u2502 Nazwa  ");
  EXPECT_EQ(s.at(3, 1, 15), "rek.  \u2502        ");
  // the headings' column line crosses the separator and runs on to the
  // edge over the room that Kolumna A does not fit into
  EXPECT_EQ(s.at(4, 1, 15), "\u2500\u2500\u2500\u2500\u2500\u2500\u253c\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500");
  EXPECT_EQ(s.at(4, 33, 2), "\u2500\u2500");
  struct Step {
    int key;
    int firstRow, lastRow;
    std::uint32_t recno;
  };
  const Step steps[] = {
      {0, 1, 9, 1},
      {key::PgDn, 10, 18, 10},
      {key::PgDn, 19, 27, 19},
      {key::PgUp, 10, 18, 10},
      {key::CtrlPgDn, 9992, 10000, 10000},
      {key::Up, 9992, 10000, 9999},
      {key::PgDn, 9992, 10000, 10000},
      {key::CtrlPgUp, 1, 9, 1},
      {key::Up, 1, 9, 1},
  };
  for (const Step& st : steps) {
    if (st.key) {
      ASSERT_TRUE(b.applyKey(st.key));
    }
    b.stabilize();
    EXPECT_EQ(s.nr(5), st.firstRow) << st.key;
    EXPECT_EQ(s.nr(13), st.lastRow) << st.key;
    EXPECT_EQ(t.a->recno(), st.recno) << st.key;
  }
  EXPECT_TRUE(b.hitTop());
  for (int i = 0; i < 9; ++i) b.down();  // the ninth scrolls
  b.stabilize();
  EXPECT_EQ(s.nr(5), 2);
  EXPECT_EQ(s.nr(13), 10);
  EXPECT_EQ(b.rowPos(), 9);
  TBSTRZALKI(b);
  EXPECT_EQ(s.con.screen().cell(5, 35).ch, U'▲');
  EXPECT_EQ(s.con.screen().cell(13, 35).ch, U'▼');
}

TEST(Browse, FrozenColumnStaysWhenPanning) {
  Table t;
  Screen s;
  Browse b(s.ui, 2, 1, 13, 34);
  build(b, *t.a);
  b.stabilize();
  EXPECT_EQ(s.at(5, 0, 16), "     1 \u2502 N00001 ");
  WPRAWO(b);
  WPRAWO(b);  // column A does not fit beside Nazwa: the view pans
  b.stabilize();
  EXPECT_EQ(b.colPos(), 3);
  EXPECT_EQ(s.at(5, 0, 20), "     1 \u2502 a1         ");
  EXPECT_EQ(s.at(2, 0, 19), " Nr    \u2502 Kolumna A ");
  DOKONCA(b);
  b.stabilize();
  EXPECT_EQ(b.colPos(), 4);
  EXPECT_EQ(s.at(5, 0, 12), "     1 \u2502 b1 ");
  DOPOCZATKU(b);
  b.stabilize();
  EXPECT_EQ(b.colPos(), 1);
  EXPECT_EQ(s.at(5, 0, 16), "     1 \u2502 N00001 ");
}

// A two-column list in a box one column inside a wider pane: the heading
// line runs to the list's edge, and the mark cells beside the list show the
// pane's blank, not a frame line, when there is nothing to mark.
TEST(Browse, ListNarrowerThanItsPane) {
  Screen s;
  ROZWIN_(s.ui, kStyleFrame, 2, 2, 18, 77, "", kSetPane);
  std::vector<std::string> names;
  for (int i = 1; i <= 20; ++i) names.push_back("Urlop " + std::to_string(i));
  int pos = 1;
  Browse b(s.ui, 3, 4, 16, 75);
  attachArray(b, [&] { return names.size(); }, pos);
  b.boxSeparators();
  Column code;
  code.heading = "Skro`t";
  code.block = [&] { return core::Value("U" + std::to_string(pos)); };
  b.addColumn(code);
  Column name;
  name.heading = "Nazwa czasu pracy";
  name.block = [&] { return core::Value(names[pos - 1]); };
  b.addColumn(name);
  b.freeze = 1;
  auto cell = [&](int r, int c) { return s.con.screen().cell(r, c).ch; };
  struct Step {
    int key;
    char32_t top, bottom;  // beside the first and the last data row
  };
  for (const Step& st : {Step{0, U' ', U'▼'}, Step{key::CtrlPgDn, U'▲', U' '}, Step{key::CtrlPgUp, U' ', U'▼'}}) {
    if (st.key) b.applyKey(st.key);
    ASSERT_TRUE(DBSTABILIZE(b));
    TBSTRZALKI(b);
    EXPECT_EQ(s.at(3, 4, 31), "Skrót \u2502 Nazwa czasu pracy      ");
    EXPECT_EQ(s.at(4, 4, 10), "\u2500\u2500\u2500\u2500\u2500\u2500\u253c\u2500\u2500\u2500");
    EXPECT_EQ(s.at(4, 70, 6), "\u2500\u2500\u2500\u2500\u2500\u2500") << st.key;
    EXPECT_EQ(cell(4, 76), U' ');
    EXPECT_EQ(cell(5, 76), st.top) << st.key;
    EXPECT_EQ(cell(16, 76), st.bottom) << st.key;
    for (int r = 3; r <= 17; ++r) EXPECT_EQ(cell(r, 77), U'\u2502') << r;
  }
}

TEST(Browse, IncrementalSearchAndKeyLimitedMovers) {
  Table t;
  t.index();
  t.a->goTop();
  Screen s;
  Browse b(s.ui, 2, 1, 13, 34);
  build(b, *t.a);
  b.stabilize();
  IncrementalSearch search;
  for (char c : std::string("N05")) ASSERT_TRUE(search.key(b, *t.a, c));
  b.stabilize();
  EXPECT_EQ(t.a->recno(), 5000u);
  EXPECT_EQ(s.nr(5), 5000);
  EXPECT_NE(s.line(23).find("Tekst do szukania N05"), std::string::npos);
  ASSERT_TRUE(search.key(b, *t.a, key::Backspace));
  EXPECT_EQ(search.text, "N0");
  EXPECT_FALSE(search.key(b, *t.a, key::Down));
  search.key(b, *t.a, 'Z');  // past the end: the last row
  EXPECT_EQ(t.a->recno(), 10000u);

  const std::string k = core::PL_("N0001");  // N00010 .. N00019
  NA_GORE(*t.a, k);
  EXPECT_EQ(t.a->recno(), 10u);
  EXPECT_EQ(DO_REKORDU(*t.a, 100, k), 9);
  EXPECT_EQ(t.a->recno(), 19u);
  EXPECT_EQ(DO_REKORDU(*t.a, -3, k), -3);
  NA_DOL(*t.a, k);
  EXPECT_EQ(t.a->recno(), 19u);
  NA_GORE(*t.a, core::PL_("X"));
  EXPECT_TRUE(t.a->eof());

  Browse lim(s.ui, 2, 1, 13, 34);
  build(lim, *t.a);
  attachTable(lim, *t.a, k);
  lim.goTop();
  lim.stabilize();
  lim.goBottom();
  lim.stabilize();
  EXPECT_EQ(s.nr(5), 11);  // nine rows up to the last of the ten
  EXPECT_EQ(s.nr(13), 19);
  EXPECT_EQ(t.a->recno(), 19u);
  lim.pageUp();
  lim.stabilize();
  EXPECT_EQ(s.nr(5), 10);
  EXPECT_EQ(t.a->recno(), 10u);
}

TEST(Browse, ArrayBrowseAndDbEdit) {
  Screen s;
  std::vector<std::string> items{"jeden", "dwa", "trzy"};
  int pos = 1;
  Browse b(s.ui, 0, 0, 4, 20);
  attachArray(b, [&] { return items.size(); }, pos);
  Column c;
  c.width = 10;
  c.block = [&] { return core::Value(items[pos - 1]); };
  c.colorBlock = [](const core::Value& v) { return v.str() == "dwa" ? std::pair{2, 2} : std::pair{1, 2}; };
  b.addColumn(c);
  b.goBottom();
  b.stabilize();
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(s.at(0, 0, 5), "jeden");
  EXPECT_EQ(s.at(2, 0, 4), "trzy");
  EXPECT_EQ(s.con.screen().cell(1, 0).attr, s.ui.color(kSetPane, 2));

  Table t;
  std::vector<std::pair<int, int>> calls;
  DbEditOptions opt;
  opt.fields = {"NR", "NAZW"};
  opt.headings = {"Numer", "Nazwa"};
  opt.headSep = "\xC4\xC2\xC4";
  opt.userFunction = [&](int mode, int col) {
    calls.emplace_back(mode, col);
    if (mode == kDbException) return s.con.lastKey() == key::Esc ? kDbEnd : kDbRepaint;
    return kDbGoOn;
  };
  s.keys->keys({key::Up, key::Right, 'x', key::Esc});
  E_DBEDIT(s.ui, *t.a, 3, 2, 10, 77, opt);
  const std::vector<std::pair<int, int>> want{{0, 1}, {1, 1}, {0, 2}, {4, 2}, {4, 2}};
  EXPECT_EQ(calls, want);
  EXPECT_EQ(s.at(5, 2, 13), "    1  N00001");
}
