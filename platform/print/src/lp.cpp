// The printer queue: lp started with an argument vector, never through a shell.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "print/device.hpp"

namespace print {

namespace {

struct TempFile {
  std::FILE* f = std::tmpfile();
  ~TempFile() {
    if (f) std::fclose(f);
  }
};

std::string readAll(std::FILE* f) {
  std::string out;
  std::rewind(f);
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && out.size() < 4096) out.append(buf, n);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace

void runLp(const std::string& queue, const std::string& title, std::string_view bytes) {
  TempFile in, err;
  if (!in.f || !err.f) throw core::IoError("DEV_CLOSE", std::string("lp: ") + std::strerror(errno));
  if (std::fwrite(bytes.data(), 1, bytes.size(), in.f) != bytes.size() || std::fflush(in.f) != 0)
    throw core::IoError("DEV_CLOSE", std::string("lp: ") + std::strerror(errno));
  std::rewind(in.f);

  std::vector<std::string> args{"lp"};
  if (!queue.empty()) args.insert(args.end(), {"-d", queue});
  if (!title.empty()) args.insert(args.end(), {"-t", title});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const int inFd = fileno(in.f), errFd = fileno(err.f);
  const pid_t pid = fork();
  if (pid < 0) throw core::IoError("DEV_CLOSE", std::string("lp: ") + std::strerror(errno));
  if (pid == 0) {
    if (dup2(inFd, 0) < 0 || dup2(errFd, 2) < 0 || dup2(errFd, 1) < 0) _exit(126);
    execvp("lp", argv.data());
    const char msg[] = "lp: command not found\n";
    if (write(2, msg, sizeof msg - 1) < 0) _exit(127);
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw core::IoError("DEV_CLOSE", std::string("lp: ") + std::strerror(errno));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  std::string why = readAll(err.f);
  if (why.empty())
    why = WIFEXITED(status) ? "lp ended with code " + std::to_string(WEXITSTATUS(status)) : "lp was stopped";
  throw core::IoError("DEV_CLOSE", why);
}

}  // namespace print
