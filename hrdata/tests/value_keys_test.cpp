// The one-value entries of the data-set screen through the headless console:
// the typed value, the vacation balance and the status list each name their
// keys on the bottom row through their key table, and each listed key acts.
#include <gtest/gtest.h>

#include "core/dates.hpp"
#include "core/strings.hpp"
#include "hrdata_fixture.hpp"
#include "ui/screen.hpp"

namespace {

using core::Value;

class ValueKeys : public hrtest::HrTest {
protected:
  void SetUp() override {
    HrTest::SetUp();
    // the first employee of the pick list (by name), employed
    ASSERT_TRUE(rt().OPEN_SET_("MAIN", "E"));
    dbf::Area& m = main();
    m.setOrder("MAINNAZW");
    m.goTop();
    first = m.text("nr_prac");
    m.put("status", Value(1));
    m.put("stat_obl", Value(1));
    m.commit();
    rt().CLOSE_SET_("MAIN");
  }
  Value field(const char* table, const char* f) {
    EXPECT_TRUE(rt().OPEN_SET_(table, "S"));
    dbf::Area& a = area(table);
    a.setOrder(1);
    EXPECT_TRUE(a.seek(Value(first)));
    const Value v = a.get(f);
    rt().CLOSE_SET_(table);
    return v;
  }
  void note() {
    keys->then([this] {
      const ui::KeyTable* t = ui->activeKeys();
      rows.push_back(t ? ui::keyTableMismatch(*t, keys->line(ui::kStatusRow)) + "|" +
                             core::RTRIM(keys->line(ui::kStatusRow))
                       : "no key table");
    });
  }
  std::string first;
  std::vector<std::string> rows;
};

TEST_F(ValueKeys, EachEntryNamesItsKeysAndEachActs) {
  const Value surname = field("MAIN", "nazwisko");
  const Value balance = field("MAIN_2", "U_BDP_1");
  keys->script("Enter Ctrl+PgUp Enter Enter");  // the set screen, the surname
  note();
  keys->script("Esc Enter");  // left unchanged, opened again
  note();
  keys->script("Ctrl+Y \"Zawadzka\" Enter F3");  // cleared, typed; the status list
  note();
  keys->script("Esc Esc Down Down Down Enter Enter");  // the status kept; the vacation set, its balance
  note();
  keys->script("Ins Ins Esc Esc Esc Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  const std::string typed = "|Enter-Potwierdzenie, Ctrl_Y-Kasowanie zawartości pola, Esc-Rezygnacja";
  EXPECT_EQ(rows, (std::vector<std::string>{typed, typed, "|Enter-Wybór, Esc-rezygnacja",
                                            "|Enter-Zatwierdzenie, Ins-Tryb wstawiania, Esc-Rezygnacja"}));
  EXPECT_NE(surname.str().substr(0, 8), "Zawadzka");
  EXPECT_EQ(core::RTRIM(field("MAIN", "nazwisko").str()), "Zawadzka");
  EXPECT_EQ(field("MAIN", "status").num(), 1);
  EXPECT_EQ(field("MAIN_2", "U_BDP_1").num(), balance.num());
  EXPECT_EQ(ui->activeKeys(), nullptr);
}

// The pick list and the set chooser name their own keys, also when the set
// chooser comes back after the set screen and the pick list after the sets.
TEST_F(ValueKeys, ThePickListAndTheSetChooserNameTheirKeys) {
  note();  // the pick list
  keys->script("Enter");
  note();  // the set chooser
  keys->script("Ctrl+PgUp Enter Esc");
  note();  // the set chooser again
  keys->script("Esc");
  note();  // the pick list again
  keys->script("Esc");
  hrdata::EDYCJA_P(app());
  EXPECT_TRUE(keys->scriptDone());
  ASSERT_EQ(rows.size(), 4u);
  for (const std::string& r : rows) EXPECT_EQ(r.substr(0, r.find('|')), "") << r;
  EXPECT_EQ(rows[1], "|↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja");
  EXPECT_EQ(rows[2], rows[1]);
  EXPECT_EQ(rows[3], rows[0]);
  EXPECT_EQ(ui->activeKeys(), nullptr);
}

}  // namespace
