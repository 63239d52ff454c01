// The register's functions reached by name: registered for the program only;
// the month grid of the calendar, and the archive run's steps with no run.
#include "fixture.hpp"
#include "expr/compiler.hpp"
#include "testkit/public_names.hpp"

namespace {

using namespace wttest;

class PublicNames : public RegisterTest {
protected:
  Value call(const char* name, std::vector<Value> args = {}) { return expr::call(app().ctx, name, args); }
};

TEST_F(PublicNames, TheRegistersStepsAreRegisteredForTheProgramOnly) {
  testkit::expectRegistered(app().registry,
                            {{"WYPELNIENIE_KALENDARZA"}, {"ED_UWAG"}, {"PRZED_WYK"}, {"WEWN"}, {"PO_WYK"}});
}

// kalendarz: six weeks from Monday, each day in two characters, blanks
// outside the month; the argument is not used.
TEST_F(PublicNames, TheCalendarMonthIsFilledForRokAndMiesiac) {
  struct Case {
    int year, month, week;
    const char* days;
  } cases[] = {
      {2026, 12, 1, "   1 2 3 4 5 6"}, {2026, 12, 5, "28293031      "}, {2026, 12, 6, "              "},
      {2021, 2, 1, " 1 2 3 4 5 6 7"},  {2021, 2, 4, "22232425262728"}, {2021, 2, 5, "              "},
      {2026, 3, 1, "             1"},  {2026, 3, 6, "3031          "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + " week " + std::to_string(c.week));
    vars::Store::Frame frame(app().vars);
    app().vars.declarePrivate("rok") = Value(c.year);
    app().vars.declarePrivate("miesiac") = Value(c.month);
    app().vars.declarePrivate("kalendarz") = Value();
    EXPECT_TRUE(call("WYPELNIENIE_KALENDARZA", {Value(nr(1))}).isNil());
    const Value k = app().get("kalendarz");
    ASSERT_TRUE(k.isArray());
    ASSERT_EQ(k.arr()->size(), 6u);
    std::string week;
    for (const Value& d : *(*k.arr())[static_cast<std::size_t>(c.week - 1)].arr()) week += d.str();
    EXPECT_EQ(week, c.days);
  }
}

TEST_F(PublicNames, TheArchiveStepsWithNoRunChooseNoYearAndDoNothing) {
  const std::size_t before = czas->recCount();
  EXPECT_FALSE(call("PRZED_WYK").logical());
  EXPECT_TRUE(call("WEWN").isNil());
  EXPECT_TRUE(call("PO_WYK").isNil());
  EXPECT_EQ(czas->recCount(), before);
}

}  // namespace
