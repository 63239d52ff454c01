#include "core/file_io.hpp"

#include "core/error.hpp"

#include <dirent.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
  // Power loss (Fault::dropUnsynced): each changed file's bytes as of its last
  // flush (none: it did not exist), and the renames not yet flushed.
  struct Rename {
    std::string from, to;
    std::optional<std::string> toBytes;  // what stood at `to` before
  };
  std::map<std::string, std::optional<std::string>> synced;
  std::vector<Rename> renames;
  // Descriptors opened past the page cache (openShared).
  std::unordered_set<int> direct;
  // Shared descriptors on a network file system that refuses O_DIRECT (or
  // unaligned transfers through it): each read drops the cached pages first.
  std::unordered_set<int> dropping;
  // Descriptors opened here, with the process that opened them: a forked
  // child's copies say its parent (see close()).
  std::unordered_map<int, pid_t> opener;
  // Those the opener took open-file locks through.
  std::unordered_set<int> locking;
  // Directories found on a network file system, or not.
  std::unordered_map<std::string, bool> network;
  // Directories whose file system takes unaligned O_DIRECT transfers (true)
  // or refuses them (false); missing: not known yet.
  std::unordered_map<std::string, bool> unaligned;
  // A dropping descriptor's reader: another descriptor of its file, opened
  // with O_DIRECT, that reads whole blocks past the cache.
  struct BlockReader {
    int fd = -1;
    std::string dir;
  };
  std::unordered_map<int, BlockReader> readers;
  // Directories whose O_DIRECT transfers go in whole blocks of this many
  // bytes (0: in none); missing: not known yet.
  std::unordered_map<std::string, long> blocks;
};

// peerMount: the process that set it and the two mounts (set once, before
// any other thread runs).
struct Peer {
  pid_t setter = 0;
  std::string from, to;
};
Peer& peerOf() {
  static Peer p;
  return p;
}

State& state() {
  static State s;
  return s;
}

std::atomic<bool> armed{false};
std::atomic<bool> passCache{true};
std::atomic<long> droppingOpen{0};  // descriptors in State::dropping

// Call counts by kind (bit number of the Op).
constexpr int kKinds = 12;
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
    case kMkdir: return "mkdir";
    default: return "?";
  }
}

bool matches(const Fault& f, const std::string& path) {
  return f.path.empty() || ::fnmatch(f.path.c_str(), path.c_str(), 0) == 0;
}

// ---- power loss; the callers hold the state's lock

bool tracking(const State& s, const std::string& path) {
  return s.fault && s.fault->dropUnsynced && !path.empty() && matches(*s.fault, path);
}

// The path a call reaches: under peerMount, a forked child's paths under
// the first mount go through the second.
std::string routed(const char* path) {
  const Peer& peer = peerOf();
  if (peer.setter == 0 || peer.setter == ::getpid()) return path;
  const std::string_view p(path);
  const std::string& from = peer.from;
  if (p.size() < from.size() || p.compare(0, from.size(), from) != 0) return path;
  if (p.size() > from.size() && p[from.size()] != '/') return path;
  return peer.to + std::string(p.substr(from.size()));
}
std::string routed(const std::string& path) { return routed(path.c_str()); }

// The bytes of a file, straight from the system; none when it is missing.
std::optional<std::string> bytesOf(const std::string& path) {
  const int fd = ::open(routed(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

void putBytes(const std::string& path, const std::optional<std::string>& bytes) {
  if (!bytes) {
    ::unlink(routed(path).c_str());
    return;
  }
  const int fd = ::open(routed(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  for (std::size_t done = 0; done < bytes->size();) {
    const ssize_t n = ::write(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Keeps a file's flushed bytes before its first change since its last flush.
void remember(State& s, const std::string& path) {
  if (tracking(s, path) && !s.synced.count(path)) s.synced.emplace(path, bytesOf(path));
}

void crashLocked(State& s) {
  for (auto& [path, bytes] : s.synced) putBytes(path, bytes);
  for (auto it = s.renames.rbegin(); it != s.renames.rend(); ++it) {
    ::rename(routed(it->to).c_str(), routed(it->from).c_str());
    putBytes(it->to, it->toBytes);
  }
  s.synced.clear();
  s.renames.clear();
}

std::string pathOf(State& s, int fd) {
  auto it = s.paths.find(fd);
  return it == s.paths.end() ? std::string() : it->second;
}

bool dropping() {
  if (!armed.load(std::memory_order_relaxed)) return false;
  State& s = state();
  std::lock_guard g(s.m);
  return s.fault && s.fault->dropUnsynced;
}

void beforeChange(int fd) {
  if (!dropping()) return;
  State& s = state();
  std::lock_guard g(s.m);
  remember(s, pathOf(s, fd));
}

void beforeOpen(const char* path, int flags) {
  if (!(flags & (O_CREAT | O_TRUNC)) || !dropping()) return;
  State& s = state();
  std::lock_guard g(s.m);
  remember(s, path);
}

void afterSync(int fd) {
  if (!dropping()) return;
  State& s = state();
  std::lock_guard g(s.m);
  s.synced.erase(pathOf(s, fd));
}

std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// What a matching call is to do besides being counted.
struct Verdict {
  bool fail = false;  // errno is then set
  bool stop = false;
  long delayUs = 0;
};

Verdict judge(Op op, const char* path, const char* path2, const char* detail) {
  Verdict v;
  State& s = state();
  std::lock_guard g(s.m);
  const Fault* f = s.fault;
  if (!f || !(f->ops & op)) return v;
  std::string p = path ? path : "";
  if (!matches(*f, p) && !(path2 && matches(*f, path2))) return v;
  ++s.calls;
  v.delayUs = f->delayUs;
  if (f->trace) s.trace += std::string(opName(op)) + " " + p + (detail ? std::string(" ") + detail : "") + "\n";
  if (f->nth < 0 || (f->nth > 0 && (f->onward ? s.calls < f->nth : s.calls != f->nth))) return v;
  if (f->stop) {
    v.stop = true;
    return v;
  }
  if (f->kill) {
    if (f->dropUnsynced) crashLocked(s);
    ::raise(SIGKILL);
  }
  ++s.injected;
  s.log += std::string(opName(op)) + " " + p + "\n";
  v.fail = true;
  errno = f->error;
  return v;
}

// True when the call is to fail; errno is then set.
bool failCall(Op op, const char* path, const char* path2 = nullptr, const char* detail = nullptr) {
  const Verdict v = judge(op, path, path2, detail);
  const int err = errno;
  if (v.delayUs > 0) ::usleep(static_cast<useconds_t>(v.delayUs));
  if (v.stop) ::raise(SIGSTOP);
  errno = err;
  return v.fail;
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

namespace {

std::string dirOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// True when the directory lies on a network file system (asked once a
// directory).
bool onNetwork(const std::string& dir) {
  State& s = state();
  {
    std::lock_guard g(s.m);
    if (auto it = s.network.find(dir); it != s.network.end()) return it->second;
  }
  struct statfs f {};
  if (::statfs(dir.c_str(), &f) != 0) return false;
  bool net = false;
  switch (static_cast<std::uint32_t>(f.f_type)) {
    case 0x6969u:      // NFS
    case 0x517Bu:      // SMB
    case 0xFF534D42u:  // CIFS
    case 0xFE534D42u:  // SMB2
    case 0x65735546u:  // FUSE
      net = true;
      break;
    default:
      break;
  }
  std::lock_guard g(s.m);
  s.network[dir] = net;
  return net;
}

// 1 when a transfer of one byte at an odd place works on fd (opened with
// O_DIRECT), 0 when the system refuses it (a FUSE server handing O_DIRECT on
// to a disk that takes whole blocks only), -1 when it cannot tell (the file
// is empty).
int takesUnaligned(int fd) {
  char b[2];
  ssize_t r;
  do r = ::pread(fd, b + 1, 1, 1);
  while (r < 0 && errno == EINTR);
  if (r == 1) return 1;
  return r < 0 && errno == EINVAL ? 0 : -1;
}

// The same asked of a scratch file made in the directory and removed.
int scratchTakesUnaligned(const std::string& dir) {
  static std::atomic<unsigned> made{0};
  char name[64];
  std::snprintf(name, sizeof name, "/.zn-direct-%ld-%u", static_cast<long>(::getpid()), made.fetch_add(1));
  const std::string p = dir + name;
  const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_DIRECT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  char b[2] = {'x', 'x'};
  ssize_t r;
  do r = ::pwrite(fd, b + 1, 1, 1);
  while (r < 0 && errno == EINTR);
  const int verdict = r == 1 ? 1 : r < 0 && errno == EINVAL ? 0 : -1;
  ::close(fd);
  ::unlink(p.c_str());
  return verdict;
}

// Whether unaligned O_DIRECT transfers work in dir, asked of fd (opened
// there with O_DIRECT) or of a scratch file; kept per directory.
int unalignedIn(const std::string& dir, int fd) {
  State& s = state();
  {
    std::lock_guard g(s.m);
    if (auto it = s.unaligned.find(dir); it != s.unaligned.end()) return it->second ? 1 : 0;
  }
  if (fd < 0) return -1;
  int verdict = takesUnaligned(fd);
  if (verdict < 0) verdict = scratchTakesUnaligned(dir);
  if (verdict >= 0) {
    std::lock_guard g(s.m);
    s.unaligned[dir] = verdict == 1;
  }
  return verdict;
}

bool droppingFd(int fd) {
  if (droppingOpen.load(std::memory_order_relaxed) == 0) return false;
  State& s = state();
  std::lock_guard g(s.m);
  return s.dropping.count(fd) != 0;
}

// Drops this machine's cached pages of the bytes [off, off + n) (whole
// pages; n 0: to the end), so that the next read of them asks the server.
void dropCached(int fd, off_t off, std::size_t n) {
  static const off_t page = std::max<long>(::sysconf(_SC_PAGESIZE), 512);
  const off_t from = off / page * page;
  const off_t len = n == 0 ? 0 : (off + static_cast<off_t>(n) + page - 1) / page * page - from;
  ::posix_fadvise(fd, from, len, POSIX_FADV_DONTNEED);
}

// The file's size as the server has it (this machine keeps it too, and a
// read past the size it keeps ends short); -1 when it cannot be asked.
off_t serverSize(int fd) {
  struct statx x {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &x) != 0) return -1;
  return static_cast<off_t>(x.stx_size);
}

// Memory for the whole blocks of a read, aligned as O_DIRECT wants it.
char* blockBuffer(std::size_t n) {
  struct Buffer {
    char* p = nullptr;
    std::size_t size = 0;
    ~Buffer() { std::free(p); }
  };
  thread_local Buffer b;
  if (b.size < n) {
    void* m = nullptr;
    if (::posix_memalign(&m, 4096, n) != 0) return nullptr;
    std::free(b.p);
    b.p = static_cast<char*>(m);
    b.size = n;
  }
  return b.p;
}

// [off, off + n) read through fd (opened with O_DIRECT) in whole blocks.
ssize_t blockPread(int fd, long block, void* buf, std::size_t n, off_t off) {
  const off_t from = off / block * block;
  const off_t to = (off + static_cast<off_t>(n) + block - 1) / block * block;
  const auto len = static_cast<std::size_t>(to - from);
  char* b = blockBuffer(len);
  if (!b) {
    errno = ENOMEM;
    return -1;
  }
  ssize_t r;
  do r = ::pread(fd, b, len, from);
  while (r < 0 && errno == EINTR);
  if (r < 0) return r;
  const off_t lead = off - from;
  if (r <= lead) return 0;
  const std::size_t got = std::min(n, static_cast<std::size_t>(r - lead));
  std::memcpy(buf, b + lead, got);
  return static_cast<ssize_t>(got);
}

// The block O_DIRECT transfers take in dir, asked of fd (opened there with
// O_DIRECT) when not known: the smallest of 512 .. 64 KiB a read at the
// start of the file takes; 0 when none; -1 when it cannot tell.
long blockOf(const std::string& dir, int fd) {
  State& s = state();
  {
    std::lock_guard g(s.m);
    if (auto it = s.blocks.find(dir); it != s.blocks.end()) return it->second;
  }
  constexpr long kLargest = 65536;
  char* b = blockBuffer(kLargest);
  if (!b) return -1;
  long found = 0;
  for (long block = 512; block <= kLargest && found == 0; block *= 2) {
    ssize_t r;
    do r = ::pread(fd, b, static_cast<std::size_t>(block), 0);
    while (r < 0 && errno == EINTR);
    if (r >= 0) found = block;
    else if (errno != EINVAL) return -1;
  }
  std::lock_guard g(s.m);
  s.blocks[dir] = found;
  return found;
}

// One read of what the server holds, for a dropping descriptor: through
// its reader in whole blocks past the cache, where the share takes them (a
// read it refuses has the directory's block doubled, up to none). Else
// through the cache, its pages dropped first; there another reader of this
// machine may fill a page again between the drop and the read with what it
// asked the server before.
ssize_t serverPread(int fd, void* buf, std::size_t n, off_t off) {
  State::BlockReader reader;
  {
    State& s = state();
    std::lock_guard g(s.m);
    if (auto it = s.readers.find(fd); it != s.readers.end()) reader = it->second;
  }
  if (reader.fd >= 0 && n > 0) {
    for (long block = blockOf(reader.dir, reader.fd); block > 0;) {
      const ssize_t r = blockPread(reader.fd, block, buf, n, off);
      if (r >= 0 || errno != EINVAL) return r;
      // the share wants larger blocks than the first file told
      block = block < 65536 ? block * 2 : 0;
      State& s = state();
      std::lock_guard g(s.m);
      s.blocks[reader.dir] = block;
    }
  }
  dropCached(fd, off, n);
  return ::pread(fd, buf, n, off);
}

// A read of a dropping descriptor: what the server holds. A short one asks
// the server for the size and reads again when another machine made the
// file longer; a short count is then the end of the file (shortEnds).
ssize_t freshPread(int fd, void* buf, std::size_t n, off_t off, bool* shortEnds = nullptr) {
  ssize_t r = serverPread(fd, buf, n, off);
  if (r < 0 || static_cast<std::size_t>(r) == n) return r;
  const off_t size = serverSize(fd);
  if (size < 0 || size > off + r) r = serverPread(fd, buf, n, off);
  if (shortEnds) *shortEnds = size >= 0;
  return r;
}

// A write of a dropping descriptor reaches the server before it returns,
// also where the client keeps written pages back.
void pushWritten(int fd, off_t off, std::size_t n) {
  ::sync_file_range(fd, off, static_cast<off_t>(n),
                    SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

int openImpl(const char* path, int flags, mode_t mode, bool shared) {
  if (failPath(kOpen, path)) return -1;
  beforeOpen(path, flags);
  const std::string at = routed(path);
  const std::string dir = dirOf(at);
  const bool net = shared && passCache.load(std::memory_order_relaxed) && onNetwork(dir);
  // On a network file system: past the cache where the system takes
  // unaligned O_DIRECT transfers, else through the cache, dropped before
  // each read. The verdict comes before any lock is taken on fd.
  bool direct = net && unalignedIn(dir, -1) != 0;
  int fd = -1;
  if (direct) {
    fd = ::open(at.c_str(), flags | O_DIRECT, mode);
    if (fd < 0 && errno != EINVAL) return -1;
    if (fd < 0) {  // no O_DIRECT there at all
      State& s = state();
      std::lock_guard g(s.m);
      s.unaligned[dir] = false;
    }
    if (fd < 0 || unalignedIn(dir, fd) == 0) {
      direct = false;
      if (fd >= 0) {
        ::close(fd);
        flags &= ~(O_EXCL | O_TRUNC);  // made by the first open
      }
      fd = -1;
    }
  }
  if (!direct) fd = ::open(at.c_str(), flags, mode);
  const bool drop = net && !direct && fd >= 0;
  int reader = -1;
  if (drop) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    // reads past the cache in whole blocks, where the share takes them
    reader = ::open(at.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
  }
  if (fd >= 0) {
    State& s = state();
    std::lock_guard g(s.m);
    s.paths[fd] = path;
    s.opener[fd] = ::getpid();
    s.locking.erase(fd);
    if (direct) s.direct.insert(fd);
    else s.direct.erase(fd);
    if (s.dropping.erase(fd)) droppingOpen.fetch_sub(1);
    if (drop && s.dropping.insert(fd).second) droppingOpen.fetch_add(1);
    if (auto it = s.readers.find(fd); it != s.readers.end()) {
      ::close(it->second.fd);  // left by a descriptor closed past the seam
      s.readers.erase(it);
    }
    if (reader >= 0) s.readers[fd] = {reader, dir};
  }
  return fd;
}

}  // namespace

int open(const char* path, int flags, mode_t mode) { return openImpl(path, flags, mode, false); }
int openShared(const char* path, int flags, mode_t mode) { return openImpl(path, flags, mode, true); }

bool direct(int fd) {
  State& s = state();
  std::lock_guard g(s.m);
  return s.direct.count(fd) != 0;
}

bool dropsCache(int fd) { return droppingFd(fd); }

void shareDirect(bool on) { passCache.store(on); }

void peerMount(const std::string& from, const std::string& to) {
  Peer& peer = peerOf();
  peer.setter = from.empty() ? 0 : ::getpid();
  peer.from = from;
  while (peer.from.size() > 1 && peer.from.back() == '/') peer.from.pop_back();
  peer.to = to;
  while (peer.to.size() > 1 && peer.to.back() == '/') peer.to.pop_back();
}

int close(int fd) {
  bool release = false;
  {
    State& s = state();
    std::lock_guard g(s.m);
    const auto at = s.opener.find(fd);
    release = at != s.opener.end() && at->second == ::getpid() && s.locking.count(fd) != 0;
  }
  // A FUSE share hears of the last close of an open file only after close()
  // has returned, so its locks would still stand for whoever comes next:
  // the opener gives them back here, as a network client does at the close.
  // Through the seam: a client writes back at an unlock, and its failure is
  // this close's.
  int releaseErr = 0;
  if (release) {
    struct flock all {};
    all.l_type = F_UNLCK;
    all.l_whence = SEEK_SET;
    if (fio::lock(fd, F_OFD_SETLK, &all) != 0) releaseErr = errno;
  }
  const bool fail = failFd(kClose, fd);
  const int err = errno;
  int reader = -1;
  {
    State& s = state();
    std::lock_guard g(s.m);
    s.paths.erase(fd);
    s.direct.erase(fd);
    s.opener.erase(fd);
    s.locking.erase(fd);
    if (s.dropping.erase(fd)) droppingOpen.fetch_sub(1);
    if (auto it = s.readers.find(fd); it != s.readers.end()) {
      reader = it->second.fd;
      s.readers.erase(it);
    }
  }
  // the reader took no lock: its close drops none of the file's
  if (reader >= 0) ::close(reader);
  // A failing close still releases the descriptor, as the system's does.
  const int rc = ::close(fd);
  if (releaseErr != 0) {
    errno = releaseErr;
    return -1;
  }
  if (fail) {
    errno = err;
    return -1;
  }
  return rc;
}

ssize_t read(int fd, void* buf, std::size_t n) {
  if (failFd(kRead, fd)) return -1;
  if (droppingFd(fd)) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= 0) {
      const ssize_t r = freshPread(fd, buf, n, at);
      if (r > 0) ::lseek(fd, at + r, SEEK_SET);
      return r;
    }
  }
  return ::read(fd, buf, n);
}
ssize_t pread(int fd, void* buf, std::size_t n, off_t off) {
  if (failFd(kRead, fd)) return -1;
  return droppingFd(fd) ? freshPread(fd, buf, n, off) : ::pread(fd, buf, n, off);
}
ssize_t write(int fd, const void* buf, std::size_t n) {
  if (failFd(kWrite, fd)) return -1;
  beforeChange(fd);
  const off_t at = droppingFd(fd) ? ::lseek(fd, 0, SEEK_CUR) : -1;
  const ssize_t w = ::write(fd, buf, n);
  if (w > 0 && at >= 0) pushWritten(fd, at, static_cast<std::size_t>(w));
  return w;
}
ssize_t pwrite(int fd, const void* buf, std::size_t n, off_t off) {
  if (failFd(kWrite, fd)) return -1;
  beforeChange(fd);
  const ssize_t w = ::pwrite(fd, buf, n, off);
  if (w > 0 && droppingFd(fd)) pushWritten(fd, off, static_cast<std::size_t>(w));
  return w;
}
ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t off) {
  if (failFd(kWrite, fd)) return -1;
  beforeChange(fd);
  const ssize_t w = ::pwritev(fd, iov, count, off);
  if (w > 0 && droppingFd(fd)) pushWritten(fd, off, static_cast<std::size_t>(w));
  return w;
}
int fsync(int fd) {
  if (failFd(kSync, fd)) return -1;
  const int rc = ::fsync(fd);
  if (rc == 0) afterSync(fd);
  return rc;
}
int fdatasync(int fd) {
  if (failFd(kSync, fd)) return -1;
  const int rc = ::fdatasync(fd);
  if (rc == 0) afterSync(fd);
  return rc;
}
int ftruncate(int fd, off_t length) {
  if (failFd(kTruncate, fd)) return -1;
  beforeChange(fd);
  return ::ftruncate(fd, length);
}
int fstat(int fd, struct stat* st) {
  if (failFd(kStat, fd)) return -1;
  if (!direct(fd) && !droppingFd(fd)) return ::fstat(fd, st);
  // the server's size and times, not the ones this machine keeps
  struct statx x {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &x) != 0) return -1;
  *st = {};
  st->st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
  st->st_ino = x.stx_ino;
  st->st_mode = x.stx_mode;
  st->st_nlink = x.stx_nlink;
  st->st_uid = x.stx_uid;
  st->st_gid = x.stx_gid;
  st->st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
  st->st_size = static_cast<off_t>(x.stx_size);
  st->st_blksize = static_cast<blksize_t>(x.stx_blksize);
  st->st_blocks = static_cast<blkcnt_t>(x.stx_blocks);
  st->st_atim = {x.stx_atime.tv_sec, x.stx_atime.tv_nsec};
  st->st_mtim = {x.stx_mtime.tv_sec, x.stx_mtime.tv_nsec};
  st->st_ctim = {x.stx_ctime.tv_sec, x.stx_ctime.tv_nsec};
  return 0;
}
int fchmod(int fd, mode_t mode) { return failFd(kChmod, fd) ? -1 : ::fchmod(fd, mode); }
int stat(const char* path, struct stat* st) { return failPath(kStat, path) ? -1 : ::stat(routed(path).c_str(), st); }
int access(const char* path, int mode) {
  return failPath(kStat, path) ? -1 : ::access(routed(path).c_str(), mode);
}
int exists(const char* path) {
  if (fio::access(path, F_OK) == 0) return 1;
  return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
}
int rename(const char* from, const char* to) {
  if (failPath(kRename, from, to)) return -1;
  if (!dropping()) return ::rename(routed(from).c_str(), routed(to).c_str());
  // the renamed file's flushed bytes go with it; the rename itself waits
  // for its directory to be flushed
  State& s = state();
  std::lock_guard g(s.m);
  if (!tracking(s, from) && !tracking(s, to)) return ::rename(routed(from).c_str(), routed(to).c_str());
  auto old = s.synced.find(to);
  State::Rename undo{from, to, old != s.synced.end() ? old->second : bytesOf(to)};
  const int rc = ::rename(routed(from).c_str(), routed(to).c_str());
  if (rc != 0) return rc;
  std::optional<std::optional<std::string>> moved;
  if (auto it = s.synced.find(from); it != s.synced.end()) {
    moved = std::move(it->second);
    s.synced.erase(it);
  }
  s.synced.erase(to);
  if (moved) s.synced.emplace(to, std::move(*moved));
  s.renames.push_back(std::move(undo));
  return 0;
}
int unlink(const char* path) {
  if (failPath(kUnlink, path)) return -1;
  const int rc = ::unlink(routed(path).c_str());
  if (rc == 0 && dropping()) {
    State& s = state();
    std::lock_guard g(s.m);
    s.synced.erase(path);
  }
  return rc;
}
int mkdir(const char* path, mode_t mode) { return failPath(kMkdir, path) ? -1 : ::mkdir(path, mode); }
int rmdir(const char* path) { return failPath(kUnlink, path) ? -1 : ::rmdir(path); }
int link(const char* from, const char* to) { return failPath(kRename, from, to) ? -1 : ::link(from, to); }
int chmod(const char* path, mode_t mode) { return failPath(kChmod, path) ? -1 : ::chmod(path, mode); }
int utimens(const char* path, const struct timespec times[2]) {
  return failPath(kChmod, path) ? -1 : ::utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
}
char* mkdtemp(char* templ) { return failPath(kMkdir, templ) ? nullptr : ::mkdtemp(templ); }
namespace {
std::atomic<int> g_lockWaitMs{-1};
std::atomic<LockWaitWatcher*> g_watcher{nullptr};
std::atomic<std::thread::id> g_watcherThread{};
thread_local bool t_inWatcher = false;

long long nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The watcher of this thread, unless it is being told already.
LockWaitWatcher* watcher() {
  LockWaitWatcher* w = g_watcher.load();
  if (!w || t_inWatcher || std::this_thread::get_id() != g_watcherThread.load()) return nullptr;
  return w;
}

constexpr long long kTellEveryNs = 50'000'000;
}  // namespace

void setLockWaitLimit(int ms) { g_lockWaitMs.store(ms < 0 ? -1 : ms); }
int lockWaitLimit() { return g_lockWaitMs.load(); }

void setLockWaitWatcher(LockWaitWatcher* w) {
  g_watcherThread.store(std::this_thread::get_id());
  g_watcher.store(w);
}

LockWait::LockWait(std::string path) : path_(std::move(path)), startNs_(nowNs()), nextNs_(startNs_ + kTellEveryNs) {}

LockWait::~LockWait() {
  if (!told_) return;
  if (LockWaitWatcher* w = watcher()) {
    t_inWatcher = true;
    w->ended();
    t_inWatcher = false;
  }
}

bool LockWait::goesOn() {
  const long long now = nowNs();
  if (now < nextNs_) return true;
  nextNs_ = now + kTellEveryNs;
  LockWaitWatcher* w = watcher();
  if (!w) return true;
  told_ = true;
  t_inWatcher = true;
  struct Back {
    ~Back() { t_inWatcher = false; }
  } back;
  return w->waiting(path_, static_cast<int>((now - startNs_) / 1'000'000));
}

int lock(int fd, int cmd, struct flock* fl) {
  const bool set = cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW || cmd == F_SETLK || cmd == F_SETLKW;
  const char* kind = !set ? "?" : fl->l_type == F_RDLCK ? "r" : fl->l_type == F_WRLCK ? "w" : "u";
  if (failFd(kLock, fd, kind)) return -1;
  if (set && fl->l_type != F_UNLCK && (cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW)) {
    // only the opener's locks are given back at the close (see close())
    State& s = state();
    std::lock_guard g(s.m);
    const auto at = s.opener.find(fd);
    if (at != s.opener.end() && at->second == ::getpid()) s.locking.insert(fd);
  }
  const int limit = g_lockWaitMs.load();
  const bool waits = cmd == F_OFD_SETLKW || cmd == F_SETLKW;
  if (!waits || (limit < 0 && !watcher())) return ::fcntl(fd, cmd, fl);
  // a bounded or watched wait: tries again with pauses growing up to 20 ms
  const int tryCmd = cmd == F_OFD_SETLKW ? F_OFD_SETLK : F_SETLK;
  const auto until = limit < 0 ? std::chrono::steady_clock::time_point::max()
                               : std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
  auto pause = std::chrono::microseconds(200);
  std::optional<LockWait> told;
  for (;;) {
    struct flock probe = *fl;
    if (::fcntl(fd, tryCmd, &probe) == 0) {
      *fl = probe;
      return 0;
    }
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
      const int err = errno;
      told.reset();
      errno = err;
      return -1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!told) told.emplace(pathOf(fd));
    if (now >= until || !told->goesOn()) {
      told.reset();
      errno = EAGAIN;
      return -1;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, until - now));
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
}

int syncDir(const char* dir) {
  if (failPath(kSync, dir)) return -1;
  count(kOpen);
  count(kClose);
  int fd = ::open(routed(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES || errno == EPERM ? 0 : -1;
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0 && (err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP)) rc = 0;
  if (rc == 0 && dropping()) {
    State& s = state();
    std::lock_guard g(s.m);
    const std::string d = dir;
    std::erase_if(s.renames, [&](const State::Rename& r) { return parentOf(r.to) == d; });
    // a new file's name now holds, its bytes not yet
    for (auto& [path, bytes] : s.synced)
      if (!bytes && parentOf(path) == d) bytes.emplace();
  }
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
  throw core::IoError(op, path, err, what + ": " + std::strerror(err));
}

void closeQuietly(int fd) {
  if (fd >= 0) fio::close(fd);
}

}  // namespace

int readAll(int fd, std::string& out, std::size_t limit) {
  out.clear();
  char buf[65536];
  while (out.size() < limit) {
    const ssize_t n = fio::readFull(fd, buf, std::min(sizeof buf, limit - out.size()));
    if (n < 0) return -1;
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return 0;
}

int readAll(const char* path, std::string& out, std::size_t limit) {
  out.clear();
  int fd = fio::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int rc = readAll(fd, out, limit);
  const int err = errno;
  closeQuietly(fd);
  errno = err;
  return rc;
}

std::string readFile(const std::string& path, const char* op) {
  int fd = fio::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(op, "cannot open", path, errno);
  std::string out;
  if (readAll(fd, out) != 0) {
    const int err = errno;
    closeQuietly(fd);
    fail(op, "cannot read", path, err);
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

  if (fio::writeFull(fd, data.data(), data.size()) != 0) abandon("cannot write", errno);
  if (fio::fsync(fd) != 0) abandon("cannot flush", errno);
  int rc = fio::close(fd);
  fd = -1;
  if (rc != 0) abandon("cannot write", errno);
  if (fio::rename(tmp.c_str(), path.c_str()) != 0) abandon("cannot replace", errno);

  // The file is replaced; a directory that cannot be flushed may lose the
  // rename in a crash, and the caller is told so.
  if (fio::syncParent(path) != 0) fail(op, "cannot flush the directory of", path, errno);
}

// ---- whole transfers

ssize_t readFull(int fd, void* buf, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = fio::read(fd, static_cast<char*>(buf) + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

ssize_t preadFull(int fd, void* buf, std::size_t n, off_t off) {
  std::size_t got = 0;
  // a short read of a dropping descriptor asked the server where the end is
  const bool drop = droppingFd(fd);
  while (got < n) {
    bool ends = false;
    char* at = static_cast<char*>(buf) + got;
    const off_t from = off + static_cast<off_t>(got);
    const ssize_t r = !drop ? fio::pread(fd, at, n - got, from)
                      : failFd(kRead, fd) ? -1
                                          : freshPread(fd, at, n - got, from, &ends);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
    if (ends) break;
  }
  return static_cast<ssize_t>(got);
}

namespace {
// Writes n bytes by `step(at, left)`; a write that moves nothing would loop
// for ever: it counts as a full device.
template <class Step>
int writeAll(std::size_t n, Step step) {
  for (std::size_t done = 0; done < n;) {
    const ssize_t w = step(done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return -1;
    if (w == 0) {
      errno = ENOSPC;
      return -1;
    }
    done += static_cast<std::size_t>(w);
  }
  return 0;
}
}  // namespace

int writeFull(int fd, const void* buf, std::size_t n) {
  return writeAll(n, [&](std::size_t at, std::size_t left) {
    return fio::write(fd, static_cast<const char*>(buf) + at, left);
  });
}

int pwriteFull(int fd, const void* buf, std::size_t n, off_t off) {
  return writeAll(n, [&](std::size_t at, std::size_t left) {
    return fio::pwrite(fd, static_cast<const char*>(buf) + at, left, off + static_cast<off_t>(at));
  });
}

int pwritevFull(int fd, struct iovec* iov, int count, off_t off) {
  int at = 0;
  while (at < count && iov[at].iov_len == 0) ++at;
  while (at < count) {
    const ssize_t w = fio::pwritev(fd, iov + at, count - at, off);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return -1;
    if (w == 0) {
      errno = ENOSPC;
      return -1;
    }
    off += w;
    auto skip = static_cast<std::size_t>(w);
    while (at < count && skip >= iov[at].iov_len) skip -= iov[at++].iov_len;
    if (at < count) {
      iov[at].iov_base = static_cast<char*>(iov[at].iov_base) + skip;
      iov[at].iov_len -= skip;
    }
  }
  return 0;
}

// ---- names and folders

int remove(const char* path) {
  struct stat st;
  if (::lstat(path, &st) != 0) return -1;
  return S_ISDIR(st.st_mode) ? fio::rmdir(path) : fio::unlink(path);
}

int removeAll(const char* path) {
  struct stat st;
  if (::lstat(path, &st) != 0) return errno == ENOENT ? 0 : -1;
  if (!S_ISDIR(st.st_mode)) return fio::unlink(path) == 0 || errno == ENOENT ? 0 : -1;
  int err = 0;
  std::vector<std::string> names;
  if (DIR* d = ::opendir(path)) {
    while (const dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    ::closedir(d);
  } else {
    err = errno;
  }
  const std::string dir = std::string(path) + (std::string_view(path).ends_with('/') ? "" : "/");
  for (const auto& n : names)
    if (removeAll((dir + n).c_str()) != 0 && !err) err = errno;
  if (fio::rmdir(path) != 0 && errno != ENOENT && !err) err = errno;
  errno = err;
  return err ? -1 : 0;
}

int makeDirs(const char* path) {
  if (fio::mkdir(path, 0777) == 0) return 0;
  struct stat st;
  if (errno == EEXIST) {
    if (::stat(path, &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) return 0;
    errno = ENOTDIR;
    return -1;
  }
  if (errno != ENOENT) return -1;
  std::string parent = path;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const auto slash = parent.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return -1;
  parent.resize(slash);
  if (makeDirs(parent.c_str()) != 0) return -1;
  return fio::mkdir(path, 0777) == 0 || (errno == EEXIST && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode)) ? 0 : -1;
}

void makeDirs(const std::string& path, const char* op) {
  if (makeDirs(path.c_str()) != 0) fail(op, "cannot make the folder", path, errno);
}

int copyFile(const char* from, const char* to, bool overwrite) {
  const int in = fio::open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  struct stat st;
  int out = -1, rc = -1;
  if (fio::fstat(in, &st) == 0) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
    out = fio::open(to, flags, st.st_mode & 07777);
  }
  if (out >= 0) {
    char buf[65536];
    ssize_t n;
    while ((n = fio::readFull(in, buf, sizeof buf)) > 0 && fio::writeFull(out, buf, static_cast<std::size_t>(n)) == 0) {
    }
    rc = n == 0 && fio::fchmod(out, st.st_mode & 07777) == 0 ? 0 : -1;
  }
  int err = errno;
  if (out >= 0 && fio::close(out) != 0 && rc == 0) {
    rc = -1;
    err = errno;
  }
  closeQuietly(in);
  errno = err;
  return rc;
}

int addOwnerWrite(const char* path) {
  struct stat st;
  if (fio::stat(path, &st) != 0) return -1;
  return (st.st_mode & S_IWUSR) ? 0 : fio::chmod(path, (st.st_mode & 07777) | S_IWUSR);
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
  d.mkdir = mkdir - o.mkdir;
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
  c.mkdir = n(kMkdir);
  return c;
}

std::string pathOf(int fd) {
  State& s = state();
  std::lock_guard g(s.m);
  auto it = s.paths.find(fd);
  return it == s.paths.end() ? std::string() : it->second;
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
  s.synced.clear();
  s.renames.clear();
}

void FaultScope::crash() {
  State& s = state();
  std::lock_guard g(s.m);
  crashLocked(s);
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
