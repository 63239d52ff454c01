// A detached tmux session of 80x25 running one program: keys in, the pane
// read back.
#pragma once

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace tmuxtest {

namespace fs = std::filesystem;

inline std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

class Tmux {
public:
  Tmux() {
    dir_ = fs::temp_directory_path() / ("zn_tmux_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    sock_ = (dir_ / "sock").string();
  }
  ~Tmux() {
    run(tmux() + " kill-server 2>/dev/null");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string tmux() const { return "tmux -f /dev/null -S '" + sock_ + "'"; }
  fs::path dir() const { return dir_; }
  bool start(const std::string& program, const std::string& arg = "", const std::string& arg2 = "",
             std::string term = "") {
    if (term.empty())
      term = run("infocmp tmux-256color >/dev/null 2>&1 && echo ok").empty() ? "xterm-256color" : "tmux-256color";
    std::string cmd = tmux() + " new-session -d -x 80 -y 25 -s demo \"env TERM=" + term +
                      " ASAN_OPTIONS=detect_leaks=0 '" + program + "' '" + arg + "' '" + arg2 + "'\"";
    return std::system(cmd.c_str()) == 0;
  }
  void keys(const std::string& k) { run(tmux() + " send-keys -t demo " + k); }
  std::string capture() { return run(tmux() + " capture-pane -p -t demo"); }
  // Polls the pane until it holds the text (the program runs concurrently).
  bool waitFor(const std::string& text, std::string& screen) {
    for (int i = 0; i < 200; ++i) {
      screen = capture();
      if (screen.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

private:
  fs::path dir_;
  std::string sock_;
};

}  // namespace tmuxtest

