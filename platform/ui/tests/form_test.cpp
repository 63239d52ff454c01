// An entry form on the screen base: the status line names the reader's keys
// from the key table, and the key that ends a read takes the form or gives it
// up through the table.
#include <gtest/gtest.h>

#include "read_fixture.hpp"
#include "term/headless.hpp"
#include "ui/form.hpp"
#include "ui/period.hpp"
#include "ui/screen.hpp"

using namespace ui;

namespace {

TEST(FormScreen, TheStatusNamesTheReadsKeysAndTheEndingKeyDecides) {
  const struct {
    const char* script;
    bool taken;
    int accepts;  // Enter or Ctrl+W asked the form
  } cases[] = {{"\"AB\" Enter \"CD\" Enter", true, 1},
               {"\"AB\" Ctrl+W", true, 1},
               {"\"AB\" Esc", false, 0},
               // the first take refused: read again, then Esc
               {"Ctrl+W Ctrl+W", true, 2}};
  for (const auto& c : cases) {
    ReadFixture f;
    core::Value a(std::string(4, ' ')), b(std::string(4, ' '));
    GetList list;
    list.push_back(Get::accessor("A", [&] { return a; }, [&](const core::Value& v) { a = v; }, 5, 10, "XXXX"));
    list.push_back(Get::accessor("B", [&] { return b; }, [&](const core::Value& v) { b = v; }, 6, 10, "XXXX"));
    std::string status, mismatch = "no key table";
    f.hb->then([&] {
      status = f.hb->line(kStatusRow);
      if (const KeyTable* t = f.ui.activeKeys()) mismatch = keyTableMismatch(*t, status);
    });
    f.hb->script(c.script);
    int accepts = 0;
    bool taken = false;
    {
      Screen screen(f.ui);
      FormKeys keys;
      keys.insert = true;
      keys.accept = [&] { return ++accepts > 1 || std::string(c.script) != "Ctrl+W Ctrl+W"; };
      taken = runForm(screen, f.reader, [&] { READMODAL(f.reader, list); }, keys);
    }
    EXPECT_TRUE(f.hb->scriptDone()) << c.script;
    EXPECT_EQ(taken, c.taken) << c.script;
    EXPECT_EQ(accepts, c.accepts) << c.script;
    EXPECT_EQ(mismatch, "") << status;
    EXPECT_EQ(statusKeys(status), (std::vector<std::string>{"↑↓", "Enter", "Ins", "Ctrl_W", "Esc"})) << status;
    EXPECT_EQ(f.ui.activeKeys(), nullptr);
  }
}

// The month asked for stands on a screen of its own: its keys on the status
// line, taken with Enter or Ctrl+W, given up with Esc.
TEST(FormScreen, AFormOfItsOwnNamesItsKeys) {
  const struct {
    const char* script;
    bool taken;
  } cases[] = {{"\"03\" \"2026\" Enter", true}, {"\"03\" Ctrl+W", true}, {"\"03\" Esc", false}};
  for (const auto& c : cases) {
    ReadFixture f;
    core::Value m(0);
    std::string status, mismatch = "no key table";
    f.hb->then([&] {
      status = f.hb->line(kStatusRow);
      if (const KeyTable* t = f.ui.activeKeys()) mismatch = keyTableMismatch(*t, status);
    });
    f.hb->script(c.script);
    EXPECT_EQ(WYB_OKRESU(f.reader, f.vars, 8, 37, m), c.taken) << c.script;
    EXPECT_TRUE(f.hb->scriptDone()) << c.script;
    EXPECT_EQ(mismatch, "") << status;
    EXPECT_EQ(statusKeys(status), (std::vector<std::string>{"↑↓", "Enter", "Ins", "Ctrl_W", "Esc"})) << status;
    if (c.taken) {
      EXPECT_EQ(MIESIAC_(m, workingDate(f.vars)), 3) << c.script;
    }
    EXPECT_TRUE(f.ui.windows().empty());
  }
}

}  // namespace
