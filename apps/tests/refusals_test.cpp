// A refused value is never passed over in silence: the clerk is told in
// Polish what is allowed, and the value stays to be mended.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "shell/startup.hpp"
#include "testkit/zunta_fixture.hpp"
#include "worktime/entry_edit.hpp"
#include "zunta/registry.hpp"

namespace {

using core::Value;

class Refusals : public testkit::ZuntaTest {
protected:
  void SetUp() override { zunta::registerSubsystems(app()); }
  void option(const char* name, std::vector<Value> args = {}) { shell::runOption(app(), name, args); }
};

TEST_F(Refusals, EachRefusedValueIsToldWhatIsAllowed) {
  struct Case {
    const char* what;
    std::string keys;  // up to the refused value
    std::function<void()> start;
    std::string told;
    std::string rest;  // keys that leave
  };
  const std::vector<Case> cases = {
      {"an impossible day in the register's date question", "\"31022026\" Enter", [&] { option("CZAS_PRACY"); },
       "Niepoprawna data - dozwolone dni: od 1 do 28 !", "Esc Esc"},
      {"an impossible month in the register's date question", "\"15132026\" Enter", [&] { option("CZAS_PRACY"); },
       "Niepoprawna data - dozwolone miesiące: od 1 do 12 !", "Esc Esc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool told = false;
    std::string seen;
    keys->script(c.keys).then([&] {
      seen = screen();
      told = shows(c.told);
    });
    keys->script(c.rest);
    try {
      c.start();
    } catch (const term::ScriptExhausted&) {
    }
    EXPECT_TRUE(told) << seen;
    EXPECT_TRUE(keys->scriptDone()) << screen();
  }
}

// A day outside the calendar's month in "Wpisz datę" is refused with the
// month's first and last day.
TEST_F(Refusals, ADayOutsideTheCalendarsMonth) {
  ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | CZAS_P", "SSS"));
  vars::Store::Frame frame(app().vars);
  app().vars.declarePrivate("rok") = Value(2026);
  app().vars.declarePrivate("miesiac") = Value(2);
  dbf::Area& main = *app().ws.find("MAIN");
  main.goTop();
  dbf::Area& czas = *app().ws.find("CZAS_P");
  czas.goBottom();
  czas.skip();
  bool told = false;
  keys->script("\"15032026\" Enter").then([&] { told = shows("Dozwolone wartości: od 01.02.2026 do 28.02.2026 !"); });
  keys->script("Esc Esc");
  EXPECT_FALSE(worktime::DAJ_INS(app(), false));
  EXPECT_TRUE(told) << screen();
  rt().CLOSE_SET_("MAIN");
}

}  // namespace
