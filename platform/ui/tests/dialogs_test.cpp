#include <gtest/gtest.h>

#include <functional>

#include "core/strings.hpp"
#include "fixture.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/lists.hpp"
#include "ui/lock_wait.hpp"
#include "ui/pick_list.hpp"
#include "ui/progress.hpp"
#include "ui/screen.hpp"

using namespace ui;
namespace key = term::key;

TEST(Dialogs, MessageBoxShowsTextAndGoes) {
  UiFixture f;
  const std::string before = f.text();
  f.keys->then([&] { EXPECT_TRUE(f.shows("Baza pracowników jest pusta !")) << f.text(); }).key(key::Enter);
  KOM3(f.ui, "Baza pracowniko`w jest pusta !", 0, 0, 3);
  EXPECT_TRUE(f.keys->scriptDone());
  EXPECT_EQ(f.text(), before);
  // Without a key the box goes after its time (the headless console does not wait).
  KOM3(f.ui, Lines{"Pierwsza linia", "Druga"});
  EXPECT_EQ(f.text(), before);

  int h = KOM4(f.ui, "przygotowanie danych ...");
  EXPECT_TRUE(f.keys->text().find("przygotowanie danych ...") != std::string::npos);  // drawn at once
  ZWIN(f.ui, h);
  EXPECT_EQ(f.text(), before);
}

TEST(Dialogs, YesNoQuestion) {
  struct Case {
    bool dflt;
    std::vector<int> keys;
    bool yes;
  } cases[] = {
      {true, {key::Enter}, true},         {false, {key::Enter}, false},
      {false, {key::Left, key::Enter}, true}, {true, {key::Tab, key::Enter}, false},
      {true, {key::Esc}, false},          {false, {'t'}, true},
      {true, {'N'}, false},               {false, {'x', key::F2, 'T'}, true},
      {true, {key::Left, key::Enter}, true},  {false, {key::Right, key::Enter}, false},
      {true, {key::Right, key::Left, key::Left, key::Enter}, true},
  };
  for (const auto& c : cases) {
    UiFixture f;
    f.keys->then([&] {
      EXPECT_TRUE(f.shows("Czy usunąć wiersz danych ?"));
      EXPECT_TRUE(f.shows("[ Tak ]"));
      EXPECT_TRUE(f.shows("druga linia"));
    });
    for (int k : c.keys) f.keys->key(k);
    EXPECT_EQ(DECYZJA(f.ui, c.dflt, "Czy usuna`c` wiersz danych ?", 0, 0, {"druga linia"}), c.yes);
    EXPECT_TRUE(f.keys->scriptDone());
    EXPECT_TRUE(f.ui.windows().empty());
  }
}

TEST(Dialogs, ButtonsPauseAndSummary) {
  UiFixture f;
  f.keys->keys({key::Right, key::Enter});
  EXPECT_EQ(ALERT_(f.ui, "Wybierz", {"TAK", "NIE", "Wszystkie TAK"}, 2), 3);
  f.keys->key('d');  // first letter of the second button
  EXPECT_EQ(ALERT_(f.ui, "Wybierz tabele`", {"Podstawowa", "Dodatkowa"}, 1, true), 2);
  f.keys->key(key::Esc);
  EXPECT_EQ(ALERT_(f.ui, "Wybierz", {"A", "B"}), 0);
  f.keys->keys({key::Left, key::Enter});  // the arrows stop at the ends
  EXPECT_EQ(ALERT_(f.ui, "Wybierz", {"A", "B"}), 1);
  f.keys->keys({key::Right, key::Right, key::Right, key::Enter});
  EXPECT_EQ(ALERT_(f.ui, "Wybierz", {"A", "B", "C"}), 3);

  f.con.setLastKey(key::Esc);
  KOM2(f.ui, 0, 0, 1, true);  // nobody pressed anything
  EXPECT_EQ(f.con.lastKey(), 0);
  f.keys->key(key::Esc);
  KOM2(f.ui, 0, 0, 1, true);
  EXPECT_EQ(f.con.lastKey(), key::Esc);

  f.keys->then([&] { EXPECT_TRUE(f.shows("Operacja została zakończona.")); }).key(key::Enter);
  SKONCZYLEM(f.ui, {"Operacja zostal`a zakon`czona.", "Przetworzono: 5"});
  EXPECT_TRUE(f.ui.windows().empty());

  int h = KOM5(f.ui, {"Wybierz rok"}, 5, std::nullopt, "Wybierz");
  EXPECT_TRUE(f.ui.isOpen(h));
  EXPECT_TRUE(f.shows("Wybierz rok"));
  ZWIN(f.ui, h);
}

// A line wider than the screen goes on over the next lines of the box, a path
// broken after one of its "/", other text at a blank: the whole text is read.
TEST(Dialogs, LongLinesAreWrappedNotCut) {
  const struct {
    std::string stored;
    std::vector<std::string> rows;
  } cases[] = {
      {"Brak miejsca na dysku na zapis pliku /srv/kadry/dane_firmy_przykladowej/rejestr_czasu/archiwum/ew_mies.dbf !",
       {"Brak miejsca na dysku na zapis pliku /srv/kadry/dane_firmy_przykladowej/",
        "rejestr_czasu/archiwum/ew_mies.dbf !"}},
      {"Plik ustawien` /home/kadry/.config/tarn_qvr/BOREL.INI jest za dux`y (dozwolone do 1024 KB) - prosze` go "
       "skro`cic` !",
       {"Plik ustawień /home/kadry/.config/tarn_qvr/BOREL.INI jest za duży (dozwolone",
        "do 1024 KB) - proszę go skrócić !"}},
      {std::string(100, 'x'), {std::string(76, 'x'), std::string(24, 'x')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(wrapLines({c.stored}, 76).size(), c.rows.size());
    UiFixture f;
    f.keys->then([&] {
      for (const std::string& r : c.rows) EXPECT_TRUE(f.shows(r)) << r << "\n" << f.text();
    }).key(key::Enter);
    KOM3(f.ui, Lines{"Nie mox`na zapisac` danych:", c.stored});
    f.keys->then([&] {
      for (const std::string& r : c.rows) EXPECT_TRUE(f.shows(r)) << r << "\n" << f.text();
    }).key(key::Enter);
    EXPECT_FALSE(DECYZJA(f.ui, false, "Czy kontynuowac` ?", 0, 0, {c.stored}));
    EXPECT_TRUE(f.keys->scriptDone());
  }
}

// Each kind of box is a screen of its own: opened from a screen, it shows
// its own keys on the status row (the ones its key table takes), keeps the
// title row, and gives the screen's row back when it closes.
TEST(Dialogs, EachBoxNamesItsKeysAndGivesTheRowBack) {
  const struct {
    const char* kind;
    std::function<void(Ui&)> open;
    std::vector<int> keys;  // typed while the box is open
    std::string row;        // its status row
  } cases[] = {
      {"question", [](Ui& ui) { DECYZJA(ui, true, "Czy usuna`c` ?"); }, {key::Enter},
       "←→-Tak/Nie, Enter-Zatwierdzenie, Esc-Nie"},
      {"buttons", [](Ui& ui) { ALERT_(ui, "Wybierz", {"Podstawowa", "Dodatkowa"}); }, {key::Esc},
       "←→-Wybór przycisku, Enter-Zatwierdzenie, Litera-Przycisk, Esc-Rezygnacja"},
      {"message", [](Ui& ui) { KOM3(ui, "Brak danych !", 0, 0, 3); }, {key::Enter}, "Dowolny klawisz-Dalej"},
      {"message closed by a letter", [](Ui& ui) { KOM3(ui, "Brak danych !", 0, 0, 3); }, {'D'},
       "Dowolny klawisz-Dalej"},
      {"titled message", [](Ui& ui) { KOM5(ui, {"Brak danych !"}, std::nullopt, std::nullopt, "Uwaga", 0); },
       {key::Esc}, "Dowolny klawisz-Dalej"},
      {"wait", [](Ui& ui) { KOM2(ui, 0, 0, 1, true); }, {key::Esc}, "Esc-Rezygnacja"},
      {"summary", [](Ui& ui) { SKONCZYLEM(ui, {"Przetworzono: 5"}); }, {key::Enter}, "Dowolny klawisz-Dalej"},
      {"progress",
       [](Ui& ui) {
         Progress p(ui);
         p.openTrace("Pracownik: ", std::string(10, ' '), 12);
         while (!PRZERWANIE(ui)) {
         }
       },
       {key::Esc}, "Esc-Przerwanie operacji"},
      {"menu", [](Ui& ui) { MENU(ui, {"Pierwszy", "Drugi"}); }, {key::Esc},
       "↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja"},
      {"menu with the caller's keys",
       [](Ui& ui) {
         MenuOptions o;
         o.title = "Wybierz";
         o.keys = {{{key::Del}, "Del", "Kasowanie"}, {{key::F4}, "", ""}};
         o.help = "F4-Nazwa";
         o.extraKeys = {key::Del, key::F4};
         MENU(ui, {"Pierwszy", "Drugi"}, o);
       },
       {key::Esc}, "↑↓-Poruszanie, Enter-Wybór, Del-Kasowanie, Esc-Rezygnacja"},
      {"sub-list", [](Ui& ui) { pickText(ui, "Wybierz", {"Pierwszy", "Drugi"}, 5, 10, 20); }, {key::Esc},
       "↑↓-Poruszanie, Enter-Wybór"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    UiFixture f;
    std::string during, title, mismatch;
    Screen screen(f.ui);
    screen.title("Ekran pod spodem");
    screen.keys()
        .add({key::F2}, "F2", "Okno", [&](int) {
          c.open(f.ui);
          return Next::Go;
        })
        .exit({key::Esc}, "Esc", "Wyjs`cie");
    const std::string own = "F2-Okno, Esc-Wyjście";
    f.keys->key(key::F2).then([&] {
      during = f.keys->line(kStatusRow);
      title = f.keys->line(kTitleRow);
      if (const KeyTable* t = f.ui.activeKeys()) mismatch = keyTableMismatch(*t, during);
    });
    for (int k : c.keys) f.keys->key(k);
    std::string after;
    f.keys->then([&] { after = f.keys->line(kStatusRow); }).key(key::Esc);
    screen.run(nullptr);
    EXPECT_TRUE(f.keys->scriptDone());
    EXPECT_EQ(during.rfind(c.row, 0), 0u) << during;
    EXPECT_EQ(mismatch, "");
    EXPECT_EQ(title.rfind("Ekran pod spodem", 0), 0u) << title;
    EXPECT_EQ(after.rfind(own, 0), 0u) << after;
    EXPECT_EQ(f.ui.activeKeys(), &screen.keys());
  }
}

// A key meant for a box never acts below it: the key that closes a box, a
// second one typed while it is up and one pressed just as a timed box
// closes by itself all stay with the box; a key the program queued before
// the box opened is the screen's.
TEST(Dialogs, AKeyMeantForABoxNeverActsBelowIt) {
  const struct {
    const char* what;
    std::function<void(term::HeadlessBackend&)> press;  // while the box is up
    int queued;                                         // queued before the box: Enter's count
  } cases[] = {
      {"Enter closes it", [](term::HeadlessBackend& k) { k.key(key::Enter); }, 0},
      {"Enter twice", [](term::HeadlessBackend& k) { k.key(key::Enter).typedAhead("Enter"); }, 0},
      {"Enter as it closes by itself", [](term::HeadlessBackend& k) { k.elapse().typedAhead("Enter"); }, 0},
      {"a letter", [](term::HeadlessBackend& k) { k.typedAhead("\"Druga\""); }, 0},
      {"a key queued before it", [](term::HeadlessBackend& k) { k.key(key::Enter); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UiFixture f;
    int marks = 0;
    std::string typed;
    Screen screen(f.ui);
    screen.keys()
        .add({key::F2}, "F2", "Okno",
             [&](int) {
               for (int i = 0; i < c.queued; ++i) f.con.pushKey(key::Enter);
               KOM3(f.ui, "Nazwa tabeli nie moz`e byc` pusta !", 0, 0, 3);
               return Next::Go;
             })
        .add({key::Enter}, "Enter", "Znacznik",
             [&](int) {
               ++marks;
               return Next::Go;
             })
        .quiet({'D', 'r', 'u', 'g', 'a'},
               [&](int k) {
                 typed += static_cast<char>(k);
                 return Next::Go;
               })
        .exit({key::Esc}, "Esc", "Wyjs`cie");
    f.keys->key(key::F2);
    c.press(*f.keys);
    f.keys->key(key::Esc);
    screen.run(nullptr);
    EXPECT_TRUE(f.keys->scriptDone());
    EXPECT_EQ(marks, c.queued);
    EXPECT_EQ(typed, "");
  }
}

// A wait box that stays while the caller works names the keys it is given
// (none by default) and gives the row back when it closes, with ZWIN or with
// its scope.
TEST(Dialogs, WaitBoxShowsItsOwnRowUntilItCloses) {
  UiFixture f;
  const auto row = [&f] { return f.con.screen().line(kStatusRow); };
  f.ui.status("F2-Okno, Esc-Wyjs`cie");
  const std::string before = row();
  {
    WaitBox box(f.ui, "przygotowanie danych");
    EXPECT_EQ(core::RTRIM(row()), "");
    {
      WaitBox lock(f.ui, "Rekord jest zaje`ty", "Esc-Rezygnacja");
      EXPECT_EQ(core::RTRIM(row()), "Esc-Rezygnacja");
    }
    EXPECT_EQ(core::RTRIM(row()), "");
  }
  EXPECT_EQ(row(), before);
  const int h = KOM5(f.ui, {"Kopiowanie"}, std::nullopt, std::nullopt, "Uwaga");
  EXPECT_EQ(core::RTRIM(row()), "");
  ZWIN(f.ui, h);
  EXPECT_EQ(row(), before);
}

// The wait box of a lock wait: nothing for the first half second, then the
// box naming the file and Esc, with Esc on the status line; other keys are
// dropped, Esc (or the console's close) gives up; the end of the wait puts
// the screen back.
TEST(Dialogs, TheLockWaitBoxShowsAfterAMomentAndEscGivesUp) {
  UiFixture f;
  f.ui.status("Enter-Edycja, Esc-Koniec");
  const std::string before = f.text();
  const std::string box = "Plik czas_p.dbf jest zajęty na innym stanowisku - czekam (Esc-Rezygnacja)";
  for (int giveUp : {key::Esc, key::Close}) {
    LockWaitBox w(f.ui);
    f.keys->key('x');
    EXPECT_TRUE(w.waiting("/dane/zunta/czas_p.dbf", 100));
    EXPECT_EQ(f.text(), before);
    EXPECT_FALSE(f.keys->scriptDone()) << "no key is read before the box shows";
    EXPECT_TRUE(w.waiting("/dane/zunta/czas_p.dbf", 600));
    EXPECT_TRUE(f.shows(box)) << f.text();
    EXPECT_NE(f.keys->line(24).find("Esc-Rezygnacja"), std::string::npos) << f.keys->line(24);
    EXPECT_TRUE(f.keys->scriptDone()) << "the x was dropped";
    f.keys->key(giveUp);
    EXPECT_FALSE(w.waiting("/dane/zunta/czas_p.dbf", 700));
    w.ended();
    EXPECT_EQ(f.text(), before);
  }
}
