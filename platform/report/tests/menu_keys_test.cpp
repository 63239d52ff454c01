// The composer's and the employee selection's menus through the headless
// console: the bottom row is their key table's, and each listed key acts.
#include <gtest/gtest.h>

#include "core/strings.hpp"
#include "demo_fixture.hpp"
#include "suite/employee_runs.hpp"
#include "ui/screen.hpp"

namespace {

using core::Value;

class MenuKeys : public reporttest::DemoReport {
protected:
  // The row the screen shows at the bottom and what its key table says of it.
  void checkRow(std::vector<std::string>& rows) {
    keys->then([this, &rows] {
      const ui::KeyTable* t = ui->activeKeys();
      const std::string status = keys->line(24);
      rows.push_back(t ? ui::keyTableMismatch(*t, status) + "|" + core::RTRIM(status) : "no key table");
    });
  }
};

TEST_F(MenuKeys, TheComposerMenuNamesItsKeys) {
  rt().vars().assign("extension", Value(".kyd"));
  std::vector<std::string> rows;
  checkRow(rows);
  keys->script("Enter");  // the first item: the columns, left with Esc
  keys->script("Esc");
  checkRow(rows);
  keys->script("Esc");
  std::vector<Value> args = employeeCall();
  expr::call(rt().context(), "GENERUJ", args);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(rows, (std::vector<std::string>(2, "|Enter-wybór, Esc-koniec (bez zapisu)")));
}

TEST_F(MenuKeys, TheEmployeeSelectionMenuNamesItsKeys) {
  rt().vars().assign("extension", Value(".kya"));
  std::vector<Value> a(17);
  a[0] = Value("Przebieg");
  a[2] = list({block("{|| main->nazwisko}")});
  a[3] = list({Value("0C25")});
  a[4] = list({Value("Nazwisko")});
  a[5] = list({block("{|| 2}"), block("{|| 1}")});
  a[6] = list({Value("Alfabetycznie"), Value("Numerami")});
  a[12] = block("{|| ' '}");
  a[14] = block("{|| .T.}");
  std::vector<std::string> rows;
  keys->script("Enter P");  // the order, the employees by conditions
  checkRow(rows);
  keys->script("Enter Esc");  // the conditions, left at once
  checkRow(rows);
  keys->script("Esc");
  suite::GEN(rt(), a);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(rows, (std::vector<std::string>(2, "|Enter-wybór, Esc-rezygnacja")));
}

}  // namespace
