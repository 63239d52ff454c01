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
  ASSERT_TRUE(app().rt.OPEN_SET_("SLOWNIK", "S"));
  const std::string alias = app().rt.catalogue().find("SLOWNIK")->alias;
  dbf::Area* words = app().ws.find(alias);
  ASSERT_NE(words, nullptr);
  auto stored = [&] {
    std::string all;
    for (words->goTop(); !words->eof(); words->skip()) all += words->text("kod") + words->text("skrot") + words->text("nazwa") + "\n";
    return all;
  };
  const std::string before = stored();
  suite::MODISLOW(app().rt, 3);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_TRUE(formShown) << screen();
  // no word of the dictionary is left locked, and nothing typed was stored
  words = app().ws.find(alias);
  ASSERT_NE(words, nullptr);
  for (std::uint32_t r = 1; r <= words->table().recordCount(); ++r) EXPECT_FALSE(words->table().isLocked(r)) << r;
  EXPECT_EQ(stored(), before);
}

}  // namespace
