// Nominal day minutes: the template copy of a run (own per process, every
// month of a range) and DAJ_NOMIN over templates, shifts, register entries,
// the suggested day and the employment fraction.
#include <filesystem>
#include <functional>
#include <set>

#include "fixture.hpp"
#include "core/numbers.hpp"
#include "shell/startup.hpp"
#include "upgrade/demo.hpp"
#include "worktime/nominal.hpp"
#include "zntest/child_station.hpp"
#include "testkit/worktime_hooks.hpp"

namespace {

using namespace wttest;
namespace fs = std::filesystem;
using worktime::Month;

// March 2026: the 1st is a Sunday, the 2nd a Monday, the 6th a Friday.
const core::Date kSunday = day(2026, 3, 1), kMonday = day(2026, 3, 2), kFriday = day(2026, 3, 6);
// Template numbers as text three wide, the middle part of the WZ_GODZ key: year, number, month in
// two places. March of the shifts template is "2026  2 3".
const std::string kGeneral = "  1", kShifts = "  2";

// The two employees differ in both respects: 1 has the general template and half time, 2 the
// shifts template and full time. A halved result therefore comes from employee 1's fraction, and a
// second shift from employee 2's template.
class Nominal : public RegisterTest {
protected:
  void SetUp() override {
    RegisterTest::SetUp();
    employee(1);
    put(*main, "SL_KALEND", Value(std::string(1, upgrade::demo::calendarDict) + "01"));  // general template
    put(*main, "SL_ETAT", Value(std::string(1, upgrade::demo::fractionDict) + "05"));    // half time
    employee(2);
    put(*main, "SL_KALEND", Value(std::string(1, upgrade::demo::calendarDict) + "02"));  // shifts
    put(*main, "SL_ETAT", Value(std::string(1, upgrade::demo::fractionDict) + "01"));
    // the shifts template's second position: an hour on Friday the 6th
    dbf::Area& r2 = area("WZ_GODZ2");
    // Order 1 has to be set first, as the seek gives the whole year, number and month key.
    r2.setOrder(1);
    ASSERT_TRUE(r2.seek(Value("2026" + kShifts + core::STR(3, 2))));
    // With the 480 minutes of Friday's first position this makes 540 for an absence that covers
    // both shifts.
    put(r2, "dzien_6", Value(60));
    put(r2, "kod_6", Value(kOvertime));
    // The suggested day, 7 * 60 + 30 = 450 minutes. It differs from the template's 480, so a
    // result shows which of the two was used; halved it is 225.
    app().var("wz_nomin") = Value("07:30");
    // The two privates are DAJ_NOMIN's surroundings: czy_etat asks for the fraction, and _kod__kd
    // is where the kind found is left.
    app().vars.declarePrivate("czy_etat") = Value(false);
    app().vars.declarePrivate("_kod__kd") = Value("");
  }
  // Also runs after tests that have removed the copy themselves or never got one; DEL_BT does
  // nothing when the alias is not open.
  void TearDown() override { worktime::DEL_BT(app(), worktime::kCopyAlias); }
  // A field of a template month row of WZ_GODZ.
  void setRow(const std::string& nrWz, int month, const std::string& field, Value v) {
    dbf::Area& r = area("WZ_GODZ");
    r.setOrder(1);
    // A failed ASSERT leaves only this helper, not the calling test, and it needs a function
    // returning void.
    ASSERT_TRUE(r.seek(Value("2026" + nrWz + core::STR(month, 2))));
    put(r, field, std::move(v));
  }
  // The copy's rows as (year, nr, month, from WZ_GODZ) in index order.
  std::vector<std::string> copyRows() {
    std::vector<std::string> out;
    dbf::Area& t = area(worktime::kCopyAlias);
    // A "+" marks a row without nominal days, which is how the WZ_GODZ2 rows are told from the
    // WZ_GODZ ones. The walk moves the copy's record pointer.
    for (t.goTop(); !t.eof(); t.skip())
      out.push_back(t.text("nr_wz") + "/" + std::to_string(int(t.number("rok"))) + "-" +
                    std::to_string(int(t.number("mies"))) + (t.number("nom_dni") > 0 ? "" : "+"));
    return out;
  }
  // DAJ_NOMIN for employee n; the register sought for the day first, as the
  // fill does, so that an entry of the day counts.
  worktime::Nominal nominal(int n, core::Date d, bool czyCp = false, bool dnizz = false, int skip = 0) {
    employee(n);
    app().ws.select(czas->number());
    czas->setOrder(1);
    // The seek's result is not checked, because a day without an entry is a valid case: the
    // minutes then come from the template or the suggested day.
    czas->seek(Value(worktime::dayKey(nr(n), d)));
    return worktime::DAJ_NOMIN(app(), d, czyCp, dnizz, skip);
  }
};

TEST_F(Nominal, CopyOfOneTemplateCoversEveryMonthOfARangeOverAYearEnd) {
  // Three months of one template give two rows a month, one from each table, so six. January 2026
  // must sort after December 2025, which holds only if the year goes before the month.
  ASSERT_TRUE(worktime::ZROBWZTMP(app(), Month{2025, 11}, Month{2026, 1}, kGeneral));
  EXPECT_EQ(copyRows(), (std::vector<std::string>{"  1/2025-11", "  1/2025-11+", "  1/2025-12", "  1/2025-12+",
                                                  "  1/2026-1", "  1/2026-1+"}));
}

TEST_F(Nominal, CopyOfAllTemplatesOfOneMonthFirstShiftsFirst) {
  // No end month means the first month alone, and no number means both templates.
  ASSERT_TRUE(worktime::ZROBWZTMP(app(), Month{2025, 11}, std::nullopt, std::nullopt));
  EXPECT_EQ(copyRows(), (std::vector<std::string>{"  1/2025-11", "  1/2025-11+", "  2/2025-11", "  2/2025-11+"}));
  dbf::Area& t = area(worktime::kCopyAlias);
  // goTo takes record numbers, so this looks at the order of appending, not the index order of
  // copyRows. Two templates for one month fill records 1 and 2 from WZ_GODZ, and record 3 is the
  // first from WZ_GODZ2.
  t.goTo(1);
  EXPECT_GT(t.number("nom_dni"), 0);  // WZ_GODZ rows were appended before the WZ_GODZ2 rows
  t.goTo(3);
  EXPECT_EQ(t.number("nom_dni"), 0);
}

TEST_F(Nominal, CopyIsThisProcessesOwnAndGoesWithDelBt) {
  const int selected = app().ws.selected();
  ASSERT_TRUE(worktime::ZROBWZTMP(app(), Month{2026, 3}, std::nullopt, kGeneral));
  EXPECT_EQ(app().ws.selected(), selected);
  // Taken while the copy is open, as the path can't be asked of the area once DEL_BT has closed
  // it.
  const fs::path file = area(worktime::kCopyAlias).table().path();
  EXPECT_EQ(file.parent_path(), fs::path(app().pathKadr()).parent_path());
  // A fixed name would make two workstations on one directory share, and remove, the same file.
  EXPECT_NE(file.filename(), "wzg_tmp.dbf");
  EXPECT_TRUE(fs::exists(file));
  worktime::DEL_BT(app(), worktime::kCopyAlias);
  EXPECT_FALSE(app().ws.find(worktime::kCopyAlias));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(fs::path(file).replace_extension(".cdx")));
  worktime::DEL_BT(app(), worktime::kCopyAlias);  // not open: nothing happens
  EXPECT_EQ(app().ws.selected(), selected);
}

TEST_F(Nominal, WithoutTheModelTableTheRunIsAbandoned) {
  rt().CLOSE_ONLY_("WZ_GODZ2");
  rt().CLOSE_ONLY_("WZ_GODZ");
  EXPECT_FALSE(worktime::ZROBWZTMP(app(), Month{2026, 3}, std::nullopt, kGeneral));
  EXPECT_FALSE(app().ws.find(worktime::kCopyAlias));
}

TEST_F(Nominal, DayMinutesTable) {
  // Three blanks are the kind of a copied day that has none, such as a Sunday; an empty string is
  // the kind when no template row or position was found.
  const std::string ob = kPresence, blank = "   ";
  const std::string kNight = std::string(1, upgrade::demo::attendanceDict) + "04";  // not among symbol_obd
  struct Case {
    const char* what;
    // Must run first because the copy takes the template's values when it is built; a later change
    // to WZ_GODZ would not reach it.
    std::function<void()> prepare;  // before the copy is built
    std::optional<Month> month;     // copied month (March when empty)
    int employee;
    core::Date d;
    bool czyCp, dnizz, etat;
    // Position within the day: 0 is the first shift, 1 the second. On Friday the 6th position 1
    // gives 60 minutes, and on Monday position 2 finds nothing and gives 0.
    int skip;
    // The fraction halves template and suggested minutes (480 to 240, 450 to 225), asked for by
    // czy_etat or by dnizz. An entry that keeps its own time is not halved: 300 stays 300.
    double minutes;
    std::string kod;
  } cases[] = {
      {"working day", {}, {}, 1, kMonday, false, false, false, 0, 480, ob},
      {"working day, fraction asked", {}, {}, 1, kMonday, false, false, true, 0, 240, ob},
      {"working day, dnizz", {}, {}, 1, kMonday, false, true, false, 0, 240, ob},
      {"Sunday", {}, {}, 1, kSunday, true, false, false, 0, 0, blank},
      {"working day of 0 minutes, czy_cp", [&] { setRow(kGeneral, 3, "dzien_2", Value(0)); }, {}, 1, kMonday,
       true, false, false, 0, 450, ob},
      {"working day of 0 minutes, czy_cp, fraction", [&] { setRow(kGeneral, 3, "dzien_2", Value(0)); }, {}, 1,
       kMonday, true, false, true, 0, 225, ob},
      {"working day of 0 minutes", [&] { setRow(kGeneral, 3, "dzien_2", Value(0)); }, {}, 1, kMonday, false, false,
       false, 0, 0, ob},
      {"month not copied, working day", {}, Month{2026, 2}, 1, kMonday, false, false, false, 0, 450, ""},
      {"month not copied, working day, fraction", {}, Month{2026, 2}, 1, kMonday, false, false, true, 0, 225, ""},
      {"month not copied, Sunday", {}, Month{2026, 2}, 1, kSunday, true, false, true, 0, 0, ""},
      {"presence entry without time takes the template", [&] {
         // With the template's kind blanked, the blank result shows that the kind too is taken
         // from the template and not from the entry.
         setRow(kGeneral, 3, "kod_2", Value(blank));
         addEntry(1, kMonday, ob);
       }, {}, 1, kMonday, false, false, true, 0, 240, blank},
      {"presence entry with its own time keeps it", [&] { addEntry(1, kMonday, ob, 8, 0, 13, 0, 300); }, {}, 1,
       kMonday, false, false, true, 0, 300, ob},
      {"other presence kind takes the template", [&] { addEntry(1, kMonday, kNight, 8, 0, 13, 0, 300); }, {}, 1,
       kMonday, false, false, false, 0, 480, ob},
      {"absence over both shifts", [&] { addEntry(2, kFriday, kVacation); }, {}, 2, kFriday, false, false, false,
       0, 540, kVacation},
      {"absence, second shift", [&] { addEntry(2, kFriday, kVacation); }, {}, 2, kFriday, false, false, false, 1,
       60, kVacation},
      {"second shift without entry", {}, {}, 2, kFriday, false, false, false, 1, 60, kOvertime},
      {"shift beyond the month", {}, {}, 2, kMonday, false, false, false, 2, 0, ""},
      {"extra hours kind keeps its own time", [&] { addEntry(1, kMonday, kOvertime, 16, 0, 18, 0, 120); }, {}, 1,
       kMonday, false, false, true, 0, 120, kOvertime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.prepare) c.prepare();
    const Month m = c.month.value_or(Month{2026, 3});
    // Built anew for each case while the previous case's copy is still open, so it must replace
    // that copy and not add to it.
    ASSERT_TRUE(worktime::ZROBWZTMP(app(), m, std::nullopt, std::nullopt));
    app().var("czy_etat") = Value(c.etat);
    const worktime::Nominal n = nominal(c.employee, c.d, c.czyCp, c.dnizz, c.skip);
    EXPECT_NEAR(n.minutes, c.minutes, 1e-9);
    EXPECT_EQ(n.kod, c.kod);
    EXPECT_EQ(app().text("_kod__kd"), c.kod);
    // DAJ_NOMIN reads other tables but has to leave the register selected, as its caller goes on
    // working there.
    EXPECT_EQ(app().ws.selected(), czas->number());
    // put the day back for the next case
    setRow(kGeneral, 3, "dzien_2", Value(480));
    // Both fields are reset whether or not the case changed them, since the cases share one set of
    // tables.
    setRow(kGeneral, 3, "kod_2", Value(ob));
    for (int e : {1, 2})
      for (const auto& x : entries(e, c.d)) {
        czas->goTo(x.recno);
        // The record is locked before it is deleted, and the deletion committed before the lock is
        // let go.
        ASSERT_TRUE(czas->lock(x.recno, true));
        czas->deleteRecord();
        czas->commit();
        czas->unlock(x.recno);
      }
  }
}

TEST_F(Nominal, PublicFunctionsAsStoredTextsCallThem) {
  ASSERT_TRUE(eval("ZROBWZTMP(2026, 3, 2026, 3, '  2')").logical());
  employee(2);
  app().ws.select(czas->number());
  // A key that can't match leaves the register on no entry, so the 60 minutes below can only be
  // the template's second position.
  czas->seek(Value("no such key"));
  EXPECT_EQ(eval("DAJ_NOMIN(STOD('20260306'), .F., .F., 1)").num(), 60);
  eval("DEL_BT('WZG_TMP', _path_kadr)");
  EXPECT_FALSE(app().ws.find(worktime::kCopyAlias));
}

// A second workstation with its own program on the same directory.
struct Station {
  explicit Station(const fs::path& root)
      : program(testkit::makeProgram(root, &keys, {}, [](context::App& a) { worktime::registerOptions(a, testkit::worktimeWithout()); })), app(program->app()),
        frame(app.vars) {
    shell::prepareRun(app);
    // One mode letter for each of the six tables. A constructor can't use ASSERT, so a failed
    // opening is thrown.
    if (!app.rt.OPEN_SET_("MAIN | SLOWNIK | CZAS_P | WZORCE | WZ_GODZ | WZ_GODZ2", "SSSSSS"))
      throw std::runtime_error("open");
  }
  // Must stay declared before program: members are initialised in this order, and makeProgram
  // fills the pointer. Declared later, its nullptr would overwrite what was set.
  term::HeadlessBackend* keys = nullptr;
  std::unique_ptr<context::Program> program;
  context::App& app;
  vars::Store::Frame frame;
};

TEST_F(Nominal, TwoWorkstationsBuildTheirCopiesAtOnce) {
  std::unique_ptr<Station> other;
  // The outer function runs in the child process and builds the station there; in this process
  // other stays null. The function it returns answers one-letter commands.
  zntest::ChildStation child([&] {
    other = std::make_unique<Station>(root);
    return [&](char c) -> char {
      context::App& a = other->app;
      switch (c) {
        case 'b': return worktime::ZROBWZTMP(a, Month{2026, 3}, std::nullopt, std::string(kShifts)) ? 'y' : 'n';
        case 'r': {  // rows of its copy
          dbf::Area* t = a.ws.find(worktime::kCopyAlias);
          // The count travels as a single digit, so this works for up to nine rows.
          return t ? static_cast<char>('0' + t->recCount()) : 'n';
        }
        case 'd': worktime::DEL_BT(a, worktime::kCopyAlias); return 'y';
      }
      return 'n';
    };
  });
  ASSERT_TRUE(child.ask('b'));
  // Built while the child's copy is open, and of a different size on purpose: three months give 6
  // rows here against the child's 2, so a shared file would show in either count.
  ASSERT_TRUE(worktime::ZROBWZTMP(app(), Month{2026, 1}, Month{2026, 3}, kGeneral));
  EXPECT_EQ(child.send('r'), '2');
  EXPECT_EQ(area(worktime::kCopyAlias).recCount(), 6u);
  ASSERT_TRUE(child.ask('d'));
  // the other's removal leaves this copy whole
  const fs::path mine = area(worktime::kCopyAlias).table().path();
  EXPECT_TRUE(fs::exists(mine));
  EXPECT_EQ(copyRows().size(), 6u);
  ASSERT_TRUE(child.ask('b'));  // and it builds again while this one is open
  EXPECT_EQ(child.send('r'), '2');
  // Employee 1 is on half time, but czy_etat is still false from SetUp, so the full 480 is
  // expected.
  EXPECT_EQ(nominal(1, kMonday).minutes, 480);
}

}  // namespace
