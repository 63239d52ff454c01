// The monthly records' functions reached by name: registered for the program
// only, and what they answer with no editor open.
#include "fixture.hpp"
#include "expr/compiler.hpp"
#include "testkit/public_names.hpp"

namespace {

using namespace mtest;

class PublicNames : public MonthlyTest {};

TEST_F(PublicNames, TheEditorsStepsAreRegisteredForTheProgramOnly) {
  testkit::expectRegistered(app().registry, {{"DF_EW"}, {"ED_GETY"}, {"OBSLUZ_SL"}, {"PRZEP_TYMCZAS"}, {"ODCZYT_INF"},
                                            {"ZAPISZ_INF"}, {"ZROB_ALG"}, {"PRZEL_SUMY"}});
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
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value r = expr::call(app().ctx, c.name, c.args);
    EXPECT_EQ(r.type(), c.expected.type());
    if (c.expected.isNumber()) { EXPECT_EQ(r.num(), c.expected.num()); }
    if (c.expected.isLogical()) { EXPECT_EQ(r.logical(), c.expected.logical()); }
  }
}

}  // namespace
