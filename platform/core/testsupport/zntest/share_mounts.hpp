// A share of several workstations for tests: a source folder (the server)
// mounted through the sharefs FUSE tool once for each workstation, each mount
// with a kernel cache of its own and locks that cross the mounts. Where FUSE
// cannot be used (no /dev/fuse, no tool, a mount refused) usable() is false
// and why() tells the reason for a skip.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace zntest {

struct ShareOptions {
  long latencyUs = 0;         // wait of the share per file operation
  bool direct = false;        // no client cache (one machine's view)
  double cacheSeconds = 1.0;  // attributes and entries kept this long
  long align = 0;             // O_DIRECT transfers in whole blocks of this many bytes only
  long releaseDelayUs = 0;    // an open file's locks let go of this long after its last close
};

class ShareMounts {
public:
  using Options = ShareOptions;

  // Mounts a new folder on the local disk (/tmp/zn_share_*/source) at
  // ws0 .. ws<count-1> beside it.
  explicit ShareMounts(int count, Options o = {}) {
#ifndef ZN_SHAREFS_EXE
    (void)count, (void)o;
    why_ = "sharefs was not built (fuse3 missing)";
#else
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      why_ = "no usable /dev/fuse";
      return;
    }
    std::string tmpl = "/tmp/zn_share_XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
      why_ = "no folder for the share in /tmp";
      return;
    }
    root_ = tmpl;
    const auto& root = root_;
    source_ = root / "source";
    std::filesystem::create_directories(source_);
    for (int i = 0; i < count; ++i) {
      auto m = root / ("ws" + std::to_string(i));
      std::filesystem::create_directories(m);
      if (!mount(m, o)) return;
      mounts_.push_back(m);
    }
    usable_ = true;
#endif
  }
  ~ShareMounts() {
    for (auto& m : mounts_) unmount(m);
    std::error_code ec;
    if (!root_.empty() && mounts_.size() == mounted_) std::filesystem::remove_all(root_, ec);
  }
  ShareMounts(const ShareMounts&) = delete;
  ShareMounts& operator=(const ShareMounts&) = delete;

  bool usable() const { return usable_; }
  const std::string& why() const { return why_; }
  const std::filesystem::path& source() const { return source_; }
  const std::filesystem::path& mount(int i) const { return mounts_.at(static_cast<std::size_t>(i)); }

  // Runs a program to its end, at most `seconds`; its exit code, -1 when it
  // could not run or was stopped at the bound.
  static int run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, int seconds = 10) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, 1);
      std::vector<char*> a;
      for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
      a.push_back(nullptr);
      ::execvp(a[0], a.data());
      ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int st = 0;
    while (::waitpid(pid, &st, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= until) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

private:
#ifdef ZN_SHAREFS_EXE
  bool mount(const std::filesystem::path& at, const Options& o) {
    // the tool goes to the background once the mount is made
    std::vector<std::string> env = {"SHAREFS_US=" + std::to_string(o.latencyUs),
                                    "SHAREFS_DIRECT=" + std::string(o.direct ? "1" : "0"),
                                    "SHAREFS_ATTR=" + std::to_string(o.cacheSeconds),
                                    "SHAREFS_ALIGN=" + std::to_string(o.align),
                                    "SHAREFS_RELEASE_US=" + std::to_string(o.releaseDelayUs)};
    const int rc = run({ZN_SHAREFS_EXE, source_.string(), at.string()}, env);
    if (rc != 0) why_ = "sharefs could not mount " + at.string() + " (exit " + std::to_string(rc) + ")";
    return rc == 0;
  }
#endif
  void unmount(const std::filesystem::path& at) {
    // a process just ended may still hold a file there for a moment
    for (int i = 0; i < 50; ++i) {
      if (run({"fusermount3", "-u", at.string()}) == 0) {
        ++mounted_;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (run({"fusermount3", "-uz", at.string()}) == 0) ++mounted_;
  }

  std::filesystem::path root_, source_;
  std::size_t mounted_ = 0;  // mounts undone
  std::vector<std::filesystem::path> mounts_;
  bool usable_ = false;
  std::string why_;
};

}  // namespace zntest
