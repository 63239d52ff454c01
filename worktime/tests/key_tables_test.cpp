// The working-time entry's day prompt names its keys on the status row, as
// its key table makes it, and each listed key acts.
#include "fixture.hpp"

#include "core/strings.hpp"
#include "shell/startup.hpp"
#include "ui/screen.hpp"

namespace {

using namespace wttest;

TEST_F(Screens, TheDayPromptNamesItsKeysAndEachActs) {
  rt().CLOSE_SET_("MAIN");
  std::string status, mismatch = "no key table";
  bool list = false;
  look([&] {
    status = core::TRIM(row(24));
    if (const ui::KeyTable* t = app().ui.activeKeys()) mismatch = ui::keyTableMismatch(*t, row(24));
  });
  keys->script("\"01122026\" Enter");  // Enter takes the day: the employee list
  look([&] { list = shows("Edycja czasu pracy - wybierz pracownika"); });
  keys->script("Esc");
  shell::runPublic(app(), "CZAS_PRACY", {});
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(list);
  EXPECT_EQ(mismatch, "") << status;
  EXPECT_EQ(status, "Enter-potwierdzenie, Esc-rezygnacja");
  // Esc gives up at the prompt
  keys->script("Esc");
  shell::runPublic(app(), "CZAS_PRACY", {});
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_FALSE(shows("wybierz pracownika"));
}

}  // namespace
