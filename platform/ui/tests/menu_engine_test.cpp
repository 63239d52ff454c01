#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <vector>

#include "core/error.hpp"
#include "fixture.hpp"
#include "ui/dialogs.hpp"
#include "ui/menu_engine.hpp"

using namespace ui;
namespace key = term::key;

namespace {
const char* kDefinition = R"(# test menu
title System VALDRIM - program ZUNTA
Kartoteki
  Dane kadrowe pracowniko`w | DANE_KADR
  Zestawy danych | ZESTAWY(1, "A b", .T.)
  -
  Parametry
    Parametry programu | PARAMETRY
Czas pracy
  Dzienny czas pracy | CZAS_PRACY
Pomoc | POMOC
)";
}  // namespace

TEST(MenuEngine, ParsesDefinition) {
  MenuTree t = parseMenu(kDefinition);
  EXPECT_EQ(t.title, "System VALDRIM - program ZUNTA");
  ASSERT_EQ(t.items.size(), 3u);
  ASSERT_EQ(t.items[0].children.size(), 4u);
  const MenuNode& z = t.items[0].children[1];
  EXPECT_EQ(z.function, "ZESTAWY");
  ASSERT_EQ(z.args.size(), 3u);
  EXPECT_EQ(z.args[0].num(), 1);
  EXPECT_EQ(z.args[1].str(), "A b");
  EXPECT_TRUE(z.args[2].logical());
  EXPECT_TRUE(t.items[0].children[2].separator);
  EXPECT_EQ(t.items[0].children[3].children[0].function, "PARAMETRY");
  EXPECT_EQ(t.items[2].function, "POMOC");
  for (const char* badText : {"A\n  B | X(\n", "A\n", "A | B C\n", "-\n", "A | F\n  B | G\n"})
    EXPECT_THROW(parseMenu(badText), std::runtime_error) << badText;
}

TEST(MenuEngine, StartsLeavesByNameAndAsksBeforeLeaving) {
  UiFixture f;
  MenuTree t = parseMenu(kDefinition);
  std::vector<std::string> started;
  auto run = [&](const std::string& name, std::span<const core::Value> args) {
    started.push_back(name + "/" + std::to_string(args.size()));
    if (name == "CZAS_PRACY") {
      ROZWIN_(f.ui, kStyleTitled, 0, 0, 22, 79, "Czas pracy", kSetFull);  // left open on purpose
      throw core::ToldError("Baza pracowniko`w jest pusta !");
    }
  };
  f.keys->then([&] { EXPECT_TRUE(f.shows("Kartoteki")) << f.text(); })
      .keys({key::Enter, key::Down, key::Enter})                        // Zestawy danych
      .keys({key::End, key::Enter, key::Enter})                          // Parametry > Parametry programu
      .keys({key::Esc, key::Right})                                      // to the next pull-down
      .keys({key::Enter})                                                // Czas pracy (throws)
      .then([&] { EXPECT_TRUE(f.shows("Baza pracowników jest pusta !")) << f.text(); })
      .keys({key::Enter, key::Esc, key::Esc})                            // message, pull-down, bar
      .then([&] { EXPECT_TRUE(f.shows("Czy zakończyć pracę z programem ?")) << f.text(); })
      .key('n')
      .keys({'p'})                                                       // Pomoc: a leaf on the bar
      .keys({key::Esc, key::Enter});                                     // default answer is no
  EXPECT_THROW(FEKRAN(f.ui, t, run), term::ScriptExhausted);
  EXPECT_EQ(started, (std::vector<std::string>{"ZESTAWY/3", "PARAMETRY/0", "CZAS_PRACY/0", "POMOC/0"}));

  UiFixture g;
  g.keys->keys({key::Esc, 't'});
  FEKRAN(g.ui, t, run);
  EXPECT_TRUE(g.ui.windows().empty());
  EXPECT_TRUE(g.keys->scriptDone());
}

TEST(MenuEngine, AnOptionLeavesTheTitleAndStatusLinesAsItFoundThem) {
  UiFixture f;
  MenuTree t = parseMenu(kDefinition);
  auto run = [&](const std::string&, std::span<const core::Value>) {
    DAJ_WZORZEC(f.ui, std::string_view("abc"), "Tekst szukania: ");
    f.ui.say(kTitleRow, 40, "resztki opcji", f.ui.color(kSetTitle, 1));
    f.ui.status("Enter-Edycja");
  };
  std::string title, status;
  f.keys->then([&] { title = f.keys->line(kTitleRow); })
      .keys({'c'})  // the pull-down of Czas pracy
      .then([&] { status = f.keys->line(kStatusRow); })
      .keys({key::Enter})  // Dzienny czas pracy
      .then([&] {
        EXPECT_EQ(f.keys->line(kTitleRow), title);
        EXPECT_EQ(f.keys->line(kStatusRow), status);
      })
      .keys({key::Esc, key::Esc, 't'});
  FEKRAN(f.ui, t, run);
  EXPECT_NE(title.find("System VALDRIM - program ZUNTA"), std::string::npos) << title;
  EXPECT_TRUE(f.keys->scriptDone());
}

TEST(MenuEngine, ALetterSharedByGroupsGoesFromOneToTheNext) {
  const char* definition = R"(title T
Kartoteki
  Dane | DANE
Czas pracy
  Dzienny | CZAS
Kalendarze
  Wzorce | WZORCE
Karty
  Miesie`czna | KARTA
)";
  MenuTree t = parseMenu(definition);
  struct Case {
    std::vector<int> keys;
    const char* started;
  } cases[] = {
      {{'k', key::Enter, key::Enter}, "DANE"},         // the first K group, opened by Enter
      {{'k', 'k', key::Enter, key::Enter}, "WZORCE"},  // a second press: the next one
      {{'K', 'k', 'K', key::Down, key::Enter}, "KARTA"},
      {{'k', 'k', 'k', 'k', key::Enter, key::Enter}, "DANE"},  // round to the first again
      {{'k', 'k', 'c', key::Enter}, "CZAS"},                   // a letter of one group opens it at once
      {{'k', key::Enter, key::Esc, 'k', key::Enter, key::Enter}, "DANE"},  // another key in between: the first again
  };
  for (const Case& c : cases) {
    UiFixture f;
    std::string started;
    for (int k : c.keys) f.keys->key(k);
    f.keys->keys({key::Esc, key::Esc, 't'});
    FEKRAN(f.ui, t, [&](const std::string& name, std::span<const core::Value>) { started += name; });
    EXPECT_EQ(started, c.started) << c.keys.size();
  }
}

namespace {

// A failed option is told by its kind, in Polish, naming the file; the
// technical text of the error never reaches the screen.
TEST(MenuEngine, AFailedOptionIsToldInPolishByItsKind) {
  struct Case {
    std::function<void()> fail;
    std::string shown;
  };
  const std::string f = "/dane/ZUNTA/czas_p.dbf";
  const std::vector<Case> cases = {
      {[&] { throw core::Error(core::ErrorKind::Lock, "open table", f, 0, "table is in use"); },
       "Plik " + f + " jest używany na innym stanowisku !"},
      {[&] { throw core::FormatError("open table", f, "bad header"); }, "Plik " + f + " jest uszkodzony !"},
      {[&] { throw core::IoError("open table", f, ENOENT); }, "Brak pliku " + f + " !"},
      {[&] { throw core::IoError("write", f, ENOSPC); }, "Brak miejsca na dysku na zapis pliku " + f + " !"},
      {[&] { throw core::IoError("open table", f, EROFS); }, "Brak prawa zapisu pliku " + f + " !"},
      {[&] { throw core::IoError("read", f, EIO); }, "Błąd odczytu lub zapisu pliku " + f + " (błąd systemu nr 5) !"},
      {[&] { throw std::out_of_range("vector::at"); }, "Niepoprawna wartość - operacja przerwana !"},
  };
  for (const Case& c : cases) {
    UiFixture u;
    MenuTree t = parseMenu("Opcje\n  Edycja | EDYCJA\n");
    std::string seen;
    u.keys->keys({key::Enter, key::Enter}).then([&] { seen = u.text(); }).keys({key::Enter, key::Esc, key::Esc, 't'});
    FEKRAN(u.ui, t, [&](const std::string&, std::span<const core::Value>) { c.fail(); });
    EXPECT_NE(seen.find(c.shown), std::string::npos) << seen;
    for (const char* english : {"table", "header", "such", "space", "vector", "open"})
      EXPECT_EQ(seen.find(english), std::string::npos) << english << "\n" << seen;
  }
}

}  // namespace
