// The service runs' functions reached by name: registered for the program
// only; the range and tables of the data-copy run left open for the caller,
// or a break out of the caller's sequence with nothing open.
#include "service_fixture.hpp"
#include "expr/compiler.hpp"
#include "expr/error.hpp"
#include "testkit/public_names.hpp"

namespace {

using namespace servicetest;

class PublicNames : public ServiceTest {
protected:
  Value call(const char* name, std::vector<Value> args = {}) { return expr::call(app().ctx, name, args); }
};

TEST_F(PublicNames, TheRunsStepsAreRegisteredForTheProgramOnly) {
  testkit::expectRegistered(app().registry, {{"DAJ_KDRAKT"}, {"INI_KDRAKT"}});
}

TEST_F(PublicNames, TheRangeAndTablesOfTheRun) {
  vars::Store::Frame frame(app().vars);
  for (const char* v : {"zakr", "tab", "indeks"}) app().vars.declarePrivate(v);
  // a cancelled range: nothing open
  keys->script("Esc");
  EXPECT_THROW(call("INI_KDRAKT", {Value(false)}), expr::Break);
  EXPECT_EQ(rt().openSetCount(), 0u);
  EXPECT_EQ(app().ws.find("DANEPLAC"), nullptr);
  // all employees: the tables stay open, MAIN selected by name
  keys->script("Enter");
  EXPECT_TRUE(call("INI_KDRAKT", {Value(false)}).isNil());
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(app().get("zakr").num(), 1);
  for (const char* alias : {"DANEPLAC", "MAIN", "SL", "DANE_WE", "BAZY_KD", "DANE_KD", "MAIN_2"})
    EXPECT_NE(app().ws.find(alias), nullptr) << alias;
  ASSERT_NE(app().ws.current(), nullptr);
  EXPECT_EQ(app().ws.current(), app().ws.find("MAIN"));
  rt().CLOSE_SET_("DANEPLAC");
  EXPECT_EQ(app().ws.find("MAIN_2"), nullptr);
  EXPECT_EQ(app().ws.find("MAIN"), nullptr);
  EXPECT_EQ(rt().openSetCount(), 0u);
}

TEST_F(PublicNames, WithNoRunTheEmployeesCopyDoesNothing) {
  EXPECT_TRUE(call("DAJ_KDRAKT", {Value::array({}), Value::array({}), Value::array({})}).isNil());
}

}  // namespace
