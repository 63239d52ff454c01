// Tests of the programs on a terminal: one program started on a pseudo
// terminal of 80 columns and 25 rows (or the size asked for; TERM xterm),
// and what it draws there.
// Its test links `util` (forkpty).
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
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
                                  const std::vector<std::pair<std::string, std::string>>& env = {},
                                  unsigned short rows = 25, unsigned short cols = 80) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  OnTerminal t;
  winsize ws{};
  ws.ws_row = rows;
  ws.ws_col = cols;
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

// One program on a terminal, driven by keys: the test waits for what it
// draws, types keys one at a time and ends it with a signal.
class Session {
public:
  Session(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::pair<std::string, std::string>>& env = {})
      : t_(startOnTerminal(program, args, env)) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (t_.pid > 0) {
      ::kill(t_.pid, SIGKILL);
      ::waitpid(t_.pid, nullptr, 0);
    }
    ::close(t_.master);
  }
  // True once the text is drawn after what the last successful wait found.
  bool waitFor(const std::string& text) {
    seen_.erase(0, from_);
    from_ = 0;
    const bool found = readTerminal(t_.master, text, seen_);
    if (found) from_ = seen_.find(text) + text.size();
    return found;
  }
  // Types the keys one at a time, each once the program has drawn what the
  // one before did (nothing more came for a while). False when a write failed.
  bool type(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) {
      if (::write(t_.master, k.data(), k.size()) != static_cast<ssize_t>(k.size())) return false;
      settle();
    }
    return true;
  }
  bool typeText(const std::string& text) {
    for (char c : text)
      if (!type({std::string(1, c)})) return false;
    return true;
  }
  // Sends the signal and waits for the program to end: its exit status.
  // What it drew after the last successful wait goes to `rest` when given.
  int end(int sig = SIGTERM, std::string* rest = nullptr) {
    ::kill(t_.pid, sig);
    return finish(rest);
  }
  // Waits for the program to end by itself (after the keys that end it):
  // its exit status, and what it drew after the last wait in `rest`.
  int finish(std::string* rest = nullptr) {
    readTerminal(t_.master, "\x01never", seen_);  // until the program closes the terminal
    if (rest) *rest = seen_.substr(from_);
    int status = 0;
    ::waitpid(t_.pid, &status, 0);
    t_.pid = -1;
    return status;
  }

private:
  void settle() {
    for (;;) {
      pollfd p{t_.master, POLLIN, 0};
      if (::poll(&p, 1, 400) <= 0) return;
      char buf[4096];
      const ssize_t n = ::read(t_.master, buf, sizeof buf);
      if (n <= 0) return;
      seen_.append(buf, static_cast<std::size_t>(n));
    }
  }

  OnTerminal t_;
  std::string seen_;
  std::size_t from_ = 0;  // where the next wait begins in `seen_`
};

}  // namespace zntest
