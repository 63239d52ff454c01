// A date field on a real terminal whose Home and End come as PuTTY, tmux and
// the Linux console send them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../../term/tests/tmux_session.hpp"

TEST(ReadOnATerminal, HomeInADateFieldMovesAndTypesNothing) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  tmuxtest::Tmux t;
  const auto out = t.dir() / "date";
  ASSERT_TRUE(t.start(READ_DEMO, out.string(), "", "xterm-256color"));
  std::string screen;
  ASSERT_TRUE(t.waitFor("10.11.2023", screen)) << screen;
  t.keys("-H 1b 5b 34 7e");  // End
  t.keys("-H 1b 5b 31 7e");  // Home
  t.keys("2 Enter");
  std::string got;
  for (int i = 0; i < 200 && got.empty(); ++i) {
    std::ifstream(out) >> got;
    if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(got, "20.11.2023") << t.capture();
}
