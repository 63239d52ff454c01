#include "lock.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "core/error.hpp"
#include "core/file_io.hpp"

namespace dbf::lock {

namespace {
struct flock region(short type, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  fl.l_pid = 0;
  return fl;
}

bool set(int fd, short type, off_t start, off_t len, bool wait) {
  struct flock fl = region(type, start, len);
  for (;;) {
    if (core::fio::lock(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (!wait && (errno == EAGAIN || errno == EACCES)) return false;
    // a wait that ran out of the process's limit: the holder is another process
    if (errno == EAGAIN || errno == EACCES)
      throw core::Error(core::ErrorKind::Lock, "lock", core::fio::pathOf(fd), errno,
                        core::fio::pathOf(fd) + ": held by another process too long");
    if (errno == EDEADLK) throw core::Error(core::ErrorKind::Lock, "lock", std::string("fcntl: ") + std::strerror(errno));
    // the lock call itself failed (a device, a network file system): an
    // I/O error of the file, not another holder
    throw core::IoError("lock", core::fio::pathOf(fd), errno);
  }
}
}  // namespace

bool tryLock(int fd, short type, off_t start, off_t len) { return set(fd, type, start, len, false); }

bool heldElsewhere(int fd, short type, off_t start, off_t len) {
  struct flock fl = region(type, start, len);
  for (;;) {
    if (core::fio::lock(fd, F_OFD_GETLK, &fl) == 0) return fl.l_type != F_UNLCK;
    if (errno != EINTR) throw core::IoError("lock", core::fio::pathOf(fd), errno);
  }
}

void waitLock(int fd, off_t start, off_t len) { set(fd, F_WRLCK, start, len, true); }

namespace {
// A waiter tries again at least this often; a turn asked for beside a lock
// left free for kStalled is taken for an asker that no longer tries.
constexpr auto kLongestPause = std::chrono::milliseconds(5);
constexpr auto kStalled = std::chrono::milliseconds(100);
}  // namespace

void waitInTurn(int fd, off_t at, off_t turn, bool letsIn) {
  using Clock = std::chrono::steady_clock;
  struct Asked {
    int fd;
    off_t turn;
    bool on = false;
    ~Asked() {
      if (on) unlock(fd, turn, 1);
    }
  } asked{fd, turn};
  const int limit = core::fio::lockWaitLimit();
  const auto until = limit < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(limit);
  std::optional<core::fio::LockWait> told;
  bool seenFree = false;  // the lock seen free beside another's turn, since freeSince
  Clock::time_point freeSince{};
  bool yields = letsIn;
  std::chrono::microseconds pause(200);
  for (;;) {
    bool mine = asked.on || !yields;
    if (!mine) {
      const auto now = Clock::now();
      if (!heldElsewhere(fd, F_WRLCK, turn, 1)) {
        mine = true;
      } else if (heldElsewhere(fd, F_WRLCK, at, 1)) {
        seenFree = false;
      } else if (!seenFree) {
        seenFree = true;
        freeSince = now;
      } else if (now - freeSince >= kStalled) {
        yields = false;
        mine = true;
      }
    }
    if (mine) {
      if (tryLock(fd, F_WRLCK, at, 1)) return;
      // held: this open's turn comes before later takers'
      if (!asked.on) asked.on = tryLock(fd, F_RDLCK, turn, 1);
    }
    const auto now = Clock::now();
    if (!told) told.emplace(core::fio::pathOf(fd));
    if (now >= until || !told->goesOn())
      throw core::Error(core::ErrorKind::Lock, "lock", core::fio::pathOf(fd), EAGAIN,
                        core::fio::pathOf(fd) + ": held by another process too long");
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, until - now));
    pause = std::min<std::chrono::microseconds>(pause * 2, kLongestPause);
  }
}

void unlock(int fd, off_t start, off_t len) noexcept {
  try {
    set(fd, F_UNLCK, start, len, false);
  } catch (...) {
  }
}

}  // namespace dbf::lock
