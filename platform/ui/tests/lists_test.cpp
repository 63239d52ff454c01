#include <gtest/gtest.h>

#include "fixture.hpp"
#include "ui/lists.hpp"

using namespace ui;
namespace key = term::key;

namespace {
const std::vector<std::string> kItems{"Alfa", "Beta", "Bravo", "Celina", "Bartek"};
const std::vector<bool> kAvail{true, false, true, true, true};
}  // namespace

TEST(PickList, LetterSearchSkipsUnavailableRows) {
  struct Case {
    std::vector<int> keys;
    int result;
  } cases[] = {
      {{'b', key::Enter}, 3},            // Beta is unavailable: Bravo
      {{'B', 'b', key::Enter}, 5},       // again: the next one, Bartek
      {{key::Down, key::Enter}, 3},      // moving skips Beta too
      {{key::End, key::Up, key::Enter}, 4},
      {{'c', key::Esc}, 0},
      {{'z', key::Enter}, 1},            // no such letter: stays
  };
  for (const auto& c : cases) {
    UiFixture f;
    for (int k : c.keys) f.keys->key(k);
    EXPECT_EQ(ACHOICE(f.ui, 5, 10, 9, 30, kItems, kAvail), c.result);
    EXPECT_TRUE(f.keys->scriptDone());
  }
  EXPECT_EQ(SZUK_ACHOICE(kItems, 3, 'b'), 5);
  EXPECT_EQ(SZUK_ACHOICE(kItems, 5, "b"), 2);  // wraps; availability aside
  EXPECT_EQ(SZUK_ACHOICE(kItems, 1, 'q'), 1);
}

TEST(PickList, HandlerDecides) {
  UiFixture f;
  std::vector<std::pair<int, int>> calls;
  auto handler = [&](int mode, int item, int) {
    calls.emplace_back(mode, item);
    int k = f.con.lastKey();
    if (k == key::Esc) return kAbort;
    if (k == key::Ins) return kSelect;
    if (k == 'c') return kGoto;
    return kContinue;
  };
  f.keys->keys({key::Up, key::Down, 'c', key::Enter, key::Ins});
  EXPECT_EQ(ACHOICE(f.ui, 5, 10, 9, 30, kItems, kAvail, handler), 4);
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0], std::make_pair(int(kHitTop), 1));
  EXPECT_EQ(calls[1], std::make_pair(int(kIdle), 3));
  EXPECT_EQ(calls[2], std::make_pair(int(kException), 3));
  EXPECT_EQ(calls[3], std::make_pair(int(kException), 4));  // Enter goes to the handler
  f.keys->key(key::Esc);
  EXPECT_EQ(ACHOICE(f.ui, 5, 10, 9, 30, kItems, kAvail, handler, 4), 0);
}

TEST(PickList, MenuHotKeysAndKeptWindow) {
  UiFixture f;
  const std::vector<std::string> items{"Brak sl`ownika", "Wskazanie pozycji sl`ownika"};
  f.keys->then([&] { EXPECT_TRUE(f.shows("Wybierz rodzaj")); EXPECT_TRUE(f.shows("Brak słownika")); }).key('w');
  MenuOptions plain;
  plain.row = 10;
  plain.col = 30;
  plain.title = "Wybierz rodzaj";
  EXPECT_EQ(MENU(f.ui, items, plain), 2);
  EXPECT_TRUE(f.ui.windows().empty());

  int win = 0;
  MenuOptions o;
  o.window = &win;
  o.extraKeys = {key::F4};
  f.keys->keys({key::Down, key::F4});
  EXPECT_EQ(MENU(f.ui, items, o), 2);
  EXPECT_EQ(f.con.lastKey(), key::F4);
  EXPECT_TRUE(f.ui.isOpen(win));
  f.keys->key(key::Esc);
  EXPECT_EQ(MENU(f.ui, items, o), 0);
  EXPECT_EQ(f.ui.windows().size(), 1u);  // the same window used again
  ZWIN(f.ui, win);
}
