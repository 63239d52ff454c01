// The calendars' screens walked through the headless console: each shows the
// status row its key table makes, every listed key acts, and nothing stays
// bound to the console once the screen is left.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "calendars/day_hours.hpp"
#include "calendars/functions.hpp"
#include "calendars/options.hpp"
#include "calendars/template_header.hpp"
#include "calendars/template_list.hpp"
#include "calendars/templates.hpp"
#include "calendars/year_grid.hpp"
#include "core/dates.hpp"
#include "core/holidays.hpp"
#include "core/strings.hpp"
#include "term/keys.hpp"
#include "testkit/zunta_fixture.hpp"
#include "ui/screen.hpp"

namespace {

using core::Value;
namespace key = term::key;

class KeyTables : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    calendars::registerOptions(app());
    app().var("wz_nomin") = Value("08:00");
    ASSERT_TRUE(rt().OPEN_SET_("WZ_GODZ | WZ_GODZ2 | WZORCE", "SSS"));
    dbf::Area& t = wz();
    rt().workspace().select("WZORCE");
    ASSERT_TRUE(rt().APPE_BLAN_());
    t.put("rok", Value(2024));
    t.put("nr_wz", Value(" 99"));
    t.put("nazwa_wz", Value("Wzorzec testowy"));
    t.put("sl_kal", Value(std::string("\x10  ")));
    for (int m = 1; m <= 12; ++m) t.put("mies_" + std::to_string(m), Value(core::DAJ_ZAW(m, 2024)));
    t.skip(0);
    rec_ = t.recno();
  }
  dbf::Area& wz() { return *rt().workspace().find("WZORCE"); }
  void grid() {
    rt().workspace().select("WZORCE");
    wz().goTo(rec_);
    calendars::EDYCJA_WZ(app(), rt(), false);
  }
  // Notes the status row of the screen in front and what disagrees with its key table.
  std::function<void()> note(const std::string& what) {
    return [this, what] {
      const std::string row = keys->line(24);
      const ui::KeyTable* t = app().ui.activeKeys();
      rows[what] = core::TRIM(row);
      mismatch[what] = t ? ui::keyTableMismatch(*t, row) : "no key table";
    };
  }
  bool bound(int k) const { return con->keyHandler(k).isBlock(); }
  std::map<std::string, std::string> rows, mismatch;
  std::uint32_t rec_ = 0;
};

// The hours forms of a month (basic and additional), the weekday fill
// dialog and the kind pick list: each row is its table's; every key acts.
TEST_F(KeyTables, TheHoursFormsListTheirKeysAndEveryListedKeyActs) {
  app().var("wz_2poz1dz") = Value(true);
  bool picked = false, asked = false, extraOpen = false, extraTold = false, movedOn = false;
  keys->script("F4")
      .then(note("basic"))
      .script("\"0800\" Esc F7")  // 08:00 on the 1st wants a kind: told, then the pick list
      .then(note("kinds"))
      .script("Down Enter")
      .then([&] { picked = true; })
      .script("Up Enter")  // Enter takes the field and goes on
      .then([&] { movedOn = shows("08:00"); })
      .script("F8")
      .then([&] { asked = shows("Czy dokonać wstępnego wypełnienia"); })
      .script("Enter")
      .then(note("weekdays"))
      .script("Esc")
      .script("Ctrl+F4")
      .then([&] { extraOpen = shows("Nominalne ( dodatkowe ) godziny pracy"); })
      .then(note("extra"))
      .script("F7")
      .then([&] { extraTold = shows("Dodatkowe godziny pracy dla tego dnia są zerowe!"); })
      .script("Esc F8 N")
      .then(note("extra after F8"))
      .script("Esc")
      .then(note("basic again"))
      .script("Ctrl+W N Ctrl+W");
  grid();
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(picked && movedOn && asked && extraOpen && extraTold);
  const std::map<std::string, std::string> want = {
      {"basic", "Enter-Edycja, F7-wskaż godziny, F8-wypełnianie, Ctrl+F4-tabela dodatkowa, Ctrl_W/Esc-Wyjście"},
      {"basic again", "Enter-Edycja, F7-wskaż godziny, F8-wypełnianie, Ctrl+F4-tabela dodatkowa, Ctrl_W/Esc-Wyjście"},
      {"extra", "Enter-Edycja, F7-wskaż godziny, F8-wypełnianie, Ctrl_W/Esc-Wyjście"},
      {"extra after F8", "Enter-Edycja, F7-wskaż godziny, F8-wypełnianie, Ctrl_W/Esc-Wyjście"},
      {"weekdays", "Enter-Dalej, Ctrl_W-Zatwierdzenie, Esc-Rezygnacja"},
      {"kinds", "↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja"},
  };
  for (const auto& [what, line] : want) {
    EXPECT_EQ(mismatch[what], "") << what << ": " << rows[what];
    EXPECT_EQ(ui::statusKeys(rows[what]), ui::statusKeys(line)) << what << ": " << rows[what];
  }
  EXPECT_EQ(app().ui.activeKeys(), nullptr);
}

// The form's keys are the form's alone: called by name while the editor is
// open but its form is not, a step leaves no key bound behind.
TEST_F(KeyTables, NoKeyStaysBoundOnceTheHoursEditorIsLeft) {
  const struct {
    const char* call;
    const char* answer;  // the keys its question takes
  } cases[] = {{"WYP_KD()", ""}, {"WYP_KL()", "N"}, {"ED_NOM_DOD()", "Esc"}};
  app().var("wz_2poz1dz") = Value(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    keys->script("F4 Ctrl+W")  // the form saved as it is: the statuses question
        .then([&] { eval(c.call); });
    if (*c.answer) keys->script(c.answer);
    keys->script("N Ctrl+W");
    grid();
    EXPECT_TRUE(keys->scriptDone());
    for (const int k : {key::F7, key::F8, key::CtrlF(4)}) EXPECT_FALSE(bound(k)) << k;
  }
}

// The year grid and its status list: Enter and F6 choose statuses, F4
// opens the month's hours, Ctrl+W saves and leaves.
TEST_F(KeyTables, TheYearGridAndItsStatusListListTheirKeysAndEveryListedKeyActs) {
  bool day = false, column = false, hours = false;
  keys->script("")
      .then(note("grid"))
      .script("Right Right Enter")
      .then([&] { day = shows("[02.01]"); })
      .then(note("statuses"))
      .script("Esc F6")
      .then([&] { column = shows("Wybierz"); })
      .script("Esc F4")
      .then([&] { hours = shows("Nominalne godziny pracy w miesiącu:"); })
      .script("Esc")
      .then(note("grid again"))
      .script("Ctrl+W");
  grid();
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(day && column && hours);
  EXPECT_EQ(rows["grid"], "Enter-Edycja pozycji, F4-Nominalne godziny, F6-Edycja kolumny, Esc/Ctrl_W-Koniec");
  for (const char* what : {"grid", "grid again", "statuses"}) EXPECT_EQ(mismatch[what], "") << what << ": " << rows[what];
  EXPECT_EQ(rows["grid again"], rows["grid"]);
  EXPECT_EQ(ui::statusKeys(rows["statuses"]), (std::vector<std::string>{"↑↓", "Enter", "Esc"}));
  EXPECT_EQ(app().ui.activeKeys(), nullptr);
}

class HeaderKeyTables : public KeyTables {
protected:
  void SetUp() override {
    calendars::registerFunctions(app().registry);
    calendars::registerTemplateFunctions(app());
    calendars::registerHeaderFunctions(app());
    calendars::registerListFunctions(app());
    calendars::registerGridFunctions(app());
    app().var("QOX_data") = Value(core::makeDate(2026, 5, 4));
  }
};

// The header entries of a template: the new template's form and the edits
// in the row, each with the keys of its field; F2 chooses where it is listed.
TEST_F(HeaderKeyTables, TheHeaderEntriesListTheirKeysAndF2Chooses) {
  bool employees = false, words = false;
  std::string before;
  keys->script("Ins")
      .then(note("new"))
      .script("F2")
      .then([&] { employees = keys->line(24).find("F2-Grupa") != std::string::npos; })
      .script("Esc")
      .then(note("new after F2"))
      .script("Esc")
      .script("Enter")
      .then(note("name"))
      .script("Esc Right Enter")
      .then(note("year"))
      .script("Esc Right Enter")
      .then(note("word"))
      .then([&] { before = screen(); })
      .script("F2")
      .then([&] { words = screen() != before; })  // the word list over the row
      .script("Esc Esc Right Right Right Enter")
      .then(note("time"))
      .script("Esc Esc");
  calendars::ED_WZORCE(app(), Value("e"));
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(employees);
  EXPECT_TRUE(words);
  EXPECT_EQ(rows["new"], "Enter-potwierdzenie, F2-wybór ze słownika, Esc-rezygnacja");
  // in the row F2 chooses an employee in the name column, a word in the word column
  EXPECT_EQ(rows["name"], "Enter-potwierdzenie, F2-wybór pracownika, Esc-rezygnacja");
  EXPECT_EQ(rows["word"], "Enter-potwierdzenie, F2-wybór ze słownika, Esc-rezygnacja");
  const std::map<std::string, std::vector<std::string>> want = {
      {"new", {"Enter", "F2", "Esc"}},  {"new after F2", {"Enter", "F2", "Esc"}}, {"name", {"Enter", "F2", "Esc"}},
      {"year", {"Enter", "Esc"}},       {"word", {"Enter", "F2", "Esc"}},         {"time", {"Enter", "Esc"}},
  };
  for (const auto& [what, names] : want) {
    EXPECT_EQ(mismatch[what], "") << what << ": " << rows[what];
    EXPECT_EQ(ui::statusKeys(rows[what]), names) << what << ": " << rows[what];
  }
  for (const int k : {key::F2, key::F7, key::F8}) EXPECT_FALSE(bound(k)) << k;
}

}  // namespace
