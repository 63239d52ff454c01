// Runs the demo program on the terminal backend inside a detached tmux
// session of 80x25 and checks what it draws and which key codes it gets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tmux_session.hpp"

namespace fs = std::filesystem;
using tmuxtest::Tmux;
using tmuxtest::run;

TEST(Tmux, DemoDrawsPolishTextFramesAndGetsKeyCodes) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  Tmux t;
  ASSERT_TRUE(t.start(TERM_DEMO, (t.dir() / "closed").string()));
  std::string screen;
  ASSERT_TRUE(t.waitFor("READY", screen)) << screen;
  EXPECT_NE(screen.find("Baza pracowników jest pusta !"), std::string::npos) << screen;
  EXPECT_NE(screen.find("╔══╗ │"), std::string::npos) << screen;  // code-page 852 bytes
  EXPECT_NE(screen.find("╔══"), std::string::npos) << screen;
  EXPECT_NE(screen.find("╝"), std::string::npos) << screen;
  EXPECT_NE(screen.find("┌──"), std::string::npos) << screen;
  EXPECT_NE(screen.find("└──"), std::string::npos) << screen;
  // Ctrl+Right 2, Ctrl+Left 26, Ctrl+Up 397, Ctrl+Down 401, F2 -1, F10 -9,
  // F1 28, Shift+F1 -10, Ctrl+Home 29, Ctrl+PgUp 31, Enter 13, Up 5, End 6.
  t.keys("C-Right C-Left C-Up C-Down F2 F10 F1 S-F1 C-Home C-PageUp Enter Up End");
  const std::string expected = "KEYS: 2 26 397 401 -1 -9 28 -10 29 31 13 5 6";
  EXPECT_TRUE(t.waitFor(expected, screen)) << screen;
  t.keys("Escape");
  EXPECT_TRUE(t.waitFor(expected + " 27", screen)) << screen;

  // Too small a terminal gets a message; back at 80x25 the screen is redrawn.
  run(t.tmux() + " resize-window -t demo -x 60 -y 20");
  EXPECT_TRUE(t.waitFor("za małe", screen)) << screen;
  run(t.tmux() + " resize-window -t demo -x 80 -y 25");
  EXPECT_TRUE(t.waitFor("Baza pracowników jest pusta !", screen)) << screen;
  EXPECT_NE(screen.find(expected), std::string::npos) << screen;

  // A wider terminal shows the screen alone: nothing right of column 80
  // (the pane's lines come without trailing blanks).
  run(t.tmux() + " resize-window -t demo -x 100 -y 30");
  auto widest = [](const std::string& text) {
    std::size_t most = 0, cps = 0;
    for (unsigned char c : text) {
      if (c == '\n') cps = 0;
      else if ((c & 0xC0) != 0x80) most = std::max(most, ++cps);
    }
    return most;
  };
  bool drawn = false;
  for (int i = 0; i < 200 && !drawn; ++i) {
    screen = t.capture();
    drawn = screen.find("ostatni: Z\n") != std::string::npos && screen.find(expected) != std::string::npos;
    if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(drawn) << screen;
  EXPECT_LE(widest(screen), 80u) << screen;

  // Closing the terminal reaches the program as the console-close key.
  fs::path closed = t.dir() / "closed";
  run(t.tmux() + " kill-server");
  bool seen = false;
  for (int i = 0; i < 200 && !seen; ++i) {
    seen = fs::exists(closed) && fs::file_size(closed) > 0;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(seen);
}

TEST(Tmux, SequencesOfOtherTerminalsAreTheirKeysAndUnknownOnesNothing) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  Tmux t;
  // the terminal description says xterm; the keys come as PuTTY and the
  // Linux console send them
  ASSERT_TRUE(t.start(TERM_DEMO, (t.dir() / "closed").string(), "", "xterm-256color"));
  std::string screen;
  ASSERT_TRUE(t.waitFor("READY", screen)) << screen;
  // Home [1~, End [4~, Ctrl+PgDn [6;5~, an unknown [99~, F1 [[A, Ctrl+Up OA with 5
  for (const char* hex : {"1b 5b 31 7e", "1b 5b 34 7e", "1b 5b 36 3b 35 7e", "1b 5b 39 39 7e", "1b 5b 5b 41",
                          "1b 5b 31 3b 35 41"})
    t.keys(std::string("-H ") + hex);
  t.keys("x");
  const std::string expected = "KEYS: 1 6 30 28 397 120";
  EXPECT_TRUE(t.waitFor(expected, screen)) << screen;
  t.keys("Escape");
  EXPECT_TRUE(t.waitFor(expected + " 27", screen)) << screen;
}

// A process still running (a zombie has ended).
static bool running(pid_t pid) {
  std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(st, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

TEST(Tmux, AProgramThatKeepsReadingAfterItsTerminalIsGoneIsEnded) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  Tmux t;
  const fs::path closed = t.dir() / "closed";
  ASSERT_TRUE(t.start(TERM_DEMO, closed.string(), "stay"));
  std::string screen;
  ASSERT_TRUE(t.waitFor("READY", screen)) << screen;
  pid_t pid = 0;
  std::ifstream(closed.string() + ".pid") >> pid;
  ASSERT_GT(pid, 0);
  run(t.tmux() + " kill-server");
  bool ended = false;
  for (int i = 0; i < 400 && !ended; ++i) {
    ended = !running(pid);
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(fs::exists(closed));  // it was told first
  EXPECT_TRUE(ended);
  if (!ended) kill(pid, SIGKILL);
}
