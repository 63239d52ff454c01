// Tests of the programs on a terminal: one program started on a pseudo
// terminal of 80 columns and 25 rows (TERM xterm), and what it draws there.
// Its test links `util` (forkpty).
#pragma once

#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zntest {

struct OnTerminal {
  pid_t pid = -1;
  int master = -1;  // the terminal's side that the test reads
};

inline OnTerminal startOnTerminal(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<std::pair<std::string, std::string>>& env = {}) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  OnTerminal t;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  t.pid = ::forkpty(&t.master, nullptr, nullptr, &ws);
  if (t.pid < 0) throw std::runtime_error("forkpty");
  if (t.pid == 0) {
    ::setenv("TERM", "xterm", 1);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return t;
}

// Reads what the program draws into `seen` until `text` is among it (true),
// the program closes the terminal or nothing comes for two minutes (false).
inline bool readTerminal(int master, const std::string& text, std::string& seen) {
  while (seen.find(text) == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 120000) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace zntest
