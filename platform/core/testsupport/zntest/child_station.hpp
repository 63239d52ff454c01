// Tests of several workstations: a second process that answers one-byte
// commands through pipes. prepare() runs in the child (opening its own tables)
// and returns the function that answers each command with one byte; 'q' or a
// closed pipe ends the child. An exception in the child ends it, and the
// parent's next send() then returns 0.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace zntest {

class ChildStation {
public:
  using Answer = std::function<char(char)>;

  explicit ChildStation(const std::function<Answer()>& prepare) {
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::close(down[1]);
      ::close(up[0]);
      int code = 1;
      try {
        const Answer answer = prepare();
        char c;
        while (::read(down[0], &c, 1) == 1 && c != 'q') {
          const char r = answer(c);
          if (::write(up[1], &r, 1) != 1) break;
        }
        code = 0;
      } catch (...) {
      }
      ::_exit(code);
    }
    ::close(down[0]);
    ::close(up[1]);
    to_ = down[1];
    from_ = up[0];
  }
  ~ChildStation() {
    const char q = 'q';
    if (::write(to_, &q, 1) != 1) {
      // the child is gone already
    }
    ::close(to_);
    ::close(from_);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
  ChildStation(const ChildStation&) = delete;
  ChildStation& operator=(const ChildStation&) = delete;

  // The child's answer to c; 0 when it is gone.
  char send(char c) {
    char r = 0;
    return ::write(to_, &c, 1) == 1 && ::read(from_, &r, 1) == 1 ? r : 0;
  }
  bool ask(char c) { return send(c) == 'y'; }
  pid_t pid() const { return pid_; }
  // send() in two halves, to set several children going at the same moment:
  // post to each, then take each reply (0 when the child is gone).
  bool post(char c) { return ::write(to_, &c, 1) == 1; }
  char reply() {
    char r = 0;
    return ::read(from_, &r, 1) == 1 ? r : 0;
  }

private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

// A one-way signal between processes.
class Pipe {
public:
  Pipe() {
    if (::pipe(fd_) != 0) throw std::runtime_error("pipe");
  }
  ~Pipe() {
    ::close(fd_[0]);
    ::close(fd_[1]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void signal() { (void)!::write(fd_[1], "x", 1); }
  bool waitSignal() {
    char c;
    return ::read(fd_[0], &c, 1) == 1;
  }

private:
  int fd_[2];
};

}  // namespace zntest
