// The absence list of a calendar day: selection-only picks, its letter
// search, the checks before the period entry, the row remembered in the
// symbols memory file (also beside another workstation's changes), and the
// F7 unlock of the period dialog.
#include "core/error.hpp"
#include "core/strings.hpp"
#include "expr/context.hpp"
#include "fixture.hpp"
#include "term/keys.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "vars/memfile.hpp"
#include "worktime/absence_choice.hpp"
#include "testkit/worktime_hooks.hpp"
#include "worktime/options.hpp"
#include "worktime/screens.hpp"
#include "zntest/child_station.hpp"

namespace {

using namespace wttest;

const std::string kLeave = std::string(1, upgrade::demo::absenceDict) + "02";  // a second vacation type

class Choice : public Screens {
protected:
  void SetUp() override {
    Screens::SetUp();
    if (!app().ws.find("URLOPY")) { ASSERT_TRUE(rt().OPEN_SET_("URLOPY", "S")); }
    dbf::Area& u = area("URLOPY");
    u.setOrder(1);
    for (const std::string& kod : {kVacation, kLeave}) {
      if (u.seek(Value(kod))) continue;
      u.appendBlank();
      u.put("kod_sl", Value(kod));
      u.put("rodzaj", Value("NOM"));
      u.commit();
      u.unlock(u.recno());
    }
  }
  // A period entry that notes what it was handed and gives `periodResult`.
  struct Handover {
    int row = 0, wk = 0, kk = 0;
    bool bezKas = true;
    std::string cell;
  };
  void installPeriodEntry() {
    worktime::Hooks hooks = app().hooks<worktime::Hooks>();
    hooks.periodEntry = [this](int wk, int kk) {
      Handover h;
      h.row = static_cast<int>(app().num("wiersz_tab"));
      h.bezKas = app().flag("bez_kas");
      h.wk = wk;
      h.kk = kk;
      const Value k = app().get("kalendarz");
      if (k.isArray() && h.wk >= 1 && h.kk >= 1)
        h.cell = (*(*k.arr())[static_cast<std::size_t>(h.wk - 1)].arr())[static_cast<std::size_t>(h.kk - 1)].str();
      handed.push_back(h);
      return periodResult;
    };
    app().setHooks(std::move(hooks));
  }
  int rowOf(const std::string& kod) {
    const Value n = app().get("nieob");
    for (std::size_t i = 0; i < n.arr()->size(); ++i)
      if ((*(*n.arr())[i].arr())[2].str() == kod) return static_cast<int>(i + 1);
    ADD_FAILURE() << "no row for " << kod;
    return 1;
  }
  // EDYCJA_DNIA on employee n's day, the list opening on the row of `kod`.
  int choose(int n, core::Date d, const std::string& kod) {
    app().var("symbol_ww") = Value(rowOf(kod));
    employee(n);
    vars::Store::Frame frame(app().vars);
    app().vars.declarePrivate("miesiac") = Value(core::MONTH(d));
    app().vars.declarePrivate("rok") = Value(core::YEAR(d));
    const worktime::MonthGrid g = worktime::monthGrid(core::YEAR(d), core::MONTH(d));
    int wk = 0, kk = 0;
    for (int w = 0; w < 6; ++w)
      for (int c = 0; c < 7; ++c)
        if (g[static_cast<std::size_t>(w)][static_cast<std::size_t>(c)] == core::DAY(d)) wk = w + 1, kk = c + 1;
    app().ws.select(czas->number());
    return worktime::EDYCJA_DNIA(app(), wk, kk, false);
  }
  double savedRow() {
    for (const auto& v : vars::readMemFile(app().memFile("ZUNTA_pp")))
      if (core::UPPER(v.name) == "SYMBOL_WW") return v.value.num();
    return -1;
  }
  std::vector<Handover> handed;
  int periodResult = 2;
};

Value kind(const char* skrot) { return Value::array({Value(skrot), Value(std::string("nazwa ") + skrot), Value("X01")}); }

TEST_F(Choice, SelectionOnlyRowsAndLetterSearch) {
  // short names beginning with A on rows 3 and 7
  app().var("nieob") = Value::array({kind("OBE"), kind("L4"), kind("Ab"), kind("CH"), kind("UW"), kind("X"), kind("az"), kind("Z")});
  struct Case {
    double start;
    const char* script;
    int chosen;
  } cases[] = {
      {0, "Enter", 1},
      {99, "Enter", 1},
      {3, "Enter", 3},
      {5, "Ctrl+PgUp Enter", 2},
      {5, "Ctrl+PgUp Up Enter", 1},
      {1, "Ctrl+PgDn Enter", 8},
      {1, "Down PgDn Enter", 8},
      {1, "Down Down Right Left Enter", 3},
      {1, "\"a\" Enter", 3},
      {1, "\"aa\" Enter", 7},
      {1, "\"aaa\" Enter", 7},
      {1, "\"aaaa\" Enter", 3},
      {1, "\"aaA\" Enter", 3},
      {4, "\"c\" \"c\" Enter", 4},
      {1, "\"5\" Enter", 1},
      {6, "Esc", 0},
  };
  for (const Case& c : cases) {
    app().var("symbol_ww") = Value(c.start);
    keys->script(c.script);
    EXPECT_EQ(worktime::EDYCJA_DNIA(app(), 10, 10, true), c.chosen) << c.script << " from " << c.start;
    EXPECT_EQ(app().num("symbol_ww"), c.start) << c.script;
    EXPECT_TRUE(keys->scriptDone()) << c.script;
  }
  // the list's window, headings and rows
  std::string shown;
  keys->then([&] { shown = screen(); });
  keys->script("Esc");
  app().var("symbol_ww") = Value(0);
  const std::vector<Value> args{Value(10), Value(10), Value(true)};
  shell::runPublic(app(), "EDYCJA_DNIA", args);
  EXPECT_NE(shown.find("Wybierz nieobecność"), std::string::npos);
  EXPECT_NE(shown.find("Skrót │ Nazwa"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Ab    │ nazwa Ab"), std::string::npos) << shown;
  EXPECT_FALSE(shows("Wybierz nieobecność"));
  // opened on a late row, the list still shows the rows before it
  keys->then([&] { shown = screen(); });
  keys->script("Enter");
  app().var("symbol_ww") = Value(7);
  EXPECT_EQ(worktime::EDYCJA_DNIA(app(), 10, 10, true), 7);
  EXPECT_NE(shown.find("OBE   │ nazwa OBE"), std::string::npos) << shown;
  EXPECT_NE(shown.find("az    │ nazwa az"), std::string::npos) << shown;
  // the console closed: nothing chosen, the row the list starts at kept
  app().var("symbol_ww") = Value(6);
  keys->script("Down Close");
  EXPECT_THROW(worktime::EDYCJA_DNIA(app(), 10, 10, true), term::ConsoleClosed);
  EXPECT_EQ(app().num("symbol_ww"), 6);
  EXPECT_TRUE(keys->scriptDone());
}

// The list's status line comes from its key table: it lists exactly the
// keys that act, within 80 columns, and each listed key does what it says.
TEST_F(Choice, TheListNamesExactlyItsKeys) {
  app().var("nieob") = Value::array({kind("OBE"), kind("L4"), kind("Ab")});
  app().var("symbol_ww") = Value(2);
  std::string status, mismatch = "no key table";
  keys->then([&] {
    status = row(ui::kStatusRow);
    if (const ui::KeyTable* t = app().ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, status);
  });
  keys->script("Down Up Enter");
  EXPECT_EQ(worktime::EDYCJA_DNIA(app(), 10, 10, true), 2);
  EXPECT_EQ(mismatch, "") << status;
  EXPECT_EQ(core::TRIM(status), "↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja");
  EXPECT_EQ(app().ui.activeKeys(), nullptr);
  keys->script("Down Enter");
  EXPECT_EQ(worktime::EDYCJA_DNIA(app(), 10, 10, true), 3);
  EXPECT_TRUE(keys->scriptDone());
}

TEST_F(Choice, DismissedEmployeeAndDoubleVacationsStayInTheList) {
  installPeriodEntry();
  // a dismissed employee
  int dismissed = 0;
  for (main->goTop(); !main->eof(); main->skip())
    if (main->number("status") <= 0) dismissed = std::stoi(main->text("nr_prac"));
  ASSERT_GT(dismissed, 0);
  bool told = false;
  keys->script("Enter");
  look([&] { told = shows("Pracownik zwolniony !"); });
  keys->script("F12 Esc");
  EXPECT_EQ(choose(dismissed, kDec1, kVacation), 0);
  EXPECT_TRUE(told);
  // employee 1's 8th holds the annual leave, and a second type after it
  const core::Date dec8 = day(2026, 12, 8);
  addEntry(1, dec8, kLeave);
  bool asked = false, refused = false;
  keys->script("Enter");
  look([&] {
    asked = shows("Czy dopisać daną urlopową?") && shows("W tym dniu jest już dana typu urlop,");
    if (!asked) ADD_FAILURE() << screen();
  });
  keys->script("\"N\" Enter \"T\"");
  look([&] {
    refused = shows("która już jest wprowadzona w aktualnym dniu.");
    if (!refused) ADD_FAILURE() << screen();
  });
  keys->script("F12 Esc");
  EXPECT_EQ(choose(1, dec8, kLeave), 0);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(handed.empty());
  // the same type again on the 7th: asked, then handed over without the delete question
  const core::Date dec7 = day(2026, 12, 7);
  keys->script("Enter \"T\"");
  EXPECT_EQ(choose(1, dec7, kLeave), 2);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].row, rowOf(kLeave));
  EXPECT_FALSE(handed[0].bezKas);
  // a day without entries: no question; bez_kas true
  keys->script("Enter");
  EXPECT_EQ(choose(1, day(2026, 12, 5), kVacation), 2);
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_TRUE(handed[1].bezKas);
  EXPECT_EQ(handed[1].row, rowOf(kVacation));
  EXPECT_EQ(savedRow(), rowOf(kVacation));
  // an entry of a non-vacation kind on a vacation day: no question
  keys->script("Enter");
  EXPECT_EQ(choose(1, dec7, kSick), 2);
  EXPECT_TRUE(handed.back().bezKas);
}

TEST_F(Choice, EnterInTheCalendarHandsTheDayToThePeriodEntry) {
  installPeriodEntry();
  periodResult = 0;  // the period dialog left without a period: the list stays
  keys->script("Right Right Right Right Enter Enter");  // Saturday the 5th
  keys->script("Esc Esc");
  app().var("symbol_ww") = Value(rowOf(kSick));
  calendar(1, kDec1);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].wk, 1);
  EXPECT_EQ(handed[0].kk, 6);
  EXPECT_EQ(handed[0].cell, " 5");
  periodResult = 2;
  keys->script("Right Right Right Right Enter Enter Esc");
  calendar(1, kDec1);
  EXPECT_EQ(handed.size(), 2u);
}

// The register starts only with every hook wired: one left empty is an error
// at start naming it, and nothing of the register is registered again.
TEST_F(Choice, AHookLeftEmptyStopsTheStart) {
  using H = worktime::Hooks;
  const std::vector<std::pair<std::string, void (*)(H&)>> cases = {
      {"postVacation", [](H& h) { h.postVacation = nullptr; }},
      {"periodEntry", [](H& h) { h.periodEntry = nullptr; }},
      {"dailyCard", [](H& h) { h.dailyCard = nullptr; }},
  };
  for (const auto& [name, clear] : cases) {
    H h = testkit::worktimeWithout();
    clear(h);
    try {
      worktime::registerOptions(app(), std::move(h));
      ADD_FAILURE() << name << " left empty was accepted";
    } catch (const core::Error& e) {
      EXPECT_NE(std::string(e.what()).find("worktime::" + name), std::string::npos) << e.what();
    }
  }
  // the hooks given at start stay; hooks never given are an error when asked for
  EXPECT_EQ(app().hooks<worktime::Hooks>().periodEntry(1, 1), 0);
  struct Unwired {};
  EXPECT_THROW(app().hooks<Unwired>(), core::Error);
}



TEST_F(Choice, EscKeepsAnotherWorkstationsVacationTypes) {
  const std::string types = kVacation + kLeave;
  zntest::ChildStation other([&] {
    return [&](char c) -> char {
      if (c == 'u') vars::updateMemFile(app().memFile("ZUNTA_pp"), {{"SYMBOL_U_1", Value(types)}});
      return 'y';
    };
  });
  const Value before = app().get("symbol_u_1");
  ASSERT_EQ(other.send('u'), 'y');
  keys->script("Down Esc");
  const int start = rowOf(kSick);
  EXPECT_EQ(choose(1, kDec1, kSick), 0);
  EXPECT_EQ(app().num("symbol_ww"), start + 1);
  EXPECT_EQ(savedRow(), start + 1);
  std::string stored;
  for (const auto& v : vars::readMemFile(app().memFile("ZUNTA_pp")))
    if (core::UPPER(v.name) == "SYMBOL_U_1") stored = v.value.str();
  EXPECT_EQ(stored, types);
  EXPECT_EQ(app().get("symbol_u_1").str(), before.str());
}

TEST_F(Choice, F7UnlocksWhileTheFormIsRead) {
  vars::Store::Frame frame(app().vars);
  app().vars.declarePrivate("byl_wytrych") = Value(false);
  Value field("x");
  auto read = [&](const char* script) {
    keys->script(script);
    worktime::UnlockKey f7(app());
    ui::GetList list;
    list.push_back(ui::Get::accessor("POLE", [&] { return field; }, [&](const Value& v) { field = v; }, 10, 10));
    app().reader.readModal(list);
  };
  bool asked = false, quiet = false;
  keys->script("F7");
  look([&] {
    asked = shows("Czy umożliwić edycję danych przesłanych z modułu LUMEKA lub RCP?");
    quiet = app().ui.console().keyHandler(term::key::F7).isNil();
  });
  read("\"N\" Enter");
  EXPECT_TRUE(asked);
  EXPECT_TRUE(quiet);
  EXPECT_FALSE(app().flag("byl_wytrych"));
  // yes, then no: still unlocked
  read("F7 \"T\" F7 \"N\" Enter");
  EXPECT_TRUE(app().flag("byl_wytrych"));
  // after the form F7 calls nothing, also when it had a binding before
  app().ui.console().setKey(term::key::F7, Value(core::makeBlock([](std::span<Value>) { return Value(); })));
  read("Enter");
  EXPECT_TRUE(app().ui.console().keyHandler(term::key::F7).isNil());
}

}  // namespace
