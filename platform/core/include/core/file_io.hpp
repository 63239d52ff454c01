// File access. The table, index, memory-file and suite code reach the files
// only through these thin wrappers of the system calls, so that a test can
// make any of them fail as a full disk or a failing device would.
//
// Each wrapper behaves exactly as its system call: the same arguments, -1 (or
// a negative count) with errno set on failure. Nothing is retried here.
//
// Fault hook (tests only): while a FaultScope lives, the calls it matches are
// counted (and slowed, with delayUs), and the chosen one (or every one) fails
// with the chosen errno without reaching the system, or kills the process
// there (SIGKILL), or stops it there (SIGSTOP) until it is continued. A call
// on a descriptor matches by the path the descriptor was opened with; a
// rename matches by either of its paths. With dropUnsynced the scope also
// plays a power loss: see Fault.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace core::fio {

int open(const char* path, int flags, mode_t mode = 0);
int close(int fd);
ssize_t read(int fd, void* buf, std::size_t n);
ssize_t pread(int fd, void* buf, std::size_t n, off_t off);
ssize_t write(int fd, const void* buf, std::size_t n);
ssize_t pwrite(int fd, const void* buf, std::size_t n, off_t off);
ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t off);
int fsync(int fd);
int fdatasync(int fd);
int ftruncate(int fd, off_t length);
int fstat(int fd, struct stat* st);
int fchmod(int fd, mode_t mode);
int stat(const char* path, struct stat* st);
int access(const char* path, int mode);
// 1: the path exists; 0: it does not (ENOENT, ENOTDIR); -1: cannot tell, errno set.
int exists(const char* path);
int rename(const char* from, const char* to);
int unlink(const char* path);
// fcntl record locks (F_OFD_SETLK, F_OFD_SETLKW, F_OFD_GETLK and the like).
// A waiting lock (F_OFD_SETLKW, F_SETLKW) waits at most the process's limit
// (setLockWaitLimit) and then fails with EAGAIN, as a lock another holds.
int lock(int fd, int cmd, struct flock* fl);
// The longest wait of every waiting lock call of this process, in
// milliseconds; negative: no limit (the start).
void setLockWaitLimit(int ms);
int lockWaitLimit();

// Flushes a directory's entries (after a rename or a new file in it). A file
// system that cannot flush directories counts as success.
int syncDir(const char* dir);
// syncDir of the directory holding `path`.
int syncParent(const std::string& path);

// The file's bytes into out, at most limit of them: 0, or -1 with errno set
// (out then holds what was read).
int readAll(const char* path, std::string& out, std::size_t limit = static_cast<std::size_t>(-1));
// The same from an open descriptor (left open), from its current offset.
int readAll(int fd, std::string& out, std::size_t limit = static_cast<std::size_t>(-1));
// The whole file; core::IoError (op, naming the file) when it cannot be read.
std::string readFile(const std::string& path, const char* op);
// Replaces a small file safely: writes a temporary file beside it, flushes
// it, renames it over the target and flushes the directory; keeps the old
// file's permissions. core::IoError (op, naming the file) on any failure;
// the old file is then untouched unless the rename was done.
void replaceFile(const std::string& path, std::string_view data, const char* op);

// ---- fault hook

enum Op : unsigned {
  kOpen = 1u << 0,
  kClose = 1u << 1,
  kRead = 1u << 2,
  kWrite = 1u << 3,     // write, pwrite, pwritev
  kSync = 1u << 4,      // fsync, fdatasync, syncDir
  kTruncate = 1u << 5,
  kStat = 1u << 6,      // fstat, stat, access
  kRename = 1u << 7,
  kUnlink = 1u << 8,
  kLock = 1u << 9,
  kChmod = 1u << 10,
  kAnyOp = (1u << 11) - 1,
};

struct Fault {
  unsigned ops = kAnyOp;  // which calls
  std::string path;       // fnmatch pattern on the file's path; empty: any file
  long nth = 0;           // fail the nth matching call only; 0: every one; -1: none (count only)
  int error = EIO;
  bool trace = false;     // keep every matching call, in order (FaultScope::trace)
  bool kill = false;      // the chosen call kills the process instead of failing
  bool remote = false;    // matching files count as lying on a network file system
  // Power loss: the scope remembers, for each matching file, its bytes as of
  // its last fsync (or as found when first changed), and each rename until
  // its directory is flushed. crash() (and the chosen call, with kill) puts
  // them back, as a machine losing power would find them.
  bool dropUnsynced = false;
  long delayUs = 0;  // every matching call first waits this long (a slow device or share)
  bool stop = false;  // the chosen call stops the process, then is made when it is continued
};

// Installs the fault for its lifetime (one at a time, not nested).
class FaultScope {
public:
  explicit FaultScope(Fault f);
  ~FaultScope();
  FaultScope(const FaultScope&) = delete;
  FaultScope& operator=(const FaultScope&) = delete;
  long calls() const;     // matching calls so far
  long injected() const;  // calls made to fail
  // What the failed calls were, one "op path" line each.
  std::string log() const;
  // With Fault::trace, every matching call in order, one "op path" line
  // each; a lock call is "lock path r", "w" or "u" (set) or "lock path ?".
  std::string trace() const;
  // With Fault::dropUnsynced: drops every write and rename not yet flushed
  // (the files are left as after a power loss) and forgets them.
  void crash();
};

// ---- counts

// Calls made through these wrappers since the process started, by kind (a
// failed call counts too). Deterministic for a given sequence of calls, so
// that a test can hold the engine to a number of round trips.
struct Counts {
  long open = 0, close = 0, read = 0, write = 0, sync = 0, truncate = 0, stat = 0, rename = 0, unlink = 0,
       lock = 0, chmod = 0;
  // every call; files(): every call but locks (which a network file system
  // may keep on the client)
  long all() const { return files() + lock; }
  long files() const { return open + close + read + write + sync + truncate + stat + rename + unlink + chmod; }
  Counts operator-(const Counts& o) const;
};
Counts counts();

// The path fd was opened with through these wrappers; empty for another.
std::string pathOf(int fd);

// True when fd's file is to be taken for one on a network file system (a
// live FaultScope with remote set matching its path).
bool remote(int fd);

}  // namespace core::fio
