// Tests of several processes: a body run in a forked child. The child ends
// with code 0 when the body returns and 2 when it throws (the message on
// standard error); a body that kills itself ends it by that signal.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace zntest {

inline pid_t startChild(const std::function<void()>& body) {
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    int code = 0;
    try {
      body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
      code = 2;
    } catch (...) {
      code = 2;
    }
    std::fflush(nullptr);
    ::_exit(code);
  }
  return pid;
}

// The child's wait status.
inline int waitChild(pid_t pid) {
  int st = 0;
  if (::waitpid(pid, &st, 0) != pid) throw std::runtime_error("waitpid");
  return st;
}

inline int runChild(const std::function<void()>& body) { return waitChild(startChild(body)); }

// What body gives back, run in a new process ("error: ..." when it threw).
inline std::string answerOf(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "error: pipe";
  const pid_t pid = startChild([&] {
    ::close(fds[0]);
    std::string out;
    try {
      out = body();
    } catch (const std::exception& e) {
      out = std::string("error: ") + e.what();
    }
    (void)!::write(fds[1], out.data(), out.size());
  });
  ::close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  waitChild(pid);
  return out;
}

}  // namespace zntest
