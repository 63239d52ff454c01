// Writers outside the batch runs killed at points spread over their file
// changes: the next opener finds every table and index sound, and the job
// made again (as a clerk would: what is already there is not made twice)
// leaves what one whole job leaves. Two stations at one of them: one waits
// for the other.
#include "batch_safety.hpp"

#include <chrono>

#include "calendars/template_list.hpp"
#include "dictionary/categories.hpp"
#include "dictionary/items.hpp"
#include "upgrade/demo.hpp"
#include "dictionary/item_forms.hpp"
#include "vacations/balances.hpp"
#include "vacations/period_entry.hpp"
#include "worktime/register.hpp"
#include "suite/scoped.hpp"
#include "zntest/child_station.hpp"

namespace {

using namespace safety;

class WriterKill : public ::testing::Test {};

// The vacation tables of the register's month calendar.
constexpr const char* kVacationTables =
    "MAIN | SLOWNIK | KODY_NO | BAZY_KD | DANE_KD | CZAS_P | WZORCE | WZ_GODZ | WZ_GODZ2 | URLOPY | MAIN_2";

// MAIN and MAIN_2 on employee 2.
void toEmployee2(context::App& app) {
  dbf::Area& main = *app.ws.find("MAIN");
  main.setRelation(*app.ws.find("MAIN_2"), "main->nr_prac");
  main.setOrder(1);
  if (!main.seek(Value(worktime::employeeKey("2")))) throw std::runtime_error("no employee 2");
}

// Annual leave entered from the 23rd to the 28th of December for employee 2
// (two working days, 960 minutes, posted into his balances), or those days
// given back to presence (row 1 of the absence list).
int leaveDays(context::App& app, term::HeadlessBackend& keys, bool annual, std::string* first = nullptr) {
  suite::TableSet set(app.rt, kVacationTables, "SSSSSSSSSSS");
  if (!set) throw std::runtime_error("the vacation tables");
  app.var("QOX_data") = Value(core::makeDate(2026, 12, 1));
  app.var("wz_roz_ur") = Value(1);
  app.var("wz_nomin") = Value("08:00");
  toEmployee2(app);
  const std::string code = std::string(1, upgrade::demo::absenceDict) + "01";
  int row = 1;
  if (annual) {
    row = 0;
    for (const Value& r : *app.get("nieob").arr()) {
      ++row;
      if ((*r.arr())[2].str() == code) break;
    }
  }
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("rok") = Value(2026);
  app.vars.declarePrivate("miesiac") = Value(12);
  app.vars.declarePrivate("wiersz_tab") = Value(row);
  app.vars.declarePrivate("bez_kas") = Value(true);
  // what an entry cut short wrote is put back first, and the clerk told so
  keys.then([&keys, first] {
    if (first) *first = keys.text();
    const bool told = keys.text().find("Przywrócono ewidencję") != std::string::npos;
    keys.script(std::string(told ? "Enter " : "") + "Enter \"28122026\" Enter Enter");
  });
  app.ws.select("CZAS_P");
  // Wednesday the 23rd: row 4, column 3 of the month's grid
  return vacations::USTALENIE_DATY(app, 4, 3);
}
void enterLeave(context::App& app, term::HeadlessBackend& keys) {
  if (leaveDays(app, keys, true) != 2) throw std::runtime_error("not entered");
}
void giveLeaveBack(context::App& app, term::HeadlessBackend& keys) {
  if (leaveDays(app, keys, false) != 2) throw std::runtime_error("not entered");
}

// Employee 2 with his calendar and fraction, and leave balances to post into.
void leaveBase(const fs::path& root) {
  Station s(root);
  suite::TableSet set(s.app().rt, kVacationTables, "SSSSSSSSSSS");
  toEmployee2(s.app());
  dbf::Area& main = *s.app().ws.find("MAIN");
  dbf::Area& main2 = *s.app().ws.find("MAIN_2");
  ASSERT_TRUE(main.lock(main.recno(), true));
  main.put("SL_KALEND", Value(std::string(1, upgrade::demo::calendarDict) + "01"));
  main.put("SL_ETAT", Value(std::string(1, upgrade::demo::fractionDict) + "01"));
  main.commit();
  main.unlock(main.recno());
  ASSERT_TRUE(main2.lock(main2.recno(), true));
  const vacations::Counters c{12480, 0, 0, 12000, 0};
  const auto m = vacations::fixedMapping();
  for (int i = 0; i < vacations::kKinds; ++i)
    main2.put(m.kinds[static_cast<std::size_t>(i)].field, Value(c[static_cast<std::size_t>(i)]));
  main2.commit();
  main2.unlock(main2.recno());
}

// A leave entry's days and balances are written as one group: killed at any
// point it leaves them, at the next open, as before the entry or as a whole
// entry, never half; the next entry makes it once.
TEST_F(WriterKill, AKilledLeaveEntryIsWholeOrAbsentAndMadeOnceByTheNextOne) {
  TreeCopy base(testkit::demoTemplate());
  leaveBase(base.path());
  const std::vector<std::string> tables{"CZAS_P", "MAIN_2"};
  TreeCopy whole(base.path());
  ASSERT_FALSE(runKilledAt(whole.path(), 0, enterLeave));
  const auto was = contents(base.path(), tables), now = contents(whole.path(), tables);
  const auto wholeOrAbsent = [&](const fs::path& root) {
    const auto got = contents(root, tables);
    return differences(got, was).empty() || differences(got, now).empty();
  };
  {
    SCOPED_TRACE("entered");
    sweepKills(base.path(), [](const fs::path& root) { return onStation(root, enterLeave); }, tables, wholeOrAbsent);
  }
  SCOPED_TRACE("given back");
  TreeCopy given(whole.path());
  ASSERT_FALSE(runKilledAt(given.path(), 0, giveLeaveBack));
  const auto gone = contents(given.path(), tables);
  sweepKills(whole.path(), [](const fs::path& root) { return onStation(root, giveLeaveBack); }, tables,
             [&](const fs::path& root) {
               const auto got = contents(root, tables);
               return differences(got, now).empty() || differences(got, gone).empty();
             });
}

// An entry killed inside its group is rolled back by the first station that
// meets its tables, whoever holds the employee's balances; an entry made
// while another station holds them is told so and writes nothing; once they
// are free it is made once.
TEST_F(WriterKill, AnEntryWhileTheBalancesAreHeldElsewhereIsToldAndWritesNothing) {
  TreeCopy base(testkit::demoTemplate());
  leaveBase(base.path());
  const std::vector<std::string> tables{"CZAS_P", "MAIN_2"};
  TreeCopy whole(base.path()), clean(base.path());
  ASSERT_FALSE(runKilledAt(whole.path(), 0, enterLeave));
  const auto was = contents(base.path(), tables), now = contents(whole.path(), tables);
  const long total = changesOf(clean.path(), enterLeave);
  int rolledBack = 0;
  for (long n : killPoints(total, 4)) {
    SCOPED_TRACE("killed at change " + std::to_string(n) + " of " + std::to_string(total));
    TreeCopy t(base.path());
    const fs::path root = t.path();
    if (!runKilledAt(root, n, enterLeave)) continue;
    const auto left = contents(root, tables);
    const bool absent = differences(left, was).empty();
    rolledBack += absent;
    EXPECT_TRUE(absent || differences(left, now).empty()) << differences(left, was);
    {
      zntest::ChildStation other([root]() -> zntest::ChildStation::Answer {
        auto s = std::make_shared<Station>(root);
        auto set = std::make_shared<suite::TableSet>(s->app().rt, kVacationTables, "SSSSSSSSSSS");
        toEmployee2(s->app());
        return [s, set](char c) {
          dbf::Area& m2 = *s->app().ws.find("MAIN_2");
          if (c == 'l') return m2.lock(m2.recno(), true) ? 'y' : 'n';
          m2.unlockAll();
          return 'y';
        };
      });
      ASSERT_TRUE(other.ask('l'));
      {
        Station s(root);
        std::string shown;
        s.keys->onPresent([&] { shown += s.keys->text(); });
        leaveDays(s.app(), *s.keys, true);
        EXPECT_NE(shown.find("Pozycja jest używana na innym stanowisku"), std::string::npos) << shown;
      }
      EXPECT_EQ(differences(contents(root, tables), left), "");
      ASSERT_TRUE(other.ask('u'));
    }
    ASSERT_FALSE(runKilledAt(root, 0, enterLeave));
    EXPECT_EQ(differences(contents(root, tables), now), "");
    if (HasFailure()) break;
  }
  EXPECT_GT(rolledBack, 0);
}

// The template list on the 1st of March 2028 (the demo's last year is 2027).
void in2028(context::App& app) {
  using namespace std::chrono;
  app.ctx.clock = [] { return system_clock::time_point(sys_days(year(2028) / 3 / 1) + hours(12)); };
}

// The copy of last year's calendar templates into this year.
void copyTemplates(context::App& app, term::HeadlessBackend& keys) {
  in2028(app);
  keys.script("Ctrl+F8 T Enter Esc Esc");
  calendars::ED_WZORCE(app, Value("e"));
}

TEST_F(WriterKill, AKilledCopyOfTheTemplatesIsCompletedByTheNextOne) {
  sweepKills(copyTemplates, {"WZORCE"});
}

// This year's templates (2028).
int templatesOf2028(const fs::path& root) {
  int n = 0;
  Station s(root);
  suite::TableSet set(s.app().rt, "WZORCE", "S");
  dbf::Area& wz = *s.app().ws.find("WZORCE");
  for (wz.goTop(); !wz.eof(); wz.skip()) n += wz.number("rok") == 2028;
  return n;
}

// While another station edits a template the copy is refused and writes
// nothing; once it is done the copy makes each template once, and a copy
// made again is refused.
TEST_F(WriterKill, TheCopyOfTheTemplatesWaitsForTheTableAndIsMadeOnce) {
  TreeCopy tree(testkit::demoTemplate());
  const fs::path root = tree.path();
  // the copy asked for and confirmed: what the screen shows after each
  // key, then `rest`
  auto copy = [&root](const char* rest, std::string* shown) {
    Station s(root);
    in2028(s.app());
    shown->clear();
    auto look = [&] { *shown += s.keys->text(); };
    s.keys->script("Ctrl+F8").then(look).script("T").then(look).script(rest);
    calendars::ED_WZORCE(s.app(), Value("e"));
  };
  std::string told;
  {
    zntest::ChildStation other([root]() -> zntest::ChildStation::Answer {
      auto s = std::make_shared<Station>(root);
      auto set = std::make_shared<suite::TableSet>(s->app().rt, "WZORCE", "S");
      return [s, set](char c) {
        dbf::Area& wz = *s->app().ws.find("WZORCE");
        wz.goTop();
        if (c == 'l') return wz.lock(wz.recno(), true) ? 'y' : 'n';
        wz.unlockAll();
        return 'y';
      };
    });
    ASSERT_TRUE(other.ask('l'));
    copy("Enter Esc", &told);
    EXPECT_NE(told.find("Tabela jest używana na innym stanowisku."), std::string::npos) << told;
    EXPECT_EQ(templatesOf2028(root), 0);
    ASSERT_TRUE(other.ask('u'));
    copy("Enter Esc", &told);
    EXPECT_NE(told.find("Wzorce z poprzedniego roku zostały skopiowane."), std::string::npos) << told;
  }
  EXPECT_EQ(templatesOf2028(root), 2);
  copy("Esc", &told);
  EXPECT_NE(told.find("Istnieje już kalendarz na bieżący rok"), std::string::npos) << told;
  EXPECT_EQ(templatesOf2028(root), 2);
}

// The first template of this year in the year grid: a working day set free
// (its hours go) and saved; or the grid opened and left unsaved.
void editTemplate(context::App& app, term::HeadlessBackend& keys) {
  keys.script("F4 Home Right Enter Down Enter Esc T Esc");
  calendars::ED_WZORCE(app, Value("e"));
}
void openTemplate(context::App& app, term::HeadlessBackend& keys) {
  keys.script("F4 Enter Esc N Esc");
  calendars::ED_WZORCE(app, Value("e"));
}

// A grid killed at any point leaves the template, once opened again, as it
// stood before the grid or as saved, never its hours without its statuses.
TEST_F(WriterKill, AKilledYearGridLeavesTheTemplateWhole) {
  const std::vector<std::string> tables{"WZORCE", "WZ_GODZ", "WZ_GODZ2"};
  TreeCopy before(testkit::demoTemplate()), saved(testkit::demoTemplate()), clean(testkit::demoTemplate());
  ASSERT_FALSE(runKilledAt(before.path(), 0, openTemplate));
  ASSERT_FALSE(runKilledAt(saved.path(), 0, editTemplate));
  const auto was = contents(before.path(), tables), now = contents(saved.path(), tables);
  ASSERT_NE(differences(was, now), "");
  const long total = changesOf(clean.path(), editTemplate);
  int killed = 0;
  for (long n : killPoints(total, 8)) {
    SCOPED_TRACE("killed at change " + std::to_string(n) + " of " + std::to_string(total));
    TreeCopy t(testkit::demoTemplate());
    if (!runKilledAt(t.path(), n, editTemplate)) continue;
    ++killed;
    EXPECT_EQ(treeFaults(t.path(), testkit::demoTemplate()), "");
    ASSERT_FALSE(runKilledAt(t.path(), 0, openTemplate));
    const auto got = contents(t.path(), tables);
    EXPECT_TRUE(differences(got, was).empty() || differences(got, now).empty()) << differences(got, was);
  }
  EXPECT_GT(killed, 0);
}

// The item list's tables, as the list holds them.
constexpr const char* kItemTables = "DANEPLAC | SLOWNIK | BAZY_KD | DANE_KD | ZESTAWY | ZEST_DK";

// Whether DANE_KD holds an item of that name (left on it when so).
bool itemNamed(context::App& app, const std::string& name) {
  dbf::Area& dk = *app.ws.find("DANE_KD");
  dk.setOrder(0);
  for (dk.goTop(); !dk.eof(); dk.skip())
    if (core::TRIM(dk.text("nazwa")) == name) return true;
  return false;
}

// A new item of the employee data (a column of MAIN_2) added, and deleted
// with its column, each unless it is done already.
constexpr const char* kItem = "Badanie okresowe";

void addItem(context::App& app, term::HeadlessBackend&) {
  suite::TableSet set(app.rt, kItemTables, "EEEEEE");
  if (!set) throw std::runtime_error("the item tables");
  if (itemNamed(app, kItem)) return;
  dictionary::NewItem i;
  i.nazwa = kItem;
  i.typ = "D";
  i.dlugosc = 8;
  i.kod_b = 2;
  if (!dictionary::NOWY_ATR(app, i)) throw std::runtime_error("not added");
}

void deleteItem(context::App& app, term::HeadlessBackend& keys) {
  suite::TableSet set(app.rt, kItemTables, "EEEEEE");
  if (!set) throw std::runtime_error("the item tables");
  if (!itemNamed(app, kItem)) return;
  keys.script("T");
  if (!dictionary::USUN_DK(app)) throw std::runtime_error("not deleted");
}

TEST_F(WriterKill, AnItemAddedOrDeletedIsMadeWholeByTheNextTry) {
  {
    SCOPED_TRACE("added");
    sweepKills(addItem, {"DANE_KD", "MAIN_2"});
  }
  TreeCopy withItem(testkit::demoTemplate());
  ASSERT_FALSE(runKilledAt(withItem.path(), 0, addItem));
  SCOPED_TRACE("deleted");
  sweepKills(withItem.path(), [](const fs::path& root) { return onStation(root, deleteItem); },
             {"DANE_KD", "MAIN_2", "ZEST_DK"});
}

// A number item of the employee data (a column of MAIN_2) made ten digits
// long, the same figure entered again when it is so already; its row and its
// column agree afterwards.
constexpr const char* kNumberItem = "Wzrost";

void addNumberItem(context::App& app, term::HeadlessBackend&) {
  suite::TableSet set(app.rt, kItemTables, "EEEEEE");
  dictionary::NewItem i;
  i.nazwa = kNumberItem;
  i.typ = "N";
  i.dlugosc = 8;
  i.kod_b = 2;
  if (!set || !dictionary::NOWY_ATR(app, i)) throw std::runtime_error("not added");
}

void widenItem(context::App& app, term::HeadlessBackend& keys) {
  {
    suite::TableSet set(app.rt, kItemTables, "EEEEEE");
    if (!set || !itemNamed(app, kNumberItem)) throw std::runtime_error("no item");
    app.ws.select("DANE_KD");
    keys.script("\"10\" Enter \"T\"");
    dictionary::detail::MOD_DK(app, {}, 4, 40);
  }
  suite::TableSet set(app.rt, "DANE_KD | MAIN_2", "SS");
  if (!set || !itemNamed(app, kNumberItem)) throw std::runtime_error("no item");
  const dbf::Area& dk = *app.ws.find("DANE_KD");
  const dbf::Area& m2 = *app.ws.find("MAIN_2");
  const int at = m2.fieldPos(core::ALLTRIM(dk.text("atrybut")));
  if (dk.number("dlugosc") != 10 || at <= 0 || m2.field(at).len != 10)
    throw std::runtime_error("the row and the column disagree");
}

TEST_F(WriterKill, AnItemsLengthChangedIsMadeWholeByTheNextTry) {
  TreeCopy withItem(testkit::demoTemplate());
  ASSERT_FALSE(runKilledAt(withItem.path(), 0, addNumberItem));
  sweepKills(withItem.path(), [](const fs::path& root) { return onStation(root, widenItem); }, {"DANE_KD", "MAIN_2"});
}

// A user category added, unless there is one of its name; its table is
// registered, opens and holds nr_prac alone.
void addCategory(context::App& app, const char* name) {
  suite::TableSet set(app.rt, "BAZY_KD", "E");
  if (!set) throw std::runtime_error("BAZY_KD");
  dbf::Area& bazy = *app.ws.find("BAZY_KD");
  if (dictionary::findCategoryName(bazy, name) == 0 &&
      dictionary::addCategory(app.rt, bazy, name) != dictionary::CategoryResult::Done)
    throw std::runtime_error(std::string("not added: ") + name);
  bazy.goTo(dictionary::findCategoryName(bazy, name));
  const std::string table = core::ALLTRIM(bazy.text("baza"));
  suite::TableSet own(app.rt, table, "S");
  if (!own || app.ws.find(table)->fieldCount() != 1) throw std::runtime_error("the table of " + table);
}

// A category deleted unless it is gone, then another added.
void deleteCategory(context::App& app, term::HeadlessBackend&) {
  {
    suite::TableSet set(app.rt, "BAZY_KD", "E");
    if (!set) throw std::runtime_error("BAZY_KD");
    dbf::Area& bazy = *app.ws.find("BAZY_KD");
    if (const std::uint32_t rec = dictionary::findCategoryName(bazy, "Szkolenia")) {
      bazy.goTo(rec);
      if (dictionary::deleteCategory(app.rt, bazy) != dictionary::CategoryResult::Done)
        throw std::runtime_error("not deleted");
    }
  }
  addCategory(app, "Kursy");
}

TEST_F(WriterKill, ACategoryAddedOrDeletedIsMadeWholeByTheNextTry) {
  const StationRun add = [](context::App& app, term::HeadlessBackend&) { addCategory(app, "Szkolenia"); };
  {
    SCOPED_TRACE("added");
    sweepKills(add, {"BAZY_KD"});
  }
  TreeCopy withCategory(testkit::demoTemplate());
  ASSERT_FALSE(runKilledAt(withCategory.path(), 0, add));
  SCOPED_TRACE("deleted");
  sweepKills(withCategory.path(), [](const fs::path& root) { return onStation(root, deleteCategory); }, {"BAZY_KD"});
}

// A full disk at points spread over each writer: it fails with an error or
// tells the clerk, or has written all it had to; it never crashes, the
// tables stay sound, and the job made again when there is room leaves what
// a whole job leaves.
TEST_F(WriterKill, AFullDiskIsToldAndMendedByTheNextTry) {
  struct Case {
    const char* name;
    fs::path base;
    StationRun run;
    std::vector<std::string> tables;
  };
  TreeCopy leave(testkit::demoTemplate());
  leaveBase(leave.path());
  TreeCopy withItem(testkit::demoTemplate());
  ASSERT_FALSE(runKilledAt(withItem.path(), 0, addItem));
  const std::vector<Case> cases = {
      {"leave", leave.path(), enterLeave, {"CZAS_P", "MAIN_2"}},
      {"templates", testkit::demoTemplate(), copyTemplates, {"WZORCE"}},
      {"item added", testkit::demoTemplate(), addItem, {"DANE_KD", "MAIN_2"}},
      {"item deleted", withItem.path(), deleteItem, {"DANE_KD", "MAIN_2", "ZEST_DK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeCopy clean(c.base);
    const long total = changesOf(clean.path(), c.run);
    ASSERT_GT(total, 0);
    TreeCopy whole(c.base);
    ASSERT_FALSE(runKilledAt(whole.path(), 0, c.run));
    const auto after = contents(whole.path(), c.tables);
    for (long n : killPoints(total, 4)) {
      SCOPED_TRACE("disk full at change " + std::to_string(n) + " of " + std::to_string(total));
      TreeCopy t(c.base);
      const ChildEnd e = inChild(0, [&](const std::function<void()>&) -> long {
        Station s(t.path());
        std::string shown;
        s.keys->onPresent([&] { shown += s.keys->text(); });
        core::fio::FaultScope full(core::fio::Fault{kChanges, "", n, ENOSPC});
        try {
          c.run(s.app(), *s.keys);
        } catch (const std::exception&) {
          return 1;  // reported
        }
        if (!full.injected()) return 0;
        // told on the screen or by the library's message
        shown += s.messages;
        for (const char* told : {"Nie mo", " nie ", "Nie wszystkie", "Nie zapisano"})
          if (shown.find(told) != std::string::npos) return 3;
        return 2;
      });
      EXPECT_NE(e.result, -1) << "the run crashed";
      EXPECT_EQ(treeFaults(t.path(), c.base), "");
      // a run that ended as if all went well wrote all it had to
      if (e.result == 2) { EXPECT_EQ(differences(contents(t.path(), c.tables), after), "") << "ended as a whole run"; }
      EXPECT_FALSE(runKilledAt(t.path(), 0, c.run));
      EXPECT_EQ(differences(contents(t.path(), c.tables), after), "");
      if (HasFailure()) break;
    }
  }
}

}  // namespace
