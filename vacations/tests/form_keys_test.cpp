// The period dialog and the posting dialog through the headless console:
// each names its keys on the bottom row through its key table, and each
// listed key acts.
#include "fixture.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "vacations/period_entry.hpp"
#include "worktime/screens.hpp"

namespace {

using namespace vactest;
using vacations::Counters;

// Drives the period entry for employee 2 with queued keys and checks what row 24 shows at each
// stop. Keys and looks are queued first, in the order they are to happen; period() then runs the
// dialogs, which consume them. The notes of both runs gather in one list, compared at the end.
class FormKeys : public VacationTest {
protected:
  void SetUp() override {
    VacationTest::SetUp();
    app().var("QOX_data") = Value(day(2026, 12, 1));
    app().var("wz_roz_ur") = Value(1);
    app().var("wz_nomin") = Value("08:00");
    employee(2);
    ASSERT_TRUE(main->lock(main->recno(), true));
    main->put("SL_KALEND", Value(std::string(1, upgrade::demo::calendarDict) + "01"));
    main->put("SL_ETAT", Value(std::string(1, upgrade::demo::fractionDict) + "01"));
    main->commit();
    main->unlock(main->recno());
  }
  // Counts rows from one, as wiersz_tab takes them; 0 means the code is not in the list.
  int annualRow() {
    int i = 0;
    for (const Value& r : *app().get("nieob").arr()) {
      ++i;
      if ((*r.arr())[2].str() == kAnnual) return i;
    }
    return 0;
  }
  // The period entry for employee 2 from Wednesday 23 December 2026 (week 4, column 3).
  int period() {
    employee(2);
    vars::Store::Frame frame(app().vars);
    app().vars.declarePrivate("rok") = Value(2026);
    app().vars.declarePrivate("miesiac") = Value(12);
    app().vars.declarePrivate("wiersz_tab") = Value(annualRow());
    app().vars.declarePrivate("bez_kas") = Value(true);
    app().ws.select(czas->number());
    return vacations::USTALENIE_DATY(app(), 4, 3, nullptr);
  }
  // An entry that starts with the bar had no mismatch between key table and row. The vector is
  // held by reference, so it must outlive the queued look.
  void note(std::vector<std::string>& rows) {
    look([this, &rows] {
      const ui::KeyTable* t = app().ui.activeKeys();
      rows.push_back(t ? ui::keyTableMismatch(*t, keys->line(24)) + "|" + core::TRIM(keys->line(24)) : "no key table");
    });
  }
};

TEST_F(FormKeys, ThePeriodDialogAndThePostingNameTheirKeys) {
  setBalances(2, {12480, 0, 0, 12000, 0});
  // Zero-based [3][2] is the week 4, column 3 that period() passes counted from one.
  ASSERT_EQ(worktime::monthGrid(2026, 12)[3][2], 23);
  const bool insert = app().reader.insertMode();
  bool toggled = false;
  std::vector<std::string> rows;
  note(rows);
  keys->script("Ins");
  // Runs between the two Ins presses; the second one switches the mode back.
  look([&] { toggled = app().reader.insertMode() != insert; });
  keys->script("Ins Esc");  // leaves the dialog, nothing written
  EXPECT_EQ(period(), 0);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(toggled);
  EXPECT_EQ(balances(2), (Counters{12480, 0, 0, 12000, 0}));

  note(rows);
  keys->script("Enter \"29122026\" Enter");
  note(rows);
  keys->script("Esc");  // does nothing in the posting
  note(rows);
  keys->script("Enter");
  EXPECT_EQ(period(), 2);
  EXPECT_TRUE(keys->scriptDone());
  const std::string dialog = "|Enter-Zatwierdzenie, Ins-Tryb wstawiania, Esc-Rezygnacja";
  EXPECT_EQ(rows, (std::vector<std::string>{dialog, dialog, "|Enter-potwierdzenie", "|Enter-potwierdzenie"}));
  // Two working days, the 23rd and the 29th, at 480 minutes each: 960 moves from the fourth
  // counter to the fifth, 12000 - 960 = 11040.
  EXPECT_EQ(balances(2), (Counters{12480, 0, 0, 11040, 960}));
  EXPECT_EQ(app().ui.activeKeys(), nullptr);
}

}  // namespace
