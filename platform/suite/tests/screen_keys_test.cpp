// The suite's pick lists and choices over the demo employer name exactly
// their keys on the bottom row, and each key named does its work.
#include <gtest/gtest.h>

#include "expr/compiler.hpp"
#include "suite/company.hpp"
#include "suite/employee_runs.hpp"
#include "suite/employees.hpp"
#include "suite/payroll_values.hpp"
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
  EXPECT_EQ(rows[1].rfind("↑↓-Poruszanie, Ins-Oznacz/Anuluj, Enter-Potwierdzenie, F2-Grupa, Esc-Rezygnacja", 0), 0u)
      << rows[1];
  EXPECT_EQ(ui_->activeKeys(), nullptr);
}

TEST_F(ScreenKeys, TheRangeOrderAndItemChoicesNameTheirKeys) {
  // the range of a run: Esc runs nothing
  hb_->then(check).script("Esc");
  EXPECT_EQ(suite::GEN_MERVO(*rt_, "zus_write", Value(), "x", false).visited, 0);
  // the order and the employees of GEN: by number, all employees
  std::vector<Value> args(17);
  args[0] = Value("Test");
  args[5] = Value::array({Value(2), Value(1)});
  args[6] = Value::array({Value("Alfabetycznie"), Value("Numerami")});
  int visits = 0;
  args[12] = Value(core::makeBlock([&](std::span<Value>) {
    ++visits;
    return Value(" ");
  }));
  hb_->then(check).script("Down Up Down Enter").then(check).script("Enter");
  suite::GEN(*rt_, args);
  EXPECT_GT(visits, 0);
  // a payroll item
  suite::PayrollValues pv(*rt_);
  ASSERT_TRUE(pv.DANEPLAC(suite::kListAll));
  hb_->then(check).script("Down Down Up Enter");
  EXPECT_EQ(pv.SEL_SKL(6), 2);
  // a tax office: by its number typed, moves, Enter
  ASSERT_TRUE(rt_->OPEN_SET_("SKARBOWY", "S"));
  dbf::Area& sk = *rt_->workspace().find("SKARBOWY");
  for (auto [nr, name] : {std::pair{"1435", "US Warszawa"}, std::pair{"3011", "US L`o`dz`"}}) {
    sk.appendBlank();
    sk.put("nr_skarb", Value(nr));
    sk.put("nazwa", Value(name));
    sk.commit();
  }
  sk.unlockAll();
  hb_->then(check).script("\"30\" Down Up Enter");
  EXPECT_EQ(suite::FIND_SKARB(*rt_), "3011");
  EXPECT_TRUE(hb_->scriptDone());
  EXPECT_EQ(why, std::vector<std::string>(5, ""));
  ASSERT_EQ(rows.size(), 5u);
  for (const std::string& r : rows) EXPECT_EQ(r.rfind("↑↓-Poruszanie, Enter-Wybór, Esc-Rezygnacja", 0), 0u) << r;
  EXPECT_EQ(ui_->activeKeys(), nullptr);
}

}  // namespace
