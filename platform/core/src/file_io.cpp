#include "core/file_io.hpp"

#include "core/error.hpp"

#include <fnmatch.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <mutex>
#include <unordered_map>

namespace core::fio {

namespace fio = core::fio;

namespace {

// The paths of open descriptors, for matching calls on them by path.
struct State {
  std::mutex m;
  std::unordered_map<int, std::string> paths;
  const Fault* fault = nullptr;
  long calls = 0;
  long injected = 0;
  std::string log;
  std::string trace;
};

State& state() {
  static State s;
  return s;
}

std::atomic<bool> armed{false};

// Call counts by kind (bit number of the Op).
constexpr int kKinds = 11;
std::atomic<long> tally[kKinds];

inline void count(Op op) { tally[__builtin_ctz(op)].fetch_add(1, std::memory_order_relaxed); }

const char* opName(Op op) {
  switch (op) {
    case kOpen: return "open";
    case kClose: return "close";
    case kRead: return "read";
    case kWrite: return "write";
    case kSync: return "sync";
    case kTruncate: return "truncate";
    case kStat: return "stat";
    case kRename: return "rename";
    case kUnlink: return "unlink";
    case kLock: return "lock";
    case kChmod: return "chmod";
    default: return "?";
  }
}

bool matches(const Fault& f, const std::string& path) {
  return f.path.empty() || ::fnmatch(f.path.c_str(), path.c_str(), 0) == 0;
}

// True when the call is to fail; errno is then set.
bool failCall(Op op, const char* path, const char* path2 = nullptr, const char* detail = nullptr) {
  State& s = state();
  std::lock_guard g(s.m);
  const Fault* f = s.fault;
  if (!f || !(f->ops & op)) return false;
  std::string p = path ? path : "";
  if (!matches(*f, p) && !(path2 && matches(*f, path2))) return false;
  ++s.calls;
  if (f->trace) s.trace += std::string(opName(op)) + " " + p + (detail ? std::string(" ") + detail : "") + "\n";
  if (f->nth < 0 || (f->nth > 0 && s.calls != f->nth)) return false;
  if (f->kill) ::raise(SIGKILL);
  ++s.injected;
  s.log += std::string(opName(op)) + " " + p + "\n";
  errno = f->error;
  return true;
}

bool failFd(Op op, int fd, const char* detail = nullptr) {
  count(op);
  if (!armed.load(std::memory_order_relaxed)) return false;
  std::string p;
  {
    State& s = state();
    std::lock_guard g(s.m);
    auto it = s.paths.find(fd);
    if (it != s.paths.end()) p = it->second;
  }
  return failCall(op, p.c_str(), nullptr, detail);
}

bool failPath(Op op, const char* path, const char* path2 = nullptr) {
  count(op);
  return armed.load(std::memory_order_relaxed) && failCall(op, path, path2);
}

}  // namespace

int open(const char* path, int flags, mode_t mode) {
  if (failPath(kOpen, path)) return -1;
  int fd = ::open(path, flags, mode);
  if (fd >= 0) {
    State& s = state();
    std::lock_guard g(s.m);
    s.paths[fd] = path;
  }
  return fd;
}

int close(int fd) {
  const bool fail = failFd(kClose, fd);
  const int err = errno;
  {
    State& s = state();
    std::lock_guard g(s.m);
    s.paths.erase(fd);
  }
  // A failing close still releases the descriptor, as the system's does.
  int rc = ::close(fd);
  if (fail) {
    errno = err;
    return -1;
  }
  return rc;
}

ssize_t read(int fd, void* buf, std::size_t n) { return failFd(kRead, fd) ? -1 : ::read(fd, buf, n); }
ssize_t pread(int fd, void* buf, std::size_t n, off_t off) { return failFd(kRead, fd) ? -1 : ::pread(fd, buf, n, off); }
ssize_t write(int fd, const void* buf, std::size_t n) { return failFd(kWrite, fd) ? -1 : ::write(fd, buf, n); }
ssize_t pwrite(int fd, const void* buf, std::size_t n, off_t off) {
  return failFd(kWrite, fd) ? -1 : ::pwrite(fd, buf, n, off);
}
ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t off) {
  return failFd(kWrite, fd) ? -1 : ::pwritev(fd, iov, count, off);
}
int fsync(int fd) { return failFd(kSync, fd) ? -1 : ::fsync(fd); }
int fdatasync(int fd) { return failFd(kSync, fd) ? -1 : ::fdatasync(fd); }
int ftruncate(int fd, off_t length) { return failFd(kTruncate, fd) ? -1 : ::ftruncate(fd, length); }
int fstat(int fd, struct stat* st) { return failFd(kStat, fd) ? -1 : ::fstat(fd, st); }
int fchmod(int fd, mode_t mode) { return failFd(kChmod, fd) ? -1 : ::fchmod(fd, mode); }
int stat(const char* path, struct stat* st) { return failPath(kStat, path) ? -1 : ::stat(path, st); }
int access(const char* path, int mode) { return failPath(kStat, path) ? -1 : ::access(path, mode); }
int exists(const char* path) {
  if (fio::access(path, F_OK) == 0) return 1;
  return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
}
int rename(const char* from, const char* to) { return failPath(kRename, from, to) ? -1 : ::rename(from, to); }
int unlink(const char* path) { return failPath(kUnlink, path) ? -1 : ::unlink(path); }
int lock(int fd, int cmd, struct flock* fl) {
  const bool set = cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW || cmd == F_SETLK || cmd == F_SETLKW;
  const char* kind = !set ? "?" : fl->l_type == F_RDLCK ? "r" : fl->l_type == F_WRLCK ? "w" : "u";
  return failFd(kLock, fd, kind) ? -1 : ::fcntl(fd, cmd, fl);
}

int syncDir(const char* dir) {
  if (failPath(kSync, dir)) return -1;
  count(kOpen);
  count(kClose);
  int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES || errno == EPERM ? 0 : -1;
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0 && (err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP)) rc = 0;
  errno = err;
  return rc;
}

int syncParent(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return syncDir(".");
  if (slash == 0) return syncDir("/");
  return syncDir(path.substr(0, slash).c_str());
}

namespace {

[[noreturn]] void fail(const char* op, const std::string& what, const std::string& path, int err) {
  throw core::IoError(op, what + " " + path + ": " + std::strerror(err));
}

void closeQuietly(int fd) {
  if (fd >= 0) fio::close(fd);
}

}  // namespace

std::string readFile(const std::string& path, const char* op) {
  int fd = fio::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(op, "cannot open", path, errno);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = fio::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      closeQuietly(fd);
      fail(op, "cannot read", path, err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  closeQuietly(fd);
  return out;
}

void replaceFile(const std::string& path, std::string_view data, const char* op) {
  std::random_device rd;
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%ld.%08x.tmp", static_cast<long>(::getpid()), rd());
    tmp = path + suffix;
    fd = fio::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt > 100)) fail(op, "cannot create a temporary file for", path, errno);
  }

  auto abandon = [&](const char* what, int err) {
    closeQuietly(fd);
    fio::unlink(tmp.c_str());
    fail(op, what, path, err);
  };

  struct stat st;
  if (fio::stat(path.c_str(), &st) == 0 && fio::fchmod(fd, st.st_mode & 07777) != 0)
    abandon("cannot set the mode of", errno);

  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = fio::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon("cannot write", errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (fio::fsync(fd) != 0) abandon("cannot flush", errno);
  int rc = fio::close(fd);
  fd = -1;
  if (rc != 0) abandon("cannot write", errno);
  if (fio::rename(tmp.c_str(), path.c_str()) != 0) abandon("cannot replace", errno);

  // The file is replaced; a directory that cannot be flushed may lose the
  // rename in a crash, and the caller is told so.
  if (fio::syncParent(path) != 0) fail(op, "cannot flush the directory of", path, errno);
}

// ---- counts

Counts Counts::operator-(const Counts& o) const {
  Counts d;
  d.open = open - o.open;
  d.close = close - o.close;
  d.read = read - o.read;
  d.write = write - o.write;
  d.sync = sync - o.sync;
  d.truncate = truncate - o.truncate;
  d.stat = stat - o.stat;
  d.rename = rename - o.rename;
  d.unlink = unlink - o.unlink;
  d.lock = lock - o.lock;
  d.chmod = chmod - o.chmod;
  return d;
}

Counts counts() {
  auto n = [](Op op) { return tally[__builtin_ctz(op)].load(std::memory_order_relaxed); };
  Counts c;
  c.open = n(kOpen);
  c.close = n(kClose);
  c.read = n(kRead);
  c.write = n(kWrite);
  c.sync = n(kSync);
  c.truncate = n(kTruncate);
  c.stat = n(kStat);
  c.rename = n(kRename);
  c.unlink = n(kUnlink);
  c.lock = n(kLock);
  c.chmod = n(kChmod);
  return c;
}

bool remote(int fd) {
  if (!armed.load(std::memory_order_relaxed)) return false;
  State& s = state();
  std::lock_guard g(s.m);
  if (!s.fault || !s.fault->remote) return false;
  auto it = s.paths.find(fd);
  return it != s.paths.end() && matches(*s.fault, it->second);
}

// ---- fault hook

FaultScope::FaultScope(Fault f) {
  State& s = state();
  std::lock_guard g(s.m);
  s.fault = new Fault(std::move(f));
  s.calls = 0;
  s.injected = 0;
  s.log.clear();
  s.trace.clear();
  armed.store(true);
}

FaultScope::~FaultScope() {
  State& s = state();
  armed.store(false);
  std::lock_guard g(s.m);
  delete s.fault;
  s.fault = nullptr;
}

long FaultScope::calls() const {
  State& s = state();
  std::lock_guard g(s.m);
  return s.calls;
}

long FaultScope::injected() const {
  State& s = state();
  std::lock_guard g(s.m);
  return s.injected;
}

std::string FaultScope::log() const {
  State& s = state();
  std::lock_guard g(s.m);
  return s.log;
}

std::string FaultScope::trace() const {
  State& s = state();
  std::lock_guard g(s.m);
  return s.trace;
}

}  // namespace core::fio
