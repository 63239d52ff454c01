// Transfer tables: numbering, deletion, and the list with its name entry,
// beside another workstation.
#include <cstring>

#include "fixture.hpp"
#include "core/file_io.hpp"
#include "core/polish.hpp"
#include "term/screen.hpp"
#include "ui/screen.hpp"
#include "zntest/lock_probe.hpp"

namespace {

using namespace ptest;
using payroll::TableResult;

class Tables : public PayrollTest {
protected:
  std::string create(const std::string& name = "T") {
    suite::TableSet set(rt(), "TRANS_KD", "S");
    std::string s;
    EXPECT_EQ(payroll::createTable(rt(), area("TRANS_KD"), name, s), TableResult::Done);
    return s;
  }
  void addRows(const std::string& row, const std::vector<std::string>& kinds) {
    suite::TableSet set(rt(), "TRANS_KD", "S");
    dbf::Area& t = area("TRANS_KD");
    for (const std::string& k : kinds) {
      t.appendBlank();
      t.put("symbol", Value(row));
      t.put("kod_sl", Value(k));
      t.commit();
      t.unlockAll();
    }
  }
  payroll::DeleteResult remove(const std::string& header) {
    suite::TableSet set(rt(), "TRANS_KD", "S");
    return payroll::deleteTable(area("TRANS_KD"), header);
  }
  payroll::TableList list() {
    suite::TableSet set(rt(), "TRANS_KD", "S");
    return payroll::READ_NAG_TBL(area("TRANS_KD"));
  }
};

TEST_F(Tables, NumbersFollowTheHighestInFourPositionsUpTo9999) {
  EXPECT_EQ(create(), "N   1");
  EXPECT_EQ(create(), "N   2");
  EXPECT_EQ(create(), "N   3");
  EXPECT_EQ(payroll::rowOf("N   3"), "T   3");
  // a number in between is not used again; the highest is
  EXPECT_EQ(remove("N   2").result, TableResult::Done);
  EXPECT_EQ(create(), "N   4");
  EXPECT_EQ(remove("N   4").result, TableResult::Done);
  EXPECT_EQ(create(), "N   4");
  for (int i = 5; i <= 12; ++i) create("Tab " + std::to_string(i));
  const payroll::TableList l = list();
  ASSERT_EQ(l.symbols.size(), 11u);
  EXPECT_EQ(l.symbols[8], "N  10");  // by number, not as text would sort
  EXPECT_EQ(l.symbols[10], "N  12");
  EXPECT_EQ(core::TRIM(l.names[10]), "Tab 12");
  // the last number the four positions hold, then a refusal that adds nothing
  {
    suite::TableSet set(rt(), "TRANS_KD", "S");
    dbf::Area& t = area("TRANS_KD");
    t.appendBlank();
    t.put("symbol", Value("N9998"));
    t.commit();
    t.unlockAll();
  }
  EXPECT_EQ(create(), "N9999");
  const std::size_t before = transRecords().size();
  {
    suite::TableSet set(rt(), "TRANS_KD", "S");
    std::string s;
    EXPECT_EQ(payroll::createTable(rt(), area("TRANS_KD"), "X", s), TableResult::TooMany);
    EXPECT_TRUE(s.empty());
  }
  EXPECT_EQ(transRecords().size(), before);
}

TEST_F(Tables, TwoStationsNeverTakeOneNumber) {
  Station other(root, [](suite::Runtime& r) {
    if (!r.OPEN_SET_("TRANS_KD", "S")) throw std::runtime_error("TRANS_KD");
    return [&r](char c) -> char {
      dbf::Area& t = *r.workspace().find("TRANS_KD");
      if (c == 'h') return r.SEMAF_T(false) ? 'y' : 'n';
      if (c == 'r') {
        r.SEMAF_F();
        return 'y';
      }
      std::string s;
      return payroll::createTable(r, t, "Inna", s) == TableResult::Done ? s.back() : 'n';
    };
  });
  ASSERT_EQ(other.send('c'), '1');
  // while the other holds the numbering, no number is taken here
  ASSERT_TRUE(other.ask('h'));
  {
    suite::TableSet set(rt(), "TRANS_KD", "S");
    std::string s;
    EXPECT_EQ(payroll::createTable(rt(), area("TRANS_KD"), "Moja", s), TableResult::Busy);
  }
  EXPECT_EQ(other.send('c'), '2');
  ASSERT_TRUE(other.ask('r'));
  EXPECT_EQ(create("Moja"), "N   3");
  EXPECT_EQ(other.send('c'), '4');
}

TEST_F(Tables, ADeletionLocksEveryRowFirstAndDeletesAllOrNothing) {
  create();
  create();
  addRows("T   1", {"A01", "A02", "A03", "A04"});
  addRows("T   2", {"A01"});
  Station other(root, [](suite::Runtime& r) {
    if (!r.OPEN_SET_("TRANS_KD", "S")) throw std::runtime_error("TRANS_KD");
    return [&r](char c) -> char {
      dbf::Area& t = *r.workspace().find("TRANS_KD");
      t.setOrder(payroll::kBySymbolKind);
      if (c == 'u') {
        t.unlockAll();
        return 'y';
      }
      const bool found = c == 'h' ? t.seek(Value("N   1")) : t.seek(Value("T   1A03"));
      return found && t.lock(t.recno(), true) ? 'y' : 'n';
    };
  });
  const std::vector<std::string> all = transRecords();
  for (char held : {'r', 'h'}) {
    ASSERT_TRUE(other.ask(held));
    const payroll::DeleteResult r = remove("N   1");
    EXPECT_EQ(r.result, TableResult::Held);
    EXPECT_EQ(r.headerHeld, held == 'h');
    EXPECT_EQ(transRecords(), all) << held;
    ASSERT_TRUE(other.ask('u'));
  }
  EXPECT_EQ(payroll::deleteRefusedText(false),
            (std::vector<std::string>{"Brak mox`liwos`ci zablokowania pozycji tabeli.",
                                      "Usuwanie tabeli przesyl`o`w zostalo przerwane !"}));
  EXPECT_EQ(remove("N   1").result, TableResult::Done);
  EXPECT_EQ(transRecords(), (std::vector<std::string>{"N   2|   ", "T   2|A01"}));
}

TEST_F(Tables, ThePlainChoiceTakesASingleTableAndRefusesNone) {
  suite::TableSet set(rt(), "TRANS_KD", "S");
  std::string told;
  look([&] { told = screen(); });
  keys->script("F12");
  EXPECT_EQ(payroll::WYB_TABELI(app(), false), "");
  EXPECT_NE(told.find("Nie zdefiniowano tabeli przesyłów !"), std::string::npos) << told;
  std::string s;
  ASSERT_EQ(payroll::createTable(rt(), area("TRANS_KD"), "Jedyna", s), TableResult::Done);
  EXPECT_EQ(payroll::WYB_TABELI(app(), false), "T   1");
  EXPECT_TRUE(keys->scriptDone());
}

// Names with Polish letters: every row of the list ends at the same frame.
TEST_F(Tables, PolishNamesKeepTheListsFrame) {
  suite::TableSet set(rt(), "TRANS_KD", "S");
  const char* names[] = {"Z`ro`dl`a", "Ka`cik", "Przesyl`y", "Go`rnos`la`ska", "Zwykl`a"};
  for (const char* n : names) {
    std::string made;
    ASSERT_EQ(payroll::createTable(rt(), area("TRANS_KD"), n, made), TableResult::Done) << n;
  }
  std::vector<std::string> lines;
  look([&] {
    for (int r = 0; r < 25; ++r) lines.push_back(keys->line(r));
  });
  keys->script("Esc");
  payroll::WYB_TABELI(app(), false);
  std::vector<std::size_t> ends;
  for (const std::string& line : lines) {
    const std::u32string text = term::decodeUtf8(line);
    for (const char* n : names) {
      const std::size_t at = text.find(core::toCodePoints(n));
      if (at == std::u32string::npos) continue;
      ends.push_back(text.find_first_of(U"│║", at));
    }
  }
  ASSERT_EQ(ends.size(), std::size(names));
  for (std::size_t e : ends) EXPECT_EQ(e, ends[0]);
}

TEST_F(Tables, TheMaintenanceListCreatesRenamesAndDeletes) {
  suite::TableSet set(rt(), "TRANS_KD", "S");
  dbf::Area& t = area("TRANS_KD");
  // none yet: the question, then the name entry with its default name
  keys->script("Enter Enter");
  EXPECT_EQ(payroll::WYB_TABELI(app(), true), "T   1");
  // Ins with a name of its own; Ins and Esc add nothing and keep the highlight
  keys->script("Ins Ctrl+Y \"Druga\" Enter");
  EXPECT_EQ(payroll::WYB_TABELI(app(), true), "T   2");
  keys->script("Down Ins Esc Enter");
  EXPECT_EQ(payroll::WYB_TABELI(app(), true), "T   2");
  // F4 renames the highlighted table; Del with yes removes it
  keys->script("Down F4 Ctrl+Y \"Nowa nazwa\" Enter Enter");
  EXPECT_EQ(payroll::WYB_TABELI(app(), true), "T   2");
  keys->script("Del T Esc");
  EXPECT_EQ(payroll::WYB_TABELI(app(), true), "");
  EXPECT_TRUE(keys->scriptDone());
  const payroll::TableList l = payroll::READ_NAG_TBL(t);
  ASSERT_EQ(l.symbols, std::vector<std::string>{"N   2"});
  EXPECT_EQ(core::TRIM(l.names[0]), "Nowa nazwa");
}

// Another workstation adds, renames and deletes tables while the chooser is
// open: the next key shows the tables as they are, the cursor stays on its
// table, and a chooser left with one table still waits for the clerk.
TEST_F(Tables, TheChooserShowsAnotherStationsChangeAtTheNextKey) {
  for (const bool edycja : {true, false}) {
    SCOPED_TRACE(edycja ? "maintenance" : "choice");
    {
      suite::TableSet set(rt(), "TRANS_KD", "E");
      ASSERT_TRUE(set);
      area("TRANS_KD").zap();
    }
    create("Pierwsza");
    create("Druga");
    Station other(root, [](suite::Runtime& r) {
      if (!r.OPEN_SET_("TRANS_KD", "S")) throw std::runtime_error("TRANS_KD");
      return [&r](char c) -> char {
        dbf::Area& t = *r.workspace().find("TRANS_KD");
        std::string made;
        switch (c) {
          case 'a': return payroll::createTable(r, t, "Trzecia", made) == TableResult::Done ? 'y' : 'n';
          case 'd': return payroll::deleteTable(t, "N   1").result == TableResult::Done ? 'y' : 'n';
          case 'D': return payroll::deleteTable(t, "N   3").result == TableResult::Done ? 'y' : 'n';
          default:
            t.setOrder(payroll::kBySymbol);
            if (!t.seek(Value(std::string("N   2"))) || !t.lock(t.recno())) return 'n';
            payroll::writeName(t, "N   2", "Zmieniona");
            t.unlockAll();
            return 'y';
        }
      };
    });
    suite::TableSet set(rt(), "TRANS_KD", "S");
    std::string added, renamed, deleted, single;
    keys->script("Down");
    look([&] {
      ASSERT_TRUE(other.ask('a'));
      ASSERT_TRUE(other.ask('r'));
    });
    keys->script("Down");  // at the last row the key moves nothing
    look([&] {
      added = screen();
      ASSERT_TRUE(other.ask('d'));
    });
    keys->script("Up");
    look([&] {
      deleted = screen();
      ASSERT_TRUE(other.ask('D'));
    });
    keys->script("Home");
    look([&] { single = screen(); });
    keys->script("Enter");
    EXPECT_EQ(payroll::WYB_TABELI(app(), edycja), "T   2");
    EXPECT_TRUE(keys->scriptDone());
    for (const char* name : {"Pierwsza", "Zmieniona", "Trzecia"})
      EXPECT_NE(added.find(name), std::string::npos) << name << "\n" << added;
    EXPECT_EQ(added.find("Druga"), std::string::npos) << added;
    EXPECT_EQ(deleted.find("Pierwsza"), std::string::npos) << deleted;
    EXPECT_NE(deleted.find("Trzecia"), std::string::npos) << deleted;
    EXPECT_NE(single.find("Zmieniona"), std::string::npos) << single;
    EXPECT_EQ(single.find("Trzecia"), std::string::npos) << single;
  }
}

// Every dialog of the maintenance list shows its own keys and gives the
// list's row back: the name form of F4 and Ins, the delete question.
TEST_F(Tables, TheListsDialogsNameTheirKeysAndGiveTheRowBack) {
  suite::TableSet set(rt(), "TRANS_KD", "S");
  keys->script("Enter Enter");
  ASSERT_EQ(payroll::WYB_TABELI(app(), true), "T   1");
  const struct {
    const char* open;
    const char* close;
    std::vector<std::string> keys;
  } cases[] = {
      {"F4", "Esc", {"Enter", "Ins", "Esc"}},
      {"Ins", "Esc", {"Enter", "Ins", "Esc"}},
      {"Del", "N", {"←→", "Enter", "Esc"}},
  };
  std::string list;
  look([&] { list = keys->line(ui::kStatusRow); });
  for (const auto& c : cases) {
    std::string row, mismatch = "no key table", back;
    keys->script(c.open);
    look([&] {
      row = keys->line(ui::kStatusRow);
      if (const ui::KeyTable* t = app().ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, row);
    });
    keys->script(c.close);
    look([&] { back = keys->line(ui::kStatusRow); });
    keys->script("Esc");
    EXPECT_EQ(payroll::WYB_TABELI(app(), true), "") << c.open;
    EXPECT_TRUE(keys->scriptDone()) << c.open;
    EXPECT_EQ(mismatch, "") << c.open << ": " << row;
    EXPECT_EQ(ui::statusKeys(row), c.keys) << row;
    EXPECT_EQ(back, list) << c.open;
  }
}

// A table's creation and its deletion with file call k failing (a full
// disk, a failing device) for every k, TRANS_KD staying open: afterwards no
// lock is left (asked from a second process); a creation that says done
// made the header, a failed one made none, not even one a later move would
// write; a deletion that says done removed every record, a failed one none.
TEST_F(Tables, ACreationOrDeletionFailingAtAnyFileCallLeavesNoLock) {
  namespace fio = core::fio;
  std::string path;
  {
    suite::TableSet set(rt(), "TRANS_KD", "S");
    path = area("TRANS_KD").table().path();
  }
  zntest::LockProbe probe({path, path.substr(0, path.size() - 4) + ".cdx"});
  const std::string files = fs::path(path).parent_path().string() + "/*";
  auto reset = [&] {
    {
      suite::TableSet set(rt(), "TRANS_KD", "E");
      area("TRANS_KD").zap();
    }
    create("T");
    addRows("T   1", {"A01", "A02"});
  };
  struct Case {
    const char* what;
    std::function<bool(dbf::Area&)> change;
    std::vector<std::string> done;  // the records after a change that says done
  } cases[] = {
      {"creation",
       [&](dbf::Area& t) {
         std::string s;
         return payroll::createTable(rt(), t, "Nowa", s) == TableResult::Done;
       },
       {"N   1|   ", "T   1|A01", "T   1|A02", "N   2|   "}},
      {"deletion", [](dbf::Area& t) { return payroll::deleteTable(t, "N   1").result == TableResult::Done; }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    const std::vector<std::string> before = transRecords();
    long n = 0;
    {
      suite::TableSet set(rt(), "TRANS_KD", "S");
      fio::FaultScope count({fio::kAnyOp, files, -1});
      ASSERT_TRUE(c.change(area("TRANS_KD")));
      n = count.calls();
    }
    ASSERT_EQ(transRecords(), c.done);
    int failed = 0;
    std::optional<suite::TableSet> set;
    zntest::eachCallLeavesNoLock(
        files, n, probe,
        [&] {
          reset();
          set.emplace(rt(), "TRANS_KD", "S");
        },
        [&] { return c.change(area("TRANS_KD")); },
        [&](const zntest::LockRound& r) {
          // a later move writes nothing of a failed change
          area("TRANS_KD").goTop();
          set.reset();
          failed += r.done ? 0 : 1;
          EXPECT_EQ(transRecords(), r.done ? c.done : before) << r.log;
        });
    set.reset();
    if (HasFailure()) return;
    EXPECT_GT(failed, 0);
  }
}

}  // namespace
