// The time cards over monthly records and the daily time card: their column
// catalogues, the per-employee test, the working time of a register entry,
// and demo reports printed through the engine, compared with reviewed files.
#include <algorithm>

#include "cards/daily_card.hpp"
#include "cards/month_card.hpp"
#include "print/layer.hpp"
#include "expr/compiler.hpp"
#include "cards/time_cards.hpp"
#include "cards_fixture.hpp"
#include "report/engine.hpp"
#include "report/generuj.hpp"
#include "suite/dictionaries.hpp"
#include "suite/reports.hpp"
#include "testkit/string_sink.hpp"
#include "suite/scoped.hpp"
#include "core/strings.hpp"
#include "core/numbers.hpp"

namespace {

using namespace cardtest;

using testkit::StringSink;

// Elements that hold no text come out as "?", so every entry keeps its place and the index into
// the result stays the catalogue index less one. The value must hold an array.
std::vector<std::string> texts(const Value& list) {
  std::vector<std::string> out;
  for (const Value& v : *list.arr()) out.push_back(core::textOr(v, "?"));
  return out;
}

// The engine's run of a definition of the given columns, no frames, over
// the selected area.
std::string runReport(suite::Runtime& rt, const std::vector<Value>& args, const std::vector<int>& columns, int sort = 1) {
  // The argument list of a built card goes through the same reading as an engine call, and only
  // the definition is made by hand. Both `columns` and `sort` count from 1, while the vectors from
  // texts() count from 0.
  report::Host h = suite::reportHost(rt);
  const report::Request req = report::readCall(h.ctx, h.ws, args);
  report::Definition d;
  d.sort = sort;
  for (int c : columns) d.columns.push_back({c, 0, false, {}});
  report::Env env{h.ctx, h.ws, nullptr};
  StringSink sink;
  report::Layout lay;
  lay.graphic = false;
  report::run(env, req.catalogue, req.source, d, lay, sink);
  return sink.out;
}

class EngineCards : public CardTest {
protected:
  // `g01` is in minutes and D01 gets the same time in days of 480 minutes: 9600 gives 20 days, 60
  // gives 0.125. The record is committed and unlocked here, so tests can add several in a row.
  void addMonth(int n, int year, int month, double g01) {
    dbf::Area& v = area("EW_MIES");
    v.appendBlank();
    v.put("nr_prac", Value(nr(n)));
    v.put("rok", Value(year));
    v.put("mies", Value(month));
    v.put("D01", Value(g01 / 480));
    v.put("G01", Value(g01));
    v.commit();
    v.unlock(v.recno());
  }
  // Leaves MAIN selected on its first record in order 1. MAIN_2 gets its order before the relation
  // is set, as the relation finds the matching record by nr_prac through that order.
  void openTimeCard() {
    ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | EW_DEF | EW_MIES | MAIN_2 | STATUS", "SSSSSS"));
    dbf::Area& m = app().ws.select("MAIN");
    area("MAIN_2").setOrder(1);
    m.setRelation(area("MAIN_2"), "nr_prac");
    m.setOrder(1);
    m.goTop();
  }
};

// Kind "1" is the card of one month, kind "2" the card by months, which adds a month and a year
// column before the items. Everything after them shifts by two, so the positions are worked out
// from `fixed`.
TEST_F(EngineCards, TimeCardCatalogueInBothKinds) {
  openTimeCard();
  const std::size_t items = 6;
  for (const char* kind : {"1", "2"}) {
    cards::TimeCardRun run;
    run.rodzaj = kind;
    run.year1 = run.year2 = 2026;
    run.month1 = run.month2 = 12;
    cards::TimeCardCall call;
    cards::buildTimeCard(app(), run, call);
    const auto typy = texts(call.typy), heads = texts(call.naglowki);
    const bool months = std::string(kind) == "2";
    // the dictionary link columns of the demo's MAIN, after the signature
    std::size_t dicts = 0;
    // The link columns are counted, not assumed, since their number follows from the demo's MAIN.
    // The size is tested first, so the index cannot run past the catalogue.
    while (9 + dicts < typy.size() && typy[9 + dicts].find("_daj_kodek()") != std::string::npos) {
      // DAJ_KODEK_ takes the column's number from 1, so the column at index 9 is asked for as 10.
      // It gives a dictionary's letter with two blanks, and the heading must open with that
      // dictionary's short name.
      const std::string kod = cards::DAJ_KODEK_(app(), call.naglowki, static_cast<int>(10 + dicts));
      EXPECT_EQ(kod.substr(1), "  ");
      EXPECT_EQ(heads[9 + dicts].find(core::TRIM(suite::Dictionaries(rt()).SKROT(kod))), 0u) << heads[9 + dicts];
      ++dicts;
    }
    EXPECT_GE(dicts, 1u);
    // Index of the first item column: nine columns up to the signature, the dictionary links, then
    // month and year in kind "2". With one link that is 10 or 12.
    const std::size_t fixed = 9 + dicts + (months ? 2 : 0);  // the demo's MAIN has nr_pseudo of 10 characters
    ASSERT_EQ(typy.size(), fixed + 3 * items) << kind;
    EXPECT_EQ(typy[0], "1n5  ; val ( wyb_prac ( \"\", 12 ) )$");
    EXPECT_EQ(typy[7], "1c10 ; wyb_nr_ps ( \"\", 12 )$");
    EXPECT_EQ(heads[8], "Podpis");
    // days, hours of each item in editing order, then hours and minutes of each
    EXPECT_EQ(heads[fixed], "Czas przepracowany <DNI>");
    EXPECT_EQ(heads[fixed + 1], "Czas przepracowany <godz.>");
    EXPECT_EQ(heads[fixed + 2], "Godziny dodatkowe <DNI>");
    // The days and hours of the six items alternate over the first 12 places, so item i (from 0)
    // has its days at fixed + 2i, its hours at fixed + 2i + 1 and its hours and minutes at fixed +
    // 12 + i.
    EXPECT_EQ(heads[fixed + 2 * items], "Czas przepracowany <godz.i minuty>");
    // By months, the month and item columns start with 0 while the employee's columns keep their
    // 1; in kind "1" the item columns start with 1 too.
    EXPECT_EQ(typy[fixed], months ? "0n102;" : "1n102;");
    EXPECT_EQ(typy[fixed + 2 * items], months ? "0c 6 ;" : "1c 6 ;");
    if (months) {
      EXPECT_EQ(heads[fixed - 2], "Miesia`c");
      EXPECT_EQ(typy[fixed - 2], "0n2  ;$");
      // Three characters for each column before the items: its place in the layout, or 0 when it
      // is not chosen. Month and year are the last two of these columns and take places 4 and 5.
      EXPECT_EQ(call.wybrane, "  1  2  3  0  0  0  0  0  0" + core::REPLICATE("  0", static_cast<long>(dicts)) + "  4  5");
      // the engine's form: catalogue positions in layout order
      EXPECT_EQ(call.args[13].str(), "  1  2  3" + core::STR(static_cast<double>(fixed - 1), 3, 0) + core::STR(static_cast<double>(fixed), 3, 0));
      EXPECT_EQ(call.args[16].str(), "EW_MIES");
    } else {
      EXPECT_EQ(call.wybrane, "  1  2  3  0  0  0  0  0  0" + core::REPLICATE("  0", static_cast<long>(dicts)));
      EXPECT_EQ(call.args[13].str(), "  1  2  3");
      EXPECT_TRUE(call.args[16].isNil());
    }
    EXPECT_EQ(call.subtitle, "Wskazany okres: grudzien` 2026 - grudzien` 2026");
    EXPECT_EQ(texts(call.args[10]), (std::vector<std::string>{"Numer", "Nr dod.", "Nazwisko", "Imie"}));
  }
}

// Both kinds go into one text and one expected file, so the order of the loop is part of the
// result.
TEST_F(EngineCards, TimeCardsPrintThroughTheEngine) {
  openTimeCard();
  // by months, November to February: records of those months only
  addMonth(1, 2026, 11, 9600);
  // The months are added out of calendar order and March lies just past the period, so the print
  // shows both the sorting out of the range across the year's end and the record left outside it.
  addMonth(1, 2027, 1, 480);
  addMonth(1, 2027, 3, 60);
  addMonth(1, 2027, 2, 120);
  std::string out;
  for (const char* kind : {"1", "2"}) {
    cards::TimeCardRun run;
    run.rodzaj = kind;
    run.year1 = 2026;
    run.month1 = std::string(kind) == "1" ? 12 : 11;
    run.year2 = std::string(kind) == "1" ? 2026 : 2027;
    run.month2 = std::string(kind) == "1" ? 12 : 2;
    cards::TimeCardCall call;
    cards::buildTimeCard(app(), run, call);
    // Here `fixed` serves as a number from 1: month and year are fixed - 1 and fixed, the first
    // item's hours fixed + 2, and its hours and minutes fixed + 13, after the 12 day and hour
    // columns.
    int fixed = 9 + (std::string(kind) == "1" ? 0 : 2);
    for (const std::string& t : texts(call.typy)) fixed += t.find("_daj_kodek()") != std::string::npos;
    // number, name, birth date, (month, year,) presence hours and hours and minutes
    std::vector<int> cols = {1, 2, 6};
    if (std::string(kind) == "2") cols.insert(cols.end(), {fixed - 1, fixed});
    cols.insert(cols.end(), {fixed + 2, fixed + 13});
    dbf::Area& m = app().ws.select("MAIN");
    // the first three employees
    m.setOrder(1);
    m.goTop();
    // Replaces the condition the builder put there, for this run only. The block holds a reference
    // to the area and compares key text, which is why the limit is made with nr().
    call.args[12] = Value(core::makeBlock([&m](std::span<Value>) { return Value(m.text("nr_prac") <= nr(3)); }));
    // by number
    const auto names = texts(call.args[8]);
    // The position found counts from 0 and the sort number from 1. A name not in the list would
    // give a number past its end.
    const int byNumber = static_cast<int>(std::find(names.begin(), names.end(), "Wg numeru") - names.begin()) + 1;
    out += runReport(rt(), call.args, cols, byNumber);
    // Removes any filter on the monthly records before the next kind is built on the same open
    // table.
    area("EW_MIES").clearFilter();
  }
  expectFile(out, "time_cards.txt");
}

// Employee 1 has the demo's December record and the January one added here. The period February to
// June starts right after the latter, and employee 2 shows that another employee's January record
// does not count.
TEST_F(EngineCards, EmployeeTestByRecordsOfTheMonthOrPeriod) {
  openTimeCard();
  addMonth(1, 2027, 1, 480);
  struct Case {
    const char* kind;
    int y1, m1, y2, m2;
    int employee;
    bool rows;
  };
  const Case cases[] = {
      {"1", 2026, 12, 2026, 12, 1, true},  {"1", 2026, 11, 2026, 11, 1, false},
      {"2", 2026, 11, 2027, 2, 1, true},   {"2", 2027, 1, 2027, 1, 1, true},
      {"2", 2027, 2, 2027, 6, 1, false},   {"1", 2027, 1, 2027, 1, 2, false},
  };
  for (const Case& c : cases) {
    cards::TimeCardRun run;
    run.rodzaj = c.kind;
    run.year1 = c.y1;
    run.month1 = c.m1;
    run.year2 = c.y2;
    run.month2 = c.m2;
    employee(c.employee);
    // MAIN stands on the employee while another area is selected, so the check below can tell that
    // the call puts the selection back.
    app().ws.select("EW_DEF");
    const Value r = cards::MY_FUN(app(), run);
    // A logical false means the employee is printed, the text "T" that he is left out. Kind "1"
    // must also leave EW_MIES on the month's record, which the card's columns then read.
    EXPECT_EQ(r.isLogical() && !r.logical(), c.rows) << c.kind << " " << c.y1 << c.m1;
    if (!c.rows) { EXPECT_EQ(r.str(), "T"); }
    EXPECT_EQ(app().ws.current()->alias(), "EW_DEF");
    if (c.rows && std::string(c.kind) == "1") { EXPECT_EQ(area("EW_MIES").number("mies"), c.m1); }
  }
}

class DailyCard : public CardTest {
protected:
  void SetUp() override {
    CardTest::SetUp();
    {
      // the test's own transfer tables, whatever the demo has
      suite::TableSet set(rt(), "TRANS_KD", "E");
      // Emptying the table needs it opened exclusively. The inner block ends that opening before
      // the shared one below.
      ASSERT_TRUE(set);
      area("TRANS_KD").zap();
    }
    ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | CZAS_P | TRANS_KD", "SSSS"));
    dbf::Area& t = area("TRANS_KD");
    // These become records 1 and 2: presence counts as working time, extra hours are listed but
    // marked as not summed.
    for (const auto& [kod, niesum] : {std::pair{kPresence, false}, std::pair{kExtra, true}}) {
      t.appendBlank();
      t.put("symbol", Value("T   1"));
      t.put("kod_sl", Value(kod));
      t.put("czy_niesum", Value(niesum));
      t.commit();
      t.unlock(t.recno());
    }
    // one more transfer table with the opposite setting: never read
    t.appendBlank();
    // czy_niesum stays false from the blank record. Were this row read, the extra entry of 450
    // minutes would count as 7.5 hours instead of 0.
    t.put("symbol", Value("T   2"));
    t.put("kod_sl", Value(kExtra));
    t.commit();
    t.unlock(t.recno());
  }
  // The register on employee n's first entry of kind `kod` on day d.
  void at(int n, int d, const std::string& kod) {
    // Order 1 runs by employee and day, so the walk starts at the day and goes on to the
    // employee's last entry. On success the register stays on the entry in order 1; otherwise the
    // test fails.
    dbf::Area& c = area("CZAS_P");
    c.setOrder(1);
    for (c.seek(Value(worktime::dayKey(nr(n), day(d)))); !c.eof() && c.text("nr_prac") == nr(n); c.skip())
      if (c.get("data").date() == day(d) && c.text("kod") == kod) return;
    FAIL() << n << " " << d << " " << kod;
  }
};

TEST_F(DailyCard, WorkingTimeOfAnEntry) {
  addEntry(1, day(5), kExtra, 450);
  addEntry(1, day(22), kSick, 450);
  addEntry(1, day(24), kPresence, 0);
  struct Case {
    int d;
    std::string kod;
    const char* text;
    double hours;
  };
  const Case cases[] = {
      {1, kPresence, "08:00", 8},  // summed
      {5, kExtra, "00:00", 0},     // not summed into working time
      {22, kSick, "00:00", 0},     // no row in "T   1"
      {24, kPresence, "00:00", 0},
  };
  dbf::Area& t = area("TRANS_KD");
  t.setOrder(0);
  // A marked position in natural order: the lookup searches this table and must give back record,
  // order and selected area after each call.
  t.goTo(2);
  for (const Case& c : cases) {
    at(1, c.d, c.kod);
    app().ws.select("MAIN");
    // The second argument picks the form: 1 gives the time as text, 2 the same time as a number of
    // hours.
    EXPECT_EQ(cards::SZUK_DANE(app(), 1, "CZAS_P").str(), c.text) << c.d;
    EXPECT_EQ(cards::SZUK_DANE(app(), 2, "CZAS_P").num(), c.hours) << c.d;
    EXPECT_EQ(t.recno(), 2u);
    EXPECT_EQ(t.order(), 0);
    EXPECT_EQ(app().ws.current()->alias(), "MAIN");
  }
  // without TRANS_KD nothing counts
  rt().CLOSE_SET_("TRANS_KD");
  // The entry that gave 08:00 above, so only the closed table can account for the zero.
  at(1, 1, kPresence);
  EXPECT_EQ(cards::SZUK_DANE(app(), 1, "CZAS_P").str(), "00:00");
}

TEST_F(DailyCard, MonthOfOneEmployeePrintsThroughTheEngine) {
  addEntry(1, day(5), kExtra, 450, "sobota");
  employee(1);
  std::string out;
  // the 31st and the 1st of the month give the same card
  for (int d : {31, 1}) {
    cards::DailyCardCall call;
    cards::buildDailyCard(app(), day(d), "CZAS_P", call);
    EXPECT_EQ(texts(call.typy)[1], "1c7    ;naz_zas ( pobslowo ( 5, 37, 10, kod_obec, .f. ), .t. )");
    // The engine runs over the selected area, so the register is selected, ordered and put at its
    // start before each run. MAIN stays on employee 1.
    app().ws.select("CZAS_P");
    area("CZAS_P").setOrder(1);
    area("CZAS_P").goTop();
    const std::string got = runReport(rt(), call.args, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // The first pass sets the text, so the comparison has weight only on the second, for the 1st.
    if (out.empty()) out = got;
    EXPECT_EQ(got, out);
  }
  expectFile(out, "daily_card.txt");
}

TEST_F(DailyCard, OptionGivesTheRegisterBackAndSaysWhenThereIsNothing) {
  employee(1);
  dbf::Area& c = area("CZAS_P");
  at(1, 10, kPresence);
  // Natural order differs from the one the card uses, so a register not given back would show in
  // the order as well as in the record.
  c.setOrder(0);
  const std::uint32_t rec = c.recno();
  app().ws.select("MAIN");
  // the composer left at once
  std::string composer;
  // The step stores the screen while the composer waits for a key, then Esc leaves it. Keys must
  // be queued before the call, which does not return until they are used.
  keys->then([&] { composer = screen(); }).script("Esc");
  eval("GEN_DZIENNA(STOD('20261210'), .F.)");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(composer.find("Zestawienie"), std::string::npos) << composer;
  EXPECT_EQ(c.recno(), rec);
  EXPECT_EQ(c.order(), 0);
  EXPECT_EQ(app().ws.current()->alias(), "MAIN");
  // at the end of the register: the no-data message, no report
  c.goBottom();
  c.skip();
  std::string seen;
  keys->then([&] { seen = screen(); });
  eval("GEN_DZIENNA(STOD('20261210'), .F.)");
  EXPECT_NE(seen.find(cards::kNoEntries), std::string::npos) << seen;
  // The end of the register counts as a position too and must still be there after the message.
  EXPECT_TRUE(c.eof());
}

}  // namespace

namespace {

// Every card leaves out the employees the operator may not see.
TEST_F(DailyCard, CardsLeaveOutEmployeesTheOperatorMayNotSee) {
  // The helper's own fatal failure would end only the helper, so the wrapper stops the test here.
  ASSERT_NO_FATAL_FAILURE(limitOperator("KADRY", "D02"));
  ASSERT_TRUE(rt().login("KADRY", ""));
  ASSERT_TRUE(rt().OPEN_SET_("EW_DEF | EW_DEF_P | EW_MIES", "SSS"));
  column("X01", "N", 1, "Praca", "999:99");
  const fs::path out = root / "card.txt";
  // The private variables below last as long as this frame.
  vars::Store::Frame frame(app().vars);
  app().vars.declarePrivate("urzadzenie") = Value(2);
  app().vars.declarePrivate("rap_file") = Value(out.string());
  print::DeviceLayer& dev = rt().device();
  dev.setPageLines(80);  // a card on one page
  dev.DEV_OPEN();
  cards::MonthCardSettings s;
  s.year = 2026;
  s.month = 12;
  suite::DivisionRights monthRights, dailyRights;
  cards::TimeCardRun run;
  run.year1 = run.year2 = 2026;
  run.month1 = run.month2 = 12;
  dbf::Area& m = area("MAIN");
  int seen = 0, hidden = 0;
  for (int n = 1; n <= 12; ++n) {
    employee(n);
    const bool mine = m.text("SL_DZIAL") == "D02";
    cards::DailyCardCall daily;
    cards::buildDailyCard(app(), day(1), "CZAS_P", daily);
    // The block is evaluated with MAIN on the employee and must give "T" for exactly those outside
    // D02.
    const Value d = expr::evalBlock(daily.args[14]);
    EXPECT_EQ(d.isString() && d.str() == "T", !mine) << n;
    const Value t = cards::MY_FUN(app(), run);
    // Checked one way only: an employee the operator may see can still get "T" when he has no
    // record for the month.
    if (!mine) { EXPECT_EQ(t.isString() && t.str() == "T", true) << n; }
    // The call gives no text for a hidden employee either, so the return value does not tell the
    // two apart; the count of pages at the end does.
    EXPECT_FALSE(cards::GN_MIES(app(), s, "", monthRights).isString());
    (mine ? seen : hidden) += 1;
  }
  EXPECT_TRUE(dev.DEV_CLOSE());
  // Both groups must occur among the twelve, or the checks above would hold without testing
  // anything.
  EXPECT_GT(seen, 0);
  EXPECT_GT(hidden, 0);
  // a page (with its end) for each employee allowed, whose month has entries
  const std::string text = slurp(out);
  EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '\f')), seen);
}

}  // namespace
