#include <gtest/gtest.h>

#include "read_fixture.hpp"
#include "term/headless.hpp"
#include "ui/param.hpp"
#include "ui/progress.hpp"
#include "vars/store.hpp"

using namespace ui;
namespace key = term::key;

namespace {

struct Fixture : ReadFixture {
  std::string at(int r, int c, int n) {
    std::u32string u;
    for (int i = c; i < c + n; ++i) u += con.screen().cell(r, i).ch;
    return term::encodeUtf8(u);
  }
};

}  // namespace

// The parameter-form loop as the programs write it: edit option `opcja`,
// then let INC_OPCJE move by the ending key.
TEST(ParamForm, OptionsMovedByEndingKeysAndAcceptedOrAbandoned) {
  Fixture f;
  // the edited width is a memory variable, which the check text reads
  core::Value& width = f.vars.declarePrivate("x_width");
  width = core::Value::number(80, 3, 0);
  core::Value emph = core::Value::number(2, 1, 0), on = core::Value(false);
  const std::vector<std::string> labels{"Brak", "Pogrubienie", "Podkres`lenie"};
  auto run = [&] {
    int opcja = 1;
    int edits = 0;
    for (;; ++edits) {
      switch (opcja) {
        case 1: READ_PAR(f.reader, 5, 30, width, "999", Check("x_width > 0")); break;
        case 2: WYBOR_OP(f.reader, 6, 30, emph, labels); break;
        case 3: WYBOR_OP(f.reader, 7, 30, on); break;
      }
      if (INC_OPCJE(f.con, opcja, 3, 0)) break;
    }
    return edits + 1;
  };
  // "000" is refused by the check; "132" fills the field, Enter moves on; Down
  // on option 2 after stepping the label; Up back; Down twice; T answers yes;
  // Enter on the last option finishes
  f.hb->type("000")
      .key(key::Enter)
      .type("132")
      .key(key::Enter)
      .key(key::Right)
      .then([&] { EXPECT_EQ(f.at(6, 30, 13), "Podkreślenie "); })
      .key(key::Up)
      .key(key::Down)
      .key(key::Down)
      .type("t")
      .key(key::Enter);
  EXPECT_EQ(run(), 5);
  EXPECT_EQ(f.con.lastKey(), key::Enter);
  EXPECT_EQ(width.num(), 132);
  EXPECT_EQ(emph.num(), 3);
  EXPECT_TRUE(on.logical());
  EXPECT_EQ(f.at(7, 30, 3), "Tak");

  // Esc abandons: the value being edited comes back, INC_OPCJE finishes
  f.hb->key(key::Down).key(key::Left).key(key::Esc);
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(f.con.lastKey(), key::Esc);
  EXPECT_EQ(emph.num(), 3);

  // Ctrl+W accepts from any option
  f.hb->key(key::CtrlW);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(f.con.lastKey(), key::CtrlW);
}

TEST(ParamForm, IncOpcjeMoves) {
  Fixture f;
  struct Case {
    int key, from, to;
    bool done;
  };
  const Case cases[] = {{key::Up, 1, 1, false},   {key::Up, 3, 2, false},     {key::Down, 5, 5, false},
                        {key::Tab, 2, 3, false},  {key::Enter, 4, 5, false},  {key::Enter, 5, 5, true},
                        {key::PgDn, 1, 5, false}, {key::CtrlW, 2, 2, true},   {key::Esc, 3, 3, true},
                        {key::Close, 1, 1, true}, {key::F2, 2, 2, false}};
  for (const Case& c : cases) {
    f.con.setLastKey(c.key);
    int opcja = c.from;
    EXPECT_EQ(INC_OPCJE(f.con, opcja, 5), c.done) << c.key;
    EXPECT_EQ(opcja, c.to) << c.key;
  }
}

TEST(Progress, TraceWindowBarsAndInterruption) {
  Fixture f;
  Progress p(f.ui);
  TRACE_CLOS(p);  // never opened: nothing happens
  std::string before = f.con.screen().dump();
  TRACE_OPEN(p, f.vars, " Aktualnie przetwarzany pracownik: ", std::string(37, ' '), 12);
  int y = static_cast<int>(f.vars.find("tr_y")->num()), x = static_cast<int>(f.vars.find("tr_x")->num());
  EXPECT_EQ(y, 12);
  EXPECT_EQ(f.at(12, x - 11, 11), "pracownik: ");
  TRACE_CLOS(p);
  EXPECT_EQ(f.con.screen().dump(), before);

  p.openBars("Przeliczanie", true);
  p.overall(1, 2);
  p.item(3, 3);
  EXPECT_NE(f.con.screen().line(10).find("50%"), std::string::npos);
  EXPECT_NE(f.con.screen().line(12).find("100%"), std::string::npos);
  p.closeBars();
  EXPECT_EQ(f.con.screen().dump(), before);

  EXPECT_FALSE(PRZERWANIE(f.ui, ""));  // nothing typed: no wait
  f.con.keyboard("ab");
  EXPECT_FALSE(PRZERWANIE(f.ui, ""));
  f.con.keyboard("a\x1b");
  EXPECT_TRUE(PRZERWANIE(f.ui, "", true));
}

// The same form through the helper: which options were edited, in order,
// and the key that finished it.
TEST(ParamForm, HelperRunsTheOptionsInTheOrderOfTheKeys) {
  struct Case {
    const char* script;
    int first;
    std::vector<int> edited;
    int last;
    double width;
  };
  const Case cases[] = {
      {"\"132\" Enter Enter Enter Enter", 1, {1, 2, 3, 4}, key::Enter, 132},
      {"Down Up \"000\" Enter \"132\" Enter Ctrl+W", 1, {1, 2, 1, 2}, key::CtrlW, 132},  // 000 refused by the check
      {"PgDn Enter", 1, {1, 4}, key::Enter, 80},
      {"Esc", 3, {3}, key::Esc, 80},
  };
  for (const Case& c : cases) {
    Fixture f;
    core::Value& width = f.vars.declarePrivate("x_width");
    width = core::Value::number(80, 3, 0);
    core::Value emph = core::Value::number(2, 1, 0), on = core::Value(false);
    std::vector<int> edited;
    ParamForm form(f.reader);
    form.field(5, 30, width, "999", Check("x_width > 0"));
    form.choice(6, 30, emph, {"Brak", "Pogrubienie"});
    form.choice(7, 30, on);
    form.custom([&] {
      f.ui.say(8, 30, "4", f.ui.color(kSetDialog, 1));
      f.con.inkey(0);
    });
    form.afterEdit = [&](int o) { edited.push_back(o); };
    f.hb->script(c.script);
    EXPECT_EQ(form.run(c.first), c.last) << c.script;
    EXPECT_EQ(edited, c.edited) << c.script;
    EXPECT_EQ(width.num(), c.width) << c.script;
    EXPECT_TRUE(f.hb->scriptDone()) << c.script;
  }
}
