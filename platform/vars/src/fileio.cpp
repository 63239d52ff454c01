#include "fileio.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/error.hpp"
#include "core/file_io.hpp"

namespace vars::detail {

namespace {

[[noreturn]] void fail(const char* op, const std::string& what, const std::filesystem::path& path, int err) {
  throw core::IoError(op, path.string(), err, what + ": " + std::strerror(err));
}

// Removes the temporary files "<name>.<pid>.<8 hex digits>.tmp" of saves of
// this file whose process is gone (a killed save). A save takes far less
// than a minute, so a file younger than that is left alone: its number may
// belong to a process of another machine sharing the directory. A number
// reused by a new process only keeps a leftover longer.
void removeLeftovers(const std::filesystem::path& dir, const std::string& name) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const std::string stem = name + ".";
  while (const dirent* e = ::readdir(d)) {
    const std::string_view f = e->d_name;
    if (!f.starts_with(stem) || !f.ends_with(".tmp")) continue;
    const std::string_view mid = f.substr(stem.size(), f.size() - stem.size() - 4);  // <pid>.<hex>
    const auto dot = mid.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 9 || mid.size() - dot - 1 != 8) continue;
    long pid = 0;
    bool ok = true;
    for (char c : mid.substr(0, dot)) {
      ok = ok && c >= '0' && c <= '9';
      pid = pid * 10 + (c - '0');
    }
    for (char c : mid.substr(dot + 1)) ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    if (!ok || pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::filesystem::path full = dir / std::string(f);
    struct stat st {};
    if (core::fio::stat(full.c_str(), &st) != 0 || std::time(nullptr) - st.st_mtime < 60) continue;
    core::fio::unlink(full.c_str());
  }
  ::closedir(d);
}

}  // namespace

std::string readWholeFile(const std::filesystem::path& path, const char* op) { return core::fio::readFile(path.string(), op); }

void writeFileAtomic(const std::filesystem::path& path, std::string_view data, const char* op) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  removeLeftovers(dir, path.filename().string());
  core::fio::replaceFile(path.string(), data, op);
}

FileLock::FileLock(const std::filesystem::path& lockPath, const char* op) {
  fd_ = core::fio::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) fail(op, "cannot open the lock file", lockPath, errno);
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  while (core::fio::lock(fd_, F_OFD_SETLKW, &fl) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    core::fio::close(fd_);
    fd_ = -1;
    throw core::Error(core::ErrorKind::Lock, op,
                      "cannot lock " + lockPath.string() + ": " + std::strerror(err));
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) core::fio::close(fd_);  // closing the description drops its lock
}

}  // namespace vars::detail
