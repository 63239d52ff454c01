// The dictionary word form in the whole program: leaving it with Esc releases
// the word's lock through the edit form's guard and changes nothing.
#include <gtest/gtest.h>

#include "suite/dictionary_editor.hpp"
#include "testkit/zunta_fixture.hpp"
#include "zunta/registry.hpp"

namespace {

class WordForm : public testkit::ZuntaTest {
protected:
  void SetUp() override { zunta::registerSubsystems(app()); }
};

TEST_F(WordForm, EscFromTheFormLeavesTheWordFree) {
  bool formShown = false;
  keys->script("Enter Ctrl+PgUp Enter").then([&] { formShown = shows("Zmiana s"); });
  keys->script("\"9\" Esc Esc Esc");
  suite::MODISLOW(app().rt, 3);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(formShown) << screen();
}

}  // namespace
