/*
 * Checks the index orders of a table area: walks both ways, seeks, scopes, FOR conditions,
 * relations, rebuilds, shared writers and bulk sections. A test usually has the fixture write a
 * small table through a workspace of its own, opens it again in the fixture's workspace, indexes
 * it and compares record numbers with a literal list or with a sort of the unindexed table. The
 * helpers work in whatever order is set on the area and move its record, so a test sets the order
 * first and goes to a record again after a walk. FOR conditions and filters read the current area
 * of the fixture's workspace, not an area passed to them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "core/error.hpp"
#include "dbf/workspace.hpp"
#include "testutil.hpp"

using core::Value;
using dbf::Area;
using dbf::SeekMode;
using dbf::Share;
using dbf::Workspace;

namespace {

// The helpers that walk are static and take the area, so they serve areas of a second workspace as
// well as those of ws.
class OrderTest : public dbftest::TempDir {
protected:
  // KOD C4, NAZWA C10, NR N6,2 with the given rows.
  std::string makeTable(const std::string& name, const std::vector<std::tuple<std::string, std::string, double>>& rows) {
    const auto p = path(name);
    dbf::Table::create(p, {{"KOD", 'C', 4, 0}, {"NAZWA", 'C', 10, 0}, {"NR", 'N', 6, 2}});
    // Hides the member ws on purpose of scope: this workspace ends with the function, which gives
    // up the exclusive open before the test opens the same file.
    Workspace ws;
    Area& a = ws.open(p, "", Share::Exclusive);
    // Rows are appended in turn, so rows[n - 1] becomes record n; the expected lists in the tests
    // rest on this.
    for (auto& [k, n, nr] : rows) {
      a.appendBlank();
      a.put("KOD", Value(k));
      a.put("NAZWA", Value(n));
      a.put("NR", Value(nr));
    }
    return p;
  }
  // Record numbers in the controlling order.
  static std::vector<std::uint32_t> walk(Area& a) {
    std::vector<std::uint32_t> r;
    // Leaves the area at eof.
    for (a.goTop(); !a.eof(); a.skip()) r.push_back(a.recno());
    return r;
  }
  static std::vector<std::uint32_t> walkBack(Area& a) {
    std::vector<std::uint32_t> r;
    for (a.goBottom(); !a.bof(); a.skip(-1)) {
      r.push_back(a.recno());
      // Going back normally ends at bof; this ends the loop also when the area stands past the
      // end.
      if (a.eof()) break;
    }
    return r;
  }
  // The order agrees with a fresh sort of the table (deleted rows left out).
  static void expectConsistent(Area& a, const std::string& field) {
    // Pairs of key and record number: sorting them puts equal keys in record order, which the
    // index has to match too. It holds only for an order whose key is the plain field, with no FOR
    // condition and no scope set.
    std::vector<std::pair<std::string, std::uint32_t>> want;
    const int keep = a.order();
    // Order 0 is the table's own record order, so the wanted list owes nothing to the index under
    // test.
    a.setOrder(0);
    for (a.goTop(); !a.eof(); a.skip()) want.emplace_back(a.get(field).str(), a.recno());
    std::sort(want.begin(), want.end());
    a.setOrder(keep);
    std::vector<std::pair<std::string, std::uint32_t>> got;
    for (a.goTop(); !a.eof(); a.skip()) got.emplace_back(a.get(field).str(), a.recno());
    EXPECT_EQ(got, want);
    EXPECT_EQ(a.keyCount(), want.size());
    std::vector<std::uint32_t> listed, walked;
    // Two empty bounds ask for the whole order; the listing must give the same records as the
    // walk, in the same sequence.
    a.recordsBetween(Value(), Value(), listed);
    for (const auto& g : got) walked.push_back(g.second);
    EXPECT_EQ(listed, walked);
  }
  dbftest::FieldWorkspace ws;
  void TearDown() override {
    // The files are closed before the base class does its own tear-down of the directory.
    ws.closeAll();
    TempDir::TearDown();
  }
};

TEST_F(OrderTest, KeyOrderSeeksAndFound) {
  const auto p = makeTable("t.dbf", {{"b", "x", 1}, {"a2", "x", 2}, {"a1", "x", 3}, {"b", "x", 4}, {"c", "x", 5}});
  Area& a = ws.open(p, "", Share::Exclusive);
  a.indexOn("KOD", "KOD");
  EXPECT_EQ(a.order(), 1);
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{3, 2, 1, 4, 5}));  // equal keys in record order
  EXPECT_EQ(walkBack(a), (std::vector<std::uint32_t>{5, 4, 1, 2, 3}));
  struct Case {
    const char* key;
    SeekMode mode;
    bool found;
    std::uint32_t recno;  // 0: phantom
  } cases[] = {
      {"b", SeekMode::Exact, true, 1},    {"b   ", SeekMode::Exact, true, 1}, {"a", SeekMode::Exact, true, 3},
      {"a2", SeekMode::Exact, true, 2},   {"a3", SeekMode::Exact, false, 0}, {"a3", SeekMode::Soft, false, 1},
      {"d", SeekMode::Soft, false, 0},    {"", SeekMode::Exact, true, 3},    {"c   x", SeekMode::Exact, true, 5},
  };
  // An exact seek matches on the leading part: "a" finds "a1", record 3. A soft seek that misses
  // stops at the next greater key, so "a3" lands on the first "b", record 1, while "d" has nothing
  // after it and ends at eof. "c   x" is longer than the four characters of KOD and still finds
  // "c".
  for (auto& c : cases) {
    EXPECT_EQ(a.seek(Value(c.key), c.mode), c.found) << c.key;
    EXPECT_EQ(a.found(), c.found);
    if (c.recno) {
      EXPECT_EQ(a.recno(), c.recno) << c.key;
      EXPECT_FALSE(a.eof());
    } else {
      EXPECT_TRUE(a.eof()) << c.key;
      // Past the end a field reads as blanks of its full width.
      EXPECT_EQ(a.get("KOD").str(), "    ");
    }
  }
  a.seek(Value("b"));
  a.get("KOD");
  EXPECT_TRUE(a.found());  // persists until the next move
  a.skip();
  EXPECT_EQ(a.recno(), 4u);
  EXPECT_FALSE(a.found());
  // A number cannot be sought in a character key, and with no controlling order there is nothing
  // to seek in; the two are told apart by the error type.
  EXPECT_THROW(a.seek(Value(1)), core::TypeError);
  a.setOrder(0);
  EXPECT_THROW(a.seek(Value("b")), core::ArgumentError);
}

TEST_F(OrderTest, KeyChangesInsideAWalkKeepTheIndexCurrent) {
  std::vector<std::tuple<std::string, std::string, double>> rows;
  std::mt19937 rng(7);
  // Only 50 different keys for 300 records, so there are many duplicates. The generator's sequence
  // is fixed by the standard, so the seed gives the same rows everywhere.
  for (int i = 0; i < 300; ++i) rows.emplace_back(std::to_string(rng() % 50), "n", i);
  const auto p = makeTable("k.dbf", rows);
  Area& a = ws.open(p, "", Share::Exclusive);
  a.indexOn("KOD", "KOD");
  // KOD is part of this key as well, so each change of KOD below has to move an entry in both
  // tags, though only one is controlling.
  a.indexOn("NAZWA", "UPPER(NAZWA)+KOD");
  a.setOrder("KOD");
  // Lower the controlling key of the record the loop stands on.
  int steps = 0;
  // A lowered key moves the record back in the order, and skip goes on from its new place, so
  // records can be met again. The step limit keeps a faulty index from looping for ever.
  for (a.goTop(); !a.eof() && steps < 1000; a.skip(), ++steps) {
    std::string k = a.get("KOD").str();
    // Takes two off the first digit: "47" becomes "27" and is then left alone, while a "9" comes
    // down over several visits, 7, 5, 3, 1.
    if (k[0] > '2') a.put("KOD", Value(std::string(1, static_cast<char>(k[0] - 2)) + k.substr(1)));
    if (a.recno() % 7 == 0) a.deleteRecord();
    if (a.recno() % 11 == 0) a.put("NAZWA", Value(std::string("z").append(k)));
  }
  expectConsistent(a, "KOD");
  a.setOrder("NAZWA");
  EXPECT_EQ(walk(a).size(), a.keyCount());
  // Packing removes the deleted records and renumbers the rest, so every entry of the index has to
  // be made anew; the comparison is repeated for that reason.
  a.pack();
  a.setOrder(1);
  expectConsistent(a, "KOD");
}

TEST_F(OrderTest, ScopesKeyCountForAndDeleted) {
  const auto p = makeTable("s.dbf", {{"a1", "x", 1}, {"b1", "x", 2}, {"b2", "y", 3}, {"b3", "x", 4}, {"c1", "x", 5}});
  Area& a = ws.open(p, "", Share::Exclusive);
  a.indexOn("KOD", "KOD");
  // Scope bounds match on the leading part too: "b" to "b" takes in b1, b2 and b3.
  a.setScope(Value("b"), Value("b"));
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{2, 3, 4}));
  EXPECT_EQ(walkBack(a), (std::vector<std::uint32_t>{4, 3, 2}));
  EXPECT_EQ(a.keyCount(), 3u);
  auto between = [&a](const Value& low, const Value& high) {
    std::vector<std::uint32_t> r;
    a.recordsBetween(low, high, r);
    return r;
  };
  EXPECT_EQ(between(Value("b2"), Value()), (std::vector<std::uint32_t>{3, 4, 5}));  // the scope does not apply
  EXPECT_EQ(between(Value(), Value("a9")), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(between(Value("b"), Value("b2")), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_TRUE(between(Value("b4"), Value("b9")).empty());
  // The key is in the table at record 5 but outside the scope, so the seek misses.
  EXPECT_FALSE(a.seek(Value("c1")));
  a.goTo(3);
  a.deleteRecord();
  // The deleted b2 leaves the count as well as the walk: 3 becomes 2.
  EXPECT_EQ(a.keyCount(), 2u);
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{2, 4}));
  EXPECT_EQ(between(Value("b"), Value("b")), (std::vector<std::uint32_t>{2, 4}));
  // An empty bound leaves that end open: from "b2" on there are b3 and c1, as b2 is deleted.
  a.setScope(Value("b2"), Value());
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{4, 5}));
  a.setScope(Value(), Value("a9"));
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(walkBack(a), (std::vector<std::uint32_t>{1}));
  a.clearScope();
  EXPECT_EQ(a.keyCount(), 4u);
  // FOR condition.
  a.indexOn("ONLYX", dbf::Expr{"NAZWA", ws.compile("NAZWA").fn},
            dbf::Expr{"NAZWA = 'x'", [this] { return Value(ws.current()->get("NAZWA").str()[0] == 'x'); }});
  EXPECT_EQ(a.orderFor(a.order()), "NAZWA = 'x'");
  // Records 1, 2, 4 and 5 have "x"; record 3 is out by its "y" and by its deletion.
  EXPECT_EQ(a.keyCount(), 4u);
  a.goTo(1);
  // The record stops meeting the condition, so its entry must go though the order's key expression
  // is not the only thing that changed: 4 keys become 3.
  a.put("NAZWA", Value("y"));
  a.commit();
  EXPECT_EQ(a.keyCount(), 3u);
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{2, 4, 5}));
}

// A rebuild of several tags of different key lengths (one with a FOR
// condition) over a table with deleted records agrees with a sort of the
// table, walked both ways.
TEST_F(OrderTest, ReindexOfSeveralTagsAgreesWithASort) {
  std::mt19937 rng(11);
  std::vector<std::tuple<std::string, std::string, double>> rows;
  for (int i = 0; i < 3000; ++i) {
    // drawn in turn: the same rows from every compiler
    const unsigned kod = rng() % 700, nr = rng() % 50, v = rng() % 900;
    rows.emplace_back(std::to_string(kod), "n" + std::to_string(nr), static_cast<double>(v) - 450);
  }
  const auto p = makeTable("r.dbf", rows);
  Area& a = ws.open(p, "", Share::Exclusive);
  a.indexOn("KOD", "KOD");
  a.indexOn("NR", "NR");
  a.indexOn("NAZWKOD", dbf::Expr{"NAZWA+KOD", ws.compile("NAZWA+KOD").fn},
            dbf::Expr{"NR > 0", [this] { return Value(ws.current()->get("NR").num() > 0); }});
  // Deleted before the rebuild, so that reindex itself meets deleted records: 5, 14, 23 and so on.
  for (std::uint32_t r = 5; r <= 3000; r += 9) {
    a.goTo(r);
    a.deleteRecord();
  }
  a.reindex();
  using Entry = std::pair<std::string, std::uint32_t>;
  // Wanted entries from a scan in record order; `in` stands for the tag's FOR condition. This
  // helper and the next each set the order they need, so it does not matter which operand of a
  // comparison runs first.
  auto sorted = [&](auto key, auto in) {
    std::vector<Entry> want;
    a.setOrder(0);
    for (a.goTop(); !a.eof(); a.skip())
      if (in()) want.emplace_back(key(), a.recno());
    std::sort(want.begin(), want.end());
    return want;
  };
  auto walked = [&](int order, auto key) {
    a.setOrder(order);
    std::vector<Entry> fwd, back;
    for (a.goTop(); !a.eof(); a.skip()) fwd.emplace_back(key(), a.recno());
    for (a.goBottom(); !a.bof(); a.skip(-1)) back.emplace_back(key(), a.recno());
    // Turned round, the backward walk must equal the forward one, equal keys included.
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(fwd, back) << "order " << order;
    return fwd;
  };
  auto kod = [&] { return a.get("KOD").str(); };
  auto nazwKod = [&] { return a.get("NAZWA").str() + a.get("KOD").str(); };
  auto nr = [&] {  // numbers as text that sorts like the number
    char b[32];
    // Adding 1000 makes negative values positive, and the zero padding makes text compare as
    // numbers do: -5 gives "0000995.00", 5 gives "0001005.00".
    std::snprintf(b, sizeof b, "%010.2f", a.get("NR").num() + 1000);
    return std::string(b);
  };
  auto all = [] { return true; };
  // Must say the same as the FOR condition of the third tag.
  auto positive = [&] { return a.get("NR").num() > 0; };
  EXPECT_EQ(walked(1, kod), sorted(kod, all));
  EXPECT_EQ(walked(2, nr), sorted(nr, all));
  EXPECT_EQ(walked(3, nazwKod), sorted(nazwKod, positive));
}

TEST_F(OrderTest, NumericAndDateKeys) {
  const auto p = makeTable("n.dbf", {{"a", "x", 5.5}, {"b", "x", -2}, {"c", "x", 0}, {"d", "x", 100}, {"e", "x", -10.25}});
  Area& a = ws.open(p, "", Share::Exclusive);
  a.indexOn("NR", "NR");
  // By value: -10.25, -2, 0, 5.5, 100.
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{5, 2, 3, 1, 4}));
  EXPECT_TRUE(a.seek(Value(0.0)));
  EXPECT_EQ(a.recno(), 3u);
  // No key equals 1, so the soft seek stops at the next greater one, 5.5 in record 1.
  EXPECT_FALSE(a.seek(Value(1.0), SeekMode::Soft));
  EXPECT_EQ(a.recno(), 1u);
  EXPECT_EQ(a.keyValue().num(), 5.5);
}

TEST_F(OrderTest, ProductionIndexReopenedTagsByNameAndTemporaryIndex) {
  const auto p = makeTable("prod.dbf", {{"b", "two", 1}, {"a", "one", 2}, {"c", "three", 3}});
  {
    Area& a = ws.open(p, "", Share::Exclusive);
    a.indexOn("KOD", "KOD");
    a.indexOn("NAZWA", "UPPER(NAZWA)");
    // Closed so that the open below has to find prod.cdx and its tags without being told of them.
    ws.closeAll();
  }
  EXPECT_TRUE(std::filesystem::exists(path("prod.cdx")));
  Area& a = ws.open(p, "prod", Share::Shared);
  EXPECT_EQ(a.orderCount(), 2);
  // Tag names are found whatever their case; an unknown name gives 0, which is also the number for
  // no order.
  EXPECT_EQ(a.orderOf("nazwa"), 2);
  EXPECT_EQ(a.orderOf("none"), 0);
  EXPECT_EQ(a.orderName(1), "KOD");
  EXPECT_EQ(a.orderKey(2), "UPPER(NAZWA)");
  // Opening brings in the tags but makes none of them controlling.
  EXPECT_EQ(a.order(), 0);
  EXPECT_TRUE(a.setOrder("NAZWA"));
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{2, 3, 1}));
  // There are two orders, so 3 is refused and the order set before stays.
  EXPECT_FALSE(a.setOrder(3));
  EXPECT_EQ(a.order(), 2);
  // Save and restore the area with its order and record.
  a.goTo(3);
  auto st = ws.save();
  a.setOrder(1);
  a.goTop();
  ws.restore(st);
  EXPECT_EQ(a.order(), 2);
  EXPECT_EQ(a.recno(), 3u);
  // Temporary single-tag index.
  a.indexTo(path("tmp.ntx"), "NAZWA");
  EXPECT_EQ(a.orderCount(), 3);
  // The temporary index is numbered after the production tags and becomes the controlling order at
  // once.
  EXPECT_EQ(a.order(), 3);
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{2, 3, 1}));
  // The table is open shared, so the record is locked before it is changed.
  ASSERT_TRUE(a.lock(1u));
  a.goTo(1);
  a.put("NAZWA", Value("aaa"));
  a.commit();
  // "aaa" now sorts before "one" and "three", which shows that the temporary index follows changes
  // too.
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{1, 2, 3}));
  a.closeTemporaryIndexes();
  EXPECT_EQ(a.orderCount(), 2);
  // The controlling order was the one closed, so the area falls back to record order.
  EXPECT_EQ(a.order(), 0);
}

TEST_F(OrderTest, DamagedOrStaleIndexIsRebuiltOnOpen) {
  const auto p = makeTable("d.dbf", {{"b", "x", 1}, {"a", "x", 2}});
  {
    Area& a = ws.open(p, "", Share::Exclusive);
    a.indexOn("KOD", "KOD");
    ws.closeAll();
  }
  // Stale: records added by a tool that knows nothing of the index.
  {
    // Writes through the table alone, without an area, so the index does not learn of the new
    // record.
    auto t = dbf::Table::open(p, Share::Exclusive);
    std::vector<char> rec(t->recordLength(), ' ');
    // Byte 0 of a record is its deletion mark, and the blank there means live; KOD begins at byte
    // 1.
    std::memcpy(rec.data() + 1, "0000", 4);
    t->appendRecord(rec.data(), false);
  }
  {
    Area& a = ws.open(p, "", Share::Shared);
    a.setOrder(1);
    // "0000" sorts first, so record 3 in front shows that the open noticed the stale index and
    // took in the new record.
    EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{3, 2, 1}));
    ws.closeAll();
  }
  // Damaged: garbage over the pages of keys.
  {
    std::string raw = slurp(path("d.cdx"));
    // The first 8192 bytes stay as they are, so the damage has to be noticed beyond them. The XOR
    // value is not zero, so each byte touched really changes.
    for (std::size_t i = 2 * 4096; i < raw.size(); i += 7) raw[i] = static_cast<char>(raw[i] ^ 0x5A);
    spit(path("d.cdx"), raw);
  }
  Area& a = ws.open(p, "", Share::Shared);
  a.setOrder(1);
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{3, 2, 1}));
  EXPECT_TRUE(a.seek(Value("a")));
}

TEST_F(OrderTest, RelationsAndFiltersWithOrders) {
  const auto pp = makeTable("parent.dbf", {{"a", "x", 1}, {"b", "x", 2}, {"z", "x", 3}, {"c", "x", 4}});
  const auto pc = makeTable("child.dbf", {{"b", "c1", 1}, {"a", "c2", 2}, {"a", "c3", 3}, {"c", "hid", 4}});
  Area& c = ws.open(pc, "child", Share::Shared);
  c.indexOn("KOD", "KOD");
  // A second area on the same file, without a filter, shows what the relation finds when nothing
  // is hidden.
  Area& c2 = ws.open(pc, "child2", Share::Shared);
  c2.setOrder(1);
  Area& par = ws.open(pp, "parent", Share::Shared);
  // Each move of the parent seeks its KOD in the child's controlling order, so the child needs one
  // set.
  par.setRelation(c, "KOD");
  par.setRelation(c2, "KOD");
  c.setFilter(dbf::Expr{"NAZWA <> 'hid'", [this] { return Value(ws.current()->get("NAZWA").str().rfind("hid", 0) != 0); }});
  std::vector<std::uint32_t> seen, seen2;
  for (par.goTop(); !par.eof(); par.skip()) {
    // 0 stands for a parent record without a visible child.
    seen.push_back(c.eof() ? 0 : c.recno());
    seen2.push_back(c2.eof() ? 0 : c2.recno());
  }
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{2, 1, 0, 0}));   // c: hidden by the child's filter
  // "a" has children 2 and 3 and the first is taken; "z" has none; "c" leads to record 4, which
  // only the unfiltered area shows.
  EXPECT_EQ(seen2, (std::vector<std::uint32_t>{2, 1, 0, 4}));
  // The parent has run past its end, and the child stands at no record and reads blanks.
  EXPECT_TRUE(c.eof());
  EXPECT_EQ(c.get("NAZWA").str(), std::string(10, ' '));
  // Seeks respect the filter.
  c.setFilter(dbf::Expr{"NR > 2", [this] { return Value(ws.current()->get("NR").num() > 2); }});
  // The first "a", record 2, has NR 2 and is passed over for record 3; the only "b" has NR 1, so
  // that seek misses.
  EXPECT_TRUE(c.seek(Value("a")));
  EXPECT_EQ(c.recno(), 3u);
  EXPECT_FALSE(c.seek(Value("b")));
  par.clearRelations();
  ws.close("child");  // a relation into a closed area is dropped
  par.goTop();
}

TEST_F(OrderTest, SharedWritersKeepEachOthersIndexCurrent) {
  const auto p = makeTable("sh.dbf", {{"m", "x", 1}});
  {
    Area& a = ws.open(p, "", Share::Exclusive);
    a.indexOn("KOD", "KOD");
    ws.closeAll();
  }
  // A second workspace in the same process plays the other user; locks of one are refused to the
  // other.
  dbftest::FieldWorkspace w2;
  Area& a = ws.open(p, "", Share::Shared);
  Area& b = w2.open(p, "", Share::Shared);
  a.setOrder(1);
  b.setOrder(1);
  a.appendBlank();
  a.put("KOD", Value("a"));
  a.commit();
  // Found without reopening or setting the order again: b sees the key once a has committed.
  EXPECT_TRUE(b.seek(Value("a")));
  EXPECT_FALSE(b.lock());  // the appender holds it
  a.unlockAll();
  EXPECT_EQ(b.recno(), 2u);
  ASSERT_TRUE(b.lock());
  b.put("KOD", Value("z"));
  // Giving up the locks also writes the pending change; there is no commit before a looks for "z".
  b.unlockAll();
  EXPECT_FALSE(a.seek(Value("a")));
  EXPECT_TRUE(a.seek(Value("z")));
  EXPECT_EQ(walk(a), (std::vector<std::uint32_t>{1, 2}));
  w2.closeAll();
}

TEST_F(OrderTest, BulkSectionInASharedTable) {
  const auto p = makeTable("bulk.dbf", {{"m", "x", 1}});
  {
    Area& a = ws.open(p, "", Share::Exclusive);
    a.indexOn("KOD", "KOD");
    ws.closeAll();
  }
  dbftest::FieldWorkspace w2;
  Area& a = ws.open(p, "", Share::Shared);
  Area& b = w2.open(p, "", Share::Shared);
  b.setOrder(1);
  ASSERT_TRUE(a.beginBulk());
  // The section keeps others from locking the whole table.
  EXPECT_FALSE(b.lockFile());
  for (int i = 0; i < 300; ++i) {
    a.appendBlank();
    a.put("KOD", Value(std::to_string(1000 + i)));
  }
  a.goTo(1);
  a.put("KOD", Value("zz"));
  EXPECT_EQ(b.recCount(), 1u);  // published when the section ends
  a.unlockAll();
  EXPECT_EQ(b.recCount(), 301u);
  EXPECT_TRUE(b.seek(Value("1299")));
  // The new records are 2 to 301 with the keys 1000 to 1299, so the last key belongs to record
  // 301.
  EXPECT_EQ(b.recno(), 301u);
  EXPECT_TRUE(b.seek(Value("zz")));
  EXPECT_EQ(b.keyCount(), 301u);
  // unlockAll has ended the section, so the table can be locked by the other area again.
  EXPECT_TRUE(b.lockFile());
  w2.closeAll();
}

// New records of a batch are in their orders at once for the area that adds
// them, whether they arrive in a bulk section or one by one, mixed with
// changes and deletions of older ones, and after the table is opened again.
TEST_F(OrderTest, NewRecordsAreInTheirOrdersAtEveryStepOfABatch) {
  struct Case {
    const char* name;
    Share share;
    bool bulk;
  };
  // Each case holds the table exclusively or in a bulk section, so the loop changes older records
  // without locking them one by one.
  for (const Case& c : {Case{"exclusive, bulk", Share::Exclusive, true}, Case{"exclusive", Share::Exclusive, false},
                        Case{"shared, bulk", Share::Shared, true}}) {
    SCOPED_TRACE(c.name);
    // The name is built from the flags, so each case has files of its own: batchb, batch and
    // batchbs.
    const auto p = makeTable(std::string("batch") + (c.bulk ? "b" : "") + (c.share == Share::Shared ? "s" : "") + ".dbf",
                             {{"m", "x", 1}, {"c", "x", 2}});
    {
      Area& a = ws.open(p, "", Share::Exclusive);
      a.indexOn("KOD", "KOD");
      a.indexOn("NAZWA", "NAZWA");
      ws.closeAll();
    }
    Area& a = ws.open(p, "", c.share);
    a.setOrder(1);
    if (c.bulk) { ASSERT_TRUE(a.beginBulk()); }
    std::mt19937 rng(5);
    for (int i = 0; i < 700; ++i) {
      a.appendBlank();
      std::string kod = std::to_string(1000 + rng() % 9000);
      a.put("KOD", Value(kod));
      // The first key was never committed; only the second may be in the order, and kod is kept in
      // step for the seek below.
      if (i % 7 == 0) a.put("KOD", Value(kod = "k" + std::to_string(i)));  // changed before its first commit
      a.put("NAZWA", Value(std::string(1, static_cast<char>('a' + rng() % 26))));
      a.commit();
      if (i % 97 == 0 || i == 1) {  // a read in the middle of the batch
        EXPECT_TRUE(a.seek(Value(kod)));
        expectConsistent(a, "KOD");
      }
      if (i % 150 == 149) {  // an older record changes key, another goes
        // At this point the table holds i + 3 records and the draw gives 1 to i + 2, so the newest
        // is never picked: at i = 149, one of 1 to 151 out of 152.
        a.goTo(static_cast<std::uint32_t>(1 + rng() % (i + 2)));
        a.put("KOD", Value("chg"));
        a.commit();
        a.goTo(static_cast<std::uint32_t>(1 + rng() % (i + 2)));
        a.deleteRecord();
      }
    }
    // Checked once inside the section, again after it has ended, and a third time from the files
    // after a fresh open.
    expectConsistent(a, "KOD");
    if (c.bulk) a.endBulk();
    a.setOrder(2);
    expectConsistent(a, "NAZWA");
    a.setOrder(1);
    expectConsistent(a, "KOD");
    ws.closeAll();
    Area& b = ws.open(p, "", Share::Shared);
    b.setOrder(1);
    expectConsistent(b, "KOD");
    b.setOrder(2);
    expectConsistent(b, "NAZWA");
    ws.closeAll();
  }
}

}  // namespace
