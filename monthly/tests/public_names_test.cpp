// The monthly records' functions reached by name: registered for the program
// only, and what they answer with no editor open.
#include <algorithm>

#include "fixture.hpp"
#include "core/strings.hpp"
#include "monthly/fill.hpp"
#include "suite/payroll_values.hpp"
#include "suite/record_lock.hpp"
#include "expr/compiler.hpp"
#include "testkit/public_names.hpp"

namespace {

using namespace mtest;

class PublicNames : public MonthlyTest {};

TEST_F(PublicNames, TheEditorsStepsAreRegisteredForTheProgramOnly) {
  testkit::expectRegistered(app().registry, {{"DF_EW"}, {"ED_GETY"}, {"OBSLUZ_SL"}, {"PRZEP_TYMCZAS"}, {"ODCZYT_INF"},
                                            {"ZAPISZ_INF"}, {"ZROB_ALG"}, {"PRZEL_SUMY"}, {"EDYT_PRAC"}, {"ED_EW"},
                                            {"OPER_M"}, {"TWORZ_OB"}, {"IF_NAL_DNI"}, {"DAJ_NR_II"},
                                            {"WEZ_Z_PLAC"}, {"OBL_SUMY"}});
}

// Without an open editor there is nothing to read, write or show.
TEST_F(PublicNames, WithNoEditorOpenTheStepsGiveTheirDefaults) {
  struct Case {
    const char* name;
    std::vector<Value> args;
    Value expected;
  } cases[] = {
      {"DF_EW", {Value(4), Value(1)}, Value(0)}, {"OBSLUZ_SL", {}, Value(true)}, {"PRZEP_TYMCZAS", {}, Value(false)},
      {"ED_GETY", {}, Value()},                  {"ODCZYT_INF", {}, Value()},    {"ZAPISZ_INF", {}, Value()},
      {"ZROB_ALG", {}, Value()},                 {"PRZEL_SUMY", {}, Value()},
      {"ED_EW", {Value(4), Value(1)}, Value(1)}, {"EDYT_PRAC", {}, Value()},  {"OPER_M", {Value(3), Value(1), Value(0)}, Value(0)},
      {"OBL_SUMY", {Value("X01*2"), Value("Suma"), Value("06")}, Value(0)},
      {"WEZ_Z_PLAC", {Value::array({Value(0)}), Value::array({Value(0)})}, Value()},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value r = expr::call(app().ctx, c.name, c.args);
    EXPECT_EQ(r.type(), c.expected.type());
    if (c.expected.isNumber()) { EXPECT_EQ(r.num(), c.expected.num()); }
    if (c.expected.isLogical()) { EXPECT_EQ(r.logical(), c.expected.logical()); }
  }
}

// The fill's helpers over the tables and variables of a run, and its steps
// for the employee of the run: the presence codes, the counting item of a
// register kind, an absence's position, the payroll values of the presence
// kinds and one item's sums in the month record.
TEST_F(PublicNames, TheFillsStepsByName) {
  demoItems();
  monthly::FillSettings s;
  s.jakie = "13";
  s.from = core::makeDate(2026, 12, 1);
  s.to = core::makeDate(2026, 12, 31);
  {
    // overtime hours come from the payroll program
    suite::TableSet set(rt(), "TRANS_KD", "E");
    dbf::Area& t = area("TRANS_KD");
    for (t.goTop(); !t.eof(); t.skip())
      if (t.text("kod_sl") == kOvertime) t.put("kierunek", Value("K"));
    t.commit();
  }
  monthly::FillRun run(app(), s);
  run.askPayroll = [](const std::vector<std::string>&) { return true; };
  ASSERT_TRUE(run.prepare());
  auto call = [&](const char* name, std::vector<Value> args = {}) { return expr::call(app().ctx, name, args); };
  // TWORZ_OB appends the codes of the presence dictionary to t_obec
  app().vars.declarePrivate("t_obec") = Value::array({});
  EXPECT_TRUE(call("TWORZ_OB").logical());
  const Value t = app().get("t_obec");
  ASSERT_TRUE(t.isArray());
  std::vector<std::string> codes;
  for (const Value& v : *t.arr()) codes.push_back(core::textOr(v));
  EXPECT_EQ(codes, run.presenceCodes());
  ASSERT_FALSE(codes.empty());
  // IF_NAL_DNI: the counting item's czy_dziu, its czy_all into _czy_all
  app().vars.declarePrivate("_czy_all") = Value(true);
  EXPECT_TRUE(call("IF_NAL_DNI", {Value(kPresence)}).logical());
  EXPECT_FALSE(app().get("_czy_all").logical());
  app().vars.assign("_czy_all", Value(true));
  EXPECT_FALSE(call("IF_NAL_DNI", {Value("Q99")}).logical());
  EXPECT_TRUE(app().get("_czy_all").logical());  // left alone
  // DAJ_NR_II: the position of the code in nieob's third column
  app().vars.declarePrivate("nieob") =
      Value::array({Value::array({Value("U"), Value("Urlop"), Value(kVacation)}),
                    Value::array({Value("C"), Value("Choroba"), Value(kSick)})});
  EXPECT_EQ(call("DAJ_NR_II", {Value(kSick)}).num(), 2);
  EXPECT_EQ(call("DAJ_NR_II", {Value("Q99")}).num(), 0);
  // the run's steps for an employee with overtime in the payroll's input values
  dbf::Area& main = area("MAIN");
  suite::PayrollValues pay(rt());
  std::optional<double> overtime;
  for (main.goTop(); !main.eof() && !overtime; main.skip())
    if (main.number("status") > 0) overtime = pay.WEZ_WE(main.text("nr_prac"), "C2");
  ASSERT_TRUE(overtime);
  main.skip(-1);
  const std::string who = main.text("nr_prac");
  core::Array ob1(codes.size(), Value(1.0)), ob2(codes.size(), Value(1.0));
  const Value minutes = Value::array(ob1), days = Value::array(ob2);
  call("WEZ_Z_PLAC", {minutes, days});
  const auto at = static_cast<std::size_t>(std::find(codes.begin(), codes.end(), kOvertime) - codes.begin());
  ASSERT_LT(at, codes.size());
  EXPECT_DOUBLE_EQ((*minutes.arr())[at].num(), 1 + *overtime * 60);
  EXPECT_DOUBLE_EQ((*days.arr())[at].num(), 1);  // no days component for overtime
  // OBL_SUMY on the employee's month record: a formula over its own fields, and NOM
  run.employee();
  run.finish();
  dbf::Area& values = area("EW_MIES");
  values.setOrder(1);
  ASSERT_TRUE(values.seek(Value(who + "202612")));
  suite::RecordLock lock(values, values.recno());
  ASSERT_TRUE(lock.held());
  values.put("D01", Value(2));
  values.put("G01", Value(90));
  EXPECT_EQ(call("OBL_SUMY", {Value("X01*3"), Value("Razem praca"), Value("06")}).num(), 2);
  EXPECT_DOUBLE_EQ(values.number("D06"), 6);
  EXPECT_DOUBLE_EQ(values.number("G06"), 270);
  values.put("D05", Value(0));
  values.put("G05", Value(0));
  EXPECT_EQ(call("OBL_SUMY", {Value("NOM"), Value("Nominal"), Value("05")}).num(), 2);
  EXPECT_GT(values.number("D05"), 0);
  EXPECT_GT(values.number("G05"), 0);
  values.commit();
}

}  // namespace
