// The bottom row of the main menu bar, the month choice and the date form:
// each names exactly its keys within 80 columns, and each key it names does
// what it did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.hpp"
#include "ui/menu_engine.hpp"
#include "ui/period.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "vars/store.hpp"

namespace {

using core::Value;

struct KeyRows : UiFixture, ::testing::Test {
  std::vector<std::string> rows, why;
  // The status row now and what disagrees with the screen's key table.
  void check() {
    rows.push_back(keys->line(ui::kStatusRow));
    const ui::KeyTable* t = ui.activeKeys();
    why.push_back(t ? ui::keyTableMismatch(*t, rows.back()) : "no key table");
  }
};

TEST_F(KeyRows, TheMenuBarNamesItsKeys) {
  const ui::MenuTree t = ui::parseMenu(R"(title T
Kartoteki
  Dane | DANE
Czas pracy
  Dzienny | CZAS
Pomoc | POMOC
)");
  std::vector<std::string> started;
  auto run = [&](const std::string& name, std::span<const Value>) {
    started.push_back(name);
    ui.status("Enter-Edycja");
  };
  auto c = [this] { check(); };
  keys->then(c).script("Right Right Enter").then(c);  // Pomoc, a leaf on the bar; its line gone after it
  keys->script("Left Left Enter").then(c);            // the pull-down of Kartoteki names its own keys
  keys->script("Enter").then(c);                      // Kartoteki > Dane; the pull-down's line back after it
  keys->script("Esc").then(c).script("c Enter Esc");  // a letter opens Czas pracy > Dzienny
  keys->script("Down Esc Esc n").then(c).script("Esc t");
  ui::FEKRAN(ui, t, run);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(started, (std::vector<std::string>{"POMOC", "DANE", "CZAS"}));
  EXPECT_EQ(why, std::vector<std::string>(6, ""));
  ASSERT_EQ(rows.size(), 6u);
  const std::string bar = "←→-Poruszanie, Enter-Rozwiń, Litera-Grupa, Esc-Koniec pracy";
  const std::string pull = "↑↓-Poruszanie, Enter/Litera-Wybór, ←→-Inna grupa, Esc-Powrót";
  const std::vector<std::string> want{bar, bar, pull, pull, bar, bar};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].rfind(want[i], 0), 0u) << i << ": " << rows[i];
  EXPECT_EQ(ui.activeKeys(), nullptr);
}

struct FormRows : KeyRows {
  vars::Store vars;
  ui::Reader reader{ui};
  FormRows() { vars.assign("QOX_data", Value(core::makeDate(2026, 3, 15))); }
};

TEST_F(FormRows, TheMonthChoiceAndTheDatePairNameTheirKeys) {
  auto c = [this] { check(); };
  // Down to the year, Up to the month, Enter to the year, Ctrl+W takes it
  Value m(0);
  keys->then(c).script("Down Up Enter \"2025\" Up Ctrl+W");
  EXPECT_TRUE(ui::WYB_OKRESU(reader, vars, 8, 37, m));
  EXPECT_EQ(m.num(), 202503);
  Value m1(202601), m2(202602);
  keys->then(c).script("Esc");
  EXPECT_FALSE(ui::WYB_OKRESU(reader, vars, 8, 0, m1, &m2));
  EXPECT_EQ(m1.num(), 202601);
  Value a(core::makeDate(2026, 12, 1)), b(core::makeDate(2026, 12, 31));
  keys->then(c).script("Enter \"20\" Up Down Ctrl+W");
  EXPECT_TRUE(ui::readDatePair(ui, reader, a, b, {"A", "B", 0, {}, {}, {}}));
  EXPECT_EQ(core::DTOS(b.date()), "20261220");
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(why, std::vector<std::string>(3, ""));
  ASSERT_EQ(rows.size(), 3u);
  for (const std::string& r : rows) EXPECT_EQ(r.rfind("↑↓-Pole, Enter-Dalej, Ins-Tryb wstawiania, Ctrl_W-Zatwierdzenie, Esc-Rezygnacja", 0), 0u) << r;
  EXPECT_EQ(ui.activeKeys(), nullptr);
}

}  // namespace
