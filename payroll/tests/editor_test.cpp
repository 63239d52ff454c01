// The transfer-table editor: its rows kept in step with the dictionaries and
// the monthly-record items, the grid through the headless console, and the
// transfer run's screens.
#include <algorithm>
#include <sstream>
#include <functional>
#include <map>

#include "fixture.hpp"
#include "core/dates.hpp"
#include "core/file_io.hpp"
#include "core/polish.hpp"
#include "payroll/editor.hpp"
#include "suite/payroll_values.hpp"
#include "term/headless.hpp"
#include "ui/screen.hpp"

namespace {

using namespace ptest;

constexpr const char* kEditorSet = "DANEPLAC | SLOWNIK | EW_DEF | KODY_NO | TRANS_KD";

class Editor : public PayrollTest {
protected:
  // Rows of table 1: kod_sl in key order, with the formula flag as "*".
  std::vector<std::string> rows(const std::string& id = "T   1") {
    std::vector<std::string> out;
    for (const std::string& r : transRecords())
      if (r.substr(0, 5) == id) out.push_back(r.substr(6));
    std::sort(out.begin(), out.end());
    return out;
  }
  bool inLine(const payroll::AskDropDictionary& ask = {}, const std::string& id = "T   1") {
    suite::TableSet set(rt(), kEditorSet, "SSSSS");
    return payroll::bringInLine(app(), id, ask);
  }
  std::string table() {
    suite::TableSet set(rt(), "TRANS_KD", "S");
    std::string s;
    EXPECT_EQ(payroll::createTable(rt(), area("TRANS_KD"), "T", s), payroll::TableResult::Done);
    return payroll::rowOf(s);
  }
  // Changes a table of the demo through a callback on its area (exclusive).
  void change(const char* name, const char* alias, const std::function<void(dbf::Area&)>& f) {
    suite::TableSet set(rt(), name, "E");
    f(area(alias));
  }
  std::map<std::string, std::string> row(const std::string& kind) {
    suite::TableSet set(rt(), "TRANS_KD", "S");
    dbf::Area& t = area("TRANS_KD");
    t.setOrder(1);
    std::map<std::string, std::string> out;
    if (!t.seek(Value("T   1" + kind))) return out;
    for (const char* f : {"kod_dni", "kod_stat1", "kod_stat2", "kod_godz", "kod_godz1", "kierunek"})
      out[f] = t.text(f);
    out["czy_niesum"] = t.get("czy_niesum").logical() ? "T" : "F";
    out["czy_alg"] = t.get("czy_alg").logical() ? "T" : "F";
    return out;
  }
  static std::vector<std::string> words(char letter, int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back(std::string(1, letter) + (i < 10 ? "0" : "") + std::to_string(i));
    return out;
  }
};

TEST_F(Editor, RowsFollowTheDictionariesAndTheFormulaItems) {
  // a new table: every word of the two marked dictionaries and the two items with a formula
  const std::string id = table();
  const std::string other = table();
  ASSERT_TRUE(inLine());
  std::vector<std::string> want = words('A', 14);
  for (const std::string& w : words('B', 5)) want.push_back(w);
  want.push_back("X05");
  want.push_back("X06");
  EXPECT_EQ(rows(id), want);
  EXPECT_TRUE(rows(other).empty());
  // a word added, a word deleted, a formula cleared: in line without a question
  change("SLOWNIK", "SL", [](dbf::Area& sl) {
    sl.setOrder(1);
    ASSERT_TRUE(sl.seek(Value("A02")));
    sl.deleteRecord();
    sl.commit();
    sl.appendBlank();
    sl.put("kod", Value("A15"));
    sl.put("skrot", Value("NW"));
    sl.commit();
  });
  change("EW_DEF", "EW_DEF", [](dbf::Area& d) {
    d.setOrder(1);
    ASSERT_TRUE(d.seek(Value("X06")));
    d.put("algorytm", Value(std::string()));
    d.commit();
  });
  int asked = 0;
  ASSERT_TRUE(inLine([&](char, const std::string&) { return ++asked, false; }));
  EXPECT_EQ(asked, 0);
  want.erase(std::find(want.begin(), want.end(), "A02"));
  want.insert(std::find(want.begin(), want.end(), "B01"), "A15");
  want.pop_back();
  EXPECT_EQ(rows(id), want);
  EXPECT_EQ(row("A15")["czy_niesum"], "F");
  EXPECT_EQ(row("A15")["kod_dni"], "  ");
  EXPECT_EQ(row("A15")["czy_alg"], "F");
  EXPECT_EQ(row("X05")["czy_alg"], "T");
  EXPECT_EQ(row("X05")["kierunek"], " ");
  // a dictionary taken off the list: asked once; no keeps its rows, yes deletes them
  change("KODY_NO", "KODY_NO", [](dbf::Area& k) {
    k.setOrder(1);
    ASSERT_TRUE(k.seek(Value("B")));
    k.deleteRecord();
    k.commit();
  });
  std::string named;
  ASSERT_TRUE(inLine([&](char letter, const std::string& skrot) {
    ++asked;
    named = std::string(1, letter) + skrot;
    return false;
  }));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(named, "BOBEC");
  EXPECT_EQ(rows(id), want);
  ASSERT_TRUE(inLine([&](char, const std::string&) { return ++asked, true; }));
  EXPECT_EQ(asked, 2);
  want.erase(std::find(want.begin(), want.end(), "B01"), std::find(want.begin(), want.end(), "X05"));
  EXPECT_EQ(rows(id), want);
  EXPECT_TRUE(rows(other).empty());
}

TEST_F(Editor, AnotherStationKeepingItsRowsInLineAddsNothingTwice) {
  const std::string id = table();
  Station other(root, [](suite::Runtime& r) {
    return [&r](char c) -> char {
      if (c == 'h') return r.SEMAF_T(false) ? 'y' : 'n';
      r.SEMAF_F();
      return 'y';
    };
  });
  ASSERT_TRUE(other.ask('h'));
  EXPECT_FALSE(inLine());
  EXPECT_TRUE(rows(id).empty());
  ASSERT_TRUE(other.ask('r'));
  ASSERT_TRUE(inLine());
  ASSERT_TRUE(inLine());
  EXPECT_EQ(rows(id).size(), 21u);
}

TEST_F(Editor, TheGridPointsClearsAndTogglesWithItsMessages) {
  // no table yet: yes, the default name; then the grid on the new table's 21 rows
  keys->script("Enter Enter");
  std::string grid;
  look([&] { grid = screen(); });
  // A01: days column gets the first payroll item, status 1 the second, then cleared again;
  // status 2 gets the first and keeps it
  keys->script("Right Enter Enter Right Enter Down Enter Del Right Enter Enter");
  // direction on an absence row refused; B01 (a presence row) toggles it; the summing flag
  std::string refusedDirection;
  keys->script("Right Right Right #32");
  look([&] { refusedDirection = screen(); });
  keys->script("F12 Down Down Down Down Down Down Down Down Down Down Down Down Down Down #32 Right #32");
  // a status column of a presence row refused; its days column takes an item
  std::string refusedStatus;
  keys->script("Left Left Left Left Left Enter");
  look([&] { refusedStatus = screen(); });
  keys->script("F12 Left Enter Down Down Enter Esc");
  run("ED_PRZESYL");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(grid.find("Edycja tabeli przesyłów"), std::string::npos) << grid;
  EXPECT_NE(grid.find("wg statusu:"), std::string::npos) << grid;
  EXPECT_NE(grid.find("ROBOCZY"), std::string::npos) << grid;
  EXPECT_NE(grid.find("Nieobecność"), std::string::npos) << grid;
  EXPECT_NE(refusedDirection.find("Brak możliwości edycji pola dla nieobecności !"), std::string::npos)
      << refusedDirection;
  EXPECT_NE(refusedStatus.find("Brak możliwości edycji pola dla obecności !"), std::string::npos) << refusedStatus;
  EXPECT_EQ(rows().size(), 21u);
  auto a01 = row(kVacation);
  EXPECT_EQ(a01["kod_dni"], "A1");
  EXPECT_EQ(a01["kod_stat1"], "  ");
  EXPECT_EQ(a01["kod_stat2"], "A1");
  EXPECT_EQ(a01["kierunek"], " ");
  auto b01 = row(kPresence);
  EXPECT_EQ(b01["kierunek"], "K");
  EXPECT_EQ(b01["czy_niesum"], "T");
  EXPECT_EQ(b01["kod_stat1"], "  ");
  EXPECT_EQ(b01["kod_dni"], "A3");
}

TEST_F(Editor, EveryHeadingOfTheGridReadsWhole) {
  keys->script("Enter Enter End");
  std::string last;
  look([&] { last = screen(); });
  keys->script("Esc");
  run("ED_PRZESYL");
  EXPECT_TRUE(keys->scriptDone());
  for (const char* h : {"Godziny zaległe", "przesyłu", "do dziennego"}) EXPECT_NE(last.find(h), std::string::npos) << h << "\n" << last;
  // the grid is closed by the panel's top line, joined at both ends
  EXPECT_NE(last.find("├──────"), std::string::npos) << last;
  EXPECT_NE(last.find("──────┤"), std::string::npos) << last;
}

TEST_F(Editor, ARowHeldByAnotherStationIsReportedInUse) {
  const std::string id = table();
  ASSERT_TRUE(inLine());
  // the other station holds every row of the table
  Station other(root, [](suite::Runtime& r) {
    return [&r](char c) -> char {
      if (c != 'h') return 'n';
      if (!r.OPEN_SET_("TRANS_KD", "S")) return 'n';
      dbf::Area& t = *r.workspace().find("TRANS_KD");
      char held = '0';
      for (t.goTop(); !t.eof(); t.skip())
        if (t.text("symbol") == "T   1" && t.lock(t.recno(), true)) ++held;
      return held;
    };
  });
  ASSERT_GT(other.send('h'), '0');
  std::string refused;
  // the table from the list, then a days cell of the first row
  keys->script("Enter Right Enter");
  look([&] { refused = screen(); });
  keys->script("Esc Esc");
  run("ED_PRZESYL");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(refused.find("Pozycja jest używana na innym stanowisku"), std::string::npos) << refused;
  EXPECT_TRUE(row(kVacation)["kod_dni"].find_first_not_of(' ') == std::string::npos);
}

TEST_F(Editor, AnotherStationsChangeShowsOnEveryVisibleRowAtTheNextKey) {
  const std::string id = table();
  ASSERT_TRUE(inLine());
  // the other station links a payroll item to the table's third row
  Station other(root, [id](suite::Runtime& r) {
    return [&r, id](char) -> char {
      if (!r.OPEN_SET_("TRANS_KD", "S")) return 'n';
      dbf::Area& t = *r.workspace().find("TRANS_KD");
      t.setOrder(payroll::kBySymbolKind);
      if (!t.seek(Value(id))) return 'n';
      t.skip(2);
      if (!t.lock()) return 'n';
      t.put("kod_dni", Value(std::string("A3")));
      t.commit();
      t.unlockAll();
      return 'y';
    };
  });
  std::string item;
  auto shown = [&] {
    const std::string s = screen();
    std::size_t n = 0;
    for (std::size_t at = s.find(item); !item.empty() && at != std::string::npos; at = s.find(item, at + 1)) ++n;
    return n;
  };
  std::size_t before = 9, after = 9;
  keys->script("Enter");
  look([&] {
    item = core::P_(core::TRIM(payroll::DAJ_DP(app(), "A3", 1)), core::CodePage::Utf8);
    before = shown();
    ASSERT_TRUE(other.ask('c'));
  });
  keys->script("Down");  // the cursor reaches the second row only
  look([&] { after = shown(); });
  keys->script("Esc");
  run("ED_PRZESYL");
  EXPECT_TRUE(keys->scriptDone());
  ASSERT_FALSE(item.empty());
  EXPECT_EQ(before, 0u);
  EXPECT_EQ(after, 1u);
}

TEST_F(Editor, TheDisplayHelpers) {
  suite::TableSet set(rt(), kEditorSet, "SSSSS");
  ASSERT_TRUE(suite::PayrollValues(rt()).DANEPLAC(1));
  EXPECT_EQ(payroll::DAJ_DP(app(), "C1"), "GODZ       ");
  EXPECT_EQ(payroll::DAJ_DP(app(), "xxA3", 3), "STAZ       ");
  EXPECT_EQ(payroll::DAJ_DP(app(), "Z9"), std::string(11, ' '));
  EXPECT_EQ(payroll::DAJ_DP(app(), "  "), std::string(11, ' '));
  EXPECT_EQ(payroll::DAJ_KIER("K"), "Do ZUNTA");
  EXPECT_EQ(payroll::DAJ_KIER(" "), "Do MERVO");
}

TEST_F(Editor, TheEditorAsksForSetUpRights) {
  ASSERT_TRUE(rt().login("PODGLAD", ""));
  keys->script("F12");
  run("ED_PRZESYL");
  EXPECT_TRUE(transRecords().empty());
}

// The grid's status line follows the column: it lists exactly the key table
// of the column's cell within the row, and every listed key acts.
TEST_F(Editor, TheGridListsItsKeysAndEachActs) {
  std::vector<std::string> rows, mismatches;
  auto note = [&] {
    look([&] {
      const std::string status = keys->line(ui::kStatusRow);
      rows.push_back(core::TRIM(status));
      const ui::KeyTable* t = app().ui.activeKeys();
      mismatches.push_back(t ? ui::keyTableMismatch(*t, status) : "no key table");
    });
  };
  // a new table under the default name, then the grid on the kind's column
  keys->script("Enter Enter");
  bool spaceNamed = false;
  look([&] { spaceNamed = shows("Spacja-zmiana (kierunek, sumowanie)"); });
  note();
  // Enter on the days column takes the first payroll item, Del clears it,
  // the space on the last column turns the summing flag
  std::string pointed;
  keys->script("Right");
  note();
  keys->script("Enter Enter");
  look([&] { pointed = row(kVacation)["kod_dni"]; });
  keys->script("Del End");
  note();
  keys->script("Space Left");
  note();
  keys->script("Enter");  // the direction of an absence's row: told it has none
  bool told = false;
  look([&] { told = shows("Brak możliwości edycji pola dla nieobecności !"); });
  keys->script("Esc Ctrl+W");
  run("ED_PRZESYL");
  EXPECT_TRUE(keys->scriptDone());
  const std::string out = "Esc/Ctrl_W-koniec";
  EXPECT_EQ(rows, (std::vector<std::string>{out, "Enter-wskazanie danej płacowej, Del-kasuj wskazanie, " + out,
                                            "Enter-wybór sumowania, Spacja-zmiana, " + out,
                                            "Enter-wybór kierunku, Spacja-zmiana, " + out}));
  EXPECT_EQ(mismatches, std::vector<std::string>(4, ""));
  EXPECT_TRUE(spaceNamed);
  EXPECT_TRUE(told);
  EXPECT_EQ(pointed, "A1");
  EXPECT_EQ(row(kVacation)["kod_dni"], "  ");
  EXPECT_EQ(row(kVacation)["czy_niesum"], "T");
  EXPECT_EQ(app().ui.activeKeys(), nullptr);
}

// Every list that opens inside another screen names its own keys on the
// row, as its key table, and the row of the screen below comes back when it
// closes: the maintenance list of the tables (its labels in whole words, F4
// named in its frame), the direction's choice in the grid, and the choice of
// the table in the month's and the period's transfer.
TEST_F(Editor, ListsInsideScreensNameTheirOwnKeys) {
  {
    suite::TableSet set(rt(), "TRANS_KD", "S");
    std::string s1, s2;
    ASSERT_EQ(payroll::createTable(rt(), area("TRANS_KD"), "Pierwsza", s1), payroll::TableResult::Done);
    ASSERT_EQ(payroll::createTable(rt(), area("TRANS_KD"), "Druga", s2), payroll::TableResult::Done);
  }
  const char* kChoice = "↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja";
  const struct {
    const char* what;
    const char* fn;
    std::vector<Value> args;
    const char* start;  // to the screen below ("" when the list is the first screen)
    const char* open;   // from it to the list
    const char* shown;  // then on the screen
    const char* row;    // the list's row
    const char* close;  // back to the screen below
    const char* leave;  // from it out of all
  } cases[] = {
      {"tables", "ED_PRZESYL", {}, "", "", "F4-edycja nagłówka",
       "Enter-Edycja tabeli, INS-dodanie nowej tabeli, DEL-usunięcie tabeli, Esc-Koniec", "", "Esc"},
      {"direction", "ED_PRZESYL", {}, "Enter End Left",
       "Down Down Down Down Down Down Down Down Down Down Down Down Down Down Enter", "Wybierz kierunek", kChoice, "Esc",
       "Ctrl+W"},
      {"month's table", "GOTO_MERVO", {}, "", "Enter \"12\" \"2026\" Enter Enter", "Wskaż tabelę", kChoice, "",
       "Esc F12"},
      {"period's table", "GOTO_MERVO", {Value("M1"), Value(5)}, "", "Enter Ctrl+W Enter", "Wskaż tabelę", kChoice,
       "", "Esc F12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string below, row, mismatch = "no key table", back, seen;
    bool shown = false;
    if (*c.start) keys->script(c.start);
    look([&] { below = keys->line(ui::kStatusRow); });
    if (*c.open) keys->script(c.open);
    look([&] {
      seen = screen();
      shown = seen.find(c.shown) != std::string::npos;
      row = core::TRIM(keys->line(ui::kStatusRow));
      if (const ui::KeyTable* t = app().ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, keys->line(ui::kStatusRow));
    });
    if (*c.close) {
      keys->script(c.close);
      look([&] { back = keys->line(ui::kStatusRow); });
    }
    keys->script(c.leave);
    run(c.fn, c.args);
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_TRUE(shown) << seen;
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(mismatch, "");
    if (*c.close) {
      EXPECT_EQ(back, below);
    }
    EXPECT_EQ(app().ui.activeKeys(), nullptr);
  }
}

class RunScreen : public PayrollTest {};

TEST_F(RunScreen, TheMonthlyRunWithItsQuestionsAndSummary) {
  {
    suite::TableSet set(rt(), "TRANS_KD", "S");
    dbf::Area& t = area("TRANS_KD");
    std::string s;
    ASSERT_EQ(payroll::createTable(rt(), t, "Jedna", s), payroll::TableResult::Done);
    t.appendBlank();
    t.put("symbol", Value("T   1"));
    t.put("kod_sl", Value(kVacation));
    t.put("kod_godz", Value("B4"));
    t.commit();
    t.unlockAll();
  }
  // yes; December 2026; all employees; the only table is taken at once. The
  // summary waits for a key the script does not have; it is read as shown
  // (it is closed on the way out).
  std::string summary;
  keys->onPresent([&] {
    if (shows("Operacja została")) summary = screen();
  });
  keys->script("Enter \"12\" \"2026\" Enter Enter");
  const std::size_t open = rt().openSetCount();
  EXPECT_THROW(run("GOTO_MERVO"), term::ScriptExhausted);
  keys->onPresent({});
  EXPECT_EQ(rt().openSetCount(), open);
  EXPECT_NE(summary.find("Operacja została zakończona."), std::string::npos) << summary;
  int sent = 0;
  for (int n = 1; n <= upgrade::demo::employeeCount; ++n) sent += suite::PayrollValues(rt()).WEZ_WE(nr(n), "B4") ? 1 : 0;
  EXPECT_GT(sent, 0);
  const std::string count = std::to_string(sent);
  EXPECT_NE(summary.find("Liczba przepisanych pracowników: " + count), std::string::npos) << summary;
  EXPECT_NE(summary.find("Liczba przepisanych danych:      " + count), std::string::npos) << summary;
  EXPECT_NE(summary.find("Nie stwierdzono błędów krytycznych!"), std::string::npos) << summary;
  EXPECT_EQ(suite::PayrollValues(rt()).WEZ_WE(nr(1), "B4"), 24.0);
}

// A table that cannot be written out when the run closes it (a full disk):
// told, and the summary counts it as an error.
TEST_F(RunScreen, ATableThatCannotBeClosedIsAnErrorOfTheRun) {
  {
    suite::TableSet set(rt(), "TRANS_KD", "S");
    std::string s;
    ASSERT_EQ(payroll::createTable(rt(), area("TRANS_KD"), "Jedna", s), payroll::TableResult::Done);
  }
  ASSERT_FALSE(app().ws.find("WZORCE"));
  const std::string wzorce = rt().catalogue().tableFile(*rt().catalogue().find("WZORCE"));
  // the second write of the calendar table, which the run only reads, is its close
  core::fio::FaultScope full({core::fio::kWrite, wzorce, 2, ENOSPC});
  bool told = false;
  std::string summary;
  keys->onPresent([&] {
    told = told || shows("Brak miejsca na dysku na zapis pliku " + wzorce);
    if (shows("Operacja została")) summary = screen();
  });
  keys->script("Enter \"12\" \"2026\" Enter Enter F12");
  EXPECT_THROW(run("GOTO_MERVO"), term::ScriptExhausted);
  keys->onPresent({});
  EXPECT_TRUE(told);
  EXPECT_NE(summary.find("Podczas przepisywania danych wystąpiły błędy w 1 przypadku !"), std::string::npos)
      << summary;
}

TEST_F(RunScreen, SetUpRefusalsEndTheRunWithNothingLeftOpen) {
  const std::size_t open = rt().openSetCount();
  // no transfer table
  std::string told;
  keys->script("Enter \"12\" \"2026\" Enter Enter F12");
  look([&] { told = screen(); });
  keys->script("F12");
  run("GOTO_MERVO");
  EXPECT_NE(told.find("Przesył do MERVO został przerwany !"), std::string::npos) << told;
  EXPECT_EQ(rt().openSetCount(), open);
  // no calendar dictionary
  app().vars.assign("wz_sl", Value(std::string()));
  look([&] { told = screen(); });
  keys->script("F12");
  run("GOTO_MERVO");
  EXPECT_NE(told.find("Należy wskazać słownik kalendarzowy !"), std::string::npos) << told;
  EXPECT_TRUE(keys->scriptDone());
}

// The month chooser of the monthly kind with its prompt above; the line
// under the prompt comes back afterwards.
TEST_F(RunScreen, TheMonthIsAskedUnderItsPrompt) {
  auto line = [this](int row) {
    std::istringstream in(screen());
    std::string l;
    for (int r = 0; r <= row && std::getline(in, l); ++r) {
    }
    return l;
  };
  const std::string before = line(6);
  std::string shown;
  keys->script("Enter");
  look([&] { shown = line(6); });
  keys->script("Esc");
  run("GOTO_MERVO");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(shown.find("Wybierz miesiąc:"), 39u) << shown;
  EXPECT_EQ(line(6), before);
}

TEST_F(RunScreen, ThePeriodKindOffersTheSettlementPeriodOfItsDay) {
  app().vars.assign("QOX_data", Value(core::makeDate(2027, 1, 15)));
  std::string shown;
  keys->script("Enter");
  look([&] { shown = screen(); });
  keys->script("Esc");
  run("GOTO_MERVO", {Value("M1"), Value(5)});
  EXPECT_NE(shown.find("05.12.2026"), std::string::npos) << shown;
  EXPECT_NE(shown.find("04.01.2027"), std::string::npos) << shown;
}

// The month and the period of the run are asked in forms that name their
// keys from their key tables within the row; Esc gives the run up.
TEST_F(RunScreen, TheDateFormsListTheirKeys) {
  app().vars.assign("QOX_data", Value(core::makeDate(2027, 1, 15)));
  for (const bool period : {false, true}) {
    std::string status, mismatch = "no key table";
    keys->script("Enter");
    look([&] {
      status = keys->line(ui::kStatusRow);
      if (const ui::KeyTable* t = app().ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, status);
    });
    keys->script("Down Up Esc");
    if (period) run("GOTO_MERVO", {Value("M1"), Value(5)});
    else run("GOTO_MERVO");
    EXPECT_TRUE(keys->scriptDone()) << period;
    EXPECT_EQ(mismatch, "") << status;
    EXPECT_EQ(ui::statusKeys(status), (std::vector<std::string>{"↑↓", "Enter", "Ins", "Ctrl_W", "Esc"})) << status;
    EXPECT_EQ(app().ui.activeKeys(), nullptr);
  }
}

// A date left empty ends no period form in silence: it is told and the
// form is read again.
TEST_F(RunScreen, AnEmptyDateOfThePeriodIsTold) {
  app().vars.assign("QOX_data", Value(core::makeDate(2027, 1, 15)));
  const struct {
    const char* keys;
    const char* told;
  } cases[] = {
      {"Enter Ctrl+Y Ctrl+W", "Należy podać datę początkową !"},
      {"Enter Enter Ctrl+Y Ctrl+W", "Należy podać datę końcową !"},
  };
  for (const auto& c : cases) {
    std::string told, again;
    keys->script(c.keys);
    look([&] { told = screen(); });
    keys->script("Esc");  // the message box takes it
    look([&] { again = screen(); });
    keys->script("Esc");
    run("GOTO_MERVO", {Value("M1"), Value(5)});
    EXPECT_TRUE(keys->scriptDone()) << c.keys;
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    EXPECT_NE(again.find("Wprowadź daty"), std::string::npos) << again;
  }
}

}  // namespace
