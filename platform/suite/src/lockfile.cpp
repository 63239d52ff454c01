#include "lockfile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/error.hpp"
#include "core/file_io.hpp"

namespace suite::detail {

namespace {

struct flock range(short type, off_t byte) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  return fl;
}

}  // namespace

LockFile::LockFile(std::string path) : path_(std::move(path)) {
  fd_ = core::fio::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) throw core::IoError("lock file", path_, errno);
}

LockFile::~LockFile() {
  if (fd_ >= 0) core::fio::close(fd_);
}

bool LockFile::tryLock(off_t byte) {
  struct flock fl = range(F_WRLCK, byte);
  for (;;) {
    if (core::fio::lock(fd_, F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw core::IoError("lock", path_, errno);
  }
}

bool LockFile::lock(off_t byte, std::chrono::milliseconds timeout) {
  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + timeout;
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    if (tryLock(byte)) return true;
    if (timeout.count() >= 0 && clock::now() >= end) return false;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(10)) pause *= 2;
  }
}

void LockFile::unlock(off_t byte) noexcept {
  struct flock fl = range(F_UNLCK, byte);
  core::fio::lock(fd_, F_OFD_SETLK, &fl);
}

bool LockFile::heldElsewhere(off_t byte) {
  struct flock fl = range(F_WRLCK, byte);
  if (core::fio::lock(fd_, F_OFD_GETLK, &fl) != 0) throw core::IoError("lock test", path_, errno);
  return fl.l_type != F_UNLCK;
}

}  // namespace suite::detail
