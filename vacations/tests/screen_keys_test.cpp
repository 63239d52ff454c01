// The vacations' screens, pick lists and forms through the headless console:
// each status row lists exactly the keys of the screen shown, within 80
// columns, and each listed key is pressed once and does its work.
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "fixture.hpp"
#include "shell/startup.hpp"
#include "ui/screen.hpp"
#include "vacations/listing.hpp"
#include "vacations/screens.hpp"

namespace {

using namespace vactest;

class ScreenKeys : public VacationTest {
protected:
  // Checks the screen up at the next key read: its row against its table.
  void check() {
    keys->then([this] {
      const std::string row = keys->line(ui::kStatusRow);
      const ui::KeyTable* t = app().ui.activeKeys();
      rows.push_back(core::TRIM(row));
      why.push_back(t ? ui::keyTableMismatch(*t, row) : "no key table");
    });
  }
  void expectRows(const std::vector<std::string>& want) {
    EXPECT_EQ(why, std::vector<std::string>(want.size(), "")) << screen();
    EXPECT_EQ(rows, want);
    EXPECT_EQ(app().ui.activeKeys(), nullptr);
    EXPECT_TRUE(keys->scriptDone());
  }
  std::vector<std::string> rows, why;
};

const std::string kFormRow = "Enter-Zatwierdzenie, Ins-Tryb wstawiania, Esc-Rezygnacja";

TEST_F(ScreenKeys, TheAbsenceChecklist) {
  const std::size_t n = app().get("nieob").arr()->size();
  check();
  // Ins marks the first and moves down, Up back, F3 marks all, Enter takes them
  keys->script("Down Up Ins Up Ins F3 Enter");
  EXPECT_EQ(vacations::WSKAZ_NIEOBY(app()), "N" + std::string(n - 1, 'T'));
  check();
  keys->script("Ins Esc");
  EXPECT_EQ(vacations::WSKAZ_NIEOBY(app()), "");
  const std::string row = "↑↓/Znak-Wybór,Ins-Oznacz/Anuluj,F3-Wszystkie,Enter-Potwierdzenie,Esc-Rezygnacja";
  expectRows({row, row});
}

TEST_F(ScreenKeys, TheSummaryFormItsProgressAndItsList) {
  app().var("QOX_data") = Value(day(2026, 11, 20));
  app().var("QOX_alfa") = Value(false);
  addEntry(1, day(2026, 11, 2), kAnnual);
  // by name, employee 1, Wykonaj; the dates as offered, Ins twice
  keys->script("Enter Down Down Enter Enter");
  check();
  keys->script("Enter");
  check();
  keys->script("Ins Ins Enter Enter");
  check();
  keys->script("#0");
  check();
  keys->script("Esc");
  shell::runPublic(app(), "ZEST_ZBIOR", {});
  // Esc at the progress window: no list
  bool listed = false;
  keys->script("Enter Down Down Enter Enter Enter Enter Enter");
  check();
  keys->script("Esc");
  keys->onPresent([&] { listed = listed || shows("Zbiorczy wykaz"); });
  shell::runPublic(app(), "ZEST_ZBIOR", {});
  keys->onPresent({});
  EXPECT_FALSE(listed);
  // Esc in the form, and no to going on with the dates: no run
  bool asked = false;
  keys->script("Enter Down Down Enter Enter Enter Esc");
  keys->then([&] { asked = shows("Czy kontynuować wprowadzanie daty ?"); });
  keys->script("Right Enter");
  keys->onPresent([&] { listed = listed || shows("Przebieg działania"); });
  shell::runPublic(app(), "ZEST_ZBIOR", {});
  keys->onPresent({});
  EXPECT_TRUE(asked);
  EXPECT_FALSE(listed);
  expectRows({"↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja", kFormRow, "Esc-Przerwanie operacji",
              "Esc-Przerwanie operacji", "Esc-Przerwanie operacji"});
}

class LinkScreens : public ScreenKeys {
protected:
  void SetUp() override {
    ScreenKeys::SetUp();
    rt().CLOSE_SET_("MAIN");
    ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | KODY_NO | BAZY_KD | DANE_KD | URLOPY | FUNCTION | MAIN_2", "SSSSSSSE"));
    main = &area("MAIN");
    main2 = &area("MAIN_2");
    main->setRelation(*main2, "main->nr_prac");
    addBalanceItems();
  }
  // The row of a kind of the annual leave.
  dbf::Area& row(const char* kind) {
    dbf::Area& u = area("URLOPY");
    u.setOrder(2);
    EXPECT_TRUE(u.seek(Value(kAnnual + kind)));
    return u;
  }
};

TEST_F(LinkScreens, TheLinkEditorItsPickerAndTheConstantForm) {
  check();
  // Enter on the BDP row: the picker; a typed search and Enter link the item
  keys->script("Down Down Down Enter");
  check();
  keys->script("\"Urlop U_BD\" Enter");
  // the picker again, left by Ctrl+W and by Esc
  keys->script("Enter Ctrl+W Enter Esc");
  // the constant of the NOM row: a form of its own
  keys->script("Up Up Up Right Right Enter");
  check();
  keys->script("\"20\" Ins Ins Enter");
  // and again, given up by Esc
  keys->script("Enter \"30\" Esc");
  // F4, Ctrl+F4 and F10 each asked and given up
  keys->script("F4 Enter Ctrl+F4 Esc F10 Enter");
  // Del in the item column of the BDP row lets its item go
  keys->script("Down Down Down Left Del Enter Esc");
  vacations::EDYC_URL(app(), kAnnual);
  EXPECT_EQ(row("NOM").number("stala"), 20);
  EXPECT_EQ(core::TRIM(row("BDP").text("kod_dk")), "");
  expectRows({"Enter-Połącz,F4-Wypełnij,Ctrl+F4-Zeruj,Del-Odłącz,F10-Przelicz,Esc/Ctrl_W-Koniec",
              "Enter-Wybór, Esc/Ctrl_W-Wyjście", kFormRow});
}

TEST_F(LinkScreens, TheFullTimeDayForm) {
  setBalances(1, {26, 2, 1, 10, 3});
  app().var("symbol_eta") = Value(std::string("ETAT"));
  // F10, yes, employee 1 by name: the form of the full-time day, taken as offered
  keys->script("F10 Left Enter Down Down Enter Down Down Down Down Down Down Down Down Enter");
  check();
  keys->script("Ins Ins Enter F12 Esc");
  vacations::EDYC_URL(app(), kAnnual);
  EXPECT_EQ(balances(1), (vacations::Counters{12480, 960, 480, 4800, 1440}));
  expectRows({kFormRow});
}

}  // namespace
