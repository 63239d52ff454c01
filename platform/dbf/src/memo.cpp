#include "memo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "lock.hpp"

namespace dbf {

namespace {
constexpr std::size_t kBlock = 512;

[[noreturn]] void ioError(const std::string& op, const std::string& path) {
  throw core::IoError(op, path, errno);
}

void writeAll(int fd, const char* p, std::size_t n, off_t off, const std::string& path) {
  while (n > 0) {
    ssize_t r = core::fio::pwrite(fd, p, n, off);
    if (r < 0) {
      if (errno == EINTR) continue;
      ioError("write memo", path);
    }
    p += r;
    n -= static_cast<std::size_t>(r);
    off += r;
  }
}

std::vector<char> headerBlock(std::uint32_t next) {
  std::vector<char> h(kBlock, 0);
  for (int i = 0; i < 4; ++i) h[static_cast<std::size_t>(i)] = static_cast<char>((next >> (8 * i)) & 0xFF);
  h[16] = 0x03;  // dBase III memo
  return h;
}
}  // namespace

void Memo::create(const std::string& path) {
  int fd = core::fio::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) ioError("create memo", path);
  auto h = headerBlock(1);
  try {
    writeAll(fd, h.data(), h.size(), 0, path);
    if (core::fio::fsync(fd) != 0) ioError("create memo", path);
  } catch (...) {
    core::fio::close(fd);
    throw;
  }
  core::fio::close(fd);
}

Memo::Memo(std::string path) : path_(std::move(path)) {
  fd_ = core::fio::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) ioError("open memo", path_);
}

Memo::~Memo() {
  if (fd_ >= 0) core::fio::close(fd_);
}

std::string Memo::read(std::uint32_t block) {
  struct stat st {};
  if (core::fio::fstat(fd_, &st) != 0) ioError("read memo", path_);
  if (block == 0 || std::uint64_t{block} * kBlock >= static_cast<std::uint64_t>(st.st_size))
    throw core::FormatError("read memo", path_ + ": memo block " + std::to_string(block) +
                                             " lies beyond the end of the file");
  std::string out;
  char buf[kBlock];
  off_t off = static_cast<off_t>(block) * static_cast<off_t>(kBlock);
  for (;;) {
    ssize_t r = core::fio::pread(fd_, buf, kBlock, off);
    if (r < 0) {
      if (errno == EINTR) continue;
      ioError("read memo", path_);
    }
    if (r == 0) return out;
    const void* end = std::memchr(buf, 0x1A, static_cast<std::size_t>(r));
    if (end) {
      out.append(buf, static_cast<const char*>(end) - buf);
      return out;
    }
    out.append(buf, static_cast<std::size_t>(r));
    off += r;
  }
}

std::uint32_t Memo::write(std::string_view text) {
  lock::Guard g(fd_, 0, 4);
  char h[4];
  ssize_t r = core::fio::pread(fd_, h, 4, 0);
  if (r != 4) throw core::FormatError("write memo", path_ + ": damaged memo header");
  std::uint32_t next = 0;
  for (int i = 0; i < 4; ++i) next |= static_cast<std::uint32_t>(static_cast<unsigned char>(h[i])) << (8 * i);
  struct stat st {};
  if (core::fio::fstat(fd_, &st) != 0) ioError("write memo", path_);
  std::uint32_t atEnd = static_cast<std::uint32_t>((static_cast<std::uint64_t>(st.st_size) + kBlock - 1) / kBlock);
  if (next > atEnd && next > 1)
    throw core::FormatError("write memo", path_ + ": the next free block (" + std::to_string(next) +
                                              ") lies beyond the end of the file; the memo file is damaged");
  if (next < 1 || next < atEnd) next = atEnd < 1 ? 1 : atEnd;
  std::string data(text);
  data.push_back(0x1A);
  data.push_back(0x1A);
  std::size_t blocks = (data.size() + kBlock - 1) / kBlock;
  data.resize(blocks * kBlock, 0);
  writeAll(fd_, data.data(), data.size(), static_cast<off_t>(next) * static_cast<off_t>(kBlock), path_);
  std::uint32_t after = next + static_cast<std::uint32_t>(blocks);
  for (int i = 0; i < 4; ++i) h[i] = static_cast<char>((after >> (8 * i)) & 0xFF);
  writeAll(fd_, h, 4, 0, path_);
  return next;
}

void Memo::zap() {
  lock::Guard g(fd_, 0, 4);
  if (core::fio::ftruncate(fd_, 0) != 0) ioError("zap memo", path_);
  auto h = headerBlock(1);
  writeAll(fd_, h.data(), h.size(), 0, path_);
}

}  // namespace dbf
