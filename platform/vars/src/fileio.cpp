#include "fileio.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/error.hpp"
#include "core/file_io.hpp"

namespace vars::detail {

namespace {

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr auto kCrcTable = makeCrcTable();

[[noreturn]] void fail(const char* op, const std::string& what, const std::filesystem::path& path, int err) {
  throw core::IoError(op, what + " " + path.string() + ": " + std::strerror(err));
}

}  // namespace

std::uint32_t crc32(std::string_view data) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string readWholeFile(const std::filesystem::path& path, const char* op) { return core::fio::readFile(path.string(), op); }

void writeFileAtomic(const std::filesystem::path& path, std::string_view data, const char* op) {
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
