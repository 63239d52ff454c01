// File access. The table, index, memory-file and suite code reach the files
// only through these thin wrappers of the system calls, so that a test can
// make any of them fail as a full disk or a failing device would.
//
// Each wrapper behaves exactly as its system call: the same arguments, -1 (or
// a negative count) with errno set on failure. Nothing is retried there; the
// whole transfers (readFull and the like) only make a call again when a
// signal broke it off or it moved fewer bytes than asked.
//
// Fault hook (tests only): while a FaultScope lives, the calls it matches are
// counted (and slowed, with delayUs), and the chosen one (or every one, or
// every one from the chosen one on) fails with the chosen errno without
// reaching the system, or kills the process there (SIGKILL), or stops it
// there (SIGSTOP) until it is continued. A call
// on a descriptor matches by the path the descriptor was opened with; a
// rename or link matches by either of its paths. With dropUnsynced the scope also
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
// Opens a file that other machines have open at the same time (a shared
// table, its memo, a shared index). On a network file system (NFS, SMB,
// FUSE) the file is opened with O_DIRECT: each read and write then goes to
// the server past this machine's page cache, so that a read sees every write
// another machine made before it, in one round trip, and a write is there
// for the others when it returns. The fstat of such a file asks the server
// too. Where the system refuses O_DIRECT, or unaligned transfers through it
// (a FUSE server handing O_DIRECT on to a disk that takes whole blocks only;
// found once a directory, before the file is used), the file is opened
// through the cache instead, each write is pushed to the server before it
// returns, and fstat asks the server. Its reads go past the cache through a
// second descriptor of the file opened with O_DIRECT, in whole blocks (the
// block found once a directory), so that no read of another process of this
// machine can hand it a page asked of the server before; where the share
// takes no O_DIRECT at all, each read drops this machine's cached pages of
// what it reads first. The same promise, with a block or a page a read.
// Elsewhere as open().
int openShared(const char* path, int flags, mode_t mode = 0);
// True when fd was opened past the page cache by openShared.
bool direct(int fd);
// True when openShared opened fd through the cache of a network file system
// that refuses (unaligned) O_DIRECT: its reads go past the cache in whole
// blocks, or drop the cached pages first.
bool dropsCache(int fd);
// Measurements only: with false, openShared opens as open() does, so that
// this machine's cache serves reads (not coherent with other machines'
// writes); the difference in time is the cost of coherence.
void shareDirect(bool on);
// Locks at a close. An open-file lock (F_OFD_*) belongs to the open file
// (the description), which a descriptor shares with its duplicates (dup)
// and with the copies a forked child inherits: they hold and drop the same
// locks. The system drops them when the last descriptor of the open file
// closes, which a network share may learn only after close() has returned.
// So close() of a descriptor this process opened here (open, openShared)
// and took open-file locks through first gives back every lock of its open
// file, through lock() (counted and failed as a lock call; its failure is
// the close's: -1 with its errno, the descriptor released all the same).
// A descriptor this process inherited (a forked child's copy) gives back
// nothing at its close: the locks taken through it, the parent's and the
// child's alike, stand until the opener unlocks or closes. Closing one open
// of a file never drops the locks of another open of it, in this process or
// another; a duplicate made outside the seam loses its locks with the
// opener's close (nothing in the program duplicates a descriptor of the
// seam).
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
int mkdir(const char* path, mode_t mode = 0777);
int rmdir(const char* path);
int link(const char* from, const char* to);
int chmod(const char* path, mode_t mode);
// utimensat of the path itself (a symbolic link is not followed).
int utimens(const char* path, const struct timespec times[2]);
// The template's trailing XXXXXX made unique and the folder made; null with
// errno set.
char* mkdtemp(char* templ);
// fcntl record locks (F_OFD_SETLK, F_OFD_SETLKW, F_OFD_GETLK and the like).
// A waiting lock (F_OFD_SETLKW, F_SETLKW) waits at most the process's limit
// (setLockWaitLimit) and then fails with EAGAIN, as a lock another holds; its
// watcher (setLockWaitWatcher) may give it up sooner, the same way.
int lock(int fd, int cmd, struct flock* fl);
// The longest wait of every waiting lock call of this process, in
// milliseconds; negative: no limit (the start).
void setLockWaitLimit(int ms);
int lockWaitLimit();

// Who is told of lock waits (the program's screen): while a lock call
// waits, or a wait made of single tries (LockWait), waiting() is called on
// the thread that installed the watcher about every 50 ms with the file's
// path and the time waited so far; false from it gives the wait up (the call
// fails with EAGAIN, as at the limit). ended() follows the last waiting() of
// a wait, however it ended. A wait inside waiting() is not told.
struct LockWaitWatcher {
  virtual ~LockWaitWatcher() = default;
  virtual bool waiting(const std::string& path, int waitedMs) = 0;
  virtual void ended() noexcept = 0;
};
// The process's watcher (nullptr: none); the caller keeps it alive while set.
void setLockWaitWatcher(LockWaitWatcher* w);

// One wait made of single tries (a lock taken with F_OFD_SETLK in a loop):
// goesOn() before each pause tells the watcher and gives its answer (true
// without one); the watcher's ended() comes with the end of the scope.
class LockWait {
public:
  explicit LockWait(std::string path);
  ~LockWait();
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;
  bool goesOn();

private:
  std::string path_;
  long long startNs_;
  long long nextNs_;
  bool told_ = false;
};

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

// ---- made of the calls above, so that each of their steps can fail

// Whole transfers: a call broken off by a signal is made again, a short one
// goes on. The reads give the count (short only at the end of the file), the
// writes 0; -1 with errno set on failure. pwritevFull uses iov up.
ssize_t readFull(int fd, void* buf, std::size_t n);
ssize_t preadFull(int fd, void* buf, std::size_t n, off_t off);
int writeFull(int fd, const void* buf, std::size_t n);
int pwriteFull(int fd, const void* buf, std::size_t n, off_t off);
int pwritevFull(int fd, struct iovec* iov, int count, off_t off);

// A file, a symbolic link or an empty folder removed: 0, or -1 with errno
// set (ENOENT: nothing was there).
int remove(const char* path);
// The path with all below it (links are removed, not followed): 0, also when
// nothing was there; -1 with the first failure's errno (the rest is still
// removed).
int removeAll(const char* path);
// The folder with the parents it lacks: 0, also when it was there; -1 with
// errno set.
int makeDirs(const char* path);
// The same; core::IoError (op, naming the folder) when it cannot be made.
void makeDirs(const std::string& path, const char* op);
// A copy of the file `from` at `to`, with from's permissions: 0, or -1 with
// errno set (EEXIST: `to` is there and overwrite is off). A failed copy may
// leave `to` cut short.
int copyFile(const char* from, const char* to, bool overwrite);
// The owner's write permission added: 0, or -1 with errno set.
int addOwnerWrite(const char* path);

// ---- fault hook

enum Op : unsigned {
  kOpen = 1u << 0,
  kClose = 1u << 1,
  kRead = 1u << 2,
  kWrite = 1u << 3,     // write, pwrite, pwritev
  kSync = 1u << 4,      // fsync, fdatasync, syncDir
  kTruncate = 1u << 5,
  kStat = 1u << 6,      // fstat, stat, access
  kRename = 1u << 7,     // rename, link
  kUnlink = 1u << 8,     // unlink, rmdir
  kLock = 1u << 9,
  kChmod = 1u << 10,     // chmod, fchmod, utimens
  kMkdir = 1u << 11,     // mkdir, mkdtemp
  kAnyOp = (1u << 12) - 1,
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
  bool onward = false;  // with nth > 0: the nth call and every later one fail (a disk that stays full)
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
       lock = 0, chmod = 0, mkdir = 0;
  // every call; files(): every call but locks (which a network file system
  // may keep on the client)
  long all() const { return files() + lock; }
  long files() const {
    return open + close + read + write + sync + truncate + stat + rename + unlink + chmod + mkdir;
  }
  Counts operator-(const Counts& o) const;
};
Counts counts();

// The path fd was opened with through these wrappers; empty for another.
std::string pathOf(int fd);

// True when fd's file is to be taken for one on a network file system (a
// live FaultScope with remote set matching its path).
bool remote(int fd);

// Tests only: in every process forked from the one that calls this, paths
// under `from` are reached through `to` (another mount of the same share:
// another workstation). The paths named (pathOf, faults) stay as given. An
// empty `from` ends it.
void peerMount(const std::string& from, const std::string& to);

}  // namespace core::fio
