// The dictionary pick lists and the word editor through the headless
// console: each status row is its key table's, and each key it lists is
// pressed once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "core/strings.hpp"
#include "suite/dictionaries.hpp"
#include "suite/dictionary_editor.hpp"
#include "suite/runtime.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "term/keys.hpp"
#include "ui/screen.hpp"
#include "ui/ui.hpp"

#include "suitetest/demo_suite.hpp"

namespace {

namespace key = term::key;

struct KeyCase {
  const char* name;   // as the status row lists it
  const char* keys;   // pressed on the screen
  const char* shown;  // then on the screen
  const char* back;   // back to the screen
};

class DictionaryScreens : public suitetest::DemoSuite {
protected:
  void SetUp() override {
    DemoSuite::SetUp();
    ASSERT_TRUE(rt_->login("ADMIN", ""));
  }
  bool shows(std::string_view text) {
    for (int r = 0; r < 25; ++r)
      if (hb_->line(r).find(text) != std::string::npos) return true;
    return false;
  }
  void walk(const char* what, const std::function<void()>& call, const char* open, const std::vector<KeyCase>& cases,
            const char* leave) {
    std::string status, mismatch = "no key table";
    std::vector<std::string> missing;
    hb_->script(open).then([&] {
      status = core::TRIM(hb_->line(24));
      if (const ui::KeyTable* t = ui_->activeKeys()) mismatch = ui::keyTableMismatch(*t, hb_->line(24));
    });
    for (const KeyCase& c : cases) {
      hb_->script(c.keys).then([&] {
        if (!shows(c.shown)) missing.push_back(c.name);
      });
      hb_->script(c.back);
    }
    hb_->script(leave);
    call();
    EXPECT_EQ(mismatch, "") << what << ": " << status;
    std::vector<std::string> names;
    for (const KeyCase& c : cases) names.push_back(c.name);
    EXPECT_EQ(ui::statusKeys(status), names) << what << ": " << status;
    EXPECT_TRUE(missing.empty()) << what << ": " << (missing.empty() ? "" : missing.front());
    EXPECT_TRUE(hb_->scriptDone()) << what;
    EXPECT_TRUE(ui_->windows().empty()) << what;
  }
};

TEST_F(DictionaryScreens, PickListsAndTheWordEditor) {
  suite::Dictionaries d(*rt_);
  std::string chosen = "-";
  walk("dictionaries", [&] { chosen = d.POBSLOWNIK(10, 50); }, "",
       {{"\u2191\u2193", "Down", "DZIAL", "Up"}, {"Enter", "", "DZIAL", ""}, {"Esc", "", "DZIAL", ""}}, "Enter");
  EXPECT_EQ(chosen, "A  ");
  walk("words", [&] { chosen = d.POBSLOWO(10, 21, 10, "A"); }, "",
       {{"\u2191\u2193", "Down", "UO", "Up"}, {"Enter", "", "UO", ""}, {"Esc", "", "UO", ""}}, "Esc");
  EXPECT_EQ(chosen, "");
  walk("word editor", [&] { suite::MODISLOW(*rt_, 3); }, "Enter",
       {{"Ins", "Ins", "Dopisanie słowa", "Esc"},
        {"Enter", "Enter", "Zmiana słowa", "Esc"},
        {"Del", "Del", "Czy usunąć słowo", "N"},
        {"Esc", "", "Słownik:", ""}},
       "Esc Esc");
  walk("word form", [&] { suite::MODISLOW(*rt_, 3); }, "Enter Enter",
       {{"Enter", "", "Zmiana słowa", ""},
        {"Ctrl_W/PgDn/PgUp", "PgDn", "Słownik:", "Enter"},  // stores the word and ends the form
        {"Ins", "Ins", "Zmiana słowa", "Ins"},
        {"Esc", "", "Zmiana słowa", ""}},
       "Esc Esc Esc");
}

// A new word stored with a blank short name, by any key that stores it (the
// code's two characters move on to the short name; Enter stores from the last
// field), is refused with its message; the form comes back with what was
// typed, standing on the short name, and the word is stored once its short
// name is given there.
TEST_F(DictionaryScreens, AWordWithoutItsShortNameIsRefusedWhateverKeyStoresIt) {
  for (const char* store : {"PgDn", "PgUp", "Ctrl+W", "Enter Enter Enter Enter Enter"}) {
    std::string refused, back;
    hb_->script("Enter Ins \"77\"");
    hb_->script(store).then([&] { refused = hb_->text(); });
    hb_->script("Enter").then([&] { back = hb_->text(); });
    hb_->script("\"NOWY\" PgDn Esc Esc");
    suite::MODISLOW(*rt_, 3);
    EXPECT_TRUE(hb_->scriptDone()) << store;
    EXPECT_NE(refused.find("Skrót słowa nie może być pusty !"), std::string::npos) << store << "\n" << refused;
    EXPECT_NE(back.find("Dopisanie słowa"), std::string::npos) << store << "\n" << back;
    suite::Word w;
    ASSERT_TRUE(suite::readWord(*rt_, 'A', "77", w)) << store;
    EXPECT_EQ(core::TRIM(w.skrot), "NOWY") << store;
    ASSERT_EQ(suite::deleteWord(*rt_, 'A', "77"), suite::WordResult::Done) << store;
  }
}

// A caller's status text names the keys it bound: those that act are
// listed with its labels, and act.
TEST_F(DictionaryScreens, TheDictionaryPickListListsTheKeysItsCallerBound) {
  int pressed = 0;
  con_->setKey(key::F8, core::Value(core::makeBlock([&](std::span<core::Value>) {
    ++pressed;
    return core::Value();
  })));
  suite::Dictionaries d(*rt_);
  std::string chosen = "-", row;
  hb_->then([&] { row = hb_->line(24); });
  walk("bound", [&] { chosen = d.POBSLOWNIK(10, 50, {}, "Enter-Wybo`r, F8-Odl`a`czenie, F9-Inne, Esc-Powro`t"); }, "",
       {{"Enter", "", "DZIAL", ""}, {"F8", "F8", "DZIAL", ""}, {"Esc", "", "DZIAL", ""}}, "Esc");
  EXPECT_EQ(chosen, "");
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(core::TRIM(row), "Enter-Wybór, F8-Odłączenie, Esc-Powrót");
}

}  // namespace
