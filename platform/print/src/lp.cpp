// The printer queue: lp started with an argument vector, never through a shell.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "print/device.hpp"

namespace print {

namespace {

// tmpfile() gives a file that goes away when it is closed, so an exception leaves nothing behind.
struct TempFile {
  std::FILE* f = std::tmpfile();
  ~TempFile() {
    if (f) std::fclose(f);
  }
};

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) core::fio::close(fd);
  }
};

// The queue's name and the reason, one line each, for the clerk.
[[noreturn]] void printError(const std::string& queue, const std::string& reason) {
  core::IoError e("DEV_CLOSE",
                  "Nie mox`na wydrukowac` na drukarce " + (queue.empty() ? "" : queue + " ") + "!\n" + reason);
  e.setCause(core::Cause::Told);
  throw e;
}

std::string startReason(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return "Brak polecenia drukowania lp w systemie.";
    case EACCES:
    case EPERM: return "Brak uprawnien` do uruchomienia polecenia drukowania lp.";
    default: return "Nie mox`na uruchomic` polecenia drukowania lp.";
  }
}

}  // namespace

// Returns only when lp exits with 0; a failed step ends in printError, which throws.
void runLp(const std::string& queue, const std::string& title, std::string_view bytes) {
  const std::string unknown = "Nierozpoznany bl`a`d drukowania.";
  TempFile in;
  if (!in.f) printError(queue, unknown);
  // The child reads through the descriptor and would miss bytes still in the stdio buffer.
  if (std::fwrite(bytes.data(), 1, bytes.size(), in.f) != bytes.size() || std::fflush(in.f) != 0)
    printError(queue, unknown);
  // The child shares the file position, so without this lp would start at the end and read
  // nothing.
  std::rewind(in.f);

  std::vector<std::string> args{"lp"};
  if (!queue.empty()) args.insert(args.end(), {"-d", queue});
  if (!title.empty()) args.insert(args.end(), {"-t", title});
  std::vector<char*> argv;
  // argv points into the strings of args, which must not change from here on.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // lp's own lines are for nobody here; a failed start comes back as its
  // errno through a pipe that closes when lp starts
  Fd quiet{core::fio::open("/dev/null", O_WRONLY | O_CLOEXEC)};
  int p[2];
  if (quiet.fd < 0 || ::pipe2(p, O_CLOEXEC) != 0) printError(queue, unknown);
  Fd readEnd{p[0]}, writeEnd{p[1]};
  const int inFd = fileno(in.f);
  const pid_t pid = fork();
  if (pid < 0) printError(queue, unknown);
  if (pid == 0) {
    // The copies on 0, 1 and 2 do not carry the close-on-exec flag and stay open in lp. A failed
    // dup2 sends no errno, so the parent reports exit code 126.
    if (dup2(inFd, 0) < 0 || dup2(quiet.fd, 1) < 0 || dup2(quiet.fd, 2) < 0) _exit(126);
    execvp("lp", argv.data());
    const int err = errno;
    if (write(writeEnd.fd, &err, sizeof err) < 0) _exit(127);
    _exit(127);
  }
  ::close(writeEnd.fd);
  // While the parent held a write end, the read below would not see the end of the pipe; -1 keeps
  // ~Fd from closing the number twice.
  writeEnd.fd = -1;
  int err = 0;
  ssize_t got;
  while ((got = ::read(readEnd.fd, &err, sizeof err)) < 0 && errno == EINTR) {
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) printError(queue, unknown);
  }
  // No bytes from the pipe means no failed start was told; a whole int is the errno of execvp.
  if (got == static_cast<ssize_t>(sizeof err)) printError(queue, startReason(err));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  if (WIFEXITED(status))
    printError(queue, "Polecenie drukowania lp zakon`czyl`o sie` bl`e`dem (kod " + std::to_string(WEXITSTATUS(status)) + ").");
  printError(queue, "Polecenie drukowania lp zostal`o przerwane.");
}

}  // namespace print
