#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "expr/compiler.hpp"
#include "browse_loop.hpp"
#include "ui/functions.hpp"
#include "zntest/child_station.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/strings.hpp"
#include "dbf/group.hpp"

#include "table_fixture.hpp"

using namespace ui;
namespace key = term::key;

namespace {

// A shared table of 30 records NR 1..30 in its own directory.
struct Shared : uitest::TempTable {
  Shared()
      : TempTable("loop", {{"NR", 'N', 5, 0}, {"A", 'C', 30, 0}, {"B", 'C', 30, 0}, {"C", 'C', 30, 0}},
                  dbf::Share::Shared) {
    for (int i = 1; i <= 30; ++i) {
      a->appendBlank();
      a->put("NR", core::Value(i));
      a->put("A", core::Value("a" + std::to_string(i)));
      a->commit();
      a->unlock(a->recno());
    }
    a->goTop();
  }
  int nr() const { return static_cast<int>(a->number("NR")); }
};

using uitest::Screen;

// Rows 3..12 in a box, four columns of which two fit beside the frozen first.
void build(Browse& b, dbf::Area& a) {
  attachTable(b, a);
  b.boxSeparators();
  for (const char* f : {"NR", "A", "B", "C"}) {
    Column c;
    c.heading = f;
    c.block = [&a, f] { return a.get(f); };
    b.addColumn(std::move(c));
  }
  b.freeze = 1;
}

void deleteRecord(dbf::Area& a, std::uint32_t recno) {
  a.goTo(recno);
  ASSERT_TRUE(a.lock());
  a.deleteRecord();
  a.commit();
  a.unlock(recno);
}

}  // namespace

// Keys of a script: where the record and the column end, and which keys the
// screen's own dispatch saw.
TEST(BrowseLoop, StandardKeysFirstTheScreensOwnAfter) {
  struct Case {
    const char* script;
    int nr, column;
    std::vector<int> dispatched;
    int last;
  };
  const Case cases[] = {
      {"Down Down Esc", 3, 1, {}, key::Esc},
      {"PgDn Up Esc", 8, 1, {}, key::Esc},  // eight rows a page
      {"Ctrl+PgDn Esc", 30, 1, {}, key::Esc},
      {"Ctrl+PgDn PgUp Ctrl+PgUp Esc", 1, 1, {}, key::Esc},
      {"Right Right Esc", 1, 3, {}, key::Esc},
      {"End Esc", 1, 4, {}, key::Esc},
      {"End Home Esc", 1, 1, {}, key::Esc},
      {"Ctrl+Right Ctrl+Right Ctrl+Left Esc", 1, 1, {}, key::Esc},
      {"Ctrl+End Left Esc", 1, 3, {}, key::Esc},
      {"Down Ins F4 Enter", 2, 1, {key::Ins, key::F4, key::Enter}, key::Enter},  // Enter stops
  };
  for (const Case& c : cases) {
    Shared t;
    Screen s;
    s.keys->script(c.script);
    Browse b(s.ui, 3, 2, 12, 60);
    build(b, *t.a);
    BrowseLoop loop(b);
    std::vector<int> seen;
    const int last = loop.run([&](int k) {
      seen.push_back(k);
      return k == key::Enter ? Next::Stop : Next::Go;
    });
    EXPECT_EQ(last, c.last) << c.script;
    EXPECT_EQ(t.nr(), c.nr) << c.script;
    EXPECT_EQ(b.colPos(), c.column) << c.script;
    EXPECT_EQ(seen, c.dispatched) << c.script;
    EXPECT_TRUE(s.keys->scriptDone()) << c.script;
  }
}

// The console's close ends every list, whatever its own exit keys, and
// never reaches the screen's dispatch (where it could be taken for a choice
// or a save).
TEST(BrowseLoop, TheCloseEndsEveryListBeforeTheScreenSeesIt) {
  const std::vector<std::vector<int>> exits = {{key::Esc}, {key::Esc, key::CtrlW}, {}};
  for (const std::vector<int>& e : exits) {
    Shared t;
    Screen s;
    s.keys->script("Down F4 Close");
    Browse b(s.ui, 3, 2, 12, 60);
    build(b, *t.a);
    BrowseLoop loop(b);
    loop.exitKeys = e;
    std::vector<int> seen;
    EXPECT_THROW(loop.run([&](int k) {
      seen.push_back(k);
      return Next::Go;
    }), term::ConsoleClosed) << e.size();
    EXPECT_EQ(seen, std::vector<int>{key::F4}) << e.size();
    EXPECT_EQ(t.nr(), 2) << e.size();
    EXPECT_TRUE(s.keys->scriptDone()) << e.size();
  }
}

TEST(BrowseLoop, PanAndHomeEndReachEveryColumn) {
  Shared t;
  Screen s;
  Browse b(s.ui, 3, 2, 12, 60);
  build(b, *t.a);
  b.stabilize();
  ASSERT_LT(b.rightVisible(), 4);  // not every column fits
  DOKONCA(b);
  EXPECT_EQ(b.colPos(), 4);
  EXPECT_EQ(b.rightVisible(), 4);
  DOPOCZATKU(b);
  EXPECT_EQ(b.colPos(), 1);
  EXPECT_EQ(b.leftVisible(), 2);  // the pan is undone
  CTRLWPRAWO(b);
  EXPECT_EQ(b.leftVisible(), 3);
  CTRLWLEWO(b);
  EXPECT_EQ(b.leftVisible(), 2);
}

TEST(BrowseLoop, OptionsHookTheRound) {
  Shared t;
  Screen s;
  s.keys->script("Right Down Esc Enter");
  Browse b(s.ui, 3, 2, 12, 60);
  build(b, *t.a);
  BrowseLoop loop(b);
  loop.columnKeys = false;
  loop.exitKeys = {};
  int rounds = 0, idles = 0, pending = 1;
  loop.prepare = [&] { return ++rounds > 10 ? Next::Stop : Next::Go; };
  loop.idle = [&] { ++idles; };
  loop.pendingKey = [&]() -> std::optional<int> {
    if (pending-- > 0) return key::F8;
    return std::nullopt;
  };
  std::vector<int> seen;
  EXPECT_EQ(loop.run([&](int k) {
    seen.push_back(k);
    return k == key::Enter ? Next::Stop : Next::Go;
  }), key::Enter);
  EXPECT_EQ(seen, (std::vector<int>{key::F8, key::Right, key::Esc, key::Enter}));
  EXPECT_EQ(t.nr(), 2);
  EXPECT_EQ(b.colPos(), 1);
  EXPECT_EQ(rounds, 5);
  EXPECT_EQ(idles, 5);
}

// The current record deleted by another workstation while the list waits:
// the key read then is dropped and the list stands on the next record.
TEST(BrowseLoop, RecordDeletedOnAnotherWorkstationRefreshesTheList) {
  Shared t;
  const std::string path = t.path;
  zntest::ChildStation other([path]() -> zntest::ChildStation::Answer {
    auto ws = std::make_shared<dbf::Workspace>();
    dbf::Area* a = &ws->open(path, "", dbf::Share::Shared);
    return [ws, a](char c) {
      if (c < '1' || c > '9') return 'n';
      a->goTo(static_cast<std::uint32_t>(c - '0'));
      if (!a->lock()) return 'n';
      a->deleteRecord();
      a->commit();
      a->unlock(a->recno());
      return 'y';
    };
  });
  Screen s;
  Browse b(s.ui, 3, 2, 12, 60);
  build(b, *t.a);
  BrowseLoop loop(b);
  std::vector<int> seen;
  int atDrop = 0;
  s.keys->script("Down Down")
      .then([&] { ASSERT_TRUE(other.ask('3')); })
      .script("F4")
      .then([&] { atDrop = t.nr(); })
      .script("F4 Down Esc");
  loop.run([&](int k) {
    seen.push_back(k);
    return Next::Go;
  });
  EXPECT_EQ(atDrop, 4);
  EXPECT_EQ(seen, std::vector<int>{key::F4});  // the first F4 was dropped
  EXPECT_EQ(t.nr(), 5);
}

namespace {

// Another workstation's group on the shared table: 'h' holds one changing
// record 5's A (the table's flag set), 'c' commits it, 'r' rolls it back.
class Holder : public zntest::ChildStation {
public:
  explicit Holder(const std::string& path)
      : ChildStation([path]() -> Answer {
          auto ws = std::make_shared<dbf::Workspace>();
          dbf::Area* a = &ws->open(path, "", dbf::Share::Shared);
          auto g = std::make_shared<std::optional<dbf::Group>>();
          return [ws, a, g](char c) {
            if (c == 'h') {
              if (!a->lock(5, true)) return 'n';
              g->emplace();
              (*g)->add(*a, 5);
              a->goTo(5);
              a->put("A", core::Value("zmieniony"));
              (*g)->save(*a);
              return 'y';
            }
            if (!*g) return 'n';
            if (c == 'c') (*g)->commit();
            else (*g)->rollBack();
            g->reset();
            a->release(5);
            return 'y';
          };
        }) {}
};

struct LockWaitLimit {
  explicit LockWaitLimit(int ms) { core::fio::setLockWaitLimit(ms); }
  ~LockWaitLimit() { core::fio::setLockWaitLimit(-1); }
};

// What the list's rows show.
std::string shownRows(const Screen& s) {
  std::string out;
  for (int r = 3; r <= 12; ++r) out += s.line(r) + "\n";
  return out;
}

}  // namespace

// A key that meets another workstation's group on the table (its journal
// waited for to the bound) does not end the list: the clerk is told, the
// list stays where it stood, and nothing is read until the next key. Esc
// then leaves at once; another key goes back to the place, reads the rows
// again (the group's change shows once it is done) and acts. What a key's
// action left unwritten in the area when it was cut short is given up,
// never written by the move back.
TEST(BrowseLoop, DataInUseElsewhereIsToldAndTheNextKeyTriesAgain) {
  const std::string inUse = "jest używany na innym stanowisku !";
  {
    Shared t;
    Holder holder(t.path);
    const LockWaitLimit limit(150);
    Screen s;
    Browse b(s.ui, 3, 2, 12, 60);
    build(b, *t.a);
    BrowseLoop loop(b);
    std::string told, rowsWhileHeld, rowsAfter;
    int standing = 0;
    std::vector<int> seen;
    s.keys->script("Down")
        .then([&] { ASSERT_TRUE(holder.ask('h')); })
        .script("Down")
        .then([&] { told = s.con.screen().dump(); })
        .script("F12")
        .then([&] {
          standing = t.nr();
          rowsWhileHeld = shownRows(s);
          ASSERT_TRUE(holder.ask('c'));
        })
        .script("Down F4")
        .then([&] { rowsAfter = shownRows(s); })
        .script("Esc");
    EXPECT_EQ(loop.run([&](int k) {
      seen.push_back(k);
      return Next::Go;
    }), key::Esc);
    EXPECT_NE(told.find(inUse), std::string::npos) << told;
    EXPECT_NE(told.find(".jrn"), std::string::npos) << told;
    EXPECT_EQ(standing, 2);
    EXPECT_EQ(rowsWhileHeld.find("zmieniony"), std::string::npos) << rowsWhileHeld;
    EXPECT_NE(rowsAfter.find("zmieniony"), std::string::npos) << rowsAfter;
    EXPECT_EQ(t.nr(), 3);
    EXPECT_EQ(seen, std::vector<int>{key::F4});
    EXPECT_TRUE(s.keys->scriptDone());
  }
  {
    // an action cut short leaves nothing written; a key while the group
    // still holds is told again, and Esc leaves without reading
    Shared t;
    Holder holder(t.path);
    const LockWaitLimit limit(150);
    Screen s;
    Browse b(s.ui, 3, 2, 12, 60);
    build(b, *t.a);
    BrowseLoop loop(b);
    int messages = 0;
    loop.inUse = [&](const std::exception& e) {
      ++messages;
      EXPECT_NE(core::errorText(e).find("jest ux`ywany na innym stanowisku"), std::string::npos);
    };
    s.keys->then([&] { ASSERT_TRUE(holder.ask('h')); }).script("F4 Enter Esc");
    EXPECT_EQ(loop.run([&](int k) {
      if (k == key::F4) {
        EXPECT_TRUE(t.a->lock(1, true));
        t.a->put("A", core::Value("niezapisany"));
        t.a->commit();
      }
      return Next::Go;
    }), key::Esc);
    EXPECT_EQ(messages, 2);  // F4 and Enter
    EXPECT_TRUE(s.keys->scriptDone());
    ASSERT_TRUE(holder.ask('r'));
    t.a->goTo(1);
    EXPECT_EQ(core::TRIM(t.a->text("A")), "a1");
    t.a->unlock(1);
    dbf::Workspace fresh;
    dbf::Area& f = fresh.open(t.path, "", dbf::Share::Shared);
    f.goTo(1);
    EXPECT_EQ(core::TRIM(f.text("A")), "a1");
    f.goTo(5);
    EXPECT_EQ(core::TRIM(f.text("A")), "a5");
  }
}

TEST(BrowseLoop, LastRecordDeletedHereMovesBack) {
  Shared t;
  Screen s;
  Browse b(s.ui, 3, 2, 12, 60);
  build(b, *t.a);
  b.goBottom();
  b.stabilize();
  EXPECT_FALSE(IFDELFRESH(b));
  deleteRecord(*t.a, 30);
  t.a->goTo(30);
  EXPECT_TRUE(IFDELFRESH(b));
  EXPECT_EQ(t.nr(), 29);
  EXPECT_FALSE(IFDELFRESH(b));
  for (std::uint32_t r = 1; r <= 29; ++r) deleteRecord(*t.a, r);
  t.a->goTo(29);
  EXPECT_TRUE(IFDELFRESH(b));
  EXPECT_TRUE(t.a->eof());
  EXPECT_FALSE(IFDELFRESH(b));
  b.stabilize();
}

// A code block drives a browse by its handle; a handle of no browse is an error.
TEST(BrowseLoop, HelpersByName) {
  Shared t;
  Screen s;
  Browse b(s.ui, 3, 2, 12, 60);
  build(b, *t.a);
  registerBrowseFunctions(t.reg);
  t.store.declarePublic("h") = core::Value(b.handle());
  auto run = [&](const std::string& text) { return expr::evaluate(t.ctx, text); };
  EXPECT_TRUE(run("DBSTABILIZE(h)").logical());
  EXPECT_TRUE(run("OBS_OBIEKT(24, h)").logical());
  EXPECT_FALSE(run("OBS_OBIEKT(4, h)").logical());  // Right is a column move
  run("DOKONCA(h)");
  EXPECT_EQ(b.colPos(), 4);
  run("WLEWO(h)");
  EXPECT_EQ(b.colPos(), 3);
  run("DOPOCZATKU(h)");
  EXPECT_EQ(b.colPos(), 1);
  EXPECT_EQ(t.nr(), 2);
  EXPECT_FALSE(run("IFDELFRESH(h)").logical());
  EXPECT_THROW(run("WPRAWO(h + 1000)"), core::Error);
}

// A one-column pick list over the names in rows 3 to 12 with type-ahead by
// the beginning of a name; the chosen row.
struct NamePick {
  const std::vector<std::string>& names;
  int row = 1;
  Browse b;
  TypeAhead typing{[this](const std::string& typed) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i].compare(0, typed.size(), typed) == 0) return static_cast<int>(i);
    return -1;
  }};
  NamePick(Screen& s, const std::vector<std::string>& n, int start) : names(n), row(start), b(s.ui, 3, 2, 12, 40) {
    attachArray(b, [this] { return names.size(); }, row);
    Column col;
    col.block = [this] { return core::Value(names[static_cast<std::size_t>(row - 1)]); };
    col.width = 20;
    b.addColumn(std::move(col));
  }
  int run() { return pickFromArray(b, row, typing); }
};

// The array pick list: type-ahead over stored texts (a Polish letter is two
// bytes), Backspace, standard moves, Enter and Esc.
TEST(ArrayPick, TypeAheadMovesAndChoice) {
  const std::vector<std::string> names = {"Adamski", "Bator", "Bz`dziel", "Z`ak", "Zawada", "Zielin`ski"};
  struct Case {
    const char* script;
    int chosen;
    const char* typed;
  };
  const Case cases[] = {
      {"Enter", 1, ""},
      {"Down Down Enter", 3, ""},
      {"\"Zi\" Enter", 6, "Zi"},
      {"\"Zx\" Enter", 4, "Z"},  // no row begins with Zx: the letter is not taken
      {"\"Bź\" Enter", 3, "Bz`"},
      {"\"Bź\" Bs Enter", 2, "B"},
      {"\"Ź\" Enter", 4, "Z`"},
      {"\"Ź\" Bs Bs Enter", 1, ""},
      {"Ctrl+PgDn Up Enter", 5, ""},
      {"\"Z\" Esc", 0, "Z"},
  };
  for (const Case& c : cases) {
    Screen s;
    s.keys->script(c.script);
    NamePick pick(s, names, 1);
    EXPECT_EQ(pick.run(), c.chosen) << c.script;
    EXPECT_EQ(pick.typing.typed(), c.typed) << c.script;
    EXPECT_TRUE(s.keys->scriptDone()) << c.script;
  }
}

// A list drawn anew (opened on a late row, or after a search jumped near the
// end) keeps its window filled: the rows before the current one come into
// view instead of empty lines under the last row.
TEST(ArrayPick, ARedrawNearTheEndShowsTheRowsBefore) {
  struct Case {
    int count, start;
    const char* script;
    int firstShown, current;  // 1-based rows: the window's first row and the current one
  };
  const Case cases[] = {
      {30, 28, "", 21, 28},
      {30, 1, "\"R3\"", 21, 30},
      {30, 1, "\"R2\"", 20, 20},  // rows enough after it: it stays at the top
      {30, 12, "", 12, 12},
      {5, 4, "", 1, 4},
      {5, 1, "\"R05\"", 1, 5},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (int i = 1; i <= c.count; ++i) names.push_back((i < 10 ? "R0" : "R") + std::to_string(i));
    Screen s;
    std::string first, current;
    s.keys->script(c.script);
    s.keys->then([&] {
      first = s.at(3, 2, 3);
      current = s.at(3 + c.current - c.firstShown, 2, 3);
    });
    s.keys->script("Enter");
    NamePick pick(s, names, c.start);
    EXPECT_EQ(pick.run(), c.current) << c.script;
    EXPECT_EQ(first, names[static_cast<std::size_t>(c.firstShown - 1)]) << c.start << c.script;
    EXPECT_EQ(current, names[static_cast<std::size_t>(c.current - 1)]) << c.start << c.script;
    EXPECT_EQ(pick.b.rowPos(), c.current - c.firstShown + 1) << c.start << c.script;
  }
}
