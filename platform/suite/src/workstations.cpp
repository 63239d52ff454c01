#include "suite/workstations.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "core/file_io.hpp"
#include "core/strings.hpp"
#include "fspath.hpp"

namespace suite {

namespace fs = std::filesystem;

namespace {

// True while another process holds a lock on any byte of the file.
bool lockedByAnyone(const fs::path& file) {
  const int fd = core::fio::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const bool held = core::fio::lock(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  core::fio::close(fd);
  return held;
}

// The upgrade locks this process holds: descriptor and holders, by file.
struct Held {
  int fd;
  int holders;
  std::string file;
};
std::mutex heldMutex;
std::map<std::string, Held>& heldLocks() {
  static std::map<std::string, Held> m;
  return m;
}

}  // namespace

bool workstationsWorking(const fs::path& root, std::string_view key) {
  return lockedByAnyone(detail::resolve(root, core::LOWER(core::ALLTRIM(key)) + ".sem"));
}

bool upgradeRunning(const fs::path& root) { return lockedByAnyone(detail::resolve(root, kUpgradeLockFile)); }

UpgradeLock::UpgradeLock(const fs::path& root) {
  std::error_code ec;
  const fs::path file = root / kUpgradeLockFile;
  file_ = file.string();
  const fs::path canonical = fs::weakly_canonical(file, ec);
  key_ = (ec ? file : canonical).string();
  std::lock_guard<std::mutex> guard(heldMutex);
  auto& held = heldLocks();
  if (auto it = held.find(key_); it != held.end()) {
    ++it->second.holders;
    held_ = true;
    return;
  }
  // The file goes when its holder lets it go; a lock taken on a file that
  // was removed meanwhile is taken again on the new one.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = core::fio::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      error_ = errno;
      return;
    }
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (core::fio::lock(fd, F_OFD_SETLK, &fl) != 0) {
      if (errno != EAGAIN && errno != EACCES) error_ = errno;
      core::fio::close(fd);
      return;
    }
    struct stat mine {}, now {};
    if (core::fio::fstat(fd, &mine) == 0 && core::fio::stat(file.c_str(), &now) == 0 && mine.st_dev == now.st_dev &&
        mine.st_ino == now.st_ino) {
      held.emplace(key_, Held{fd, 1, file.string()});
      held_ = true;
      return;
    }
    core::fio::close(fd);
  }
}

UpgradeLock::~UpgradeLock() {
  if (!held_) return;
  std::lock_guard<std::mutex> guard(heldMutex);
  auto& held = heldLocks();
  auto it = held.find(key_);
  if (it == held.end() || --it->second.holders > 0) return;
  // removed while still held, so that no run leaves it behind
  core::fio::unlink(it->second.file.c_str());
  core::fio::close(it->second.fd);
  held.erase(it);
}

}  // namespace suite
