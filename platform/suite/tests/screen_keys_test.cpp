// The employee pick lists over the demo employer name exactly their keys on
// the bottom row, and each key named does its work.
#include <gtest/gtest.h>

#include "suite/employees.hpp"
#include "suite/runtime.hpp"
#include "suitetest/demo_suite.hpp"
#include "ui/screen.hpp"

namespace {

using core::Value;

class ScreenKeys : public suitetest::DemoSuite {
protected:
  void SetUp() override {
    DemoSuite::SetUp();
    ASSERT_TRUE(rt_->OPEN_SET_("MAIN | SLOWNIK", "SS"));
  }
  std::vector<std::string> rows, why;
  std::function<void()> check = [this] {
    rows.push_back(hb_->line(ui::kStatusRow));
    const ui::KeyTable* t = ui_->activeKeys();
    why.push_back(t ? ui::keyTableMismatch(*t, rows.back()) : "no key table");
  };
};

TEST_F(ScreenKeys, TheEmployeePickListsNameTheirKeys) {
  // one employee: down and up, the group (Esc in the dictionary list: all), Enter
  hb_->then(check).script("Down Down Up F2 Esc Enter");
  const std::string one = suite::WYB_PRAC(*rt_, "", 5);
  EXPECT_FALSE(one.empty());
  // several: two marked, one of them unmarked again
  hb_->then(check).script("Ins Ins Up Ins Enter");
  EXPECT_EQ(suite::chooseEmployees(*rt_, 5).size(), 1u);
  EXPECT_TRUE(hb_->scriptDone());
  EXPECT_EQ(why, std::vector<std::string>(2, ""));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].rfind("↑↓-Poruszanie, Enter-Wybór, F2-Grupa, Esc-Koniec", 0), 0u) << rows[0];
  EXPECT_EQ(rows[1].rfind("↑↓-Poruszanie, Ins-Oznacz/Anuluj, Enter-Potwierdz., F2-Grupa, Esc-Rezygn.", 0), 0u) << rows[1];
  EXPECT_EQ(ui_->activeKeys(), nullptr);
}

}  // namespace
