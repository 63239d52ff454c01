// Helpers shared by the files that make up the table: byte order of the
// header fields, whole reads and writes of the file, and the checks of names
// and columns. Only the table's own source files include it.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/table.hpp"

namespace dbf {

inline constexpr std::size_t kChunk = std::size_t{1} << 21;  // 2 MiB: a huge page
inline constexpr std::uint64_t kStampAt = 16;                   // the change stamp in the header
inline constexpr std::uint64_t kFlagAt = 24;                    // the journal flag in the header
inline constexpr std::size_t kHeadRead = 28;                    // count, stamp and flag: a change's first read

inline std::uint16_t get16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}
inline std::uint32_t get32(const char* p) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(p[3])) << 24);
}
inline void put16(char* p, std::uint32_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline std::uint64_t get64(const char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}
inline void put64(char* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

[[noreturn]] inline void ioError(const std::string& op, const std::string& path) {
  throw core::IoError(op, path, errno);
}

inline void todayYMD(char* p) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  p[0] = static_cast<char>(tm.tm_year);
  p[1] = static_cast<char>(tm.tm_mon + 1);
  p[2] = static_cast<char>(tm.tm_mday);
}

// Past the end of the file the bytes read are zeros.
inline void preadAll(int fd, char* buf, std::size_t n, std::uint64_t off, const std::string& path) {
  const ssize_t r = core::fio::preadFull(fd, buf, n, static_cast<off_t>(off));
  if (r < 0) ioError("read table", path);
  std::memset(buf + r, 0, n - static_cast<std::size_t>(r));
}

inline void pwriteAll(int fd, const char* buf, std::size_t n, std::uint64_t off, const std::string& path) {
  if (core::fio::pwriteFull(fd, buf, n, static_cast<off_t>(off)) != 0) ioError("write table", path);
}

inline bool validName(std::string_view n) {
  if (n.empty() || n.size() > 10) return false;
  if (!((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= 'a' && n[0] <= 'z') || n[0] == '_')) return false;
  for (char c : n)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Checks one column; returns an empty text when it is acceptable.
inline std::string checkField(const FieldSpec& f) {
  switch (f.type) {
    case 'C':
      if (f.len < 1 || f.len > 65535) return "bad length of character field " + f.name;
      break;
    case 'N':
    case 'F':
      if (f.len < 1 || f.len > 20) return "bad length of numeric field " + f.name;
      if (f.dec < 0 || (f.dec > 0 && f.dec >= f.len) || f.dec > 15) return "bad decimals of numeric field " + f.name;
      break;
    case 'D':
      if (f.len != 8) return "bad length of date field " + f.name;
      break;
    case 'L':
      if (f.len != 1) return "bad length of logical field " + f.name;
      break;
    case 'M':
      if (f.len != 10) return "bad length of memo field " + f.name;
      break;
    default:
      return std::string("unknown type of field ") + f.name;
  }
  return {};
}

// A change the table brackets itself (a record's write, a bulk section's
// flush): begun with the scope, ended with it, and told done once the walks
// it found going on look again, unless it lies inside a caller's change.
class OwnChange {
public:
  explicit OwnChange(Table& t) : t_(t) { t_.beginChange(); }
  ~OwnChange() {
    const bool outer = t_.inOuterChange();
    t_.endChange();
    if (outer) t_.awaitWalks();
  }
  OwnChange(const OwnChange&) = delete;
  OwnChange& operator=(const OwnChange&) = delete;

private:
  Table& t_;
};

}  // namespace dbf
