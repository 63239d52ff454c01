#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include <string>

#include "calendars/day_hours.hpp"
#include "calendars/options.hpp"
#include "calendars/year_grid.hpp"
#include "core/file_io.hpp"
#include "core/holidays.hpp"
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "expr/compiler.hpp"
#include "suite/company.hpp"
#include "suite/services.hpp"
#include "testkit/public_names.hpp"
#include "suite/dictionaries.hpp"
#include "testkit/zunta_fixture.hpp"

namespace {

using core::Value;

// Cells of the grid without a screen.
TEST(YearGridCells, DaysSitInTheirWeekdayColumns) {
  calendars::YearGrid g;
  g.rok = 2024;
  for (int m = 1; m <= 12; ++m) calendars::setMonthStatuses(g, m, core::DAJ_ZAW(m, 2024));
  struct Case {
    int month, column;
    std::string cell;
  };
  const std::string free(1, calendars::kFreeDay);
  const Case cases[] = {
      {1, 1, " 1\xb3  " + free},   // Monday 1 January, a holiday
      {1, 2, " 2\xb3   "},         // a working Tuesday
      {1, 31, "31\xb3   "},
      {1, 32, calendars::kFiller},  // past the month
      {2, 3, calendars::kFiller},   // February 2024 begins on Thursday
      {2, 4, " 1\xb3   "},
      {2, 32, "29\xb3   "},         // leap day
      {2, 33, calendars::kFiller},
      {12, 6, calendars::kFiller},  // December 2024 begins on Sunday
      {12, 7, " 1\xb3  " + free},
      {12, 37, "31\xb3   "},        // the last column
  };
  for (const Case& c : cases) {
    g.wiersz_tab = c.month;
    EXPECT_EQ(calendars::ZAWART_KOL(g, c.column), c.cell) << c.month << "/" << c.column;
  }
  g.wiersz_tab = 1;
  EXPECT_EQ(calendars::ZAWART_KOL(g, 0), calendars::kFiller);
  EXPECT_EQ(g.dzien_kol[0][2], 2);
  EXPECT_EQ(g.dzien_kol[11][37], 31);
  for (int m = 1; m <= 12; ++m) {
    g.wiersz_tab = m;
    EXPECT_NE(calendars::ZAWART_KOL(g, 16), calendars::kFiller) << m;
  }
}

TEST(YearGridCells, PanelTextsAndDisplayForm) {
  EXPECT_EQ(calendars::displayStatuses("01S2"), std::string(" ") + calendars::kFreeDay + "S2");
  EXPECT_EQ(calendars::DAJ_NAZWE_DNIA("  S`r "), "S`roda       ");  // 12 shown
  EXPECT_EQ(calendars::DAJ_NAZWE_DNIA("Xy"), std::string(12, ' '));
  EXPECT_EQ(calendars::DAJ_ST_DNIA(std::string(1, calendars::kFreeDay)), ">> Wolny <<  ");
  EXPECT_EQ(calendars::DAJ_ST_DNIA(" "), ">> Roboczy <<");
  EXPECT_EQ(calendars::DAJ_ST_DNIA("2"), std::string(13, ' '));
}

TEST(HoursEntry, DayHoursUpTo24) {
  struct Case {
    const char* text;
    bool checkHours, valid;
  };
  const Case cases[] = {
      {"08:30", true, true},  {"00:00", true, true},  {"24:00", true, true},   {"24:01", true, false},
      {"24:59", true, false}, {"25:00", true, false}, {"08:60", true, false},  {"30:15", false, true},
      {"99:59", false, true}, {"10:75", false, false}, {"", true, true},
  };
  for (const Case& c : cases) EXPECT_EQ(calendars::OK_GDZ(c.text, c.checkHours), c.valid) << c.text;
  EXPECT_EQ(calendars::hoursText(480), "08:00");
  EXPECT_EQ(calendars::hoursText(1499), "24:59");
  EXPECT_EQ(calendars::hoursText(0), "00:00");
}

class GridScreen : public testkit::ZuntaTest {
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
    t.skip(0);
    rec_ = t.recno();
  }
  dbf::Area& wz() { return *rt().workspace().find("WZORCE"); }
  dbf::Area& rows() { return *rt().workspace().find("WZ_GODZ"); }
  // The template's month row of WZ_GODZ; false when missing.
  bool month(int m) {
    dbf::Area& r = rows();
    r.setOrder(1);
    return r.seek(Value("2024 99" + core::STR(m, 2)));
  }
  // A field of the template's WZ_GODZ row of month m as another station
  // reads it now; -1 when the row is missing.
  double elsewhere(int m, const char* field) {
    auto other = testkit::stationRuntime(root, "WZ_GODZ", "S");
    dbf::Area& r = *other->workspace().find("WZ_GODZ");
    r.setOrder(1);
    return r.seek(Value("2024 99" + core::STR(m, 2))) ? r.get(field).num() : -1;
  }
  // The template's month rows of both positions gone.
  void dropRows() {
    for (const char* alias : {"WZ_GODZ", "WZ_GODZ2"}) {
      dbf::Area& r = *rt().workspace().find(alias);
      r.setOrder(1);
      for (int m = 1; m <= 12; ++m)
        if (r.seek(Value("2024 99" + core::STR(m, 2)))) {
          ASSERT_TRUE(r.lock(r.recno(), true));
          r.deleteRecord();
          r.unlock(r.recno());
        }
    }
  }
  void saveDefaults() {
    for (int m = 1; m <= 12; ++m) wz().put("mies_" + std::to_string(m), Value(core::DAJ_ZAW(m, 2024)));
    wz().skip(0);
  }
  void grid(bool isNew = false) {
    rt().workspace().select("WZORCE");
    wz().goTo(rec_);
    calendars::EDYCJA_WZ(app(), rt(), isNew);
    wz().goTo(rec_);
  }
  std::uint32_t rec_ = 0;
};

TEST_F(GridScreen, EnterChangesADayAndCtrlWSavesTheYear) {
  keys->script("Right Right Enter")
      .then([&] {
        EXPECT_TRUE(shows("Edycja kalendarza: Wzorzec testowy"));
        EXPECT_TRUE(shows("[02.01]"));
        EXPECT_TRUE(shows("Roboczy"));
      })
      .script("Down Enter")
      .then([&] {
        EXPECT_TRUE(shows(">> Wolny <<"));
        EXPECT_TRUE(shows("Wtorek"));
      })
      .script("Ctrl+W");
  grid();
  const std::string jan = wz().get("mies_1").str();
  EXPECT_EQ(jan.substr(0, 3), "110");
  EXPECT_EQ(core::ALLTRIM(wz().get("mies_2").str()), core::DAJ_ZAW(2, 2024));
  for (int m = 1; m <= 12; ++m) EXPECT_TRUE(month(m)) << m;
  ASSERT_TRUE(month(1));
  EXPECT_EQ(rows().get("nom_dni").num(), 21);  // 22 working days, one made free
  EXPECT_TRUE(keys->scriptDone());
}

TEST_F(GridScreen, EveryMonthIsDrawnOnceTheWaitMessageCloses) {
  keys->script("").then([&] {
    EXPECT_FALSE(shows("Trwa wczytywanie"));
    std::istringstream lines(screen());
    int months = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find("Marzec") == std::string::npos && line.find("Kwiecie") == std::string::npos &&
          line.find("Maj ") == std::string::npos)
        continue;
      ++months;
      EXPECT_NE(line.find(" 1\xe2\x94\x82"), std::string::npos) << line;  // " 1│"
    }
    EXPECT_EQ(months, 3);
  }).script("Esc Enter");
  grid();
}

TEST_F(GridScreen, MonthNamesWhole_WordOfEveryoneInTheHeader) {
  keys->script("").then([&] {
    EXPECT_TRUE(shows(" Pa\xc5\xba" "dziernik\xe2\x95\x91")) << screen();  // " Październik║"
    EXPECT_TRUE(shows(" Wrzesie\xc5\x84   \xe2\x95\x91"));
    // the template for everyone names its word as the list does
    std::istringstream lines(screen());
    for (std::string line; std::getline(lines, line);)
      if (line.find("Rok:") != std::string::npos) { EXPECT_NE(line.find(": *"), std::string::npos) << line; }
  }).script("Esc Enter");
  grid();
}

TEST_F(GridScreen, F6SetsAColumnInEveryMonth) {
  saveDefaults();
  // Column 16 (browse column 17) is a day of every month.
  std::string moves;
  for (int i = 0; i < 16; ++i) moves += "Right ";
  keys->script(moves + "F6").then([&] { EXPECT_TRUE(shows("Wybierz")); }).script("Down Enter Ctrl+W");
  grid();
  calendars::YearGrid g;
  g.rok = 2024;
  for (int m = 1; m <= 12; ++m) {
    calendars::setMonthStatuses(g, m, core::DAJ_ZAW(m, 2024));
    g.wiersz_tab = m;
    const std::string cell = calendars::ZAWART_KOL(g, 16);
    const int day = std::stoi(cell.substr(0, 2));
    EXPECT_EQ(wz().get("mies_" + std::to_string(m)).str()[static_cast<std::size_t>(day - 1)], '1') << m;
  }
}

TEST_F(GridScreen, EscAsksWhetherToSave) {
  struct Case {
    const char* answer;
    bool saved;
  };
  for (const Case c : {Case{"N", false}, Case{"Esc", false}, Case{"Enter", true}}) {
    saveDefaults();
    keys->script("Right Right Enter Down Enter Esc").then([&] { EXPECT_TRUE(shows("Czy zapisać zmiany ?")); })
        .script(c.answer);
    grid();
    EXPECT_EQ(wz().get("mies_1").str()[1], c.saved ? '1' : '0') << c.answer;
    EXPECT_FALSE(wz().deleted());
  }
}

TEST_F(GridScreen, EscOnANeverSavedTemplate) {
  // Yes keeps it with the default statuses.
  keys->script("Esc").then([&] { EXPECT_TRUE(shows("wzorzec zostanie usunięty")); }).script("Enter");
  grid(true);
  EXPECT_EQ(core::ALLTRIM(wz().get("mies_5").str()), core::DAJ_ZAW(5, 2024));
  // Declined: the template and its month rows go.
  saveDefaults();
  wz().put("mies_1", Value(""));
  wz().skip(0);
  keys->script("Esc Esc");
  grid();
  EXPECT_TRUE(wz().deleted());
  for (int m = 1; m <= 12; ++m) EXPECT_FALSE(month(m)) << m;
}

TEST_F(GridScreen, HoursTypedThroughThePictureAndCappedAt24) {
  saveDefaults();
  // 24:01 does not leave day 1; 24:00 does; day 2 gets 07:30.
  keys->script("F4")
      .then([&] { EXPECT_TRUE(shows("Nominalne godziny pracy w miesiącu:")); })
      .script("\"2401\"")
      .then([&] { EXPECT_TRUE(shows("Dozwolony czas: od 00:00 do 24:00")); })
      .script("Esc Home \"2400\" \"0730\" Ctrl+W")  // the message takes the Esc
      .then([&] { EXPECT_TRUE(shows("Czy uaktualnić statusy dni")); })
      .script("N")
      .then([&] { EXPECT_TRUE(shows(" 31.50")); })
      .script("Ctrl+W");
  grid();
  ASSERT_TRUE(month(1));
  EXPECT_EQ(rows().get("dzien_1").num(), 1440);
  EXPECT_EQ(rows().get("dzien_2").num(), 450);
  EXPECT_EQ(rows().get("dzien_3").num(), 0);
  EXPECT_DOUBLE_EQ(rows().get("nom_godz").num(), 31.5);
  EXPECT_EQ(rows().get("nom_dni").num(), 22);
  EXPECT_TRUE(keys->scriptDone());
}

TEST_F(GridScreen, WeekdayFillAndStatusesFromHours) {
  saveDefaults();
  // F8: yes, the seven values as offered (Monday to Friday 08:00), save, and
  // let the statuses follow the hours.
  keys->script("F4 F8 Enter Ctrl+W")
      .then([&] { EXPECT_TRUE(shows("<Godz.podstawowe>")); })
      .script("Enter Ctrl+W Enter")
      .then([&] {
        EXPECT_TRUE(shows("184.00"));
        EXPECT_TRUE(shows("23"));
      })
      .script("Ctrl+W");
  grid();
  ASSERT_TRUE(month(1));
  EXPECT_EQ(rows().get("dzien_1").num(), 480);  // a holiday on a Monday gets the hours too
  EXPECT_EQ(rows().get("dzien_6").num(), 0);    // Saturday
  EXPECT_DOUBLE_EQ(rows().get("nom_godz").num(), 184);
  EXPECT_EQ(rows().get("nom_dni").num(), 23);
  EXPECT_EQ(wz().get("mies_1").str().substr(0, 7), "0000011");
  // Other months keep their figures.
  ASSERT_TRUE(month(2));
  EXPECT_EQ(rows().get("dzien_1").num(), 0);
}

TEST_F(GridScreen, TwoPositionsNeedDifferentKinds) {
  saveDefaults();
  app().var("wz_2poz1dz") = Value(true);
  const std::string kinds = app().text("symbol_obd");
  ASSERT_EQ(kinds.size(), 6u);
  // Basic 08:00 cannot leave the day without a kind (a message box, which
  // takes the next key); F7 gives the first additional kind. The additional
  // form's 01:00 may not take the same kind: the list comes again and the
  // second one is taken.
  keys->script("F4 \"0800\" Esc F7 Down Enter Enter")
      .script("Ctrl+F4")
      .then([&] { EXPECT_TRUE(shows("Nominalne ( dodatkowe ) godziny pracy")); })
      .script("\"0100\" Esc F7 Down Enter Esc Down Down Enter Enter Ctrl+W")
      .script("Ctrl+W N Esc N");  // both forms saved; the grid left without its save
  grid();
  ASSERT_TRUE(month(1));
  EXPECT_EQ(rows().get("dzien_1").num(), 480);
  EXPECT_EQ(rows().get("kod_1").str(), kinds.substr(0, 3));
  EXPECT_DOUBLE_EQ(rows().get("nom_godz").num(), 9);
  dbf::Area& extra = *rt().workspace().find("WZ_GODZ2");
  extra.setOrder(1);
  ASSERT_TRUE(extra.seek(Value(std::string("2024 99 1"))));
  EXPECT_EQ(extra.get("dzien_1").num(), 60);
  EXPECT_EQ(extra.get("kod_1").str(), kinds.substr(3, 3));
  EXPECT_DOUBLE_EQ(extra.get("nom_godz").num(), 1);
  EXPECT_TRUE(keys->scriptDone());
}

TEST_F(GridScreen, TheKindListNamesEveryKind) {
  saveDefaults();
  app().var("wz_2poz1dz") = Value(true);
  const std::string kinds = app().text("symbol_obd");
  ASSERT_EQ(kinds.size(), 6u);
  suite::Dictionaries dict(rt());
  std::vector<std::string> names;
  for (const std::string& code : {app().text("symbol_ob"), kinds.substr(0, 3), kinds.substr(3, 3)})
    names.push_back(core::P_(core::ALLTRIM(dict.NAZWA(code))));
  ASSERT_NE(names[1], names[2]);
  const std::string dictionary = core::P_(core::ALLTRIM(dict.NAZWA(kinds.substr(0, 1))));
  std::vector<std::string> rows;
  keys->script("F4 \"0800\" Esc F7")
      .then([&] {
        std::istringstream lines(screen());
        for (std::string line; std::getline(lines, line);)
          if (line.find("Wybierz godziny pracy") != std::string::npos) {
            for (std::size_t i = 0; i < names.size() && std::getline(lines, line); ++i) rows.push_back(line);
          }
      })
      .script("Esc Esc Ctrl+W N Ctrl+W");
  grid();
  ASSERT_EQ(rows.size(), names.size()) << screen();
  EXPECT_NE(rows[0].find(names[0] + "  <Godz.podstawowe>"), std::string::npos) << rows[0];
  for (std::size_t i = 1; i < names.size(); ++i) {
    EXPECT_NE(rows[i].find(names[i]), std::string::npos) << rows[i];
    EXPECT_EQ(rows[i].find(dictionary), std::string::npos) << rows[i];
  }
}

TEST_F(GridScreen, TheRegisteredHoursCheckWithKindsChecksTheDayBeingEdited) {
  saveDefaults();
  app().var("wz_2poz1dz") = Value(true);
  bool withKinds = true, withoutKinds = false, told = false;
  // in the open editor, on day 1 without a kind: 08:00 needs one
  keys->script("F4")
      .then([&] { withKinds = eval("OK_GDZ('08:00', .T., .T.)").logical(); })
      .then([&] { told = shows("Proszę wypełnić rodzaj godzin pracy."); })
      .script("Esc")  // taken by the message
      .then([&] { withoutKinds = eval("OK_GDZ('08:00', .T.)").logical(); })
      .script("Esc Ctrl+W");
  grid();
  EXPECT_FALSE(withKinds);
  EXPECT_TRUE(told);
  EXPECT_TRUE(withoutKinds);
  EXPECT_TRUE(eval("OK_GDZ('08:00', .T., .T.)").logical());  // no editor open
  EXPECT_TRUE(keys->scriptDone());
}

TEST_F(GridScreen, HoursEditorLeftWithEscWritesNothing) {
  saveDefaults();
  keys->script("F4 \"0800\" Esc Ctrl+W");
  grid();
  ASSERT_TRUE(month(1));  // the row appended on opening stays
  EXPECT_EQ(rows().get("dzien_1").num(), 0);
  EXPECT_EQ(rows().get("nom_godz").num(), 0);
}

// The hours editor writes what it saves at once, as a change of its own:
// another station reads it while the grid is still open, and Esc and No in
// the grid keep it (the grid's own changes, a day set free, go). The header
// shows the stored hours after the save and at the next open.
TEST_F(GridScreen, NoToTheSaveQuestionKeepsTheHoursItsEditorSaved) {
  saveDefaults();
  // 09:30 on Monday 1 January through F4; 2 January set free; then Esc and No
  std::string header;
  double seenElsewhere = -1;
  keys->script("F4 \"0930\" Ctrl+W N")
      .then([&] {
        header = screen();
        seenElsewhere = elsewhere(1, "dzien_1");
      })
      .script("Right Right Enter Down Enter Esc")
      .then([&] { EXPECT_TRUE(shows("Czy zapisać zmiany ?")); })
      .script("N");
  grid();
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(seenElsewhere, 570);
  EXPECT_NE(header.find("  9.50"), std::string::npos) << header;
  EXPECT_NE(header.find("  9:30"), std::string::npos) << header;
  ASSERT_TRUE(month(1));
  EXPECT_EQ(rows().get("dzien_1").num(), 570);
  EXPECT_DOUBLE_EQ(rows().get("nom_godz").num(), 9.5);
  EXPECT_EQ(wz().get("mies_1").str()[1], '0');  // the day set free was not saved
  EXPECT_FALSE(month(2));                       // nor the grid's rows of the other months
  // the next open shows the hours stored; F4 shows them in the form
  bool reopened = false, inForm = false;
  keys->script("")
      .then([&] { reopened = shows("  9.50") && shows("  9:30"); })
      .script("F4")
      .then([&] { inForm = shows("09:30"); })
      .script("Esc Esc N");
  grid();
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(reopened) << screen();
  EXPECT_TRUE(inForm);
  // Yes saves the grid's changes with them
  keys->script("F4 \"0800\" Ctrl+W N Esc Enter");
  grid();
  ASSERT_TRUE(month(1));
  EXPECT_EQ(rows().get("dzien_1").num(), 480);
  EXPECT_DOUBLE_EQ(rows().get("nom_godz").num(), 8);
  EXPECT_TRUE(month(2));
}

// An hours save that cannot be written (a disk full from its first write)
// is told with its cause, writes none of the month, and leaves the form open
// with what was typed: Ctrl+W then saves it.
TEST_F(GridScreen, AnHoursSaveThatCannotBeWrittenIsToldAndTheFormGoesOn) {
  saveDefaults();
  const std::string tables = std::filesystem::path(wz().table().path()).parent_path().string() + "/*";
  std::optional<core::fio::FaultScope> fault;
  std::string told;
  bool formStays = false;
  keys->script("F4 \"0800\"")
      .then([&] {
        core::fio::Fault f{core::fio::kWrite, tables, 1, ENOSPC};
        f.onward = true;
        fault.emplace(f);
      })
      .script("Ctrl+W")
      .then([&] {
        fault.reset();
        told = screen();
      })
      .script("Enter")
      .then([&] { formStays = shows("Nominalne godziny pracy w miesiącu:") && shows("08:00"); })
      .then([&] { EXPECT_EQ(elsewhere(1, "dzien_1"), -1); })
      .script("Ctrl+W N Esc N");
  grid();
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(told.find("Brak miejsca na dysku"), std::string::npos) << told;
  EXPECT_NE(told.find("Godziny nie zostały zapisane."), std::string::npos) << told;
  EXPECT_TRUE(formStays) << screen();
  ASSERT_TRUE(month(1));
  EXPECT_EQ(rows().get("dzien_1").num(), 480);
  EXPECT_DOUBLE_EQ(rows().get("nom_godz").num(), 8);
}

// A grid that ends without its save question (a kill, the console gone)
// has written nothing of its own: its statuses and the month rows it made
// are not in the tables (the hours its editor saved are), and the next open
// finds the template as it was left.
TEST_F(GridScreen, AGridCutShortLeavesTheTemplateAsItWas) {
  saveDefaults();
  keys->script("F4 \"0800\" Ctrl+W N Right Right Enter Down Enter Close");
  EXPECT_THROW(grid(), term::ConsoleClosed);
  auto asLeft = [&] {
    EXPECT_EQ(core::ALLTRIM(wz().get("mies_1").str()), core::DAJ_ZAW(1, 2024));
    EXPECT_FALSE(month(2));
    ASSERT_TRUE(month(1));
    EXPECT_EQ(rows().get("dzien_1").num(), 480);
    EXPECT_EQ(rows().get("dzien_2").num(), 0);
  };
  asLeft();
  con->reopen();
  keys->script("").then([&] { EXPECT_FALSE(shows("Przywrócono")); }).script("Esc N");
  grid();
  EXPECT_TRUE(keys->scriptDone());
  asLeft();
}

// The save under a full disk from one write on, for writes spread over the
// save's: told failed with its cause, it writes none of the statuses and
// rows and leaves the grid open with its changes, which Ctrl+W then saves
// (or Esc and No give up); told done (a write the save can do without, the
// grid ending), it wrote all of them.
TEST_F(GridScreen, ASaveThatCannotBeWrittenIsToldAndTheGridGoesOn) {
  saveDefaults();
  const std::string tables = std::filesystem::path(wz().table().path()).parent_path().string() + "/*";
  const std::string edit = "F4 \"0800\" Ctrl+W N Right Right Enter Down Enter";
  long writes = 0;
  {
    std::optional<core::fio::FaultScope> count;
    keys->script(edit).then([&] { count.emplace(core::fio::Fault{core::fio::kWrite, tables, -1}); }).script("Ctrl+W");
    grid();
    writes = count->calls();
  }
  ASSERT_GT(writes, 4);
  // the hours editor's save is written before the grid's: given up, the
  // grid leaves its hours alone, with none of its own changes
  auto saved = [&] { return month(1) && rows().get("dzien_1").num() == 480 && wz().get("mies_1").str()[1] == '1' && month(2); };
  auto untouched = [&] { return !month(1) && wz().get("mies_1").str()[1] == '0'; };
  auto asBefore = [&] {
    return month(1) && rows().get("dzien_1").num() == 480 && wz().get("mies_1").str()[1] == '0' && !month(2);
  };
  ASSERT_TRUE(saved());
  int failedRounds = 0;
  for (long k = 1; k <= writes; ++k) {
    for (const bool again : {true, false}) {
      SCOPED_TRACE("write " + std::to_string(k) + " and on of " + std::to_string(writes) +
                   (again ? ", saved again" : ", given up"));
      dropRows();
      saveDefaults();
      ASSERT_TRUE(untouched());
      std::optional<core::fio::FaultScope> fault;
      std::string told;
      bool over = false;  // the grid has ended: a step not reached does nothing
      bool made = false;  // the save told made, with what failed after its done mark
      keys->script(edit)
          .then([&] {
            core::fio::Fault f{core::fio::kWrite, tables, k, ENOSPC};
            f.onward = true;
            fault.emplace(f);
          })
          .script("Ctrl+W")
          .then([&] {
            if (over) return;
            fault.reset();
            if (shows("Wzorzec został zapisany.")) {
              made = true;
              keys->script("Enter");
              return;
            }
            // the grid went on: the save was not written
            told = screen();
            keys->script(again ? "Enter Ctrl+W" : "Enter Esc N");
          });
      bool escaped = false;
      try {
        grid();
      } catch (const core::Error&) {
        // a write after the save's done mark failed, on the way out of the
        // grid: the save stands and the menu tells the failure
        escaped = true;
      }
      over = true;
      fault.reset();
      // the grid ended with the save: done, a write after its done mark
      // failing on the way out (the menu tells it) or left to the group's
      // next meeting
      if (escaped || !keys->scriptDone()) {
        while (!keys->scriptDone()) con->inkey(0.01);
        EXPECT_TRUE(told.empty()) << told;
        EXPECT_TRUE(saved());
        continue;
      }
      EXPECT_TRUE(keys->scriptDone());
      if (told.empty() || made) {
        EXPECT_TRUE(told.empty()) << told;
        EXPECT_TRUE(saved());
        continue;
      }
      ++failedRounds;
      EXPECT_NE(told.find("Brak miejsca na dysku"), std::string::npos) << told;
      EXPECT_NE(told.find("Wzorzec nie został zapisany."), std::string::npos) << told;
      EXPECT_TRUE(again ? saved() : asBefore());
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(failedRounds, 0);
}

// A grid an earlier version of the system left cut short kept the template
// as it found it in a file, "wz_<year>_<number>.ary": the next open takes
// the file aside, puts the template back from it once and says so. A file
// that cannot be taken aside is told by name and keeps the grid shut,
// nothing put back; one whose removal after fails is never put back again,
// so a later save stays.
TEST_F(GridScreen, AGridLeftByAnEarlierVersionIsPutBackOnce) {
  saveDefaults();
  const std::string file = (std::filesystem::path(wz().table().path()).parent_path() / "wz_2024_99.ary").string();
  // what that grid found: the statuses of 2024 with the 2nd of January
  // free, and no month rows; what it left: the hours of the 1st
  keys->script("F4 \"0800\" Ctrl+W N Ctrl+W");
  grid();
  ASSERT_TRUE(month(1));
  core::Array statuses, none;
  for (int m = 1; m <= 12; ++m) {
    std::string z = core::DAJ_ZAW(m, 2024);
    if (m == 1) z[1] = '1';
    statuses.push_back(Value(z));
    none.push_back(Value::array(core::Array{}));
  }
  suite::ARYWRITE(file, Value::array({Value(2024), Value(" 99"), Value(static_cast<double>(rec_)),
                                      Value::array(statuses), Value::array(none), Value::array(none)}));
  // the file cannot be taken aside: told by name, nothing put back, the
  // grid shut
  {
    std::string told;
    core::fio::FaultScope f({core::fio::kRename, "*wz_2024_99.ary", 0, EACCES});
    keys->script("").then([&] { told = screen(); }).script("Enter");
    grid();
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_NE(told.find("Nie można przywrócić wzorca sprzed przerwanej edycji !"), std::string::npos) << told;
    EXPECT_NE(told.find("wz_2024_99.ary"), std::string::npos) << told;
    EXPECT_EQ(told.find("Edycja kalendarza"), std::string::npos) << told;
  }
  EXPECT_TRUE(month(1));
  EXPECT_TRUE(std::filesystem::exists(file));
  // the next open puts it back, and the file, whose removal fails, is
  // never read again; the grid opens
  {
    core::fio::FaultScope f({core::fio::kUnlink, "*wz_2024_99.ary*", 0, EACCES});
    keys->script("")
        .then([&] { EXPECT_TRUE(shows("Przywrócono wzorzec sprzed przerwanej edycji.")); })
        .script("Enter F4 \"0800\" Ctrl+W N Ctrl+W");
    grid();
    EXPECT_TRUE(keys->scriptDone());
  }
  EXPECT_EQ(wz().get("mies_1").str()[1], '1');
  EXPECT_FALSE(std::filesystem::exists(file));
  // put back once: the save after it stays
  keys->script("").then([&] { EXPECT_FALSE(shows("Przywrócono")); }).script("Esc N");
  grid();
  ASSERT_TRUE(month(1));
  EXPECT_EQ(rows().get("dzien_1").num(), 480);
}

TEST_F(GridScreen, ADaySetFreeLeavesTheHeadersHours) {
  saveDefaults();
  // Monday to Friday 08:00 (184 hours), then Tuesday 2 January set free
  keys->script("F4 F8 Enter Ctrl+W Enter Ctrl+W Enter")
      .then([&] { EXPECT_TRUE(shows("184.00")); })
      .script("Right Right Enter Down Enter")
      .then([&] { EXPECT_TRUE(shows("176.00")); })
      .script("Ctrl+W");
  grid();
  EXPECT_TRUE(keys->scriptDone());
  ASSERT_TRUE(month(1));
  EXPECT_EQ(rows().get("dzien_2").num(), 0);
  EXPECT_DOUBLE_EQ(rows().get("nom_godz").num(), 176);
  EXPECT_EQ(wz().get("mies_1").str()[1], '1');
}

TEST_F(GridScreen, OpenedByName) {
  keys->script("Ctrl+W");
  rt().workspace().select("WZORCE");
  wz().goTo(rec_);
  eval("EDYCJA_WZ(.T.)");
  wz().goTo(rec_);
  EXPECT_EQ(core::ALLTRIM(wz().get("mies_1").str()), core::DAJ_ZAW(1, 2024));
  EXPECT_FALSE(eval("OK_GDZ('24:30')").logical());
  EXPECT_TRUE(eval("OK_GDZ('30:15', .F.)").logical());
}

}  // namespace

// The grid's and its hours editor's steps called by name: program-only; with
// nothing open each gives its default and does nothing.
TEST_F(GridScreen, TheStepsByNameAreProgramOnlyAndIdleWithNothingOpen) {
  testkit::expectRegistered(app().registry, {{"WPISZ_KOLUMNY"}, {"ZAWART_KOL"}, {"ZM_STATUSU"}, {"OKNO_DOLNE"},
                                             {"MY_OBS_OBIEKT"}, {"ED_NOMIN"}, {"ED_NOM_DOD"}, {"KOD_OK"},
                                             {"WSKAZ_K_G"}, {"AKT_KD_GDZ"}, {"WYP_KD"}, {"WYP_KL"}, {"ZM_ST_MIES"}});
  app().var("symbol_ob") = Value("ABC");
  const std::string before = screen();
  const struct {
    const char* call;
    Value result;
  } cases[] = {
      {"ZAWART_KOL(5)", Value(calendars::kFiller)},
      {"ZM_STATUSU(5, .T.)", Value(false)},
      {"MY_OBS_OBIEKT(24)", Value(false)},
      {"ED_NOMIN(1)", Value(false)},
      {"ED_NOM_DOD()", Value(false)},
      {"KOD_OK(1, {'K01'}, {'K01'})", Value(true)},
      {"WSKAZ_K_G('K01', '', '')", Value("ABC")},
      {"OKNO_DOLNE(NIL, 21, .T., .T., 3)", Value()},
      {"ZM_ST_MIES(1)", Value()},
      {"AKT_KD_GDZ(1, 'K01')", Value()},
      {"WYP_KD()", Value()},
      {"WYP_KL()", Value()},
  };
  for (const auto& c : cases) {
    const Value v = eval(c.call);
    EXPECT_EQ(v.letter(), c.result.letter()) << c.call;
    if (!v.isNil()) { EXPECT_TRUE(v == c.result) << c.call; }
  }
  EXPECT_EQ(screen(), before);
  EXPECT_FALSE(month(1));
}

// In the open grid (January 2024 begins on a Monday, February on a Thursday).
TEST_F(GridScreen, TheOpenGridAnswersByName) {
  saveDefaults();
  Value jan2, filler, moved, feb1, other, chosen;
  bool panel = false;
  keys->script("Home")
      .then([&] {
        jan2 = eval("ZAWART_KOL(2)");
        filler = eval("ZAWART_KOL(37)");
        eval("OKNO_DOLNE(NIL, 21, .T., .T., 3)");
        panel = shows("Wtorek");
        chosen = eval("ZM_STATUSU(2)");  // the status list reads the next keys
      })
      .script("Down Enter")
      .then([&] {
        moved = eval("MY_OBS_OBIEKT(24)");
        feb1 = eval("ZAWART_KOL(4)");
        other = eval("MY_OBS_OBIEKT(65)");
      })
      .script("Ctrl+W");
  grid();
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(core::textOr(jan2), " 2\xb3   ");
  EXPECT_EQ(core::textOr(filler), calendars::kFiller);
  EXPECT_TRUE(panel);
  EXPECT_TRUE(chosen.logical());
  EXPECT_EQ(wz().get("mies_1").str()[1], '1');  // 2 January set free by the list
  EXPECT_TRUE(moved.logical());
  EXPECT_EQ(core::textOr(feb1), " 1\xb3   ");
  EXPECT_FALSE(other.logical());
  // the day columns: headings by weekday, cells from the open grid (filler without one)
  app().vars.declarePrivate("kolumny") = Value::array(core::Array(38));
  eval("WPISZ_KOLUMNY(kolumny)");
  const Value arr = eval("kolumny");
  ASSERT_TRUE(arr.isArray());
  ASSERT_EQ(arr.arr()->size(), 38u);
  EXPECT_TRUE((*arr.arr())[0].isNil());
  const Value& col2 = (*arr.arr())[1];
  ASSERT_TRUE(col2.isArray());
  EXPECT_EQ(core::textOr((*col2.arr())[0]), suite::CENTR("Pn", 6));
  EXPECT_EQ(core::textOr((*(*arr.arr())[37].arr())[0]), suite::CENTR("Wt", 6));
  EXPECT_EQ(core::textOr(expr::evalBlock((*(*arr.arr())[2].arr())[2])), calendars::kFiller);
}

// In the open hours editor of January: the weekday fill, the additional
// form, the kinds, and the statuses from the hours.
TEST_F(GridScreen, TheOpenHoursEditorAnswersByName) {
  saveDefaults();
  app().var("wz_2poz1dz") = Value(true);
  app().var("symbol_ob") = Value("ABC");
  Value extra, sameKinds, otherKinds, kindNoList;
  bool extraShown = false, sameTold = false;
  keys->script("F4")
      .then([&] { eval("WYP_KL()"); })  // the question, the weekday dialog and the kind list read the next keys
      .script("Enter Ctrl+W Enter")
      .then([&] {
        kindNoList = eval("WSKAZ_K_G('', '', '')");
        otherKinds = eval("KOD_OK(1, {'K01'}, {'K02'})");
        sameKinds = eval("KOD_OK(1, {'K01'}, {'K01'})");  // its message takes the next key
      })
      .then([&] { sameTold = shows("Rodzaj godzin dodatkowych musi być różny od godzin podstawowych !"); })
      .script("Esc")
      .then([&] { extra = eval("ED_NOM_DOD()"); })
      .then([&] { extraShown = shows("Nominalne ( dodatkowe ) godziny pracy"); })
      .script("Esc")
      .script("Ctrl+W N")  // the basic form saved, the statuses left
      .then([&] { eval("ZM_ST_MIES(1)"); })
      .script("Ctrl+W");
  grid();
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(core::textOr(kindNoList), "ABC");
  EXPECT_TRUE(otherKinds.logical());
  EXPECT_FALSE(sameKinds.logical());
  EXPECT_TRUE(sameTold);
  EXPECT_TRUE(extra.logical());
  EXPECT_TRUE(extraShown);
  ASSERT_TRUE(month(1));
  EXPECT_EQ(rows().get("dzien_1").num(), 480);  // Monday, filled by weekday
  EXPECT_EQ(rows().get("dzien_6").num(), 0);    // Saturday
  // 1 January (a holiday, free by default) has hours: a working day now
  EXPECT_EQ(wz().get("mies_1").str()[0], '0');
  EXPECT_EQ(wz().get("mies_1").str()[5], '1');
}

TEST_F(GridScreen, TheDayKindByNameWithoutAdditionalKindsSaysSo) {
  saveDefaults();
  app().var("symbol_obd") = Value("");
  bool told = false;
  keys->script("F4")
      .then([&] { eval("WYP_KD()"); })
      .then([&] { told = shows("Brak dodatkowych kodów dla godzin pracy!"); })
      .script("Esc Esc Ctrl+W");
  grid();
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(told);
}
