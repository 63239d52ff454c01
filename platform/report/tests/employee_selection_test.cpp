/*
 * Drives the employee run with scripted keys and records which employees it reaches. The call's
 * arguments include a block that notes the surname and birth date of the current record, so the
 * order and extent of the run can be checked afterwards. The test runs with conditions, again with
 * the same conditions read from their file, then with none, and finally gives up.
 */
#include <gtest/gtest.h>

#include "demo_fixture.hpp"
#include "core/dates.hpp"
#include "core/polish.hpp"
#include "dbf/workspace.hpp"
#include "core/strings.hpp"
#include "suite/employee_runs.hpp"

namespace {

using core::Value;

// The employee-run engine's selection over its data columns, kept under the
// caller's extension.
class EmployeeSelection : public reporttest::DemoReport {
protected:
  // Shared by all runs of a test and not cleared between them, so it is checked right after the
  // first run.
  std::vector<core::Date> born;
  // The block keeps a reference to the list passed in, which must therefore outlive the run.
  std::vector<Value> genCall(std::vector<std::string>& seen) {
    std::vector<Value> a(17);
    a[0] = Value("Przebieg");
    a[2] = list({block("{|| VAL(main->nr_prac)}"), block("{|| main->nazwisko}"), block("{|| main->data_ur}")});
    a[3] = list({Value("0N5"), Value("0C25"), Value("0D10")});
    a[4] = list({Value("Nr prac."), Value("Nazwisko"), Value("Data urodzenia")});
    // The first menu entry, alphabetical, maps to order 2, so a plain Enter sorts by surname.
    a[5] = list({block("{|| 2}"), block("{|| 1}")});
    a[6] = list({Value("Alfabetycznie"), Value("Numerami")});
    a[12] = Value(core::makeBlock([this, &seen](std::span<Value>) {
      dbf::Area* m = rt().workspace().find("MAIN");
      seen.push_back(core::RTRIM(m->text("NAZWISKO")));
      born.push_back(m->get("DATA_UR").date());
      return Value(" ");
    }));
    a[14] = block("{|| .T.}");
    return a;
  }
};

TEST_F(EmployeeSelection, ConditionsChooseTheEmployeesAndComeBackFromTheirFile) {
  rt().vars().assign("extension", Value(".kya"));
  std::vector<std::string> seen;
  auto args = genCall(seen);
  // alphabetically; by conditions: surname = "K", born before 1990; saved as KA; run
  keys->script("Enter P U Ins Down Enter Enter \"K\" Enter");
  keys->script("Ins End Enter Down Down Enter \"01011990\" Enter Enter Esc");
  // Z saves under the typed name, which becomes KA.kya through the extension variable set above; W
  // starts the run.
  keys->script("Z \"ka\" Enter Space W");
  suite::GEN(rt(), args);
  EXPECT_TRUE(keys->scriptDone());
  // An empty list would let the loops and the sort check below pass without testing anything.
  ASSERT_FALSE(seen.empty());
  for (const std::string& s : seen) EXPECT_EQ(s[0], 'K') << s;
  for (const core::Date d : born) EXPECT_LT(d, core::makeDate(1990, 1, 1));
  // Compared through the Polish sort key, since plain byte order does not follow the Polish
  // alphabet.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(),
                             [](const std::string& a, const std::string& b) { return core::PL_(a) < core::PL_(b); }));

  // the same choice read back from its file
  std::vector<std::string> again;
  auto args2 = genCall(again);
  keys->script("Enter P O Enter W");
  suite::GEN(rt(), args2);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(again, seen);
  ASSERT_TRUE(std::filesystem::exists(hrDir() / "KA.kya"));

  // without conditions every employee; Esc gives up before any
  std::vector<std::string> all;
  auto args3 = genCall(all);
  keys->script("Enter P W");
  suite::GEN(rt(), args3);
  EXPECT_EQ(all.size(), 60u);
  std::vector<std::string> none;
  auto args4 = genCall(none);
  keys->script("Enter P Esc");
  suite::GEN(rt(), args4);
  EXPECT_TRUE(none.empty());
}

}  // namespace
