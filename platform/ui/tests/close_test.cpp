// The console's close (its terminal gone, SIGHUP, SIGTERM) ends every kind of
// key loop, whatever the loop does with Esc: questions that insist on an
// answer, message and wait boxes, forms read again until they are taken,
// choices, pick lists, lists and screens that ignore Esc, the interruption
// look of a batch run. Each raises term::ConsoleClosed, keeps nothing typed,
// and gives back its windows, colours and status row on the way out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "ui/dialogs.hpp"
#include "ui/lists.hpp"
#include "ui/lock_wait.hpp"
#include "ui/param.hpp"
#include "ui/pick_list.hpp"
#include "ui/progress.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"
#include "vars/store.hpp"

namespace {

using namespace ui;
namespace key = term::key;
using core::Value;

struct Console {
  term::HeadlessBackend* keys = new term::HeadlessBackend;
  term::Console con{std::unique_ptr<term::Backend>(keys)};
  Ui ui{con};
  Reader reader{ui};
  vars::Store vars;
};

// A form read until it is taken: Esc only reads it again.
void insistingForm(Console& c, Value& v) {
  Screen s(c.ui);
  s.openWindow(kStyleDialog, 3, 3, 8, 40, "Wprowadz` dana`", kSetDialog);
  for (;;) {
    GetList list{Get::accessor("ILOSC", [&v] { return v; }, [&v](const Value& x) { v = x; }, 5, 10, "99999")};
    c.reader.readModal(list);
    if (c.reader.lastExit() != ReadExit::Escape) return;
  }
}

// A list over an array whose Esc does nothing.
void listIgnoringEsc(Console& c) {
  static const std::vector<std::string> rows{"pierwszy", "drugi", "trzeci"};
  int pos = 1;
  Screen s(c.ui);
  s.openWindow(kStyleDialog, 3, 3, 10, 40, "Lista", kSetPane);
  s.keys().quiet({key::Esc}, [](int) { return Next::Go; });
  Browse b(c.ui, 4, 4, 9, 39);
  attachArray(b, [] { return rows.size(); }, pos);
  b.addColumn("Nazwa", [&pos] { return Value(rows[static_cast<std::size_t>(pos - 1)]); }, 20);
  s.run(&b);
}

// A screen without a list whose only way out is Enter.
void screenIgnoringEsc(Console& c) {
  Screen s(c.ui);
  s.openWindow(kStyleDialog, 3, 3, 8, 40, "Okno", kSetDialog);
  s.keys().quiet({key::Esc}, [](int) { return Next::Go; }).add({key::Enter}, "Enter", "Dalej", [](int) {
    return Next::Stop;
  });
  s.run(nullptr);
}

}  // namespace

TEST(ConsoleClose, EveryKindOfKeyLoopEndsAtTheClose) {
  Value typed(12);
  const struct Case {
    const char* name;
    const char* keys;  // before the close
    std::function<void(Console&)> loop;
  } cases[] = {
      {"yes/no question", "Left Right", [](Console& c) { DECYZJA(c.ui, true, "Czy zapisac` zmiany ?"); }},
      {"buttons", "Right", [](Console& c) { ALERT_(c.ui, "Wybierz", {"A", "B"}); }},
      {"message box", "", [](Console& c) { KOM3(c.ui, "Komunikat"); }},
      {"titled message", "", [](Console& c) { KOM5(c.ui, {"Komunikat"}, std::nullopt, std::nullopt, "Komunikat", 0.0); }},
      {"wait box retrying", "", [](Console& c) {
         for (int i = 0; i < 1000; ++i) KOM2(c.ui, 0, 0, 1);
       }},
      {"summary", "", [](Console& c) { SKONCZYLEM(c.ui, {"Koniec"}); }},
      {"form read until taken", "\"34\" Esc \"5\" Esc \"6\"", [&typed](Console& c) { insistingForm(c, typed); }},
      {"choice", "Right", [](Console& c) {
         Screen s(c.ui);
         s.openWindow(kStyleDialog, 3, 3, 8, 40, "Wybierz", kSetDialog);
         Value v("T");
         WYBOR_OP(c.reader, 5, 5, v, {"Tak", "Nie"});
       }},
      {"menu", "Down Esc", [](Console& c) {
         MenuOptions o;
         o.row = 3;
         o.col = 3;
         for (int i = 0; i < 1000; ++i) MENU(c.ui, {"Jeden", "Dwa"}, o);
       }},
      {"pick list", "Down", [](Console& c) {
         TextChoice t{kStyleDialog, 3, 3, 8, 30, "Wybierz", kSetChoice, 4, 4, 7, 29, {"a", "b", "c"}, {}, 1};
         for (int i = 0; i < 1000; ++i) pickText(c.ui, t);
       }},
      {"list ignoring Esc", "Down Esc Esc", listIgnoringEsc},
      {"screen ignoring Esc", "Esc x Esc", screenIgnoringEsc},
      {"batch run's look", "", [](Console& c) {
         for (int i = 0; i < 1000; ++i) PRZERWANIE(c.ui, "", false);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Console c;
    c.ui.status("Enter-Edycja, Esc-Koniec");
    const std::string before = c.con.screen().dump();
    c.keys->script(std::string(k.keys) + " Close x y");
    EXPECT_THROW(k.loop(c), term::ConsoleClosed);
    EXPECT_TRUE(c.con.closed());
    EXPECT_TRUE(c.ui.windows().empty());
    EXPECT_EQ(c.con.screen().dump(), before);
    EXPECT_EQ(c.reader.active(), nullptr);
    // the keys after the close are never read, and no read gets any
    EXPECT_THROW(c.con.inkey(0), term::ConsoleClosed);
    EXPECT_THROW(c.con.inkey(std::nullopt), term::ConsoleClosed);
  }
  EXPECT_EQ(typed.num(), 12) << "nothing typed is kept";
}

// The lock wait's box gives the wait up at the close and never raises it
// inside the lock call that asks it; the next read outside does.
TEST(ConsoleClose, TheLockWaitBoxGivesTheWaitUpWithoutRaising) {
  Console c;
  LockWaitBox w(c.ui);
  EXPECT_TRUE(w.waiting("/dane/zunta/czas_p.dbf", 600));
  c.keys->script("Close");
  EXPECT_FALSE(w.waiting("/dane/zunta/czas_p.dbf", 700));
  EXPECT_FALSE(w.waiting("/dane/zunta/czas_p.dbf", 750));
  w.ended();
  EXPECT_TRUE(c.ui.windows().empty());
  EXPECT_THROW(c.con.inkey(0), term::ConsoleClosed);
}
