/*
 * Creates, reads, extends and empties a memo file through positioned reads and writes on one
 * descriptor. A writer finds the end of the used blocks from the header and the file size, stores
 * the padded text there, then moves the header on; the block number it returns is what a later
 * read takes. Reading uses the header only to bound its search for the end mark. Writing and
 * zapping hold the same lock over the header's four bytes.
 */
#include "memo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "lock.hpp"

namespace dbf {

namespace {
constexpr std::size_t kBlock = 512;

// Takes errno as it stands, so call it straight after the failing call, before anything else can
// change it.
[[noreturn]] void ioError(const std::string& op, const std::string& path) {
  throw core::IoError(op, path, errno);
}

void writeAll(int fd, const char* p, std::size_t n, off_t off, const std::string& path) {
  if (core::fio::pwriteFull(fd, p, n, off) != 0) ioError("write memo", path);
}

std::vector<char> headerBlock(std::uint32_t next) {
  std::vector<char> h(kBlock, 0);
  // Low byte first: 300 is stored as 0x2C, 0x01, 0, 0.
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
  // Without O_CREAT a missing file is an error here; create() has to make it first.
  fd_ = core::fio::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) ioError("open memo", path_);
}

Memo::~Memo() {
  if (fd_ >= 0) core::fio::close(fd_);
}

std::string Memo::read(std::uint32_t block) {
  struct stat st {};
  if (core::fio::fstat(fd_, &st) != 0) ioError("read memo", path_);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // Block 0 is the header, never a text. The product is taken in 64 bits because a large block
  // number times 512 would wrap in 32. With 1024 bytes, block 1 passes and block 2 is refused.
  if (block == 0 || std::uint64_t{block} * kBlock >= size)
    throw core::FormatError("read memo", path_ + ": memo block " + std::to_string(block) +
                                             " lies beyond the end of the file");
  // the text ends before the file's end, before the next free block when the
  // header names one after it, and within the longest text a memo holds
  std::uint64_t end = std::min<std::uint64_t>(size, std::uint64_t{block} * kBlock + kMaxText + 2);
  char h[4];
  if (core::fio::pread(fd_, h, 4, 0) == 4) {
    std::uint32_t next = 0;
    // The cast through unsigned char keeps a byte of 0x80 or more from spreading its sign over the
    // higher bytes.
    for (int i = 0; i < 4; ++i) next |= static_cast<std::uint32_t>(static_cast<unsigned char>(h[i])) << (8 * i);
    if (next > block) end = std::min<std::uint64_t>(end, std::uint64_t{next} * kBlock);
  }
  std::string out;
  char buf[kBlock];
  auto off = static_cast<std::uint64_t>(block) * kBlock;
  while (off < end) {
    const ssize_t r = core::fio::preadFull(fd_, buf, static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, end - off)),
                                           static_cast<off_t>(off));
    if (r < 0) ioError("read memo", path_);
    // The file became shorter after its size was taken; this ends in the error below.
    if (r == 0) break;
    const void* mark = std::memchr(buf, 0x1A, static_cast<std::size_t>(r));
    if (mark) {
      out.append(buf, static_cast<const char*>(mark) - buf);
      return out;
    }
    out.append(buf, static_cast<std::size_t>(r));
    off += static_cast<std::uint64_t>(r);
  }
  throw core::FormatError("read memo", path_ + ": the memo text at block " + std::to_string(block) +
                                           " runs past its end; the memo file is damaged");
}

std::uint32_t Memo::write(std::string_view text) {
  // Held until return, so that two writers cannot take the same free block.
  lock::Guard g(fd_, 0, 4);
  char h[4];
  ssize_t r = core::fio::pread(fd_, h, 4, 0);
  if (r != 4) throw core::FormatError("write memo", path_ + ": damaged memo header");
  std::uint32_t next = 0;
  for (int i = 0; i < 4; ++i) next |= static_cast<std::uint32_t>(static_cast<unsigned char>(h[i])) << (8 * i);
  struct stat st {};
  if (core::fio::fstat(fd_, &st) != 0) ioError("write memo", path_);
  // Rounded up to whole blocks: 1300 bytes give 3, so a partly filled last block is not reused.
  std::uint32_t atEnd = static_cast<std::uint32_t>((static_cast<std::uint64_t>(st.st_size) + kBlock - 1) / kBlock);
  if (next > atEnd && next > 1)
    throw core::FormatError("write memo", path_ + ": the next free block (" + std::to_string(next) +
                                              ") lies beyond the end of the file; the memo file is damaged");
  // A header that lags behind the file is moved up to its end, so stored texts are not
  // overwritten: next 2 with atEnd 5 gives 5.
  if (next < 1 || next < atEnd) next = atEnd < 1 ? 1 : atEnd;
  if (text.size() > kMaxText)
    throw core::FormatError("write memo", path_ + ": a memo text of " + std::to_string(text.size()) +
                                              " bytes is longer than a memo holds");
  std::string data(text);
  data.push_back(0x1A);
  data.push_back(0x1A);
  // The two marks count too: 510 bytes of text fill one block, 511 need two.
  std::size_t blocks = (data.size() + kBlock - 1) / kBlock;
  data.resize(blocks * kBlock, 0);
  // The text goes in before the header moves. If the header write fails, the next writer still
  // starts after these blocks, as it goes by the file size.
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
