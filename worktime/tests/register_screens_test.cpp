// The register's screens through the headless console: the working-time
// entry with its day prompt and pick list, the month calendar and its moves,
// and the day and month entry lists with their edits. A message shown for a
// time takes the next key of the script: "F12" stands for the operator who
// lets it go.
#include "fixture.hpp"
#include "core/polish.hpp"

#include <cerrno>
#include <optional>

#include "core/file_io.hpp"
#include "core/utf8.hpp"
#include "expr/context.hpp"
#include "shell/startup.hpp"
#include "suite/dictionaries.hpp"
#include "suite/employees.hpp"
#include "ui/ui.hpp"
#include "term/keys.hpp"
#include "ui/screen.hpp"
#include "upgrade/demo.hpp"

namespace {

using namespace wttest;

TEST_F(Screens, CalendarCellsAndMovesOverDaysMonthsAndEmployees) {
  std::string week1, week2, panel, moved, january, november, next, sunday;
  look([&] {
    week1 = row(8);
    week2 = row(10);
    panel = row(20);
  });
  keys->script("Right Down");  // Wednesday the 9th
  look([&] { moved = row(20); });
  keys->script("Ctrl+Down");
  look([&] { january = screen(); });
  keys->script("Ctrl+Up Ctrl+Up");
  look([&] { november = screen(); });
  keys->script("Ctrl+Right");
  look([&] { next = row(2); });
  keys->script("End PgDn");  // the last Sunday of November: the 29th
  look([&] { sunday = row(20); });
  keys->script("Esc");
  calendar(1, kDec1);
  EXPECT_NE(week1.find("│  1  ░░░  │  2  ░░░"), std::string::npos) << week1;
  EXPECT_NE(week1.find("│  5       │  6 "), std::string::npos) << week1;
  EXPECT_NE(week2.find("  7 UW    │  8 UW    │  9 UW    │ 10  ░░░"), std::string::npos) << week2;
  EXPECT_NE(panel.find("Data: 01.12.2026"), std::string::npos) << panel;
  EXPECT_NE(panel.find("Dzienny czas pracy:  08:00"), std::string::npos) << panel;
  EXPECT_NE(moved.find("Data: 09.12.2026"), std::string::npos) << moved;
  EXPECT_NE(january.find("Rok: 2027"), std::string::npos);
  EXPECT_NE(january.find("styczeń"), std::string::npos);
  EXPECT_NE(january.find("Data: 01.01.2027"), std::string::npos);
  EXPECT_NE(november.find("Rok: 2026"), std::string::npos);
  EXPECT_NE(november.find("listopad"), std::string::npos);
  EXPECT_NE(next.find("Numer pracownika: 2 "), std::string::npos) << next;
  EXPECT_NE(sunday.find("Data: 29.11.2026"), std::string::npos) << sunday;
  // Esc leaves the pick list's start on the employee shown last
  employee(2);
  EXPECT_EQ(app().text("ky_tab"), app().flag("QOX_alfa") ? main->text("nazwisko") + main->text("imie") : nr(2));
}

// Surnames with Polish letters: "Imię:" stands one blank after the surname
// as shown, whatever letters it holds.
TEST_F(Screens, TheFirstNameStandsOneBlankAfterAPolishSurname) {
  const char* surnames[] = {"Ka`cka", "C`wik", "Ge`s`", "Mal`ecka", "Kon`ski", "Go`rska", "S`liwin`ski", "Z`rebiec", "X`urawska"};
  employee(1);
  for (const char* s : surnames) {
    put(*main, "nazwisko", Value(std::string(s)));
    std::string line;
    look([&] { line = row(3); });
    keys->script("Esc");
    calendar(1, kDec1);
    const std::string shown = core::P_(s);
    const std::size_t at = line.find(shown + " Imię:");
    EXPECT_NE(at, std::string::npos) << line;
  }
}

TEST_F(Screens, TheAdditionalNumberStandsInsideItsBox) {
  put(*main, "nr_pseudo", Value("A-17"));
  std::vector<std::string> shown;
  auto note = [&] { shown.push_back(row(4)); };
  look(note);
  keys->script("Ctrl+Right Ctrl+Left");  // another employee's header and back
  look(note);
  keys->script("Esc");
  calendar(1, kDec1, false, true);
  ASSERT_EQ(shown.size(), 2u);
  for (const std::string& r : shown) {
    const std::u32string u = core::decodeUtf8(r);
    ASSERT_EQ(u.size(), 80u) << r;
    // the frame runs down both panes' sides, never across the text
    EXPECT_EQ(u[0], U'│') << r;
    EXPECT_EQ(u[56], U'│') << r;
    EXPECT_EQ(u[79], U'│') << r;
    EXPECT_EQ(u.find(U'─'), std::u32string::npos) << r;
    EXPECT_NE(r.find("Numer dodatkowy: A-17"), std::string::npos) << r;
  }
}

TEST_F(Screens, ReviewIgnoresEnterAndF8AndShowsTheVacationSummary) {
  bool list = true, summary = false, warned = false;
  keys->script("Enter F8");
  look([&] { list = shows("Szczegółowy wykaz"); });
  app().var("wz_nomin") = Value("00:00");
  keys->script("F9");
  look([&] { warned = shows("Podpowiedź liczby nominalnych godzin"); });
  keys->script("F12");
  look([&] { summary = shows("Dane o urlopie wypoczynkowym:") && shows("(l.godz./(8 * etat))"); });
  keys->script("Esc Esc");
  calendar(1, kDec1, true);
  EXPECT_FALSE(list);
  EXPECT_TRUE(warned);
  EXPECT_TRUE(summary);
}

TEST_F(Screens, TheVacationSummaryCountsDaysOfTheNominalDayInEitherHourForm) {
  // 150 and 15 hours left at 7:30 a day: 20 and 2 days, whether vacations are
  // settled in whole hours or in hours and minutes
  ASSERT_TRUE(rt().OPEN_SET_("MAIN_2", "S"));
  dbf::Area& m2 = area("MAIN_2");
  m2.setOrder(1);
  ASSERT_TRUE(m2.seek(Value(nr(1))));
  put(m2, "u_bdp_1", Value(9000));
  put(m2, "u_zdp_1", Value(900));
  main->setRelation(m2, "main->nr_prac");
  app().var("wz_nomin") = Value("07:30");
  for (int roz : {1, 2}) {
    app().var("wz_roz_ur") = Value(roz);
    std::string shown;
    keys->script("F9");
    look([&] { shown = screen(); });
    keys->script("Esc Esc");
    calendar(1, kDec1, true);
    EXPECT_NE(shown.find("bieżącego do pobrania: (l.godz./( 7.50 * etat)):  20.00"), std::string::npos) << roz << shown;
    EXPECT_NE(shown.find("zaległego do pobrania: (l.godz./( 7.50 * etat)):   2.00"), std::string::npos) << roz << shown;
  }
}

// The row reads in whole words; where it cannot hold the employee's key,
// the calendar's bottom frame names it.
TEST_F(Screens, TheStatusLineOffersOnlyKeysThatDoWhatItSays) {
  const struct {
    bool review;
    const char* text;
    const char* frame;  // in the calendar's bottom frame ("": its line alone)
  } cases[] = {
      {false, "Enter-Edycja, F4-Wykaz, F8-Dzień, F9-Suma, Ctrl+↑↓-Miesiąc, Esc-Koniec", "Ctrl+←→-Pracownik"},
      {true, "F4-Wykaz, F9-Suma, Ctrl+↑↓-Miesiąc, Ctrl+←→-Pracownik, Esc-Koniec", ""},
  };
  for (const auto& c : cases) {
    std::string status, last, frame;
    look([&] {
      status = row(24);
      frame = row(19);
    });
    keys->script("Ctrl+End");  // the last day, not the way out
    look([&] { last = row(20); });
    keys->script("Esc");
    calendar(1, kDec1, c.review);
    EXPECT_EQ(core::TRIM(status), c.text) << c.review;
    if (*c.frame) EXPECT_NE(frame.find(c.frame), std::string::npos) << frame;
    else EXPECT_EQ(frame.find('-'), std::string::npos) << frame;
    EXPECT_NE(last.find("Data: 31.12.2026"), std::string::npos) << last;
    EXPECT_TRUE(keys->scriptDone());
  }
}

// Each screen's status line lists exactly its key table within the row,
// and every key it lists acts: the case names the key, what it shows and
// the keys that take the screen back. A key the row has no room for is
// named in the screen's bottom frame (row 19) and acts too. The screens are
// walked in the calendar (the lists opened from it by F4 and F8).
struct KeyCase {
  const char* name;  // as the status line (or the frame) lists it
  const char* keys;
  const char* shown;
  const char* back;
  bool inFrame = false;
};

TEST_F(Screens, EachStatusLineListsItsKeysAndEveryListedKeyActs) {
  app().var("wz_nomin") = Value("08:00");
  // the daily card's printout, as the cards register it
  int printed = 0;
  worktime::Hooks hooks = app().hooks<worktime::Hooks>();
  hooks.dailyCard = [this, &printed](core::Date, bool) {
    ++printed;
    app().message("Karta dzienna", 3);
  };
  app().setHooks(std::move(hooks));
  const std::vector<KeyCase> calendarKeys = {
      {"Enter", "Enter", "Wybierz nieobecność", "Esc"},
      {"F4", "F4", "Szczegółowy wykaz", "Esc"},
      {"F8", "F8", "Szczegółowy wykaz", "Esc"},
      {"F9", "F9", "Dane o urlopie wypoczynkowym:", "Esc"},
      {"Ctrl+↑↓", "Ctrl+Down", "Rok: 2027", "Ctrl+Up"},
      {"Ctrl+←→-Pracownik", "Ctrl+Right", "Numer pracownika: 2 ", "Ctrl+Left", true},
      {"Esc", "", "", ""},
  };
  const std::vector<KeyCase> reviewKeys = {
      {"F4", "F4", "Szczegółowy wykaz", "Esc"},
      {"F9", "F9", "Dane o urlopie wypoczynkowym:", "Esc"},
      {"Ctrl+↑↓", "Ctrl+Down", "Rok: 2027", "Ctrl+Up"},
      {"Ctrl+←→", "Ctrl+Right", "Numer pracownika: 2 ", "Ctrl+Left"},
      {"Esc", "", "", ""},
  };
  const std::vector<KeyCase> monthListKeys = {
      {"Enter", "Enter", "Edycja tej wartości jest zabroniona !", "F12"},
      {"F4", "F4", "Czy dokonać wypełnienia dla brakujących w wykazie dni ?", "\"N\""},
      {"F6", "F6", "Karta dzienna", "F12"},
      {"F8-Zbiorowe kasowanie obecności", "F8", "Czy chcesz dokonać zbiorowego kasowania obecności ?", "\"N\"", true},
      {"Ins", "Ins", "Czy dodać nową pozycję ?", "\"N\""},
      {"Del", "Del", "Czy wykasować pozycję ?", "\"N\""},
      {"Esc", "", "", ""},
  };
  const std::vector<KeyCase> dayListKeys = {
      {"Enter", "Enter", "Edycja tej wartości jest zabroniona !", "F12"},
      {"Ins", "Ins", "Czy dodać nową pozycję ?", "\"N\""},
      {"Del", "Del", "Czy wykasować pozycję ?", "\"N\""},
      {"Esc", "", "", ""},
  };
  const std::vector<KeyCase> reviewListKeys = {{"F6", "F6", "Karta dzienna", "F12"}, {"Esc", "", "", ""}};
  const struct {
    bool review;
    const char* open;  // keys from the calendar to the screen walked ("": the calendar)
    const std::vector<KeyCase>* cases;
  } screens[] = {{false, "", &calendarKeys},    {true, "", &reviewKeys},    {false, "F4", &monthListKeys},
                 {false, "F8", &dayListKeys}, {true, "F4", &reviewListKeys}};
  for (const auto& s : screens) {
    SCOPED_TRACE(std::string(s.open) + (s.review ? " review" : ""));
    std::string status, frame, mismatch = "no key table";
    std::vector<std::string> missing;
    if (*s.open) keys->script(s.open);
    look([&] {
      status = core::TRIM(row(24));
      frame = row(19);
      if (const ui::KeyTable* t = app().ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, row(24));
    });
    for (const KeyCase& c : *s.cases) {
      if (!*c.keys) continue;
      keys->script(c.keys);
      look([&] {
        if (!shows(c.shown)) missing.push_back(std::string(c.name) + ": " + screen());
      });
      keys->script(c.back);
    }
    keys->script(*s.open ? "Esc Esc" : "Esc");
    calendar(1, kDec1, s.review);
    EXPECT_EQ(mismatch, "") << status;
    std::vector<std::string> names;
    for (const KeyCase& c : *s.cases)
      if (c.inFrame) EXPECT_NE(frame.find(std::string(" ") + c.name + " "), std::string::npos) << frame;
      else names.push_back(c.name);
    EXPECT_EQ(ui::statusKeys(status), names) << status;
    EXPECT_TRUE(missing.empty()) << (missing.empty() ? "" : missing.front());
    EXPECT_TRUE(keys->scriptDone());
  }
  EXPECT_EQ(entries(1, kDec1).size(), 1u);  // every question answered no
  EXPECT_EQ(printed, 2);
}

TEST_F(Screens, DayListEditsTimesInPlace) {
  bool field = false, refused = false;
  keys->script("F8 Right Right");  // the day list, the kind's column
  keys->script("\"5\"");               // a digit on a column that is no time: nothing
  keys->script("Right \"7\"");         // the start time
  look([&] { field = shows(" 07:00"); });
  keys->script("Enter");                     // start 7:00, duration kept by the rule
  keys->script("Right Enter \"1530\" Enter");  // end 15:30
  keys->script("Right Enter \"2500\" Enter");  // 25 hours are refused and told: the field stays
  look([&] { refused = shows("Dozwolony czas: godziny od 00 do 23, minuty od 00 do 59 !"); });
  keys->script("Enter");  // the message goes
  look([&] { refused = refused && shows(" 25:00"); });
  keys->script("Esc \"N\" Esc Esc");
  calendar(1, kDec1);
  EXPECT_TRUE(field);
  EXPECT_TRUE(refused);
  const auto e = entries(1, kDec1);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].godzRoz, 7);
  EXPECT_EQ(e[0].godzZak, 15);
  EXPECT_EQ(e[0].minZak, 30);
  EXPECT_EQ(e[0].lGodz, 510);
  EXPECT_FALSE(czas->table().isLocked(e[0].recno));
}

// The digit that opens a time's edit is its first typed character: the
// next ones follow it, none is typed over it.
TEST_F(Screens, TheDigitThatOpensATimeIsItsFirstCharacter) {
  const struct {
    const char* typed;
    int hour, minute;
  } cases[] = {{"0830", 8, 30}, {"1745", 17, 45}, {"930", 9, 30}, {"22", 22, 30}};  // the minutes kept
  for (const auto& c : cases) {
    std::string shown;
    keys->script("F8 Right Right Right");  // the day list, the start time
    keys->script(std::string("\"") + c.typed + "\"");
    look([&] { shown = screen(); });
    keys->script("Enter Esc Esc");
    calendar(1, kDec1);
    const auto e = entries(1, kDec1);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].godzRoz, c.hour) << c.typed << "\n" << shown;
    EXPECT_EQ(e[0].minRoz, c.minute) << c.typed << "\n" << shown;
  }
}

// The console closed in the day list: the list and the calendar under it
// end at once.
TEST_F(Screens, TheConsoleClosedEndsTheDayListAndTheCalendar) {
  keys->script("F8 Right Close");
  EXPECT_THROW(calendar(1, kDec1), term::ConsoleClosed);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(app().ui.windows().empty());
}

TEST_F(Screens, DayListInsertAndProtectedDelete) {
  addEntry(1, kDec2, kOvertime, 16, 0, 17, 0, 60, "!");
  addEntry(1, kDec2, kSick, 0, 0, 0, 0, 0, "ZAS");
  std::string kinds;
  // the 1st: a new entry of the second attendance kind, then both deleted
  keys->script("F8 Ins \"T\" Down Enter");
  look([&] { kinds = screen(); });
  keys->script("Del \"T\" Del \"T\" F12");
  // the 2nd: the time-recording entry needs F7, the benefits one stays
  keys->script("Right F8 Down Del F12 Down Del F12");
  keys->script("Up Del F7 \"T\" \"T\" Esc Esc");
  calendar(1, kDec1);
  EXPECT_NE(kinds.find("N50"), std::string::npos);
  EXPECT_TRUE(entries(1, kDec1).empty());
  const auto e = entries(1, kDec2);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kod, kPresence);
  EXPECT_EQ(e[1].kod, kSick);
}

// The cell being typed names its own keys, not the list's, and the list's
// row comes back when the field is left, whichever way: Enter, Esc given up.
TEST_F(Screens, TheCellBeingTypedNamesItsOwnKeys) {
  const std::string cell = "Enter-Zatwierdzenie, Ins-Tryb wstawiania, Esc-Rezygnacja";
  const std::string list = "Enter-Edycja, Ins-Dodaj, Del-Kasuj, Esc-Wyjście";
  std::vector<std::string> rows;
  std::string mismatch = "no key table";
  auto note = [&] {
    look([&] { rows.push_back(core::TRIM(row(24))); });
  };
  keys->script("F8 Right Right Right");  // the day list, the start time
  note();
  keys->script("Enter");  // the time typed from Enter
  look([&] {
    rows.push_back(core::TRIM(row(24)));
    if (const ui::KeyTable* t = app().ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, row(24));
  });
  keys->script("Esc");  // asks whether to go on: yes, and the field again
  keys->script("\"T\"");
  note();
  keys->script("Esc \"N\"");  // given up
  note();
  keys->script("\"7\"");  // a digit starts the time too
  note();
  keys->script("Enter");
  note();
  keys->script("Esc Esc");
  calendar(1, kDec1);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(mismatch, "");
  EXPECT_EQ(rows, (std::vector<std::string>{list, cell, cell, list, cell, list}));
  EXPECT_EQ(entries(1, kDec1).at(0).godzRoz, 7);
}

// The box of an entry the time-recording system sent names F7, which asks
// to let the entry be deleted; any other key only closes it.
TEST_F(Screens, TheRecordersEntryBoxNamesF7) {
  addEntry(1, kDec2, kOvertime, 16, 0, 17, 0, 60, "!");
  std::string box, question;
  keys->script("Right F8 Down Del");
  look([&] {
    box = core::TRIM(row(24)) + "|" +
          (shows("Operacja niemożliwa dla nieobecności przesłanych z RCP.") ? "told" : screen());
  });
  keys->script("Enter");  // closes it: nothing asked, nothing deleted
  keys->script("Del F7");
  look([&] { question = shows("Czy umożliwić usunięcie danych przesłanych z RCP?") ? "asked" : screen(); });
  keys->script("\"N\" Esc Esc");
  calendar(1, kDec1);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(box, "F7-Odblokuj usunięcie, Dowolny klawisz-Dalej|told");
  EXPECT_EQ(question, "asked");
  EXPECT_EQ(entries(1, kDec2).size(), 2u);
}

// A vacation entry the time-recording system sent is never deleted in the
// list: its box offers no F7, and the clerk is told where it is done.
TEST_F(Screens, TheRecordersVacationEntryIsToldWhyItStays) {
  ASSERT_TRUE(rt().OPEN_SET_("URLOPY", "S"));  // the vacation kinds, as the register's entry opens them
  addEntry(1, kDec2, kVacation, 0, 0, 0, 0, 480, "!");
  std::string box, why;
  keys->script("Right F8 Down Del");  // the day's presence, then the vacation
  look([&] {
    box = core::TRIM(row(24)) + "|" +
          (shows("Operacja niemożliwa dla nieobecności przesłanych z RCP.") ? "told" : screen());
  });
  keys->script("F7");  // not offered: it only closes the box
  look([&] {
    why = shows("Brak możliwości skasowania danej urlopowej.") && shows("Należy to zrobić przy pomocy pozycji KAS")
              ? "told"
              : screen();
  });
  keys->script("Enter Esc Esc");
  calendar(1, kDec1);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(box.find("F7"), std::string::npos) << box;
  EXPECT_NE(box.find("|told"), std::string::npos) << box;
  EXPECT_EQ(why, "told");
  const auto e = entries(1, kDec2);
  ASSERT_EQ(e.size(), 2u);  // the presence and the vacation
  EXPECT_EQ(e[1].kod, kVacation);
}

// Ins on a full disk: the clerk is told the disk is full, never that another
// workstation holds the entry; nothing is added.
TEST_F(Screens, AnEntryThatCannotBeAddedIsToldByItsCause) {
  const std::size_t before = entries(1, kDec1).size();
  std::optional<core::fio::FaultScope> full;
  std::string shown;
  keys->script("F8");
  look([&] {
    core::fio::Fault f;
    f.ops = core::fio::kWrite;
    f.path = root.string() + "/*";
    f.error = ENOSPC;
    full.emplace(f);
  });
  keys->script("Ins \"T\" Down Enter");
  look([&] {
    shown = screen();
    full.reset();
  });
  keys->script("F12 Esc Esc");
  calendar(1, kDec1);
  EXPECT_NE(shown.find("Brak miejsca na dysku na zapis pliku"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("na innym stanowisku"), std::string::npos) << shown;
  EXPECT_EQ(entries(1, kDec1).size(), before);
}

TEST_F(Screens, MonthListFillsAnEmptyMonthAndDeletesPresence) {
  const core::Date march = day(2026, 3, 2);
  int filled = 0, left = -1;
  bool closed = false;
  keys->script("F4 \"N\" \"T\"");   // no new entry; fill from the calendar
  keys->script("\"N\" F12");        // no zero-hour days; the counts
  look([&] {
    filled = static_cast<int>(entries(1, march).size());
  });
  keys->script("F8 \"T\" F12 F12");  // bulk deletion; the count; nothing left
  look([&] {
    left = 0;
    for (int d = 1; d <= 31; ++d) left += static_cast<int>(entries(1, day(2026, 3, d)).size());
    closed = !shows("Szczegółowy wykaz");
  });
  keys->script("Esc");
  calendar(1, march);
  EXPECT_EQ(filled, 1);
  EXPECT_EQ(left, 0);
  EXPECT_TRUE(closed);
}

TEST_F(Screens, WorkingTimeEntryFromDayPromptToCalendar) {
  rt().CLOSE_SET_("MAIN");
  const std::size_t open = rt().openSetCount();
  bool prompt = false, list = false, cal = false;
  look([&] { prompt = shows("Podpowiedź daty edycji dziennego czasu pracy:"); });
  keys->script("\"01122026\" Enter");
  look([&] { list = shows("Edycja czasu pracy - wybierz pracownika") && shows("Data: 01.12.2026"); });
  keys->script("Enter");
  look([&] { cal = shows("Edycja czasu pracy pracownika") && shows("grudzień"); });
  keys->script("Esc Esc");
  shell::runPublic(app(), "CZAS_PRACY", {});
  EXPECT_TRUE(prompt);
  EXPECT_TRUE(list);
  EXPECT_TRUE(cal);
  EXPECT_EQ(rt().openSetCount(), open);
  // Esc at the day prompt leaves nothing open
  keys->script("Esc");
  shell::runPublic(app(), "CZAS_PRACY", {});
  EXPECT_EQ(rt().openSetCount(), open);
}

}  // namespace

namespace {

using namespace wttest;

class Editor : public Screens {
protected:
  // The editor on employee 1's day, the register on the day's first entry.
  void edit(core::Date d) {
    employee(1);
    vars::Store::Frame frame(app().vars);
    app().vars.declarePrivate("data_p") = Value(core::DTOS(d));
    czas->setOrder(1);
    czas->seek(Value(worktime::dayKey(nr(1), d)));
    run("_EDYCJA_CP", {Value(18), Value(0)});
  }
};

TEST_F(Editor, NewEntryOfAnAbsenceKindWithClockTimes) {
  const core::Date sunday = day(2026, 12, 6);
  bool chooser = false;
  keys->script("\"0800\" \"1600\" Enter");  // a full time field moves on by itself
  look([&] { chooser = shows("Kasow.nieobec."); });
  keys->script("Down Enter \"zmiana\" Enter");
  edit(sunday);
  EXPECT_TRUE(chooser);
  const auto e = entries(1, sunday);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_NE(e[0].kod.substr(0, 1), std::string(1, upgrade::demo::attendanceDict));
  EXPECT_EQ(e[0].godzRoz, 8);
  EXPECT_EQ(e[0].godzZak, 16);
  EXPECT_EQ(e[0].lGodz, 480);
  EXPECT_EQ(worktime::originOf(e[0].kodWew), worktime::Origin::Own);
  EXPECT_EQ(e[0].uwagi.substr(0, 6), "zmiana");
  EXPECT_FALSE(czas->table().isLocked(e[0].recno));
}

TEST_F(Editor, KindOutsideTheListIsKeptAndMarkedEntriesAreRefused) {
  // the demo's presence entry: a new end time, the kind stays, the duration follows
  keys->script("Enter \"1500\" Enter Esc Enter");
  edit(kDec1);
  auto e = entries(1, kDec1);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kod, kPresence);
  EXPECT_EQ(e[0].godzZak, 15);
  EXPECT_EQ(e[0].lGodz, 420);
  // an entry of the time-recording system
  const core::Date sunday = day(2026, 12, 13);
  addEntry(1, sunday, kOvertime, 8, 0, 10, 0, 120, "!");
  bool told = false;
  keys->then([&] { told = shows("przesłanych z RCP"); });
  keys->script("F12");
  edit(sunday);
  EXPECT_TRUE(told);
  e = entries(1, sunday);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].lGodz, 120);
}

}  // namespace

#include "zntest/child_station.hpp"
#include "testkit/worktime_hooks.hpp"

namespace {

using namespace wttest;

// A second workstation holding the lock of employee 1's entry of the 1st.
struct Holder {
  explicit Holder(const std::filesystem::path& root)
      : program(testkit::makeProgram(root, &keys, {}, [](context::App& a) { worktime::registerOptions(a, testkit::worktimeWithout()); })), app(program->app()),
        frame(app.vars) {
    shell::prepareRun(app);
    if (!app.rt.OPEN_SET_("MAIN | SLOWNIK | CZAS_P", "SSS")) throw std::runtime_error("open");
  }
  term::HeadlessBackend* keys = nullptr;
  std::unique_ptr<context::Program> program;
  context::App& app;
  vars::Store::Frame frame;
};

TEST_F(Editor, EntryHeldByAnotherWorkstationIsNotEdited) {
  const std::uint32_t rec = entries(1, kDec1).at(0).recno;
  std::unique_ptr<Holder> other;
  zntest::ChildStation child([&] {
    other = std::make_unique<Holder>(root);
    return [&, rec](char c) -> char {
      dbf::Area& cz = *other->app.ws.find("CZAS_P");
      if (c == 'l') return cz.lock(rec, true) ? 'y' : 'n';
      if (c == 'u') cz.unlock(rec);
      return 'y';
    };
  });
  ASSERT_TRUE(child.ask('l'));
  bool cellTold = false, editorTold = false;
  // in the day list: the start time is not opened for editing
  keys->script("F8 Right Right Right \"7\"");
  look([&] { cellTold = shows("używana na innym stanowisku"); });
  keys->script("F12 Esc Esc");
  calendar(1, kDec1);
  // the editor does not open on it
  look([&] { editorTold = shows("używana na innym stanowisku"); });
  keys->script("F12");
  edit(kDec1);
  EXPECT_TRUE(cellTold);
  EXPECT_TRUE(editorTold);
  EXPECT_EQ(entries(1, kDec1).at(0).godzRoz, 8);
  ASSERT_TRUE(child.ask('u'));
  keys->script("F8 Right Right Right \"7\" Enter Esc Esc");
  calendar(1, kDec1);
  EXPECT_EQ(entries(1, kDec1).at(0).godzRoz, 7);
}

}  // namespace

namespace {

using namespace wttest;

// The panel under the pick list follows every move of its cursor; the list
// shows MAIN's further columns.
TEST_F(Screens, PickListPanelFollowsTheCursor) {
  app().var("QOX_alfa") = Value(false);
  app().var("p_status") = Value(false);
  const core::Date sunday = day(2026, 12, 6);
  for (const auto& e : entries(1, sunday)) {
    czas->goTo(e.recno);
    ASSERT_TRUE(czas->lock(e.recno, true));
    czas->deleteRecord();
    czas->unlock(e.recno);
  }
  addEntry(2, sunday, kSick);
  rt().CLOSE_SET_("MAIN");
  std::string first, second, back, extra;
  keys->script("\"06122026\" Enter");
  look([&] {
    first = row(20);
    extra = screen();
  });
  keys->script("Down");
  look([&] { second = row(20); });
  keys->script("Up");
  look([&] { back = row(20); });
  keys->script("Esc");
  shell::runPublic(app(), "CZAS_PRACY", {});
  EXPECT_NE(first.find("Rodzaj czasu pracy:"), std::string::npos) << first;
  EXPECT_NE(first, second);
  EXPECT_NE(second.find("Zwol.lekarskie"), std::string::npos) << second;
  EXPECT_EQ(first, back);
  // the first further column of MAIN after its base fields heads a column,
  // a dictionary link column by its dictionary's name
  ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK", "SS"));
  const std::vector<std::string> more = suite::mainExtraColumns(rt());
  ASSERT_FALSE(more.empty());
  const std::string heading =
      more[0].rfind("SL_", 0) == 0 ? suite::Dictionaries(rt()).dictionaryName(more[0].substr(3)) : more[0];
  rt().CLOSE_SET_("MAIN");
  EXPECT_LE(more.size(), 4u);
  ASSERT_FALSE(heading.empty()) << more[0];
  EXPECT_NE(extra.find(ui::shown(heading)), std::string::npos) << heading << "\n" << extra;
  if (heading != more[0]) {
    EXPECT_EQ(extra.find(more[0]), std::string::npos) << extra;
  }
}

}  // namespace
