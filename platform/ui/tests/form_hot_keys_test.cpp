// The key table of a form: its listed keys act as the form's hot keys for
// the scope, and the bindings they covered come back on every way out.
#include <gtest/gtest.h>

#include <stdexcept>

#include "fixture.hpp"
#include "ui/form_hot_keys.hpp"

namespace {

using namespace ui;
namespace key = term::key;

TEST(FormHotKeys, ListedKeysActForTheScopeAndTheBindingsBeforeComeBack) {
  for (const bool fails : {false, true}) {
    UiFixture f;
    int outer = 0, f7 = 0, nested = 0;
    f.con.setKey(key::F7, core::Value(core::makeBlock([&](std::span<core::Value>) {
      ++outer;
      return core::Value();
    })));
    try {
      Screen s(f.ui);
      s.keys()
          .add({key::Enter}, "Enter", "Edycja", [](int) { return Next::Go; })
          .add({key::F7}, "F7", "Godziny", [&](int) {
            ++f7;
            nested += f.con.runKeyHandler(key::F7) ? 1 : 0;  // pressed again inside: nothing
            return Next::Go;
          })
          .exit({key::Esc, key::CtrlW}, "Esc/Ctrl_W", "Wyjs`cie");
      FormHotKeys bound(s);
      EXPECT_TRUE(f.con.runKeyHandler(key::F7));
      EXPECT_FALSE(f.con.keyHandler(key::Enter).isBlock());
      EXPECT_FALSE(f.con.keyHandler(key::Esc).isBlock());
      EXPECT_FALSE(f.con.keyHandler(key::CtrlW).isBlock());
      if (fails) throw std::runtime_error("form broken off");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(f7, 1) << fails;
    EXPECT_EQ(nested, 1) << fails;  // the handler ran but did not act
    EXPECT_EQ(outer, 0) << fails;
    EXPECT_TRUE(f.con.runKeyHandler(key::F7)) << fails;
    EXPECT_EQ(outer, 1) << fails;
    EXPECT_EQ(f7, 1) << fails;
  }
}

}  // namespace
