#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "term/console.hpp"
#include "term/headless.hpp"

using namespace term;

namespace {
struct Fixture {
  HeadlessBackend* hb;
  Console con;
  Fixture() : hb(new HeadlessBackend), con(std::unique_ptr<Backend>(hb)) {}
};
}  // namespace

TEST(Console, KeyQueueAndScript) {
  Fixture f;
  f.hb->keys({key::CtrlRight, key::F2}).type("ąb");
  f.con.keyboard("xy");
  EXPECT_EQ(f.con.inkey(0), 'x');
  f.con.pushKey(0);
  EXPECT_EQ(f.con.inkey(0), 'y');
  EXPECT_EQ(f.con.readKey(0), 0);  // a queued key 0 is a key
  EXPECT_EQ(f.con.inkey(0), key::CtrlRight);
  EXPECT_EQ(f.con.lastKey(), 2);
  EXPECT_EQ(f.con.inkey(), key::F2);
  EXPECT_EQ(f.con.inkey(0), 0xA5);
  EXPECT_EQ(charFromKey(0xA5), U'ą');
  EXPECT_EQ(f.con.inkey(3.0), 'b');
  EXPECT_EQ(f.con.readKey(std::nullopt), std::nullopt);  // nothing left: a look returns at once
  EXPECT_EQ(f.con.inkey(5.0), 0);
  EXPECT_EQ(f.con.lastKey(), 'b');
  EXPECT_THROW(f.con.inkey(0), ScriptExhausted);

  f.con.setTypeahead(2);
  f.con.keyboard("abc");
  EXPECT_EQ(f.con.pending(), 2u);
  f.con.clearKeyboard();
  EXPECT_EQ(f.con.pending(), 0u);
  EXPECT_TRUE(K_CLOSE(K_CLOSE()));
  EXPECT_FALSE(K_CLOSE(key::CtrlW));
}

TEST(Console, KeyHandlersGetFourArguments) {
  Fixture f;
  std::vector<core::Value> seen;
  auto block = core::makeBlock([&](std::span<core::Value> args) {
    seen.assign(args.begin(), args.end());
    return core::Value();
  });
  EXPECT_TRUE(SETKEY(f.con, key::Esc, core::Value(block)).isNil());
  EXPECT_FALSE(f.con.runKeyHandler(key::Enter));
  EXPECT_TRUE(f.con.runKeyHandler(key::Esc, {"URLOP", 12, "TAB_GDZ[5]", core::Value(7)}));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].str(), "URLOP");
  EXPECT_EQ(seen[1].num(), 12);
  EXPECT_EQ(seen[2].str(), "TAB_GDZ[5]");
  EXPECT_EQ(seen[3].num(), 7);
  EXPECT_TRUE(SETKEY(f.con, key::Esc, core::Value()).isBlock());
  EXPECT_FALSE(f.con.runKeyHandler(key::Esc));
}

TEST(Console, PresentSendsOnlyChangedCells) {
  Fixture f;
  f.con.screen().write(0, 0, "Baza pracowników", 0x1F);
  f.con.setTitle("System");
  f.hb->then([&] {
    EXPECT_EQ(f.hb->line(0).substr(0, 17), "Baza pracowników");
    EXPECT_EQ(f.hb->lastDrawn(), 80u * 25u);  // first present draws everything
  });
  f.hb->key(key::Enter);
  EXPECT_EQ(f.con.inkey(0), key::Enter);
  f.con.screen().write(0, 5, "PRAC", 0x1F);  // only "PRAC" differs from "prac"
  f.hb->then([&] { EXPECT_EQ(f.hb->lastDrawn(), 4u); }).key(key::Esc);
  EXPECT_EQ(f.con.inkey(0), key::Esc);
  f.con.refresh();
  EXPECT_EQ(f.hb->lastDrawn(), 0u);
  EXPECT_EQ(f.hb->title(), "System");
  EXPECT_EQ(SETCURSOR(f.con, 2), 1);
  EXPECT_EQ(SETCURSOR(f.con), 2);
}

TEST(Console, KeyScriptByName) {
  Fixture f;
  f.hb->script("Enter Ctrl+Right Ctrl+Left Ctrl+W Ctrl+Home F1 F2 F12 Shift+F1 Ctrl+F2 Alt+F10 Alt+X Alt+Home Del #0 \"Ań b\" Close");
  std::vector<int> got;
  try {
    while (!f.hb->scriptDone()) got.push_back(f.con.inkey(0));
  } catch (const ConsoleClosed&) {
    got.push_back(f.con.lastKey());
  }
  EXPECT_TRUE(f.hb->scriptDone());
  EXPECT_EQ(got, (std::vector<int>{13, 2, 26, 23, 29, 28, -1, -41, -10, -21, -39, 301, 407, 7, 0, 'A', 0xE4, ' ', 'b',
                                   key::Close}));
  EXPECT_THROW(f.hb->script("Ctrl+Nothing"), std::invalid_argument);
  EXPECT_THROW(f.hb->script("\"open"), std::invalid_argument);
}

namespace {

// A backend that counts what the console asks of it.
class Counting : public HeadlessBackend {
public:
  int reads = 0, drains = 0, afterClose = 0;
  std::optional<int> readKey(int timeoutMs) override {
    ++reads;
    return HeadlessBackend::readKey(timeoutMs);
  }
  void drainTypeahead() override {
    ++drains;
    HeadlessBackend::drainTypeahead();
  }
  void readAfterClose() override { ++afterClose; }
};

}  // namespace

// The close met by a read (the terminal gone, SIGHUP or SIGTERM) raises
// ConsoleClosed there and at every later read of any kind, queued and
// stuffed keys and keys still in the script notwithstanding; the device is
// not asked again (a dead terminal is not flushed over and over).
TEST(Console, TheCloseIsRaisedAtEveryReadFromTheOneThatMeetsIt) {
  auto* hb = new Counting;
  Console con{std::unique_ptr<Backend>(hb)};
  hb->script("a Close b c");
  con.pushKey('q');
  EXPECT_EQ(con.inkey(0), 'q');
  EXPECT_EQ(con.inkey(0), 'a');
  EXPECT_FALSE(con.closed());
  EXPECT_THROW(con.inkey(0), ConsoleClosed);
  EXPECT_TRUE(con.closed());
  EXPECT_EQ(con.lastKey(), key::Close);
  const int reads = hb->reads;
  con.keyboard("xyz");
  con.pushKey(key::Esc);
  EXPECT_EQ(con.pending(), 0u);
  con.clearKeyboard();
  EXPECT_THROW(con.inkey(0), ConsoleClosed);
  EXPECT_THROW(con.inkey(2.5), ConsoleClosed);
  EXPECT_THROW(con.readKey(std::nullopt), ConsoleClosed);
  EXPECT_THROW(con.readKey(0), ConsoleClosed);
  EXPECT_EQ(hb->reads, reads);
  EXPECT_EQ(hb->drains, 0);
  EXPECT_EQ(hb->afterClose, 4);
  EXPECT_FALSE(hb->scriptDone());  // "b c" never read
  // a close queued by the program is met the same way
  Fixture f;
  f.con.pushKey(key::Close);
  EXPECT_THROW(f.con.inkey(std::nullopt), ConsoleClosed);
  EXPECT_TRUE(f.con.closed());
}
