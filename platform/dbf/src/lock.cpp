#include "lock.hpp"

#include <cerrno>
#include <cstring>
#include <string>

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
void unlock(int fd, off_t start, off_t len) noexcept {
  try {
    set(fd, F_UNLCK, start, len, false);
  } catch (...) {
  }
}

}  // namespace dbf::lock
