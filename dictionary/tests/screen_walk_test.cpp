// Every list of the dictionary through the headless console: its status
// row is its key table's, and each key it lists is pressed once.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "dictionary/data_sets.hpp"
#include "dictionary/functions.hpp"
#include "dictionary/categories.hpp"
#include "dictionary/item_list.hpp"
#include "dictionary_fixture.hpp"
#include "term/keys.hpp"
#include "ui/screen.hpp"

namespace dicttest {
namespace {

using core::Value;

// One key of a status row and the proof that it works. Empty keys mean nothing is pressed and the
// text must already be on the screen. The back keys must return to the walked screen, because the
// next case starts from there.
struct KeyCase {
  const char* name;   // as the status row lists it
  const char* keys;   // pressed on the screen
  const char* shown;  // then on the screen
  const char* back;   // back to the screen
};

// A complete visit to one screen: the open keys lead to it, the cases are tried there, and the
// leave keys close everything. For the item position that is "Enter F4" in and "Esc Esc Esc" out.
// Leave keys that stop short keep a window open, and surplus ones stay in the script. Both fail
// the walk.
struct Walk {
  const char* what;
  std::function<void()> call;  // runs the screens
  const char* open;            // from the first screen to the one walked
  // Must be in the order of the status row, since the names are compared as a whole list. A key
  // missing here or on the screen fails the walk.
  std::vector<KeyCase> cases;
  const char* leave;  // from the walked screen out of all
};

// Holds the small dictionary the screens show and the routine that plays a Walk. The records are
// stored once per test, so the walks of one test share them and see what earlier walks changed.
class ScreenWalk : public DictionaryTest {
protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    // The four tables stay open after set-up. A test has to close this set before starting screens
    // that open the tables themselves.
    ASSERT_TRUE(rt().OPEN_SET_("BAZY_KD | DANE_KD | ZESTAWY | ZEST_DK", "EEEE"));
    dbf::Workspace& w = rt().workspace();
    // Two items of category 2: A1 takes its values from dictionary A, B1 is a plain one. Having
    // two rows lets Down and Up move between them.
    add(w.select("DANE_KD"), {{{"kod_dk", Value("A1 ")},
                               {"nazwa", Value("Adres")},
                               {"kod_b", Value(2)},
                               {"slownik", Value(true)},
                               {"kod_slow", Value("A")},
                               {"zmiana", Value(true)}},
                              {{"kod_dk", Value("B1 ")}, {"nazwa", Value("Badanie")}, {"kod_b", Value(2)}}});
    add(w.select("ZESTAWY"), {{{"kod_zs", Value(1)}, {"nazwa", Value("Alfa")}, {"poziom_up", Value(1)}},
                              {{"kod_zs", Value(2)}, {"nazwa", Value("Beta")}, {"poziom_up", Value(2)}}});
    // Set 1, Alfa, holds A1 and then B1, so its first row can be deleted and Badanie still be
    // listed. Set 2, Beta, holds B1 alone.
    add(w.select("ZEST_DK"), {{{"kod_zs", Value(1)}, {"kod_dk", Value("A1 ")}, {"np", Value(1)}},
                              {{"kod_zs", Value(1)}, {"kod_dk", Value("B1 ")}, {"np", Value(2)}},
                              {{"kod_zs", Value(2)}, {"kod_dk", Value("B1 ")}, {"np", Value(1)}}});
  }
  // Appends one record per map and writes just the named fields. The map is sorted, so fields are
  // written in name order and not in the order listed.
  static void add(dbf::Area& a, const std::vector<std::map<std::string, Value>>& rows) {
    for (const auto& row : rows) {
      a.appendBlank();
      for (const auto& [f, v] : row) a.put(f, v);
      a.commit();
    }
  }
  // Queues all keys and checks first, and then starts the screens, which consume the queue while
  // they run. The checks therefore execute inside s.call(), and the comparisons after it see what
  // they collected.
  void walk(const Walk& s) {
    // Starts as a failure text, so a screen without an active key table is reported instead of
    // passing unnoticed.
    std::string status, mismatch = "no key table";
    std::vector<std::string> missing;
    // Runs once the open keys are used up, when the walked screen shows its status row. It
    // captures locals by reference, which holds because s.call() returns before this function
    // does.
    keys->script(s.open).then([&] {
      status = core::TRIM(keys->line(24));
      if (const ui::KeyTable* t = ui->activeKeys()) mismatch = ui::keyTableMismatch(*t, keys->line(24));
    });
    for (const KeyCase& c : s.cases) {
      keys->script(c.keys).then([&] {
        // Misses are collected with the screen's text instead of failing at once, so the remaining
        // keys still run and the screens close normally.
        if (!shows(c.shown)) missing.push_back(std::string(c.name) + ": " + screen());
      });
      keys->script(c.back);
    }
    keys->script(s.leave);
    s.call();
    EXPECT_EQ(mismatch, "") << s.what << ": " << status;
    std::vector<std::string> names;
    for (const KeyCase& c : s.cases) names.push_back(c.name);
    // The names are parsed back from the text the user sees, so the row on the screen is tested
    // and not just the table behind it.
    EXPECT_EQ(ui::statusKeys(status), names) << s.what << ": " << status;
    EXPECT_TRUE(missing.empty()) << s.what << ": " << (missing.empty() ? "" : missing.front());
    // Leftover keys mean that a screen closed earlier than the walk expected.
    EXPECT_TRUE(keys->scriptDone()) << s.what;
    EXPECT_TRUE(ui->windows().empty()) << s.what;
  }
};

TEST_F(ScreenWalk, DataSetScreens) {
  // Returns a call to be run later for the given mode. It closes the fixture's set first, and
  // captures the mode by value because the outer lambda has ended by the time the walk runs.
  auto sets = [this](int mode) {
    return [this, mode] {
      rt().CLOSE_SET_("BAZY_KD");
      dictionary::ZESTAW_D(app(), mode);
    };
  };
  // The walks run in this order on the same data. Questions such as deleting a whole set are left
  // with Esc so that later walks still find it. Del in the items list has no back keys, as the
  // walk stays on the list, where Badanie must be shown.
  const Walk walks[] = {
      {"maintenance", sets(1), "",
       {{"Enter", "Enter", "Edycja zestawu danych", "Esc"},
        {"F4", "F4", "Podaj nazwę zestawu danych:", "Esc"},
        {"Ins", "Ins", "Podaj nazwę zestawu danych:", "Esc"},
        {"Del", "Del", "Czy usunąć zestaw danych ?", "Esc"},
        {"Esc", "", "Wybierz zestaw", ""}},
       "Esc"},
      {"items", sets(1), "Enter",
       {{"Enter/F4", "F4", "Tryb wstawiania", "Esc"},
        {"Ins", "Ins", "Wskaż dane do zestawu", "Esc"},
        {"Del", "Del", "Badanie", ""},
        {"Esc", "", "Edycja zestawu danych", ""}},
       "Esc Esc"},
      {"picker", sets(1), "Enter Ins",
       {{"Enter/Ins", "Enter", "Wskaż dane do zestawu", "Enter"}, {"Esc", "", "Wskaż dane do zestawu", ""}},
       "Esc Esc Esc"},
      {"set name", sets(1), "F4",
       {{"\u2191\u2193", "", "Podaj nazwę zestawu danych:", ""},
        {"Enter", "", "Podaj nazwę zestawu danych:", ""},
        {"Esc", "", "Podaj nazwę zestawu danych:", ""}},
       "Esc Esc"},
      {"new set", sets(1), "Ins",
       {{"\u2191\u2193", "", "Podaj nazwę zestawu danych:", ""},
        {"Enter", "", "Podaj nazwę zestawu danych:", ""},
        {"Esc", "", "Podaj nazwę zestawu danych:", ""}},
       "Esc Esc"},
      {"item position", sets(1), "Enter F4",
       {{"Enter", "", "Edycja zestawu danych", ""},
        {"Ins", "Ins", "Edycja zestawu danych", "Ins"},
        {"Esc", "", "Edycja zestawu danych", ""}},
       "Esc Esc Esc"},
      {"review", sets(2), "", {{"Enter", "Enter", "Przegląd zestawu danych", "Esc"}, {"Esc", "", "Wybierz zestaw", ""}}, "Esc"},
      {"review items", sets(2), "Enter",
       {{"\u2191\u2193", "Down", "Przegląd zestawu danych", "Up"}, {"Esc", "", "Przegląd zestawu danych", ""}},
       "Esc Esc"},
      {"chooser",
       [this] {
         // Set 1 is the starting choice. The walk goes Down and Up again and leaves with Enter, so
         // it confirms the set it began with.
         app().vars.assign("kod_zestawu", Value(1));
         // Unlike the other walks, this call opens the tables itself, shared, before starting mode
         // 3. An ASSERT here leaves the lambda and not the test.
         ASSERT_TRUE(rt().OPEN_SET_("BAZY_KD | DANE_KD | ZESTAWY | ZEST_DK", "SSSS"));
         dictionary::ZESTAW_D(app(), 3);
       },
       "",
       {{"\u2191\u2193", "Down", "Wybierz zestaw", "Up"},
        {"Enter", "", "Wybierz zestaw", ""},
        {"Esc", "", "Wybierz zestaw", ""}},
       "Enter"},
  };
  for (const Walk& w : walks) walk(w);
  // The choice must still be Alfa after the chooser's Down, Up and Enter.
  EXPECT_EQ(app().get("kod_zestawu").num(), 1);
}

TEST_F(ScreenWalk, CategoryAndItemScreens) {
  // Adds a category beyond the built-in ones, so the list also has a user category. The set is
  // closed afterwards because the walks start the screens with no set left open by the test.
  addUserCategory(10, "Kursy");
  rt().CLOSE_SET_("BAZY_KD");
  auto items = [this] { dictionary::INST_DANYCH(app()); };
  // Leaving a form here goes back to the item list and not to the choice before it. The back keys
  // therefore repeat the whole way in: after Enter in the category choice, "Esc Ins Down Down
  // Enter" closes the form and opens that choice again.
  const Walk walks[] = {
      {"categories", [this] { dictionary::INST_BAZ(app()); }, "",
       {{"Enter/F4", "F4", "Zatwierdzenie", "Esc"},
        {"Ins", "Ins", "Podaj nazwę nowej kategorii danych", "Esc"},
        {"Del", "Del", "Kategoria danych", "Esc"},
        {"Esc", "", "Zmień/Dodaj kategorię danych", ""}},
       "Esc"},
      {"category name", [this] { dictionary::INST_BAZ(app()); }, "F4",
       {{"Enter", "", "Zmień/Dodaj kategorię danych", ""},
        {"Ins", "Ins", "Zmień/Dodaj kategorię danych", "Ins"},
        {"Esc", "", "Zmień/Dodaj kategorię danych", ""}},
       "Esc Esc"},
      {"new category", [this] { dictionary::INST_BAZ(app()); }, "Ins",
       {{"Enter", "", "Podaj nazwę nowej kategorii danych", ""},
        {"Ins", "Ins", "Podaj nazwę nowej kategorii danych", "Ins"},
        {"Esc", "", "Podaj nazwę nowej kategorii danych", ""}},
       "Esc Esc"},
      {"items", items, "",
       {{"Enter", "Enter", "Zatwierdzenie", "Esc"},
        {"Ins", "Ins", "Wybierz rodzaj danej", "Esc"},
        {"Del", "Del", "Czy chcesz usunąć daną kadrową ?", "Esc"},
        {"Esc", "", "Edycja danych kadrowych", ""}},
       "Esc"},
      {"kinds", items, "Ins",
       {{"\u2191\u2193", "Down", "Wybierz rodzaj danej", "Up"},
        {"Enter", "Enter", "Podaj parametry nowej danej kadrowej", "Esc Ins"},
        {"Esc", "", "Wybierz rodzaj danej", ""}},
       "Esc Esc"},
      {"dictionaries", items, "Ins Down Enter",
       {{"\u2191\u2193", "Down", "Wybierz słownik", "Up"},
        {"Enter", "Enter", "Podaj parametry nowej danej kadrowej", "Esc Ins Down Enter"},
        {"Esc", "", "Wybierz słownik", ""}},
       "Esc Esc"},
      {"categories of an item", items, "Ins Down Down Enter",
       {{"\u2191\u2193", "Down", "Wybierz kategorię danych", "Up"},
        {"Enter", "Enter", "Podaj parametry nowej danej kadrowej", "Esc Ins Down Down Enter"},
        {"Esc", "", "Wybierz kategorię danych", ""}},
       "Esc Esc"},
      {"item cell", items, "Enter",
       {{"Enter", "", "Edycja danych kadrowych", ""},
        {"Ins", "Ins", "Edycja danych kadrowych", "Ins"},
        {"Esc", "", "Edycja danych kadrowych", ""}},
       "Esc Esc"},
      {"new item", items, "Ins Enter",
       {{"\u2191\u2193", "", "Podaj parametry nowej danej kadrowej", ""},
        {"Enter", "", "Podaj parametry nowej danej kadrowej", ""},
        {"Esc", "", "Podaj parametry nowej danej kadrowej", ""}},
       "Esc Esc"},
      {"new dictionary item", items, "Ins Down Enter Enter",
       {{"Enter", "", "Podaj parametry nowej danej kadrowej", ""},
        {"Ins", "Ins", "Podaj parametry nowej danej kadrowej", "Ins"},
        {"Esc", "", "Podaj parametry nowej danej kadrowej", ""}},
       "Esc Esc"},
      {"shown names", items, "End Enter",
       {{"\u2191\u2193", "Down", "krótka", "Up"}, {"Enter", "Enter", "Edycja danych kadrowych", "Enter"}, {"Esc", "", "krótka", ""}},
       "Esc Esc"},
  };
  for (const Walk& w : walks) walk(w);
}

// The kind choice of a new item holds each kind with its category's name
// whole: a long name widens the box instead of being cut at its frame.
TEST_F(ScreenWalk, TheKindChoiceShowsEveryRowWhole) {
  dbf::Area& bazy = rt().workspace().select("BAZY_KD");
  bazy.setOrder(1);
  ASSERT_TRUE(bazy.seek(Value(1)));
  // Stored with the backtick notation for Polish letters, so "sl`ownikowe" is expected on the
  // screen as "słownikowe".
  bazy.put("opis", Value("Dane pojedyncze sl`ownikowe"));
  bazy.commit();
  rt().CLOSE_SET_("BAZY_KD");
  std::string shown;
  // The screen is copied between Ins and the two Esc, while the choice is still open. After the
  // call returns there would be nothing left to inspect.
  keys->script("Ins").then([&] { shown = screen(); }).script("Esc Esc");
  dictionary::INST_DANYCH(app());
  EXPECT_TRUE(keys->scriptDone());
  // The blank at the end matters: it shows that the name ends before the frame and has not lost
  // its last characters.
  EXPECT_NE(shown.find("Słownikowa    - Dane pojedyncze słownikowe "), std::string::npos) << shown;
}

}  // namespace
}  // namespace dicttest
