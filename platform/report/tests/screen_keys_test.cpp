// The composer's columns and conditions lists and its one-line dialogs name
// exactly their keys on the bottom row, and each key named does its work.
#include <gtest/gtest.h>

#include "core/strings.hpp"
#include "demo_fixture.hpp"
#include "expr/compiler.hpp"
#include "ui/screen.hpp"

namespace {

using reporttest::DemoReport;

class ComposerKeys : public DemoReport {
protected:
  std::vector<std::string> rows, why;
  void check() {
    rows.push_back(keys->line(ui::kStatusRow));
    const ui::KeyTable* t = ui->activeKeys();
    why.push_back(t ? ui::keyTableMismatch(*t, rows.back()) : "no key table");
  }
};

TEST_F(ComposerKeys, EachListAndDialogNamesItsKeys) {
  rt().vars().assign("extension", core::Value(".kyd"));
  std::string columns, conditions;
  auto c = [this] { check(); };
  // the columns: Numer, Nazwisko, Dzial` at the start
  keys->script("K").then(c);
  keys->script("Ins").then(c).script("End Enter");  // Etat added after Numer
  keys->script("F3 F6 F5");                         // summed, moved down and up again
  keys->script("F4").then(c).script("\"12\" Enter");  // its width
  keys->script("Enter").then(c).script("\"X\" Enter");  // its heading
  keys->script("Down Down Del");                    // Dzial` dropped
  keys->then([&] { columns = screen(); }).script("Esc");
  // the conditions: one added (Nazwisko = "K"), a second dropped
  keys->script("W").then(c).script("Ins Down Enter").then(c).script("Enter \"K\" Enter");
  keys->script("Ins Down Enter Enter \"N\" Enter Enter Del");
  keys->then([&] { conditions = screen(); }).script("Esc Esc");
  std::vector<core::Value> call = employeeCall();
  expr::call(rt().context(), "GENERUJ", call);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(why, std::vector<std::string>(6, ""));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].rfind("Ins-dodaj,Del-usuń,F5/F6-przesuń,F4-szerokość,F3-suma,Enter-nagłówek,Esc-koniec", 0), 0u)
      << rows[0];
  for (std::size_t i : {1, 5}) EXPECT_EQ(rows[i].rfind("↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja", 0), 0u) << rows[i];
  for (std::size_t i : {2, 3}) EXPECT_EQ(rows[i].rfind("Enter-Zatwierdzenie, Esc-Rezygnacja", 0), 0u) << rows[i];
  EXPECT_EQ(rows[4].rfind("Ins-dodaj warunek, Del-usuń warunek, Esc-koniec", 0), 0u) << rows[4];
  EXPECT_NE(columns.find(" Xtat                                        12   suma"), std::string::npos) << columns;
  EXPECT_EQ(columns.find("Dział"), std::string::npos) << columns;
  EXPECT_NE(conditions.find("Nazwisko             =  K "), std::string::npos) << conditions;
  EXPECT_EQ(conditions.find("=  N"), std::string::npos) << conditions;
  EXPECT_EQ(ui->activeKeys(), nullptr);
}

// The sort order's list, opened from the composer's menu, names its own keys
// (not the menu's "Esc-koniec (bez zapisu)"); the menu's row comes back when
// it closes.
TEST_F(ComposerKeys, TheSortListNamesItsOwnKeysAndGivesTheMenuItsRowBack) {
  rt().vars().assign("extension", core::Value(".kyd"));
  std::string menu, back;
  bool sortShown = false;
  keys->then([&] { menu = core::TRIM(keys->line(ui::kStatusRow)); });
  keys->script("S").then([this] { check(); }).then([&] { sortShown = screen().find("Rosnąco według numerów") != std::string::npos; });
  keys->script("Esc").then([&] { back = core::TRIM(keys->line(ui::kStatusRow)); });
  keys->script("Esc");
  std::vector<core::Value> call = employeeCall();
  expr::call(rt().context(), "GENERUJ", call);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(sortShown);
  EXPECT_EQ(menu, "Enter-wybór, Esc-koniec (bez zapisu)");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(why[0], "");
  EXPECT_EQ(core::TRIM(rows[0]), "↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja");
  EXPECT_EQ(back, menu);
}

}  // namespace
