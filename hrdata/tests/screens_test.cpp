// The HR data editor driven by keys on a headless console, and beside
// another workstation in a second process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "hrdata/periods.hpp"
#include "hrdata_fixture.hpp"
#include "suite/payroll_values.hpp"
#include "suite/record_lock.hpp"
#include "ui/screen.hpp"
#include "upgrade/demo.hpp"
#include "vars/memfile.hpp"
#include "zntest/child_station.hpp"
#include "zntest/rows.hpp"
#include "testkit/hrdata_hooks.hpp"

namespace {

using core::Value;

class HrScreens : public hrtest::HrTest {
protected:
  void SetUp() override {
    HrTest::SetUp();
    // the first employee of the pick list (by name), employed and closed in payroll
    ASSERT_TRUE(rt().OPEN_SET_("MAIN", "E"));
    dbf::Area& m = main();
    m.setOrder("MAINNAZW");
    const bool employedOnly = app().flag("p_status");
    for (m.goTop(); !m.eof(); m.skip())
      if (!employedOnly || m.number("status") >= 1 || order.empty()) order.push_back(m.text("nr_prac"));
    m.goTop();
    first = m.text("nr_prac");
    m.put("status", Value(1));
    m.put("stat_obl", Value(1));
    m.commit();
    rt().CLOSE_SET_("MAIN");
  }

  // Runs the option over the script; the keys must all be used.
  void run(std::string_view script) {
    keys->script(script);
    hrdata::EDYCJA_P(app());
    EXPECT_TRUE(keys->scriptDone());
  }
  // The employee MAIN of the running option stands on.
  std::string current() {
    dbf::Area* m = app().ws.find("MAIN");
    return m && !m->eof() ? m->text("nr_prac") : std::string();
  }
  // A field of an employee, read after the option ended.
  Value field(const char* table, const std::string& nr, const char* f) {
    EXPECT_TRUE(rt().OPEN_SET_(table, "S"));
    dbf::Area& a = area(table);
    a.setOrder(1);
    Value v;
    if (a.seek(Value(nr))) v = a.get(f);
    rt().CLOSE_SET_(table);
    return v;
  }
  int rowsOf(const std::string& nr) {
    EXPECT_TRUE(rt().OPEN_SET_("KDR_40", "S"));
    dbf::Area& a = area("KDR_40");
    a.setOrder(1);
    int n = 0;
    for (a.seek(Value(nr)); !a.eof() && a.text("nr_prac") == nr; a.skip()) ++n;
    rt().CLOSE_SET_("KDR_40");
    return n;
  }
  void dropRows(const std::string& nr) {
    ASSERT_TRUE(rt().OPEN_SET_("KDR_40", "E"));
    dbf::Area& a = area("KDR_40");
    a.setOrder(1);
    while (a.seek(Value(nr))) a.deleteRecord();
    rt().CLOSE_SET_("KDR_40");
  }

  // The first employee's `table` record held by another workstation while
  // `entry` opens its edit: true when the clerk is told it is in use (and
  // `absent` is not shown).
  bool toldInUse(const std::string& entry, const char* table = "MAIN", const char* absent = nullptr) {
    hrtest::OtherStation other(root, first, table);
    EXPECT_TRUE(other.ask('h'));
    bool told = false;
    keys->script(entry).then([&] { told = shows("Pozycja jest u") && !(absent && shows(absent)); });
    keys->script("#0 Esc Esc Esc");
    hrdata::EDYCJA_P(app());
    EXPECT_TRUE(keys->scriptDone());
    return told;
  }
  // The record free: whether another workstation can lock it while the edit
  // `entry` opened is on, and once `done` ended it.
  std::pair<bool, bool> lockableDuringAndAfter(const std::string& entry, const std::string& done,
                                               const char* table = "MAIN") {
    hrtest::OtherStation other(root, first, table);
    bool during = true, after = false;
    keys->script(entry).then([&] { during = other.ask('t'); });
    keys->script(done).then([&] { after = other.ask('t'); });
    keys->script("Esc Esc Esc");
    hrdata::EDYCJA_P(app());
    EXPECT_TRUE(keys->scriptDone());
    return {during, after};
  }

  std::vector<std::string> order;
  std::string first;
};

const std::pair<bool, bool> kHeldThenFree{false, true};

TEST_F(HrScreens, TheScreenShowsTheEmployeeAndMovesBetweenEmployees) {
  std::vector<std::string> seen;
  bool header = false;
  keys->script("Enter Ctrl+PgUp Enter").then([&] {
    header = shows("Edycja zestawu danych") && shows("Numer pracownika: " + core::ALLTRIM(first)) &&
             shows("Dane osobowe");
    seen.push_back(current());
  });
  for (const char* k : {"Right", "Left", "Ctrl+Right", "Ctrl+Left", "End", "Right", "Home", "Left"})
    keys->script(k).then([&] { seen.push_back(current()); });
  keys->script("Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(header);
  const std::vector<std::string> want = {order[0], order[1], order[0], order[50], order[0],
                                         order.back(), order.back(), order[0], order[0]};
  EXPECT_EQ(seen, want);
}

// The title of the choice of the set is the choice's: the editor after it
// does not show it.
TEST_F(HrScreens, TheTitleOfTheSetChoiceStaysWithTheChoice) {
  std::string choosing, editing;
  keys->script("Enter").then([&] { choosing = keys->line(ui::kTitleRow); });
  keys->script("Ctrl+PgUp Enter").then([&] { editing = keys->line(ui::kTitleRow); });
  keys->script("Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(choosing.rfind("Wybór zestawów danych kadrowych", 0), 0u) << choosing;
  EXPECT_EQ(editing.find("Wybór zestawów danych kadrowych"), std::string::npos) << editing;
}

// Every header label stands inside its own box and both boxes keep their frames.
TEST_F(HrScreens, TheHeaderBoxesHoldTheirLabels) {
  std::string failures, shown;
  auto check = [&] {
    const term::Screen& s = con->screen();
    shown = screen();
    auto at = [&](int r, int c) { return s.cell(r, c).ch; };
    // the two boxes side by side: corners of the top line from the left
    const int top = 2;
    std::vector<int> left, right;
    for (int c = 0; c < term::Screen::kCols; ++c) {
      if (at(top, c) == U'\u250c') left.push_back(c);
      if (at(top, c) == U'\u2510') right.push_back(c);
    }
    if (left.size() != 2 || right.size() != 2 || !(left[0] < right[0] && right[0] < left[1] && left[1] < right[1])) {
      failures += "boxes overlap on the top line\n";
      return;
    }
    int bottom = top + 1;
    while (bottom < term::Screen::kRows && at(bottom, left[0]) == U'\u2502') ++bottom;
    for (int b = 0; b < 2; ++b) {
      if (at(bottom, left[b]) != U'\u2514' || at(bottom, right[b]) != U'\u2518') failures += "a bottom corner is covered\n";
      for (int r = top + 1; r < bottom; ++r)
        if (at(r, left[b]) != U'\u2502' || at(r, right[b]) != U'\u2502') failures += "a side is covered on row " + std::to_string(r) + "\n";
    }
    for (const char* label : {"Numer pracownika: ", "Status: ", "Nazwisko: ", "Numer dodatkowy: ", "Nazwa zestawu: "}) {
      int row = -1;
      for (int r = 0; r < term::Screen::kRows; ++r)
        if (s.line(r).find(label) != std::string::npos) row = r;
      if (row <= top || row >= bottom) failures += std::string(label) + "outside the boxes\n";
    }
  };
  keys->script("Enter Ctrl+PgUp Enter").then(check);
  keys->script("Right").then(check);
  keys->script("Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(failures, "") << shown;
}

TEST_F(HrScreens, ATypedItemAndAnIdentityChange) {
  bool repainted = false;
  keys->script("Enter Ctrl+PgUp Enter \"Zawadzka\" Enter").then([&] { repainted = shows("Zawadzka"); });
  keys->script("Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(repainted);
  EXPECT_EQ(core::TRIM(field("MAIN", first, "nazwisko").str()), "Zawadzka");
  EXPECT_NE(core::TRIM(field("KEDUMAIN", first, "old_naz").str()), "");
}

TEST_F(HrScreens, APeselWithAWrongCheckDigitOrDateIsRefused) {
  const std::string before = field("MAIN_2", first, "NR_PESEL").str();
  struct Case {
    const char* typed;
    bool refused;
  } cases[] = {{"12345678901", true}, {"44051401358", true}, {"44133101357", true}, {"44051401359", false}};
  for (const Case& c : cases) {
    bool told = false;
    keys->script(std::string("Enter Ctrl+PgUp Enter Down Down Enter \"") + c.typed + "\" Enter");
    if (c.refused) {
      keys->script("").then([&] { told = shows("Niepoprawny numer PESEL !"); });
      keys->script("#0 Esc");
    }
    keys->script("Esc Esc Esc");
    hrdata::EDYCJA_P(app());
    EXPECT_TRUE(keys->scriptDone()) << c.typed;
    EXPECT_EQ(told, c.refused) << c.typed;
    EXPECT_EQ(field("MAIN_2", first, "NR_PESEL").str(), c.refused ? before : std::string(c.typed)) << c.typed;
  }
}

TEST_F(HrScreens, ADictionaryItemIsPickedAndClearedWithDel) {
  // the fifth item of the first set is the division
  run("Enter Ctrl+PgUp Enter Down Down Down Down Enter Ctrl+PgUp Enter Esc Esc Esc");
  EXPECT_EQ(field("MAIN", first, "SL_DZIAL").str(), "D01");
  run("Enter Ctrl+PgUp Enter Down Down Down Down Del Esc Esc Esc");
  EXPECT_EQ(field("MAIN", first, "SL_DZIAL").str(), "   ");
}

TEST_F(HrScreens, APayrollItemChangesThroughThePayrollValues) {
  std::string next;
  keys->script("Enter Ctrl+PgUp Down Enter \"500\" Enter").then([&] {
    for (const std::string& l : con->screen().lines())
      if (l.find("Nadgodziny") != std::string::npos) next = l;
  });
  keys->script("Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(suite::PayrollValues(rt()).WEZ_WE(first, "A2"), 500);
  EXPECT_EQ(next.find("500"), std::string::npos) << "the entry stood on the row below: " << next;
}

TEST_F(HrScreens, MultiValuedRowsAreWrittenOnlyAfterAnEntryAndCtrlW) {
  dropRows(first);
  // no rows: the entry opens at once; Ctrl+W without an entry writes nothing
  run("Enter Ctrl+PgUp Down Down Enter Enter Ctrl+W Esc Esc Esc");
  EXPECT_EQ(rowsOf(first), 0);
  // an entry, then Ctrl+W: one row; Ins and a second row; Ctrl+Ins copies it
  run("Enter Ctrl+PgUp Down Down Enter Enter \"01022026\" Enter Ctrl+W "
      "Ins Enter \"05022026\" Enter Down Enter \"07022026\" Enter Ctrl+W "
      "Ctrl+Ins Esc Enter "
      "Esc Esc Esc Esc");
  EXPECT_EQ(rowsOf(first), 3);
  // Del of every row closes the browse
  run("Enter Ctrl+PgUp Down Down Enter Enter Del Enter Del Enter Del Enter Esc Esc Esc");
  EXPECT_EQ(rowsOf(first), 0);
}

// The data-set screen and the multi-valued rows run on the screen base:
// each status line lists exactly the screen's keys, within 80 columns, and
// every key it lists reaches its action.
TEST_F(HrScreens, EachScreenListsExactlyItsKeys) {
  dropRows(first);
  run("Enter Ctrl+PgUp Down Down Enter Enter \"01022026\" Enter Ctrl+W Esc Esc Esc Esc");
  ASSERT_EQ(rowsOf(first), 1);
  std::vector<std::string> why, lines;
  auto check = [&] {
    const ui::KeyTable* t = ui->activeKeys();
    lines.push_back(keys->line(ui::kStatusRow));
    why.push_back(t ? ui::keyTableMismatch(*t, lines.back()) : "no key table");
  };
  std::string frame, rowsFrame;
  keys->script("Enter Ctrl+PgUp Down Down Enter").then(check).then([&] { frame = keys->line(22); });
  keys->script("Enter").then(check).then([&] { rowsFrame = keys->line(22); });
  // the row entry form, opened on the row by F4 and left without writing
  keys->script("F4").then(check);
  keys->script("Esc N Esc Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  // the absence-period lists: fill mode and link mode
  for (int mode : {0, 1}) {
    keys->script("#0").then(check);
    keys->script("Esc");
    hrdata::ED_OKRESY(app(), mode);
    EXPECT_TRUE(keys->scriptDone()) << mode;
  }
  EXPECT_EQ(why, (std::vector<std::string>(5, "")));
  ASSERT_EQ(lines.size(), 5u);
  const std::vector<std::vector<const char*>> listed = {
      {"Enter-Edycja", "←→-Pracownik", "F3-Status", "F4-Nazwisko", "Del-Kasuj", "Esc/Ctrl_W-Koniec"},
      {"F4", "Ins", "Del", "Esc/Ctrl_W"},
      {"Enter", "Del", "Ctrl_W-Zapis", "Esc-Rezygnacja"},
      {"Enter-Wypełnij", "Ins/F3", "Esc/Ctrl_W-Wyjście"},
      {"Enter-Wybór", "Esc/Ctrl_W-Koniec"},
  };
  for (std::size_t i = 0; i < listed.size(); ++i)
    for (const char* k : listed[i]) EXPECT_NE(lines[i].find(k), std::string::npos) << lines[i] << " lacks " << k;
  EXPECT_EQ(lines[4].find("F3"), std::string::npos) << "marks are the fill mode's";
  // the set screen's row holds whole words; F9 is named in the frame
  EXPECT_EQ(core::TRIM(lines[0]), "Enter-Edycja, ←→-Pracownik, F3-Status, F4-Nazwisko, Del-Kasuj, Esc/Ctrl_W-Koniec");
  EXPECT_NE(frame.find("F9-Dni urlopu"), std::string::npos) << frame;
  // so does the rows screen's; the copy is named in its frame
  EXPECT_EQ(core::TRIM(lines[1]), "Enter-Edycja, F4-Wiersz, Ins-Dopisanie, Del-Usunięcie, Esc/Ctrl_W-Koniec");
  EXPECT_NE(rowsFrame.find("Ctrl+Ins-Kopia wiersza"), std::string::npos) << rowsFrame;
}

// The longest status name is shown whole in the header and in F3's list.
TEST_F(HrScreens, TheLongestStatusNameIsShownWhole) {
  ASSERT_TRUE(rt().OPEN_SET_("MAIN", "E"));
  main().setOrder(1);
  ASSERT_TRUE(main().seek(Value(first)));
  main().put("status", Value(2));
  main().commit();
  rt().CLOSE_SET_("MAIN");
  std::string header, list;
  keys->script("Enter Ctrl+PgUp Down Down Enter").then([&] { header = keys->line(3); });
  // the list's rows, below the header's row
  keys->script("F3").then([&] {
    for (int r = 4; r < 12; ++r) list += keys->line(r) + "\n";
  });
  keys->script("Esc Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_NE(header.find("Status: Urlop wychowawczy"), std::string::npos) << header;
  EXPECT_NE(list.find("Urlop wychowawczy"), std::string::npos) << list;
}

// The row entry form's ways out: Esc asks whether to go on (the values stay),
// Ctrl+W writes only a period that does not end before it starts.
TEST_F(HrScreens, TheRowEntryFormIsLeftByCtrlWOrByEscAndItsQuestion) {
  struct Case {
    const char* keys;  // in the form, which opens at once (no rows yet)
    int rows;
    const char* told;  // shown after the keys, when not null
  };
  const Case cases[] = {
      {"Enter \"01022026\" Enter Esc T Ctrl+W", 1, nullptr},  // goes on, then writes
      {"Enter \"01022026\" Enter Esc N", 0, nullptr},         // leaves without writing
      {"Esc Enter", 0, nullptr},                                // the question's default is no
      {"Enter \"05022026\" Enter Down Enter \"01022026\" Enter Ctrl+W", 0, "Data końcowa nie może"},
  };
  for (const Case& c : cases) {
    dropRows(first);
    std::string shown;
    keys->script("Enter Ctrl+PgUp Down Down Enter Enter");
    keys->script(c.keys).then([&] { shown = screen(); });
    // a written row leaves its browse open
    keys->script(c.told ? "#0 Esc N Esc Esc Esc" : c.rows ? "Esc Esc Esc Esc" : "Esc Esc Esc");
    hrdata::EDYCJA_P(app());
    EXPECT_TRUE(keys->scriptDone()) << c.keys;
    EXPECT_EQ(rowsOf(first), c.rows) << c.keys;
    if (c.told) {
      EXPECT_NE(shown.find(c.told), std::string::npos) << c.keys << "\n" << shown;
    }
  }
}

TEST_F(HrScreens, AnAddedOrCopiedRowIsShownBelowTheRowsBeforeIt) {
  dropRows(first);
  run("Enter Ctrl+PgUp Down Down Enter Enter \"01022026\" Enter Ctrl+W Esc Esc Esc Esc");
  ASSERT_EQ(rowsOf(first), 1);
  std::vector<std::string> shown;
  keys->script("Enter Ctrl+PgUp Down Down Enter Enter Ins Enter \"05022026\" Enter Ctrl+W")
      .then([&] { shown.push_back(screen()); });
  keys->script("Ctrl+Ins Esc Enter").then([&] { shown.push_back(screen()); });
  keys->script("Esc Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  ASSERT_EQ(shown.size(), 2u);
  for (const std::string& s : shown) {
    const std::size_t a = s.find("01.02.2026"), b = s.find("05.02.2026");
    EXPECT_TRUE(a != std::string::npos && b != std::string::npos && a < b) << s;
  }
  EXPECT_EQ(rowsOf(first), 3);
}

TEST_F(HrScreens, AStatusChangeIsLogged) {
  bool asked = false;
  keys->script("Enter Ctrl+PgUp Enter F3").then([&] { asked = shows("Wybierz status"); });
  keys->script("Ctrl+PgDn Enter #0 #0 Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(asked);
  EXPECT_EQ(field("MAIN", first, "status").num(), 0);
  const Value db = app().get("data_biez");
  ASSERT_TRUE(db.isDate());
  EXPECT_EQ(field("MAIN", first, "data_zwol").date(), db.date());
}

TEST_F(HrScreens, VacationBalanceAndDaysMessage) {
  bool told = false;
  app().var("wz_roz_ur") = Value(2);
  app().var("wz_nomin") = Value("08:00");
  const double nom = field("MAIN_2", first, "U_NOM_1").num();
  const double bdp = field("MAIN_2", first, "U_BDP_1").num();
  keys->script("Enter Ctrl+PgUp Down Down Down Enter \"20900\" Enter F9").then([&] { told = shows("Dni urlopu nominalnego"); });
  keys->script("#0").then([&] { });
  keys->script("Esc").then([&] { std::cerr << screen() << "\n"; });
  keys->script("Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(told);
  EXPECT_EQ(field("MAIN_2", first, "U_NOM_1").num(), 209 * 60);
  EXPECT_EQ(field("MAIN_2", first, "U_BDP_1").num(), bdp + 209 * 60 - nom);
}

using hrtest::OtherStation;

TEST_F(HrScreens, PayrollItemsHeldByAnotherWorkstationAreRefused) {
  OtherStation other(root, first);
  ASSERT_TRUE(other.ask('h'));
  bool refused = false;
  keys->script("Enter Ctrl+PgUp Down Enter Enter").then([&] { refused = shows("Blokada danych"); });
  keys->script("#0 Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(refused);
}

TEST_F(HrScreens, ATypedEntryHoldsItsRecordFromTheFirstKeyToTheWrite) {
  const std::string surname = field("MAIN", first, "nazwisko").str();
  // held by the other: told at once, before anything is typed, and nothing written
  EXPECT_TRUE(toldInUse("Enter Ctrl+PgUp Enter Enter"));
  EXPECT_EQ(field("MAIN", first, "nazwisko").str(), surname);
  EXPECT_EQ(lockableDuringAndAfter("Enter Ctrl+PgUp Enter Enter", "\"Zawadzka\" Enter"), kHeldThenFree);
  EXPECT_EQ(core::TRIM(field("MAIN", first, "nazwisko").str()), "Zawadzka");
}

TEST_F(HrScreens, ABirthDateHoldsBothRecordsItIsWrittenTo) {
  // the birth date of MAIN_2 is written to MAIN too: both are held
  const std::string birth = core::DTOS(field("MAIN_2", first, "data_ur").date());
  const std::string entry = "Enter Ctrl+PgUp Enter Down Down Down Enter";
  EXPECT_TRUE(toldInUse(entry));
  EXPECT_EQ(core::DTOS(field("MAIN_2", first, "data_ur").date()), birth);
  EXPECT_EQ(core::DTOS(field("MAIN", first, "data_ur").date()), birth);
  EXPECT_EQ(lockableDuringAndAfter(entry, "\"02031981\" Enter"), kHeldThenFree);
  EXPECT_EQ(core::DTOS(field("MAIN_2", first, "data_ur").date()), "19810302");
  EXPECT_EQ(core::DTOS(field("MAIN", first, "data_ur").date()), "19810302");
}

TEST_F(HrScreens, AVacationBalanceHoldsItsRecordFromTheFirstKeyToTheWrite) {
  app().var("wz_roz_ur") = Value(2);
  const double nom = field("MAIN_2", first, "U_NOM_1").num();
  const std::string entry = "Enter Ctrl+PgUp Down Down Down Enter Enter";
  EXPECT_TRUE(toldInUse(entry, "MAIN_2"));
  EXPECT_EQ(field("MAIN_2", first, "U_NOM_1").num(), nom);
  EXPECT_EQ(lockableDuringAndAfter(entry, "\"20900\" Enter", "MAIN_2"), kHeldThenFree);
  EXPECT_EQ(field("MAIN_2", first, "U_NOM_1").num(), 209 * 60);
}

TEST_F(HrScreens, TheStatusChoiceHoldsTheEmployeeFromItsStartToTheWrite) {
  EXPECT_TRUE(toldInUse("Enter Ctrl+PgUp Enter F3", "MAIN", "Wybierz status"));
  EXPECT_EQ(field("MAIN", first, "status").num(), 1);
  EXPECT_EQ(lockableDuringAndAfter("Enter Ctrl+PgUp Enter F3", "Esc"), kHeldThenFree);
}

TEST_F(HrScreens, AMultiValuedRowHeldByAnotherStationIsNotOpenedForEditing) {
  dropRows(first);
  run("Enter Ctrl+PgUp Down Down Enter Enter \"01022026\" Enter Ctrl+W Esc Esc Esc Esc");
  ASSERT_EQ(rowsOf(first), 1);
  OtherStation other(root, first, "KDR_40");
  ASSERT_TRUE(other.ask('h'));
  std::vector<bool> told, form;
  for (const char* k : {"Enter Ctrl+PgUp Down Down Enter Enter F4", "#0 Enter"})
    keys->script(k).then([&] {
      told.push_back(shows("Pozycja jest u"));
      form.push_back(shows("Dopisanie wiersza") || shows("Enter-Potwierdzenie"));
    });
  keys->script("#0 Esc Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(told, (std::vector<bool>{true, true}));
  EXPECT_EQ(form, (std::vector<bool>{false, false}));
}

TEST_F(HrScreens, ARowDeletedByAnotherStationIsNotWrittenTo) {
  for (const char* k : {"Enter", "F4", "Del Enter"}) {
    dropRows(first);
    run("Enter Ctrl+PgUp Down Down Enter Enter \"01022026\" Enter Ctrl+W "
        "Ins Enter \"05022026\" Enter Ctrl+W Esc Esc Esc Esc");
    ASSERT_EQ(rowsOf(first), 2);
    OtherStation other(root, first, "KDR_40");
    std::string shown;
    keys->script("Enter Ctrl+PgUp Down Down Enter Enter Ctrl+PgUp").then([&] { EXPECT_TRUE(other.ask('d')); });
    keys->script(k).then([&] { shown = screen(); });
    keys->script("Esc Esc Esc Esc");
    hrdata::EDYCJA_P(app());
    EXPECT_TRUE(keys->scriptDone()) << k;
    // no entry opens on the deleted row; the list shows the row that is left
    EXPECT_EQ(shown.find("Enter-Potwierdzenie"), std::string::npos) << k << "\n" << shown;
    EXPECT_EQ(shown.find("Dopisanie wiersza"), std::string::npos) << k << "\n" << shown;
    EXPECT_EQ(shown.find("01.02.2026"), std::string::npos) << k << "\n" << shown;
    EXPECT_NE(shown.find("05.02.2026"), std::string::npos) << k << "\n" << shown;
    EXPECT_EQ(rowsOf(first), 1) << k;
  }
}

TEST_F(HrScreens, TheHeaderShowsANameChangedElsewhereAtTheNextKey) {
  OtherStation other(root, first);
  std::string before, after;
  keys->script("Enter Ctrl+PgUp Enter").then([&] {
    before = screen();
    EXPECT_TRUE(other.ask('s'));
  });
  // a key that moves only within the set
  keys->script("Down").then([&] { after = screen(); });
  keys->script("Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(before.find("Odmieniona"), std::string::npos) << before;
  EXPECT_NE(after.find("Odmieniona"), std::string::npos) << after;
  EXPECT_NE(after.find("Aurelia"), std::string::npos) << after;
  EXPECT_NE(after.find("Numer pracownika: " + core::ALLTRIM(first)), std::string::npos) << after;
}

// The pick list shows a rename made elsewhere at the next key; a name given
// back while the clerk chooses the set is what the set's header shows.
TEST_F(HrScreens, ThePickListAndTheHeaderFollowRenamesElsewhere) {
  const std::string surname = core::TRIM(field("MAIN", first, "nazwisko").str());
  OtherStation other(root, first);
  bool renamed = false, back = false;
  std::string list, header;
  keys->script("").then([&] { renamed = other.ask('s'); });
  keys->script("Down").then([&] { list = screen(); });
  keys->script("Up").then([&] { back = other.ask('o'); });
  keys->script("Enter Ctrl+PgUp Enter").then([&] { header = screen(); });
  keys->script("Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  ASSERT_TRUE(renamed);
  ASSERT_TRUE(back);
  EXPECT_NE(list.find("Odmieniona Aurelia"), std::string::npos) << list;
  EXPECT_NE(header.find("Numer pracownika: " + core::ALLTRIM(first)), std::string::npos) << header;
  EXPECT_NE(header.find(core::P_(surname)), std::string::npos) << header;
  EXPECT_EQ(header.find("Odmieniona"), std::string::npos) << header;
}

// A surname changed on another workstation while the set is open: the row
// of the set's list shows it at the next key, as the header does.
TEST_F(HrScreens, TheSetsRowsFollowARenameElsewhere) {
  OtherStation other(root, first);
  bool renamed = false;
  std::string shown;
  keys->script("Enter Ctrl+PgUp Enter").then([&] { renamed = other.ask('s'); });
  keys->script("Down").then([&] { shown = screen(); });
  keys->script("Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  ASSERT_TRUE(renamed);
  const std::size_t header = shown.find("Odmieniona");
  ASSERT_NE(header, std::string::npos) << shown;
  EXPECT_NE(shown.find("Odmieniona", header + 1), std::string::npos) << shown;
}

// Another workstation writing the employee's HR data: a digit stores that
// number of children in MAIN_2, 'a' adds a row of the multi-valued category.
class HrDataElsewhere : public zntest::ChildStation {
public:
  HrDataElsewhere(const std::filesystem::path& root, const std::string& nr)
      : ChildStation([root, nr]() -> Answer {
          auto rt = testkit::stationRuntime(root, "MAIN_2 | KDR_40", "SS");
          dbf::Area& m2 = *rt->workspace().find("MAIN_2");
          dbf::Area& rows = *rt->workspace().find("KDR_40");
          m2.setOrder(1);
          if (!m2.seek(Value(nr))) throw std::runtime_error("no employee");
          return [rt, &m2, &rows, nr](char c) {
            if (c == 'a') {
              rows.appendRecord([&] {
                rows.put("nr_prac", Value(nr));
                rows.put("od_dnia", Value(core::makeDate(2026, 3, 2)));
              });
              return 'y';
            }
            if (c < '0' || c > '9' || !zntest::updateRow(m2, {{"DK313620", Value(c - '0')}})) return 'n';
            return 'y';
          };
        }) {}
};

// The digits shown on the row of an item (its value column).
std::string valueOnRow(const std::string& screen, const std::string& name) {
  const std::size_t at = screen.find(name);
  if (at == std::string::npos) return "<no row>";
  const std::size_t end = screen.find('\n', at);
  std::string digits;
  for (std::size_t i = at + name.size(); i < std::min(end, screen.size()); ++i)
    if (std::isdigit(static_cast<unsigned char>(screen[i]))) digits += screen[i];
  return digits;
}

// A value another workstation stores is shown on its row at the next move
// of the cursor, wherever the cursor stands.
TEST_F(HrScreens, TheRowsShowHrDataStoredElsewhereAtTheNextMove) {
  dropRows(first);
  ASSERT_TRUE(rt().OPEN_SET_("MAIN_2", "E"));
  ASSERT_TRUE(area("MAIN_2").setOrder(1) && area("MAIN_2").seek(Value(first)));
  area("MAIN_2").put("DK313620", Value(3));
  area("MAIN_2").commit();
  rt().CLOSE_SET_("MAIN_2");
  HrDataElsewhere other(root, first);
  std::vector<std::string> children, rows;
  auto look = [&] {
    children.push_back(valueOnRow(screen(), "Liczba dzieci"));
    rows.push_back(shows(core::P_("wedl`ug listy")) ? "list" : shows(core::P_("brak danych")) ? "none" : "?");
  };
  // the cursor on the first row, far from both items
  keys->script("Enter Ctrl+PgUp Enter").then([&] {
    look();
    EXPECT_TRUE(other.ask('4'));
  });
  keys->script("Down").then([&] {
    look();
    EXPECT_TRUE(other.ask('5'));
  });
  keys->script("Up").then([&] {
    look();
    EXPECT_TRUE(other.ask('a'));
  });
  keys->script("Down").then(look);
  keys->script("Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(children, (std::vector<std::string>{"3", "4", "5", "5"}));
  EXPECT_EQ(rows, (std::vector<std::string>{"none", "none", "none", "list"}));
  EXPECT_EQ(field("MAIN_2", first, "DK313620").num(), 5);
  EXPECT_EQ(rowsOf(first), 1);
}

TEST_F(HrScreens, WhileOneEditsAnEmployeesPayrollItemsTheOtherCannot) {
  OtherStation other(root, first);
  bool during = true, afterStatus = true, afterLeaving = false;
  keys->script("Enter Ctrl+PgUp Down Enter").then([&] { during = other.ask('t'); });
  // the name entry writes MAIN and lets go of its own lock only
  keys->script("F4 Enter Enter").then([&] { afterStatus = other.ask('t'); });
  keys->script("Esc").then([&] { afterLeaving = other.ask('t'); });
  keys->script("Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_FALSE(during);
  EXPECT_FALSE(afterStatus);
  EXPECT_TRUE(afterLeaving);
}

}  // namespace

namespace {

// An operator without the edit right of the data sets.
class HrNoRights : public testkit::ProgramTest {
protected:
  HrNoRights()
      : ProgramTest([](suite::RuntimeOptions& o) {
          o.objectRights = [](const std::string&, const std::string& object, const std::string&) {
            return object.empty() || object.back() != 'e';
          };
        }) {
    {
      dbf::Workspace ws;
      upgrade::KeyCompiler keys(ws);
      upgrade::demo::Context c{root, ws, {}};
      upgrade::demo::demoHrData(c);
    }
    frame_.emplace(rt().vars());
    shell::prepareRun(app());
    dictionary::registerFunctions(app());
    hrdata::registerFunctions(app(), testkit::hrdataWithout(app()));
  }
  ~HrNoRights() override { frame_.reset(); }
  std::optional<vars::Store::Frame> frame_;
};

TEST_F(HrNoRights, NameEntryEditAndDelAskTheSetsEditRight) {
  std::vector<bool> told;
  for (const char* k : {"Enter Ctrl+PgUp Enter F4", "#0 \"X\"", "#0 Down Down Down Down Del"})
    keys->script(k).then([&] { told.push_back(shows("Brak uprawnień do edycji")); });
  keys->script("#0 Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(told, (std::vector<bool>{true, true, true}));
}

}  // namespace

namespace {

TEST_F(HrScreens, IdentityFieldNamesFromTheInstallationsSettingsWhenTheTableHasNone) {
  const std::filesystem::path file =
      core::resolvePath(app().currentDir(), core::joinPath(app().text("_path_inst"), "kedupar.xpf"));
  vars::writeMemFile(file, {{"KDU_DOK1", Value("NR_DOWODU")}, {"KDU_DOK2", Value("NR_PASZP")}});
  std::string dok1, dok2;
  keys->then([&] {
    dok1 = app().text("kdu_dok1");
    dok2 = app().text("kdu_dok2");
  });
  run("Esc");
  std::filesystem::remove(file);
  EXPECT_EQ(dok1, "NR_DOWODU");
  EXPECT_EQ(dok2, "NR_PASZP");
  EXPECT_FALSE(app().vars.exists("kdu_dok1"));
}

}  // namespace

namespace {

// F9's days: the day is scaled by the employee's fraction, two and one
// thirds by the word's ZUS code whatever its thousandths.
TEST_F(HrScreens, VacationDaysOfAPartTimeEmployee) {
  app().var("wz_roz_ur") = Value(2);
  app().var("wz_nomin") = Value("08:00");
  const std::string word = std::string(1, upgrade::demo::fractionDict) + "01";
  const double nom = field("MAIN_2", first, "U_NOM_1").num();
  struct Case {
    const char* kedu;
    std::int32_t wart;
    double day;
  } cases[] = {{"002003", 500, 320}, {"001003", 500, 160}, {"001002", 500, 240}, {"", 0, 480}};
  for (const Case& c : cases) {
    ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK", "EE"));
    dbf::Area& m = main();
    m.setOrder(1);
    ASSERT_TRUE(m.seek(Value(first)));
    m.put("SL_" + core::ALLTRIM(app().text("symbol_eta")), Value(word));
    m.commit();
    dbf::Area& sl = area("SL");
    sl.setOrder(1);
    ASSERT_TRUE(sl.seek(Value(word)));
    sl.put("kod_kedu", Value(c.kedu));
    sl.put("wart", Value(upgrade::demo::wartBytes(c.wart)));
    sl.commit();
    rt().CLOSE_SET_("MAIN");
    std::string shown;
    keys->script("Enter Ctrl+PgUp Enter F9").then([&] { shown = screen(); });
    keys->script("#0 Esc Esc Esc");
    hrdata::EDYCJA_P(app());
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_NE(shown.find("Dni urlopu nominalnego:            " + core::STR(nom / c.day, 6, 2)), std::string::npos)
        << c.kedu << "\n" << shown;
  }
}

}  // namespace

namespace {

// The form of the name in the set screen (F4) shows its own keys, not the
// screen's.
TEST_F(HrScreens, TheNameFormListsItsOwnKeys) {
  std::string row, why = "no key table";
  keys->script("Enter Ctrl+PgUp Enter F4").then([&] {
    row = keys->line(ui::kStatusRow);
    if (const ui::KeyTable* t = ui->activeKeys()) why = ui::keyTableMismatch(*t, row);
  });
  // taken, then opened again and given up
  keys->script("Ins Ins Enter Enter F4 \"Q\" Esc Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(why, "");
  EXPECT_EQ(core::TRIM(row), "Enter-Zatwierdzenie, Ins-Tryb wstawiania, Esc-Rezygnacja");
  EXPECT_EQ(ui->activeKeys(), nullptr);
  EXPECT_NE(core::TRIM(field("MAIN", first, "nazwisko").str()), "Q");
}

}  // namespace
