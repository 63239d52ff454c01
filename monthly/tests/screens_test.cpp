// The monthly records' screens through the headless console: the item
// definitions, the per-employee editor (also beside another workstation)
// and the batch fill. A message shown for a time takes the next key of the
// script: "F12" stands for the operator who lets it go.
#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "fixture.hpp"
#include "core/file_io.hpp"
#include "core/strings.hpp"
#include "expr/compiler.hpp"
#include "monthly/sheet.hpp"
#include "worktime/nominal.hpp"
#include "shell/startup.hpp"
#include "suite/record_lock.hpp"
#include "term/console.hpp"
#include "suite/scoped.hpp"
#include "term/headless.hpp"
#include "term/keys.hpp"
#include "ui/screen.hpp"
#include "zntest/child_station.hpp"
#include "zntest/rows.hpp"

namespace {

using namespace mtest;
namespace fs = std::filesystem;
namespace key = term::key;

class Screens : public MonthlyTest {
protected:
  void run(const std::string& fn, std::vector<Value> args = {}) { shell::runPublic(app(), fn, args); }
  std::map<std::string, monthly::ItemValue> stored(const std::string& n, int y = 2026, int m = 12) {
    suite::TableSet set(rt(), "EW_DEF | EW_MIES", "SS");
    const auto items = monthly::readItems(area("EW_DEF"));
    auto r = monthly::readMonth(area("EW_MIES"), items, n, y, m);
    return r ? r->values : std::map<std::string, monthly::ItemValue>{};
  }
  std::vector<std::string> fields(const char* table) {
    suite::TableSet set(rt(), table, "S");
    std::vector<std::string> out;
    dbf::Area& a = area(table);
    for (int i = 4; i <= a.fieldCount(); ++i) out.push_back(core::UPPER(a.field(i).name));
    return out;
  }
  std::vector<monthly::Item> items() {
    suite::TableSet set(rt(), "EW_DEF", "S");
    return monthly::readItems(area("EW_DEF"));
  }
  void look(std::function<void()> f) { keys->then(std::move(f)); }
  void setFormula(const char* kod, const char* algorytm) {
    suite::TableSet set(rt(), "EW_DEF", "E");
    dbf::Area& d = area("EW_DEF");
    d.setOrder(1);
    ASSERT_TRUE(d.seek(Value(kod)));
    d.put("algorytm", Value(algorytm));
    d.commit();
  }
};

class DemoScreens : public Screens {
protected:
  DemoScreens() { clean = false; }
  void SetUp() override {
    MonthlyTest::SetUp();
    app().vars.assign("QOX_alfa", Value(false));
  }
};

TEST_F(Screens, DefinitionsAddChangeAndDeleteItems) {
  // an empty list starts with a new item X01; both reads written with Ctrl+W
  keys->script("\"Praca\" Ctrl+W Ctrl+W");
  // a second item with a formula over X01; a third left with Esc is gone again
  keys->script("Ins \"Suma\" Down Down \"X01*2\" Ctrl+W Ctrl+W");
  keys->script("Ins Esc Esc");
  std::string detail;
  look([&] { detail = keys->line(12); });
  keys->script("Esc");
  run("ROB_EWID");
  EXPECT_TRUE(keys->scriptDone());
  auto list = items();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(core::TRIM(list[0].nazwa), "Praca");
  EXPECT_EQ(core::TRIM(list[1].algorytm), "X01*2");
  EXPECT_NE(detail.find("Nazwa: Praca"), std::string::npos) << detail;
  EXPECT_EQ(fields("EW_MIES"), (std::vector<std::string>{"D01", "G01", "D02", "G02"}));
  EXPECT_EQ(fields("EW_MIES1"), (std::vector<std::string>{"D01", "G01", "D02", "G02"}));
  // the next Ins offers X03 again: the code of the abandoned item was freed
  {
    suite::TableSet set(rt(), "EW_DEF", "E");
    EXPECT_EQ(monthly::DAJ_KOD(area("EW_DEF")), "X03");
  }
  // X01 is named by X02's formula: refused; X02 goes with its fields
  std::string refused;
  keys->script("Del Enter");
  look([&] { refused = screen(); });
  keys->script("F12 Down Del Enter Esc");
  run("ROB_EWID");
  EXPECT_NE(refused.find("Kod X01 występuje w algorytmie danej o kodzie: X02"), std::string::npos);
  list = items();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].kod, "X01");
  EXPECT_EQ(fields("EW_MIES"), (std::vector<std::string>{"D01", "G01"}));
  EXPECT_EQ(fields("EW_MIES1"), (std::vector<std::string>{"D01", "G01"}));
}

// Both restructures of the values tables (leaving the editor, deleting an
// item) run under the wait box: it is up before the file changes and gone
// once it has.
TEST_F(Screens, TheValuesTablesAreRestructuredUnderTheWaitBox) {
  const fs::path file = rt().catalogue().tableFile(*rt().catalogue().find("EW_MIES"));
  auto fileFields = [&] {  // field descriptors in the file's header
    std::ifstream f(file, std::ios::binary);
    const std::string h((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    int n = 0;
    for (std::size_t at = 32; at < h.size() && h[at] != '\r'; at += 32) ++n;
    return n;
  };
  const std::string box = "konfiguracja bazy ewidencji miesięcznej.";
  std::vector<int> shown;  // the file's fields whenever the box is presented
  struct Watch {
    term::HeadlessBackend* k;
    ~Watch() { k->onPresent({}); }
  } watch{keys};
  keys->onPresent([&] {
    if (keys->text().find(box) != std::string::npos) shown.push_back(fileFields());
  });
  struct Case {
    const char* keys;
    int before, after;
  };
  for (const Case& c : {Case{"\"Praca\" Ctrl+W Ctrl+W Esc", 3, 5}, Case{"Del Enter", 5, 3}}) {
    SCOPED_TRACE(c.keys);
    shown.clear();
    keys->script(c.keys);
    run("ROB_EWID");
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_EQ(shown, std::vector<int>{c.before});
    EXPECT_FALSE(shows(box));
    EXPECT_EQ(fileFields(), c.after);
  }
}

TEST_F(Screens, TheDictionaryWordOfAnItem) {
  // a new item named Praca; Enter on the third column: the kind menu, a dictionary, its first word
  keys->script("\"Praca\" Ctrl+W Ctrl+W Right Right Enter Down Enter Enter Enter Esc");
  run("ROB_EWID");
  EXPECT_TRUE(keys->scriptDone());
  auto list = items();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(core::TRIM(list[0].nazwa), "Praca");
  EXPECT_TRUE(list[0].counts()) << list[0].kodSl;
  // the first choice of the menu takes the word away; Esc in the dictionary list keeps it,
  // and the editor's keys are offered again
  std::string status;
  keys->script("Right Right Enter Down Enter Esc");
  look([&] { status = keys->line(24); });
  keys->script("Esc");
  run("ROB_EWID");
  EXPECT_TRUE(items()[0].counts());
  EXPECT_EQ(core::TRIM(status), "Enter-Edycja, Ins-Dodanie nowej pozycji, Del-Kasowanie, Esc/Ctrl_W-Wyjście");
  keys->script("Right Right Enter Enter Esc");
  run("ROB_EWID");
  EXPECT_FALSE(items()[0].counts());
}

TEST_F(Screens, ANewItemIsListedBelowTheItemsBeforeIt) {
  defineItems({{"X01", "Praca", "", ""}, {"X02", "Urlop", "", ""}, {"X03", "Choroba", "", ""}});
  std::vector<std::string> rows;
  keys->script("Down Down Ins");
  look([&] {
    for (int r = 5; r <= 8; ++r) {
      const std::string line = keys->line(r);
      const std::size_t code = line.find('X');
      rows.push_back(code == std::string::npos ? std::string() : line.substr(code, 3));
    }
  });
  keys->script("Esc Esc Esc");
  run("ROB_EWID");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(rows, (std::vector<std::string>{"X01", "X02", "X03", "X04"}));
}

// A yes-no field of the item's form refuses any other letter and says so.
TEST_F(Screens, AYesNoFieldSaysWhatItTakes) {
  std::string told;
  keys->script("\"Praca\" Enter \"X\"");
  look([&] { told = screen(); });
  keys->script("F12 \"N\" Ctrl+W Ctrl+W Esc");
  run("ROB_EWID");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(told.find("Dozwolone odpowiedzi: T lub N !"), std::string::npos) << told;
  const auto list = items();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(core::TRIM(list[0].nazwa), "Praca");
}

TEST_F(Screens, TheFormChecksTheCardFormats) {
  // days format with two separators refused until corrected; the hours heading
  // of the monthly-yearly card must be filled when the days one is
  keys->script("\"A\" Enter Enter Enter Enter Enter Enter Enter \"99:99.9\" Enter F12 Ctrl+Y \"99.9\" Enter");
  keys->script("Enter \"AB\" Enter Enter");  // two letters fill the field and move on
  // second read: the heading field cannot be left empty; Ctrl+W skips it and the closing check asks again
  keys->script("Ctrl+W F12 Enter Enter Enter Enter \"CD\" Enter Enter Esc");
  run("ROB_EWID");
  EXPECT_TRUE(keys->scriptDone());
  suite::TableSet set(rt(), "EW_DEF_P", "S");
  dbf::Area& p = area("EW_DEF_P");
  p.setOrder(1);
  ASSERT_TRUE(p.seek(Value("X01")));
  EXPECT_EQ(core::TRIM(p.text("f_mies")), "99.9");
  EXPECT_EQ(core::TRIM(p.text("n_rokmie")), "AB");
  p.skip();
  EXPECT_EQ(core::TRIM(p.text("n_rokmie")), "CD");
}

TEST_F(DemoScreens, TheEditorSavesMinutesAndMoves) {
  const auto before = stored(nr(1));
  std::string computed, header2, panel;
  // December 2026, employee 1; F4 on X01: 1000 hours and more are kept as minutes
  keys->script("\"12\" \"2026\" Enter Enter");
  keys->script("F4 \"160:30\" Enter");
  look([&] { panel = keys->line(18); });
  // X05 and X06 are computed: a digit shows the message
  keys->script("End 7");
  look([&] { computed = screen(); });
  keys->script("F12 Home Right 5 Enter");
  // Ctrl+Down: no January 2027 record, a tone; Ctrl+Right: employee 2, the month saved first
  keys->script("Ctrl+Down Ctrl+Right");
  look([&] { header2 = keys->line(3); });
  keys->script("Ctrl+W Esc");
  run("ED_EWID");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(panel.find("160:30"), std::string::npos) << panel;
  EXPECT_NE(computed.find("Pole obliczane - brak moż"), std::string::npos);
  EXPECT_NE(header2.find("Numer pracownika: 2"), std::string::npos) << header2;
  EXPECT_GE(keys->beeps(), 1);
  const auto after = stored(nr(1));
  EXPECT_EQ(after.at("X01").minutes, 9630);
  EXPECT_EQ(after.at("X02").days, 5);
  EXPECT_EQ(after.at("X05").minutes, before.at("X05").minutes);
  EXPECT_EQ(after.at("X03").minutes, before.at("X03").minutes);
}

// F4's entry from an empty field (Ctrl+Y; the entry takes digits only): the
// hours are trimmed and read up to their first blank, blanks in the minutes
// are zeros; the field then shows the text normalised (hours right-aligned
// with blanks, blank minutes as zeros).
TEST_F(DemoScreens, TypedHoursAndMinutesAreStoredAsTheEntryReadsThem) {
  struct Case {
    const char* typed;
    double minutes;
    const char* panel;
  } cases[] = {
      {"7 Right Right 5", 470, "  7:50"},   {"7 Right 5", 420, "7 5:00"},       {"\"75\"", 4500, " 75:00"},
      {"\"12\"", 720, " 12:00"},           {"Right \"805\"", 4850, " 80:50"}, {"\"007\" Right 5", 425, "007:05"},
      {"\"160:30\"", 9630, "160:30"},      {"Right Right 9", 540, "  9:00"},   {"Right Right 3 \"07\"", 187, "  3:07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string panel;
    keys->script("\"12\" \"2026\" Enter Enter F4 Ctrl+Y " + std::string(c.typed) + " Enter");
    look([&] { panel = keys->line(18); });
    keys->script("Ctrl+W Esc");
    run("ED_EWID", {Value("M1")});
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_NE(panel.find(std::string("Godz.i minuty: ") + c.panel), std::string::npos) << panel;
    suite::TableSet set(rt(), "EW_DEF | EW_MIES1", "SS");
    const auto r = monthly::readMonth(area("EW_MIES1"), monthly::readItems(area("EW_DEF")), nr(1), 2026, 12);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value("X01").minutes, c.minutes);
  }
}

// The open grid answers the functions called by name; with no grid open they
// do nothing.
TEST_F(DemoScreens, TheOpenGridAnswersByName) {
  auto call = [&](const char* fn, std::vector<Value> args) { return expr::call(app().ctx, fn, args); };
  std::string hours, header;
  Value moved, back;
  keys->script("\"12\" \"2026\" Enter Enter F4 \"007:30\" Enter");
  look([&] {
    hours = core::textOr(call("DAJ_M", {Value(1)}));
    moved = call("SKOK_DO", {Value("do_przodu"), Value("pracus")});
    call("DAJ_O_PRAC", {Value(2), Value(1)});
  });
  // the screen as the next key finds it
  keys->script("Home");
  look([&] {
    header = keys->line(3);
    back = call("SKOK_DO", {Value("do_tylu"), Value("miesiac")});
  });
  keys->script("Esc Enter Esc");
  run("ED_EWID", {Value("M1")});
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(hours, "007:30");
  EXPECT_TRUE(moved.isLogical() && moved.logical());
  EXPECT_NE(header.find("Numer pracownika: 2"), std::string::npos) << header;
  // employee 2 has no November record in EW_MIES1: a tone, no move
  EXPECT_TRUE(back.isLogical() && !back.logical());
  EXPECT_EQ(core::textOr(call("DAJ_M", {Value(1)})), "");
  EXPECT_FALSE(call("SKOK_DO", {Value("do_przodu"), Value("pracus")}).logical());
}

// ED_EW by name: the grid's handler of the last key for an item's column;
// EDYT_PRAC by name: the grid of the employee where MAIN stands, from the
// employee list.
TEST_F(DemoScreens, TheGridsKeyHandlerAndTheEmployeesGridByName) {
  auto call = [&](const char* fn, std::vector<Value> args = {}) { return expr::call(app().ctx, fn, args); };
  term::Console& con = app().ui.console();
  Value other, minutes, leave;
  bool gridShown = false;
  keys->script("\"12\" \"2026\" Enter Enter");
  look([&] {
    con.setLastKey('x');
    other = call("ED_EW", {Value(4), Value(1)});
    con.setLastKey(key::F4);
    minutes = call("ED_EW", {Value(4), Value(1)});  // the hours entry reads the next keys
  });
  keys->script("Ctrl+Y 8 Enter");
  look([&] {
    con.setLastKey(key::CtrlW);
    leave = call("ED_EW", {Value(0), Value(1)});
  });
  keys->script("Esc Enter");  // the grid left without its question's save
  look([&] {
    call("EDYT_PRAC");  // the employee's grid reads the next keys
  });
  look([&] { gridShown = shows("Godz.i minuty:"); });
  keys->script("Esc Enter Esc");
  run("ED_EWID");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(other.num(), 1);
  EXPECT_EQ(minutes.num(), 2);
  EXPECT_EQ(leave.num(), 0);  // Ctrl+W: the sums and the month saved
  EXPECT_EQ(stored(nr(1)).at("X01").minutes, 480);
  EXPECT_TRUE(gridShown);
}

// OPER_M by name in the batch fill's option list: Ins marks the option and
// steps down, Enter ends the list, Esc ends it giving up, other keys go on.
TEST_F(DemoScreens, TheOptionListsKeyHandlerByName) {
  auto call = [&](std::vector<Value> args) { return expr::call(app().ctx, "OPER_M", args); };
  term::Console& con = app().ui.console();
  Value ins, enter, other, esc;
  std::string marked, after;
  look([&] {
    con.setLastKey(key::Ins);
    ins = call({Value(3), Value(2), Value(1)});
    marked = screen();
    con.setLastKey('x');
    other = call({Value(3), Value(2), Value(1)});
    con.setLastKey(key::Enter);
    enter = call({Value(3), Value(2), Value(1)});
    con.setLastKey(key::Esc);
    esc = call({Value(3), Value(2), Value(1)});
  });
  keys->script("Enter");  // after the Down that Ins put in: the list ends, given up by Esc above
  run("WYP_EWID", {Value("M")});
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(ins.num(), 1);
  EXPECT_EQ(other.num(), 2);
  EXPECT_EQ(enter.num(), 0);
  EXPECT_EQ(esc.num(), 0);
  EXPECT_NE(marked.find("Wypełnianie wg ew. dziennej i kalendarza" + std::string(9, ' ') + " *"), std::string::npos)
      << marked;
  EXPECT_FALSE(shows("Operacja została zakończona."));
}

// The month's steps by name work on the open grid: the month saved by
// ZAPISZ_INF stays saved when the grid is then left without saving.
TEST_F(DemoScreens, TheOpenGridSavesAndReloadsByName) {
  auto call = [&](const char* fn) {
    std::vector<Value> none;
    return expr::call(app().ctx, fn, none);
  };
  Value usable, reloaded;
  keys->script("\"12\" \"2026\" Enter Enter F4 \"012:15\" Enter");
  look([&] {
    usable = call("PRZEP_TYMCZAS");
    call("ZAPISZ_INF");
    call("ODCZYT_INF");
    std::vector<Value> first{Value(1)};
    reloaded = expr::call(app().ctx, "DAJ_M", first);
  });
  keys->script("Esc Enter Esc");
  run("ED_EWID", {Value("M1")});
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(usable.isLogical() && usable.logical());
  EXPECT_EQ(core::textOr(reloaded), "012:15");
  suite::TableSet set(rt(), "EW_DEF | EW_MIES1", "SS");
  const auto r = monthly::readMonth(area("EW_MIES1"), monthly::readItems(area("EW_DEF")), nr(1), 2026, 12);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value("X01").minutes, 735);
  EXPECT_FALSE(call("PRZEP_TYMCZAS").logical());
}

TEST_F(DemoScreens, AnEmployeeReachedByAMoveHasTheHeaderOfAFreshScreen) {
  auto header = [&] { return keys->line(3).substr(0, 56) + "|" + keys->line(4).substr(0, 56); };
  std::string first, second, firstAgain, secondFresh;
  keys->script("\"12\" \"2026\" Enter Enter");
  look([&] { first = header(); });
  keys->script("Ctrl+Right");
  look([&] { second = header(); });
  keys->script("Ctrl+Left");
  look([&] { firstAgain = header(); });
  keys->script("Esc Enter Down Enter");
  look([&] { secondFresh = header(); });
  keys->script("Esc Enter Esc");
  run("ED_EWID");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(first, second);
  EXPECT_EQ(first, firstAgain);
  EXPECT_EQ(second, secondFresh);
}

TEST_F(DemoScreens, ALongNameStopsAtTheYearBox) {
  {
    suite::TableSet set(rt(), "MAIN", "E");
    dbf::Area& m = area("MAIN");
    m.setOrder(1);
    ASSERT_TRUE(m.seek(Value(nr(1))));
    m.put("nazwisko", Value("Konstantynowicz-Zawadzka"));
    m.put("imie", Value("Maksymiliana"));
    m.commit();
  }
  std::string row4;
  keys->script("\"12\" \"2026\" Enter Enter");
  look([&] { row4 = keys->line(4); });
  keys->script("Esc Enter Esc");
  run("ED_EWID");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(row4.find("Konstantynowicz-Zawadzka Imię:"), std::string::npos) << row4;
  EXPECT_NE(row4.find("│ Miesiąc: grudzień"), std::string::npos) << row4;
}

TEST_F(DemoScreens, ValuesBeyondTheirFieldsAreNeverStored) {
  const auto before = stored(nr(1));
  // X03's days: 5000 does not fit a days field and is refused in the cell; Esc keeps the old value
  std::string refused;
  keys->script("\"12\" \"2026\" Enter Enter Right Right \"5000\" Enter");
  look([&] { refused = screen(); });
  keys->script("F12 Esc Ctrl+W Esc");
  run("ED_EWID");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(refused.find("Wartość nie mieści się w polu !"), std::string::npos) << refused;
  EXPECT_EQ(stored(nr(1)).at("X03").days, before.at("X03").days);
  EXPECT_GT(before.at("X03").days, 0);
  // 1200 hours typed in the grid; F4 then Enter without typing keeps them
  keys->script("\"12\" \"2026\" Enter Enter Down \"1200\" Enter Left F4 Enter Ctrl+W Esc");
  run("ED_EWID");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(stored(nr(1)).at("X01").minutes, 72000);
  // a formula whose days do not fit fails: its message, the month as stored
  const auto mid = stored(nr(1));
  setFormula("X06", "X01*1000");
  std::string failed;
  keys->script("\"12\" \"2026\" Enter Enter F8 Enter");
  look([&] { failed = screen(); });
  keys->script("F12 Ctrl+W F12 Esc");
  run("ED_EWID");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(failed.find("Błędnie zdefiniowany algorytm dla danej: X06"), std::string::npos) << failed;
  const auto after = stored(nr(1));
  EXPECT_EQ(after.at("X06").days, mid.at("X06").days);
  EXPECT_EQ(after.at("X06").minutes, mid.at("X06").minutes);
}

TEST_F(DemoScreens, KindM1EditsTheSecondValuesTable) {
  const auto before = stored(nr(1));
  setFormula("X06", "X01+X77");
  // employee 1 has no December record in EW_MIES1: zeros shown, the save makes one
  std::string header, hours, failed;
  keys->script("\"12\" \"2026\" Enter Enter");
  look([&] { header = keys->line(3); });
  keys->script("F4 \"012:15\" Enter");
  look([&] { hours = keys->line(18); });
  // Ctrl+Left on the first employee: saved, then a tone; F8 over a formula naming no item
  keys->script("Ctrl+Left F8 Enter");
  look([&] { failed = screen(); });
  keys->script("F12 Ctrl+W F12 Esc");
  run("ED_EWID", {Value("M1")});
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(header.find("Status: Zatrudniony"), std::string::npos) << header;
  EXPECT_NE(hours.find("012:15"), std::string::npos) << hours;
  EXPECT_GE(keys->beeps(), 1);
  EXPECT_NE(failed.find("Błędnie zdefiniowany algorytm dla danej: X06"), std::string::npos) << failed;
  suite::TableSet set(rt(), "EW_DEF | EW_MIES1", "SS");
  const auto r = monthly::readMonth(area("EW_MIES1"), monthly::readItems(area("EW_DEF")), nr(1), 2026, 12);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value("X01").minutes, 735);
  EXPECT_EQ(r->value("X03").days, 0);
  EXPECT_EQ(r->value("X06").days, 0);
  set.close();
  EXPECT_EQ(stored(nr(1)).at("X01").minutes, before.at("X01").minutes);
}

TEST_F(DemoScreens, TheHoursEntryShowsTheSignAndEmptyHoursStayEmpty) {
  // X01's stored minutes: negative ones keep their sign in the six-character entry,
  // hours the entry cannot hold are asterisks; Enter without typing keeps the minutes
  const std::vector<std::pair<double, std::string>> cases = {
      {-150, "-02:30"}, {-5999, "-99:59"}, {-6030, "***:30"}, {72000, "***:00"}, {9630, "160:30"}};
  auto hours = [&] {
    const std::string l = keys->line(18);
    return l.substr(l.find("minuty: ") + 8, 8);
  };
  for (const auto& [minutes, text] : cases) {
    {
      suite::TableSet set(rt(), "EW_MIES", "E");
      dbf::Area& v = area("EW_MIES");
      v.setOrder(1);
      ASSERT_TRUE(v.seek(Value(monthly::monthKey(nr(1), 2026, 12))));
      v.put("G01", Value(minutes));
      v.commit();
    }
    std::string entry;
    keys->script("\"12\" \"2026\" Enter Enter F4");
    look([&] { entry = hours(); });
    keys->script("Enter Ctrl+W Esc");
    run("ED_EWID");
    EXPECT_TRUE(keys->scriptDone()) << minutes;
    EXPECT_EQ(entry, text + "  ") << minutes;
    EXPECT_EQ(stored(nr(1)).at("X01").minutes, minutes);
  }
  // no December record in EW_MIES1: the panel's and the entry's hours texts are empty
  // until hours are given; days typed in the grid leave them empty
  std::string panel, entry, daysTyped, typed;
  keys->script("\"12\" \"2026\" Enter Enter");
  look([&] { panel = hours(); });
  keys->script("5 Enter Left");
  look([&] { daysTyped = hours(); });
  keys->script("F4");
  look([&] { entry = hours(); });
  keys->script("\"001:30\" Enter");
  look([&] { typed = hours(); });
  keys->script("Ctrl+W Esc");
  run("ED_EWID", {Value("M1")});
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(panel, std::string(8, ' '));
  EXPECT_EQ(daysTyped, std::string(8, ' '));
  EXPECT_EQ(entry, "   :    ");  // the picture's colon only
  EXPECT_EQ(typed, "001:30  ");
}

TEST_F(DemoScreens, RecalculationAndLeavingWithoutSaving) {
  const auto before = stored(nr(1));
  // F8 recomputes X06 = X01 + X02 after an edit; Esc answered "no" (continue? no) leaves unsaved
  keys->script("\"12\" \"2026\" Enter Enter F4 \"100:00\" Enter F8 Enter Esc Enter Esc");
  run("ED_EWID");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(stored(nr(1)).at("X01").minutes, before.at("X01").minutes);
  // Ctrl+W recomputes and saves; the console closed ends the editor and the
  // pick list under it unasked, keeping what Ctrl+W saved and nothing more
  const struct {
    const char* typed;
    const char* out;
    double minutes;
  } ways[] = {{"\"100:00\"", "Ctrl+W Esc", 6000}, {"\"110:00\"", "Close", 6000}};
  for (const auto& w : ways) {
    keys->script("\"12\" \"2026\" Enter Enter F4");
    keys->script(w.typed);
    keys->script("Enter");
    keys->script(w.out);
    if (std::string_view(w.out) == "Close")
      EXPECT_THROW(run("ED_EWID"), term::ConsoleClosed);
    else
      run("ED_EWID");
    EXPECT_TRUE(keys->scriptDone()) << w.out;
    const auto after = stored(nr(1));
    EXPECT_EQ(after.at("X01").minutes, w.minutes) << w.out;
    EXPECT_EQ(after.at("X06").minutes, w.minutes + after.at("X02").minutes) << w.out;
  }
}

// The month grid's and the definitions' status lines list exactly their key
// tables within the row, and every listed key acts: the case names the key,
// the keys, what then shows ("": a tone) and the keys that take the screen
// back.
struct KeyCase {
  const char* name;
  const char* keys;
  const char* shown;
  const char* back;
};

TEST_F(DemoScreens, EachStatusLineListsItsKeysAndEveryListedKeyActs) {
  const auto before = stored(nr(1));
  const std::size_t itemCount = items().size();
  const std::vector<KeyCase> grid = {
      {"Ctrl_↑↓", "Ctrl+Down", "", ""},  // no January record: a tone
      {"Ctrl_→←", "Ctrl+Right", "Numer pracownika: 2", "Ctrl+Left"},
      {"Enter", "End Enter", "Pole obliczane - brak możliwości edycji !", "F12 Home"},
      {"F4", "F4 Ctrl+Y \"7\" Enter", "Godz.i minuty:   7:00", ""},
      {"", "F8", "Czy przeliczyć sumy ?", "\"N\""},  // named in the grid's frame
      {"Esc/Ctrl_W", "Esc", "Czy kontynuować edycję ?", "Enter"},  // no: left unsaved
  };
  const std::vector<KeyCase> definitions = {
      {"Enter", "Enter \"Zmiana\"", "Nazwa: Zmiana", "Esc Esc"},  // both reads given up
      {"Ins", "Ins", "X07", "Esc Esc"},  // the new item given up
      {"Del", "Del", "Czy wykasować wskazaną daną ?", "\"N\""},
      {"Esc/Ctrl_W", "", "", ""},  // the way out: below
  };
  const struct {
    const char* fn;
    const char* open;
    const char* close;
    const std::vector<KeyCase>* cases;
  } screens[] = {{"ED_EWID", "\"12\" \"2026\" Enter Enter", "Esc", &grid}, {"ROB_EWID", "", "Esc", &definitions}};
  for (const auto& s : screens) {
    SCOPED_TRACE(s.fn);
    std::string status, mismatch = "no key table";
    std::vector<std::string> missing;
    if (*s.open) keys->script(s.open);
    look([&] {
      status = core::TRIM(keys->line(24));
      if (const ui::KeyTable* t = app().ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, keys->line(24));
    });
    for (const KeyCase& c : *s.cases) {
      if (!*c.keys) continue;
      const int beeps = keys->beeps();
      keys->script(c.keys);
      look([&, beeps] {
        if (*c.shown ? !shows(c.shown) : keys->beeps() == beeps) missing.push_back(std::string(c.name) + ": " + screen());
      });
      if (*c.back) keys->script(c.back);
    }
    if (*s.close) keys->script(s.close);
    run(s.fn);
    EXPECT_EQ(mismatch, "") << status;
    std::vector<std::string> names;
    for (const KeyCase& c : *s.cases)
      if (*c.name) names.push_back(c.name);
    EXPECT_EQ(ui::statusKeys(status), names) << status;
    EXPECT_TRUE(missing.empty()) << (missing.empty() ? "" : missing.front());
    EXPECT_TRUE(keys->scriptDone());
  }
  EXPECT_EQ(stored(nr(1)).at("X01").minutes, before.at("X01").minutes);
  EXPECT_EQ(items().size(), itemCount);  // the new item given up
}

// A list or an entry opened inside a screen names its own keys on the row
// (as its key table), and the row of the screen below comes back when it
// closes: the kind of an item's word in the definitions, a value typed into
// a cell of the month grid.
TEST_F(DemoScreens, ListsAndEntriesInsideAScreenNameTheirOwnKeys) {
  const struct {
    const char* what;
    const char* fn;
    const char* start;  // to the screen below
    const char* open;   // from it to the list or entry
    const char* shown;  // then on the screen
    const char* row;    // the row of the list or entry
    const char* close;  // back to the screen below
    const char* leave;  // from it out of all
  } cases[] = {
      {"kind of the word", "ROB_EWID", "", "Right Right Enter", "Wybierz rodzaj",
       "↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja", "Esc", "Esc"},
      {"value in a cell", "ED_EWID", "\"12\" \"2026\" Enter Enter", "Home \"7\"", "Numer pracownika: 1",
       "Enter-Zatwierdzenie, Ins-Tryb wstawiania, Esc-Rezygnacja", "Esc", "Esc Enter Esc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string below, row, mismatch = "no key table", back;
    bool shown = false;
    if (*c.start) keys->script(c.start);
    look([&] { below = keys->line(24); });
    keys->script(c.open);
    look([&] {
      shown = shows(c.shown);
      row = core::TRIM(keys->line(24));
      if (const ui::KeyTable* t = app().ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, keys->line(24));
    });
    keys->script(c.close);
    look([&] { back = keys->line(24); });
    keys->script(c.leave);
    run(c.fn);
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_TRUE(shown);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(mismatch, "");
    EXPECT_EQ(back, below);
  }
}

// The employee pick of the month grid shows the pick's own keys, the grid
// shows its own, and the caller's line comes back at the end.
TEST_F(DemoScreens, EmployeePickShowsItsOwnKeysNotTheGrids) {
  std::vector<std::string> rows;
  auto status = [&] { rows.push_back(core::TRIM(keys->line(24))); };
  keys->script("\"12\" \"2026\" Enter");
  look(status);
  keys->script("Enter");
  look(status);
  keys->script("Esc Enter");  // left unsaved
  look(status);
  keys->script("Esc");
  ui::STATLINE(app().ui, "F1-Pomoc");
  run("ED_EWID");
  EXPECT_TRUE(keys->scriptDone());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "↑↓-Poruszanie, Enter-Wybór, F2-Grupa, Esc-Koniec");
  EXPECT_EQ(ui::statusKeys(rows[1]).front(), "Ctrl_↑↓") << rows[1];
  EXPECT_EQ(rows[2], rows[0]);
  EXPECT_EQ(app().ui.statusText(), "F1-Pomoc");
}

// The dictionary list of an item's word: its status row is its key table,
// Ctrl+W leaves as Esc does, Enter goes on to the word list with that
// list's keys on the status row and answers the word chosen.
TEST_F(DemoScreens, DictionaryPickListsItsKeysAndEveryListedKeyActs) {
  std::string first;  // the first dictionary of the list
  {
    suite::TableSet set(rt(), "KODY_NO", "S");
    ASSERT_TRUE(set);
    area("KODY_NO").goTop();
    first = area("KODY_NO").text("kod");
  }
  ASSERT_FALSE(first.empty());
  auto pick = [&] {
    std::vector<Value> args{Value("")};
    return expr::call(app().ctx, "WYB_SL", args).str();
  };
  for (const char* out : {"Esc", "Ctrl+W"}) {
    SCOPED_TRACE(out);
    std::string status, mismatch = "no key table";
    look([&] {
      status = keys->line(24);
      if (const ui::KeyTable* t = app().ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, status);
    });
    keys->script("Down");
    keys->script(out);
    EXPECT_EQ(pick(), "");
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_EQ(mismatch, "") << status;
    EXPECT_EQ(ui::statusKeys(status), (std::vector<std::string>{"Enter", "Esc/Ctrl_W"}));
  }
  std::string words;
  keys->script("Enter");
  look([&] { words = core::TRIM(keys->line(24)); });
  keys->script("Enter");
  ui::STATLINE(app().ui, "F1-Pomoc");
  const std::string word = pick();
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(words, "Enter-Wybór pozycji, Esc-Wyjście");
  ASSERT_GE(word.size(), 3u);
  EXPECT_EQ(word[0], first[0]);
  EXPECT_EQ(app().ui.statusText(), "F1-Pomoc");
  EXPECT_EQ(app().ui.activeKeys(), nullptr);
}

// Dictionaries whose short names hold Polish letters: every row of the list
// has its " - " in one column.
TEST_F(DemoScreens, DictionaryPickListKeepsPolishShortNamesInTheirColumn) {
  const char* shorts[] = {"A`C`E`", "L`N`", "O`S`Z`X`", "Z`"};
  std::size_t listed = 0;
  {
    suite::TableSet set(rt(), "KODY_NO | SLOWNIK", "SS");
    ASSERT_TRUE(set);
    dbf::Area& kody = area("KODY_NO");
    dbf::Area& sl = *app().ws.find(rt().catalogue().find("SLOWNIK")->alias);
    sl.setOrder(1);
    for (kody.goTop(); !kody.eof(); kody.skip(), ++listed) {
      ASSERT_TRUE(sl.seek(Value(core::PADR(kody.text("kod"), 3))));
      ASSERT_TRUE(zntest::updateRow(sl, {{"skrot", Value(std::string(shorts[listed % std::size(shorts)]))}}));
    }
  }
  ASSERT_GE(listed, 2u);
  std::vector<std::string> lines;
  look([&] {
    for (int r = 1; r < ui::kTitleRow; ++r) lines.push_back(keys->line(r));  // the list's rows lie between the bars
  });
  keys->script("Esc");
  std::vector<Value> args{Value("")};
  expr::call(app().ctx, "WYB_SL", args);
  int column = -1;
  std::size_t rows = 0;
  for (const std::string& line : lines) {
    const std::u32string text = term::decodeUtf8(line);
    const std::size_t at = text.find(U" - ");
    if (at == std::u32string::npos) continue;
    ++rows;
    if (column < 0) column = static_cast<int>(at);
    EXPECT_EQ(static_cast<int>(at), column) << line;
  }
  EXPECT_EQ(rows, listed);
}

TEST_F(DemoScreens, AMonthHeldElsewhereIsShownButNeverWritten) {
  const auto before = stored(nr(1));
  OtherStation other(root);
  ASSERT_TRUE(other.ask('l'));
  std::string told, viewed, viewedFrame, refused;
  std::vector<std::string> editRefused;
  keys->script("\"12\" \"2026\" Enter Enter");
  look([&] { told = screen(); });
  keys->script("F12");
  look([&] {
    viewed = screen();
    viewedFrame = keys->line(22);
  });
  // Ctrl+W recomputes nothing: the month is left as stored
  keys->script("Ctrl+W");
  look([&] { refused = screen(); });
  keys->script("F12 Esc");
  run("ED_EWID");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(told.find("na innym stanowisku"), std::string::npos);
  EXPECT_NE(told.find("tylko do podglądu"), std::string::npos) << told;
  EXPECT_NE(viewed.find("TYLKO PODGLĄD"), std::string::npos) << viewed;
  // the frame names no key a month only shown does not take
  EXPECT_EQ(viewedFrame.find("F8"), std::string::npos) << viewedFrame;
  EXPECT_EQ(viewedFrame.substr(0, 3 * 20), std::string("╚") + [] {
    std::string line;
    for (int i = 0; i < 19; ++i) line += "═";
    return line;
  }()) << viewedFrame;
  EXPECT_NE(refused.find("na innym stanowisku"), std::string::npos);
  EXPECT_EQ(stored(nr(1)).at("X01").minutes, before.at("X01").minutes);
  // every edit is refused before anything is typed: Enter, a digit, F4;
  // Esc then leaves the month shown without asking about unsaved data
  std::vector<std::string> left;
  for (const char* k : {"Enter", "7", "F4"}) {
    keys->script(std::string("\"12\" \"2026\" Enter Enter F12 ") + k);
    look([&] { editRefused.push_back(screen()); });
    keys->script("F12 Esc");
    look([&] { left.push_back(screen()); });
    keys->script("Esc");
    run("ED_EWID");
    EXPECT_TRUE(keys->scriptDone()) << k;
  }
  for (const std::string& s : editRefused) EXPECT_NE(s.find("na innym stanowisku"), std::string::npos) << s;
  for (const std::string& s : left) {
    EXPECT_EQ(s.find("zapisane"), std::string::npos) << s;
    EXPECT_NE(s.find("wybierz pracownika"), std::string::npos) << s;
  }
  // once the other workstation lets it go, the next edit takes the month
  std::string taken, takenFrame;
  keys->script("\"12\" \"2026\" Enter Enter F12");
  look([&] { ASSERT_TRUE(other.ask('u')); });
  keys->script("F4");
  look([&] { taken = screen(); });
  keys->script("\"002:00\" Enter");
  look([&] { takenFrame = keys->line(22); });
  keys->script("Ctrl+W Esc");
  run("ED_EWID");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(taken.find("TYLKO PODGLĄD"), std::string::npos) << taken;
  EXPECT_NE(takenFrame.find("═ F8-Przelicz sumy ═"), std::string::npos) << takenFrame;
  EXPECT_EQ(stored(nr(1)).at("X01").minutes, 120);
}

TEST_F(DemoScreens, TheEditorHoldsTheMonthFromLoadToSave) {
  OtherStation other(root);
  bool whileShown = true, afterLeaving = false;
  keys->script("\"12\" \"2026\" Enter Enter F4 \"002:00\" Enter");
  look([&] { whileShown = other.ask('l'); });
  keys->script("Ctrl+W");
  look([&] { afterLeaving = other.ask('l'); });
  keys->script("Esc");
  run("ED_EWID");
  EXPECT_FALSE(whileShown);
  EXPECT_TRUE(afterLeaving);
  ASSERT_TRUE(other.ask('u'));
  EXPECT_EQ(stored(nr(1)).at("X01").minutes, 120);
}

TEST_F(DemoScreens, TheBatchFillWithItsQuestionsAndSummary) {
  // option list (options 1 and 3 marked): Enter; yes to the confirmation; the
  // FTE question; December 2026; all employees. The run takes every key typed
  // meanwhile as a possible interruption, so the script ends there: the
  // summary's wait for a key ends the test's program, and every guard of the
  // run has to clean up on that way out too.
  keys->script("Enter Enter");
  if (!core::TRIM(app().text("symbol_eta")).empty()) keys->script("Enter");
  keys->script("\"12\" \"2026\" Enter Enter");
  const std::size_t open = rt().openSetCount();
  // the summary as shown while it waits (it is closed on the way out)
  std::string summary, progress;
  keys->onPresent([&] {
    if (shows("Operacja została")) summary = screen();
    if (progress.empty() && shows("Aktualnie przetwarzany pracownik")) progress = core::TRIM(keys->line(24));
  });
  EXPECT_THROW(run("WYP_EWID", {Value("M")}), term::ScriptExhausted);
  keys->onPresent({});
  // the progress box names the key that stops the run, not the menu's keys
  EXPECT_EQ(progress, "Esc-Przerwanie operacji");
  EXPECT_NE(summary.find("Operacja została zakończona."), std::string::npos) << summary;
  EXPECT_NE(summary.find("Liczba przetworzonych pracowników: "), std::string::npos) << summary;
  EXPECT_NE(summary.find("Liczba pracowników o niedostępnych danych: 0"), std::string::npos) << summary;
  EXPECT_FALSE(fs::exists(worktime::copyPath(app()) + ".dbf"));
  EXPECT_EQ(rt().openSetCount(), open);
}

// A table that cannot be written out when the run closes it (a full disk):
// told before the summary, which counts it.
TEST_F(DemoScreens, ATableThatCannotBeClosedIsToldBeforeTheSummary) {
  ASSERT_FALSE(app().ws.find("WZORCE"));
  const std::string wzorce = rt().catalogue().tableFile(*rt().catalogue().find("WZORCE"));
  // the run only reads the calendar table: its second write is its close
  core::fio::FaultScope full({core::fio::kWrite, wzorce, 2, ENOSPC});
  bool told = false;
  std::string summary;
  keys->onPresent([&] {
    told = told || shows("Brak miejsca na dysku na zapis pliku " + wzorce);
    if (shows("Operacja została")) summary = screen();
  });
  keys->script("Enter Enter");
  if (!core::TRIM(app().text("symbol_eta")).empty()) keys->script("Enter");
  keys->script("\"12\" \"2026\" Enter Enter");
  keys->script("F12");
  EXPECT_THROW(run("WYP_EWID", {Value("M")}), term::ScriptExhausted);
  keys->onPresent({});
  EXPECT_TRUE(told);
  EXPECT_NE(summary.find("Operacja została zakończona."), std::string::npos) << summary;
  EXPECT_NE(summary.find("Niezapisane tabele (błąd zapisu danych): 1"), std::string::npos) << summary;
}

// A disk full from the start: the option tells it and ends (never tries
// again for ever). Full from the second employee on: the run stops and ends
// with its summary, which says why.
TEST_F(DemoScreens, ARunBrokenOffByAFullDiskEndsWithItsSummary) {
  const std::string values = rt().catalogue().tableFile(*rt().catalogue().find("EW_MIES"));
  const std::string answers = core::TRIM(app().text("symbol_eta")).empty() ? "Enter Enter " : "Enter Enter Enter ";
  std::string told;
  keys->onPresent([&] {
    if (shows("Brak miejsca na dysku")) told = boxText();
  });
  {
    core::fio::FaultScope full({core::fio::kWrite, values, 0, ENOSPC});
    keys->script(answers + "\"12\" \"2026\" Enter Enter");
    EXPECT_NO_THROW(run("WYP_EWID", {Value("M")}));
  }
  EXPECT_NE(told.find("Brak miejsca na dysku na zapis pliku " + values + " !"), std::string::npos) << told;
  told.clear();
  std::optional<core::fio::FaultScope> full;
  keys->script(answers + "\"12\" \"2026\" Enter Enter");
  keys->then([&] { full.emplace(core::fio::Fault{core::fio::kWrite, values, 0, ENOSPC}); });
  EXPECT_THROW(run("WYP_EWID", {Value("M")}), term::ScriptExhausted);
  full.reset();
  keys->onPresent({});
  const std::string summary = told;  // the last box that told it: the summary
  EXPECT_NE(summary.find("Operacja została przerwana: Brak miejsca na dysku na zapis pliku " + values + " !"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("Liczba przetworzonych pracowników: "), std::string::npos) << summary;
}

// Another workstation holding the values table exclusively ('h') until it
// lets it go ('r').
class HoldingStation : public zntest::ChildStation {
public:
  explicit HoldingStation(const fs::path& root)
      : ChildStation([root]() -> Answer {
          auto rt = stationRuntime(root);
          return [rt](char c) {
            if (c == 'h') return rt->OPEN_SET_("EW_MIES", "E") ? 'y' : 'n';
            if (c == 'r') {
              rt->CLOSE_SET_("EW_MIES");
              return 'y';
            }
            return '?';
          };
        }) {}
};

TEST_F(DemoScreens, ATableHeldElsewhereIsAskedForAgainAfterTheRange) {
  HoldingStation other(root);
  const std::string answers = core::TRIM(app().text("symbol_eta")).empty() ? "Enter Enter " : "Enter Enter Enter ";
  // options, confirmation, December 2026, all employees; the table's message
  // takes a key, then the pause offers another try or Esc
  for (const bool retry : {false, true}) {
    ASSERT_TRUE(other.ask('h'));
    bool rangeFirst = false, pause = false, again = !retry;
    keys->script(answers + "\"12\" \"2026\" Enter");
    look([&] { rangeFirst = shows("Wszyscy pracownicy"); });  // the range before the tables
    keys->script("Enter F12");
    look([&] { pause = shows("Ponawiam"); });
    if (retry) {
      // a try that fails again says nothing more: the pause comes back at once
      keys->script("F12");
      look([&] {
        again = shows("Ponawiam") && !shows("Nie można otworzyć");
        ASSERT_TRUE(other.ask('r'));
      });
    }
    const std::size_t open = rt().openSetCount();
    if (retry) {
      keys->script("F12");
      std::string summary;
      keys->onPresent([&] {
        if (shows("Operacja została")) summary = screen();
      });
      EXPECT_THROW(run("WYP_EWID", {Value("M")}), term::ScriptExhausted);
      keys->onPresent({});
      EXPECT_NE(summary.find("Operacja została zakończona."), std::string::npos) << summary;
      EXPECT_EQ(summary.find("Liczba przetworzonych pracowników: 0"), std::string::npos) << summary;
    } else {
      keys->script("Esc");
      run("WYP_EWID", {Value("M")});
      EXPECT_TRUE(keys->scriptDone());
      ASSERT_TRUE(other.ask('r'));
    }
    EXPECT_TRUE(rangeFirst) << retry;
    EXPECT_TRUE(pause) << retry;
    EXPECT_TRUE(again);
    EXPECT_FALSE(fs::exists(worktime::copyPath(app()) + ".dbf"));
    EXPECT_EQ(rt().openSetCount(), open);
  }
}

}  // namespace

#include "../src/screens.hpp"

namespace {

using namespace mtest;

class PeriodForm : public MonthlyTest {};

TEST_F(PeriodForm, TheEndMayNotComeBeforeTheStart) {
  core::Date from = core::makeDate(2026, 12, 1), to = core::makeDate(2026, 12, 31);
  // a full date field moves on by itself; an end before the start is refused
  // in its field, then corrected
  keys->script("\"15122026\" \"10122026\" Enter F12 Home \"20122026\" Enter");
  ASSERT_TRUE(monthly::okres_wyp(app(), from, to));
  EXPECT_EQ(core::DTOS(from), "20261215");
  EXPECT_EQ(core::DTOS(to), "20261220");
  // a start moved past the end and written at once: refused on confirming; Esc keeps the dates
  keys->script("\"05012027\" Ctrl+W F12 Esc");
  EXPECT_FALSE(monthly::okres_wyp(app(), from, to));
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(core::DTOS(from), "20261215");
  EXPECT_EQ(core::DTOS(to), "20261220");
}

}  // namespace

namespace {

// Another workstation's sheet of employee 1's month in a values table that
// holds no record of it yet: 'l' loads it ('y' held as not stored, 'i' in use
// elsewhere), 'r' lets it go.
class NewMonthStation : public zntest::ChildStation {
public:
  NewMonthStation(const fs::path& root, std::string table, int year, int month)
      : ChildStation([root, table, year, month]() -> Answer {
          struct Held {
            std::shared_ptr<suite::Runtime> rt;
            std::unique_ptr<monthly::MonthSheet> sheet;
          };
          auto h = std::make_shared<Held>();
          h->rt = stationRuntime(root, "EW_DEF | " + table, "SS");
          h->sheet = std::make_unique<monthly::MonthSheet>(*h->rt->workspace().find(table),
                                                           monthly::readItems(*h->rt->workspace().find("EW_DEF")));
          return [h, year, month](char c) {
            if (c == 'l') {
              const auto l = h->sheet->load("    1", year, month);
              return l == monthly::MonthSheet::Load::NoRecord ? 'y' : l == monthly::MonthSheet::Load::InUse ? 'i' : 'n';
            }
            if (c == 'r') {
              h->sheet->release();
              return 'y';
            }
            return '?';
          };
        }) {}
};

}  // namespace

// A month not yet stored is held from the start of its edit as a stored one:
// a second workstation is shown it for viewing only and told why, and every
// edit there is refused before anything is typed; once the first lets it go,
// the second takes it and stores what it types. Both values tables.
TEST_F(DemoScreens, AMonthNotYetStoredIsHeldByTheFirstWorkstation) {
  struct Case {
    const char* kind;
    const char* table;
    const char* period;
    int year, month;
  } cases[] = {{"M", "EW_MIES", "\"01\" \"2027\"", 2027, 1}, {"M1", "EW_MIES1", "\"12\" \"2026\"", 2026, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    {
      suite::TableSet set(rt(), c.table, "S");
      ASSERT_FALSE(monthly::readMonth(area(c.table), {}, nr(1), c.year, c.month)) << "a month not yet stored";
    }
    NewMonthStation other(root, c.table, c.year, c.month);
    ASSERT_EQ(other.send('l'), 'y');
    std::string told, viewed, refused;
    char here = '?';
    keys->script(std::string(c.period) + " Enter Enter");
    look([&] { told = screen(); });
    keys->script("F12");
    look([&] { viewed = screen(); });
    keys->script("7");
    look([&] { refused = screen(); });
    keys->script("F12");
    look([&] { ASSERT_EQ(other.send('r'), 'y'); });
    keys->script("F4 \"002:00\" Enter");
    look([&] { here = other.send('l'); });
    keys->script("Ctrl+W Esc");
    run("ED_EWID", {Value(c.kind)});
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_NE(told.find("na innym stanowisku"), std::string::npos) << told;
    EXPECT_NE(told.find("tylko do podglądu"), std::string::npos) << told;
    EXPECT_NE(viewed.find("TYLKO PODGLĄD"), std::string::npos) << viewed;
    EXPECT_NE(refused.find("na innym stanowisku"), std::string::npos) << refused;
    EXPECT_EQ(here, 'i') << "held here from the start of the edit";
    suite::TableSet set(rt(), "EW_DEF | " + std::string(c.table), "SS");
    const auto r = monthly::readMonth(area(c.table), monthly::readItems(area("EW_DEF")), nr(1), c.year, c.month);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value("X01").minutes, 120);
  }
}

namespace {

// Another workstation holding a values table's append lock, as one stopped
// while it appends: 'l' takes it, 'u' lets it go.
class AppendingStation : public zntest::ChildStation {
public:
  AppendingStation(const fs::path& file)
      : ChildStation([file]() -> Answer {
          const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
          if (fd < 0) throw std::runtime_error("open " + file.string());
          return [fd](char c) {
            struct flock fl {};
            fl.l_type = c == 'l' ? F_WRLCK : F_UNLCK;
            fl.l_whence = SEEK_SET;
            fl.l_start = (off_t(1) << 62) + 2;
            fl.l_len = 1;
            return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 'y' : 'n';
          };
        }) {}
};

// The lock waits of the test end at once, as a wait given up.
struct NoLockWait {
  NoLockWait() { core::fio::setLockWaitLimit(0); }
  ~NoLockWait() { core::fio::setLockWaitLimit(-1); }
};

}  // namespace

// A month that cannot be saved behind another workstation's append lock is
// told, and the clerk is asked whether to go on: yes keeps the typed values
// on the grid (a move stays where it was), and they are stored once the
// other workstation lets go; no leaves them unsaved.
TEST_F(DemoScreens, AMonthThatCannotBeSavedKeepsItsValuesUntilTheClerkDecides) {
  std::string file;
  {
    suite::TableSet set(rt(), "EW_MIES", "S");
    file = area("EW_MIES").table().path();
    ASSERT_FALSE(monthly::readMonth(area("EW_MIES"), {}, nr(1), 2027, 1)) << "a month not yet stored";
  }
  AppendingStation other(file);
  NoLockWait noWait;
  struct Case {
    const char* name;
    const char* out;     // the key that saves
    const char* answer;  // to "Czy kontynuowac` edycje` ?"
    bool storedAfter;
  } cases[] = {{"Ctrl+W, yes", "Ctrl+W", "T", true},
               {"Ctrl+Right, yes", "Ctrl+Right", "T", true},
               {"Ctrl+W, no", "Ctrl+W", "Enter", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(other.ask('l'));
    std::string told, asked, kept;
    keys->script("\"01\" \"2027\" Enter Enter F4 \"002:00\" Enter");
    keys->script(c.out);
    look([&] { told = screen(); });
    keys->script("F12");
    look([&] { asked = screen(); });
    keys->script(c.answer);
    if (c.storedAfter) {
      look([&] {
        kept = screen();
        ASSERT_TRUE(other.ask('u'));
      });
      keys->script("Ctrl+W");
    }
    keys->script("Esc");
    run("ED_EWID");
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_NE(told.find("Pozycja jest używana na innym stanowisku - spróbuj później !"), std::string::npos) << told;
    EXPECT_NE(asked.find("Czy kontynuować edycję ?"), std::string::npos) << asked;
    EXPECT_NE(asked.find("Dane nie zostały zapisane !"), std::string::npos) << asked;
    if (c.storedAfter) {
      // still the grid of employee 1's month, with the hours typed
      EXPECT_NE(kept.find("Numer pracownika: 1 "), std::string::npos) << kept;
      EXPECT_NE(kept.find("002:00"), std::string::npos) << kept;
      EXPECT_EQ(kept.find("wybierz pracownika"), std::string::npos) << kept;
    }
    // what another workstation finds afterwards
    char found = '?';
    {
      zntest::ChildStation reader([r = root]() -> zntest::ChildStation::Answer {
        auto rt = stationRuntime(r, "EW_DEF | EW_MIES", "SS");
        return [rt](char) {
          const auto m = monthly::readMonth(*rt->workspace().find("EW_MIES"),
                                            monthly::readItems(*rt->workspace().find("EW_DEF")), "    1", 2027, 1);
          return !m ? 'n' : m->value("X01").minutes == 120 ? 'y' : 'x';
        };
      });
      found = reader.send('r');
    }
    EXPECT_EQ(found, c.storedAfter ? 'y' : 'n');
    if (c.storedAfter) {
      // the next case starts from a month not stored (the file stays: the
      // other workstation's lock is on it)
      suite::TableSet set(rt(), "EW_MIES", "E");
      dbf::Area& v = area("EW_MIES");
      v.setOrder(1);
      while (v.seek(Value(monthly::monthKey(nr(1), 2027, 1)))) v.deleteRecord();
    } else {
      ASSERT_TRUE(other.ask('u'));
    }
  }
}
