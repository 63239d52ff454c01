#include "dbf/table.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <thread>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/listing.hpp"
#include "core/paths.hpp"
#include "core/strings.hpp"
#include "index/index_file.hpp"
#include "lock.hpp"
#include "memo.hpp"

namespace dbf {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 21;  // 2 MiB: a huge page
constexpr std::uint32_t kReadsBeforeMapping = 32;  // records read with pread first
constexpr std::size_t kKeptRun = std::size_t{1} << 16;   // kept records are read in runs of this size
constexpr std::size_t kKeptMax = std::size_t{64} << 20;  // beyond this the kept records start again
constexpr std::uint64_t kStampAt = 16;                   // the change stamp in the header
constexpr std::size_t kStaleAt = 14;  // header byte: the indexes may not follow the table

std::uint16_t get16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}
std::uint32_t get32(const char* p) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(p[3])) << 24);
}
void put16(char* p, std::uint32_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint64_t get64(const char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}
void put64(char* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

[[noreturn]] void formatError(const std::string& path, const std::string& what) {
  throw core::FormatError("open table", path, what);
}
[[noreturn]] void ioError(const std::string& op, const std::string& path) {
  throw core::IoError(op, path, errno);
}

void todayYMD(char* p) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  p[0] = static_cast<char>(tm.tm_year);
  p[1] = static_cast<char>(tm.tm_mon + 1);
  p[2] = static_cast<char>(tm.tm_mday);
}

// Past the end of the file the bytes read are zeros.
void preadAll(int fd, char* buf, std::size_t n, std::uint64_t off, const std::string& path) {
  const ssize_t r = core::fio::preadFull(fd, buf, n, static_cast<off_t>(off));
  if (r < 0) ioError("read table", path);
  std::memset(buf + r, 0, n - static_cast<std::size_t>(r));
}

void pwriteAll(int fd, const char* buf, std::size_t n, std::uint64_t off, const std::string& path) {
  if (core::fio::pwriteFull(fd, buf, n, static_cast<off_t>(off)) != 0) ioError("write table", path);
}

bool validName(std::string_view n) {
  if (n.empty() || n.size() > 10) return false;
  if (!((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= 'a' && n[0] <= 'z') || n[0] == '_')) return false;
  for (char c : n)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Checks one column; returns an empty text when it is acceptable.
std::string checkField(const FieldSpec& f) {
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

// A process of this machine that no longer exists (never this one).
bool processGone(long pid) {
  return pid > 0 && pid != static_cast<long>(::getpid()) && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool parsePid(std::string_view s, long& pid) {
  if (s.empty() || s.size() > 9) return false;
  pid = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    pid = pid * 10 + (c - '0');
  }
  return true;
}

std::string tempPathFor(const std::string& path, const char* suffix) {
  auto slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "_" + std::to_string(::getpid()) + "_" + name + suffix;
}

}  // namespace

// Removes what killed processes left beside a table: the new file of a pack
// or restructure ("_<pid>_<name>.new", and "_<pid>_<name>.new.tmp<pid>"
// while it was being made) and the new file of a create ("<name>.tmp<pid>").
// Only files whose process is gone are removed. The caller holds the table
// alone, so no pack or restructure of it runs anywhere; a create does not
// hold the table, so its file must also be a minute old (a create takes
// milliseconds; a process of another machine on a shared directory may
// carry a number that is free here). A number reused by a new process only
// keeps a leftover longer.
void removeLeftovers(const std::string& path) {
  auto slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string made = name + ".new";
  const std::string created = name + ".tmp";
  std::vector<std::string> gone;
  auto consider = [&](std::string_view f) {
    long pid = 0;
    bool needsAge = false;
    if (f.size() > 2 && f[0] == '_') {
      const auto us = f.find('_', 1);
      if (us == std::string_view::npos || !parsePid(f.substr(1, us - 1), pid)) return;
      const std::string_view rest = f.substr(us + 1);
      if (rest != made) {
        long other = 0;
        if (!rest.starts_with(made + ".tmp") || !parsePid(rest.substr(made.size() + 4), other) || other != pid)
          return;
      }
    } else if (f.starts_with(created) && parsePid(f.substr(created.size()), pid)) {
      needsAge = true;
    } else {
      return;
    }
    if (!processGone(pid)) return;
    std::string full = dir + "/" + std::string(f);
    if (needsAge) {
      struct stat st {};
      if (core::fio::stat(full.c_str(), &st) != 0 || std::time(nullptr) - st.st_mtime < 60) return;
    }
    gone.push_back(std::move(full));
  };
  // a set being opened reads its directories once
  if (const core::listing::Entries* kept = core::listing::of(dir)) {
    for (const auto& [f, type] : *kept) consider(f);
  } else {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) consider(e->d_name);
    ::closedir(d);
  }
  for (const std::string& f : gone) core::fio::unlink(f.c_str());
  if (!gone.empty()) core::listing::forget(dir);
}

std::string memoPathFor(const std::string& tablePath) {
  auto slash = tablePath.find_last_of('/');
  auto dot = tablePath.find_last_of('.');
  std::string base = tablePath;
  bool up = false;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string ext = tablePath.substr(dot + 1);
    up = !ext.empty() && std::all_of(ext.begin(), ext.end(), [](char c) { return !(c >= 'a' && c <= 'z'); }) &&
         std::any_of(ext.begin(), ext.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    base = tablePath.substr(0, dot);
  }
  return base + (up ? ".DBT" : ".dbt");
}

std::int32_t julianDay(int y, int m, int d) {
  long a = (14 - m) / 12;
  long yy = y + 4800 - a;
  long mm = m + 12 * a - 3;
  return static_cast<std::int32_t>(d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045);
}

void civilDate(std::int32_t jd, int& y, int& m, int& d) {
  long a = jd + 32044;
  long b = (4 * a + 3) / 146097;
  long c = a - 146097 * b / 4;
  long dd = (4 * c + 3) / 1461;
  long e = c - 1461 * dd / 4;
  long mm = (5 * e + 2) / 153;
  d = static_cast<int>(e - (153 * mm + 2) / 5 + 1);
  m = static_cast<int>(mm + 3 - 12 * (mm / 10));
  y = static_cast<int>(100 * b + dd - 4800 + mm / 10);
}

// ---------------------------------------------------------------- create

void Table::create(const std::string& path, const Structure& spec) { createFile(path, spec, true); }

void Table::createFile(const std::string& path, const Structure& spec, bool makeMemo) {
  const std::string op = "create table";
  if (spec.empty()) throw core::ArgumentError(op, path + ": no fields");
  if (spec.size() > 2046) throw core::ArgumentError(op, path + ": too many fields");
  std::uint32_t recLen = 1;
  bool memo = false;
  std::vector<std::string> names;
  for (auto f : spec) {
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    if (!validName(f.name)) throw core::ArgumentError(op, path + ": bad field name \"" + f.name + "\"");
    std::string n = upper(f.name);
    if (std::find(names.begin(), names.end(), n) != names.end())
      throw core::ArgumentError(op, path + ": field " + n + " given twice");
    names.push_back(n);
    if (auto e = checkField(f); !e.empty()) throw core::ArgumentError(op, path + ": " + e);
    recLen += static_cast<std::uint32_t>(f.len);
    memo = memo || f.type == 'M';
  }
  if (recLen > 65535) throw core::ArgumentError(op, path + ": record longer than 65535 bytes");

  std::uint32_t hdrLen = 32 + 32 * static_cast<std::uint32_t>(spec.size()) + 1;
  std::vector<char> h(hdrLen + 1, 0);
  h[0] = static_cast<char>(memo ? 0x83 : 0x03);
  todayYMD(&h[1]);
  put32(&h[4], 0);
  put16(&h[8], hdrLen);
  put16(&h[10], recLen);
  h[29] = static_cast<char>(0x64);  // code page 852
  std::uint32_t off = 1;
  for (std::size_t i = 0; i < spec.size(); ++i) {
    char* d = &h[32 + 32 * i];
    std::string n = names[i];
    std::memcpy(d, n.data(), n.size());
    char t = static_cast<char>(std::toupper(static_cast<unsigned char>(spec[i].type)));
    d[11] = t;
    put32(&d[12], off);  // displacement, as other tools write it
    int len = spec[i].len;
    if (t == 'C') {
      d[16] = static_cast<char>(len & 0xFF);
      d[17] = static_cast<char>((len >> 8) & 0xFF);
    } else {
      d[16] = static_cast<char>(len);
      d[17] = static_cast<char>(t == 'N' || t == 'F' ? spec[i].dec : 0);
    }
    off += static_cast<std::uint32_t>(len);
  }
  h[hdrLen - 1] = 0x0D;
  h[hdrLen] = 0x1A;

  // Refuse to replace a table another process has open.
  {
    int old = core::fio::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (old < 0 && errno != ENOENT) ioError(op, path);
    if (old >= 0) {
      bool free;
      try {
        free = lock::tryLock(old, F_WRLCK, lock::kPresence, 1);
      } catch (...) {
        core::fio::close(old);
        throw;
      }
      core::fio::close(old);
      if (!free) throw core::Error(core::ErrorKind::Lock, op, path + ": table is in use by another process");
    }
  }
  removeLeftovers(path);

  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  int fd = core::fio::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) ioError(op, tmp);
  try {
    pwriteAll(fd, h.data(), h.size(), 0, tmp);
    if (core::fio::fsync(fd) != 0) ioError(op, tmp);
  } catch (...) {
    core::fio::close(fd);
    core::fio::unlink(tmp.c_str());
    throw;
  }
  core::fio::close(fd);
  // The memo is built beside as well and goes in after the table: an old memo
  // is never emptied under its table.
  const std::string tmpMemo = memo && makeMemo ? memoPathFor(path) + ".tmp" + std::to_string(::getpid()) : "";
  if (!tmpMemo.empty()) {
    try {
      Memo::create(tmpMemo);
    } catch (...) {
      core::fio::unlink(tmpMemo.c_str());
      core::fio::unlink(tmp.c_str());
      throw;
    }
  }
  if (core::fio::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    core::fio::unlink(tmp.c_str());
    if (!tmpMemo.empty()) core::fio::unlink(tmpMemo.c_str());
    errno = e;
    ioError(op, path);
  }
  if (!tmpMemo.empty() && core::fio::rename(tmpMemo.c_str(), memoPathFor(path).c_str()) != 0) {
    int e = errno;
    core::fio::unlink(tmpMemo.c_str());
    errno = e;
    ioError(op, memoPathFor(path));
  }
  if (core::fio::syncParent(path) != 0) ioError(op, path);
}

// ---------------------------------------------------------------- open

std::unique_ptr<Table> Table::open(const std::string& path, Share share) { return openImpl(path, share, nullptr); }

std::unique_ptr<Table> Table::openImpl(const std::string& path, Share share, const std::string* memoPath) {
  std::unique_ptr<Table> t(new Table());
  t->path_ = path;
  t->share_ = share;
  // a shared open reads past this machine's cache on a network file system
  t->fd_ = share == Share::Shared ? core::fio::openShared(path.c_str(), O_RDWR | O_CLOEXEC)
                                  : core::fio::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (t->fd_ < 0) ioError("open table", path);
  const int fd = t->fd_;
  lock::Guard gate(fd, lock::kGate, 1);
  bool first;
  if (share == Share::Exclusive) {
    if (!lock::tryLock(fd, F_WRLCK, lock::kPresence, 1))
      throw core::Error(core::ErrorKind::Lock, "open table", path + ": table is in use by another process");
    first = true;
  } else {
    // alone: the write lock turns into a read lock; else a read lock beside
    // the other opens
    first = lock::tryLock(fd, F_WRLCK, lock::kPresence, 1);
    if (!lock::tryLock(fd, F_RDLCK, lock::kPresence, 1))
      throw core::Error(core::ErrorKind::Lock, "open table",
                        path + ": table is open exclusively by another process");
  }
  t->first_ = first;
  if (first && !memoPath) removeLeftovers(path);
  struct stat st {};
  t->readHeader(memoPath, st);
  t->recoverIfNeeded(first, static_cast<std::uint64_t>(st.st_size));
  // Count this open in the header so that a process dying with the table
  // open is noticed by the next first opener (the count was read with the
  // header under the gate).
  char oc[2];
  put16(oc, t->recovered_ ? 1u : get16(&t->header_[12]) + 1u);
  pwriteAll(fd, oc, 2, 12, path);
  t->counted_ = true;
  if (first && (static_cast<unsigned char>(t->header_[kStampAt]) & 1)) {
    // a writer was killed in the middle of a change: the stamp is made even
    // again, or no process would keep records until the next change
    char z[8] = {};
    pwriteAll(fd, z, 8, kStampAt, path);
  }
  t->mappable_ = share == Share::Shared && core::listing::onLocalFileSystem(fd, st.st_dev);
  // every shared writer's stamps differ from any other's, local ones too:
  // readers elsewhere may keep records
  t->stampSeed_ = (static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(std::time(nullptr)) ^
                  reinterpret_cast<std::uintptr_t>(t.get());
  if (share == Share::Shared && !t->mappable_) {
    t->keepsRecords_ = true;
    t->perRun_ = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(kKeptRun / t->recLen_));
  }
  return t;
}

void Table::readHeader(const std::string* memoPath, struct ::stat& st) {
  // the descriptors of most tables come with the first read; the size is
  // taken after it, so that it covers the records the count read names
  header_.resize(4096);
  const ssize_t r = core::fio::preadFull(fd_, header_.data(), header_.size(), 0);
  if (r < 0) ioError("read table", path_);
  std::size_t have = static_cast<std::size_t>(r);
  if (core::fio::fstat(fd_, &st) != 0) ioError("open table", path_);
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  if (size < 32) formatError(path_, "file too short for a table header");
  if (have < 32) {
    preadAll(fd_, header_.data() + have, 32 - have, have, path_);
    have = 32;
  }
  const char* h = header_.data();
  version_ = static_cast<std::uint8_t>(h[0]);
  if (version_ != 0x03 && version_ != 0x83 && version_ != 0x04 && version_ != 0x05)
    formatError(path_, "not a table (unknown version byte)");
  hdrLen_ = get16(&h[8]);
  recLen_ = get16(&h[10]);
  count_ = get32(&h[4]);
  if (hdrLen_ < 65 || hdrLen_ > size) formatError(path_, "bad header length");
  if (recLen_ < 2) formatError(path_, "bad record length");
  have = std::min<std::size_t>(have, hdrLen_);
  header_.resize(hdrLen_);
  if (hdrLen_ > have) preadAll(fd_, header_.data() + have, hdrLen_ - have, have, path_);
  fields_.clear();
  std::uint32_t off = 1;
  std::size_t i = 0;
  for (;; ++i) {
    std::size_t p = 32 + 32 * i;
    if (p >= hdrLen_) formatError(path_, "field descriptors are not terminated");
    if (header_[p] == 0x0D) break;
    if (p + 32 > hdrLen_) formatError(path_, "field descriptors are not terminated");
    const char* d = &header_[p];
    Field f;
    std::size_t nl = 0;
    while (nl < 11 && d[nl] != 0) ++nl;
    f.name = upper(std::string_view(d, nl));
    if (!validName(f.name)) formatError(path_, "bad field name in descriptor " + std::to_string(i + 1));
    for (auto& g : fields_)
      if (g.name == f.name) formatError(path_, "field " + f.name + " given twice");
    f.type = d[11];
    if (f.type >= 'a' && f.type <= 'z') f.type = static_cast<char>(f.type - 32);
    if (f.type == 'C') {
      f.len = static_cast<unsigned char>(d[16]) | (static_cast<unsigned char>(d[17]) << 8);
      f.dec = 0;
    } else {
      f.len = static_cast<unsigned char>(d[16]);
      f.dec = static_cast<unsigned char>(d[17]);
      if (f.type != 'N' && f.type != 'F') f.dec = 0;
    }
    if (auto e = checkField(f); !e.empty()) formatError(path_, e);
    f.offset = off;
    off += static_cast<std::uint32_t>(f.len);
    if (off > 65536) formatError(path_, "record longer than 65535 bytes");
    fields_.push_back(std::move(f));
  }
  if (fields_.empty()) formatError(path_, "no fields");
  // The header ends with the terminator; some writers leave zeros after it.
  // Anything else there (a header length that takes in record bytes) would
  // read every record shifted.
  for (std::size_t p = 32 + 32 * i + 1; p < hdrLen_; ++p)
    if (header_[p] != 0) formatError(path_, "header length does not match the field descriptors");
  if (off != recLen_) formatError(path_, "record length does not match the fields");
  bool hasMemo = std::any_of(fields_.begin(), fields_.end(), [](const Field& f) { return f.type == 'M'; });
  memoPath_ = hasMemo ? (memoPath ? *memoPath : memoPathFor(path_)) : std::string();
  if (!hasMemo) return;
  const int memo = share_ == Share::Shared ? core::fio::openShared(memoPath_.c_str(), O_RDWR | O_CLOEXEC)
                                           : core::fio::open(memoPath_.c_str(), O_RDWR | O_CLOEXEC);
  if (memo < 0 && (errno == ENOENT || errno == ENOTDIR))
    throw core::IoError("open table", memoPath_, ENOENT, "memo file missing");
  if (memo < 0) ioError("open memo", memoPath_);
  memo_ = std::make_unique<Memo>(memoPath_, memo);
}

void Table::recoverIfNeeded(bool first, std::uint64_t size) {
  const std::uint64_t data = size - hdrLen_;
  const std::uint64_t whole = data / recLen_;
  const bool crashed = first && (get16(&header_[12]) != 0 || header_[kStaleAt] != 0);
  if (crashed) {
    // Only records whose count was written are kept: an append tells its
    // caller it is done after the count, so what lies past it was never
    // confirmed to anyone. A count past the end (a cut short by a pack
    // killed before its count) is taken down to the whole records.
    lock::Guard app(fd_, lock::kAppend, 1);
    count_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::min<std::uint64_t>(whole, count_), 0xFFFFFFFFu));
    char c[4];
    put32(c, count_);
    pwriteAll(fd_, c, 4, 4, path_);
    const char clean[3] = {};
    pwriteAll(fd_, clean, 3, 12, path_);  // open count and the mark of stale indexes
    header_[kStaleAt] = 0;
    const std::uint64_t end = hdrLen_ + static_cast<std::uint64_t>(count_) * recLen_;
    if (core::fio::ftruncate(fd_, static_cast<off_t>(end)) != 0) ioError("repair table", path_);
    const char eof = 0x1A;
    pwriteAll(fd_, &eof, 1, end, path_);
    if (core::fio::fsync(fd_) != 0) ioError("repair table", path_);
    recovered_ = true;
    stored_ = count_;
    return;
  }
  if (count_ > whole) formatError(path_, "record count beyond the end of the file");
  stored_ = count_;
}

Table::~Table() { closeFile(); }

bool Table::soleUser() {
  if (exclusive()) return true;
  // Under the open gate: an opener meanwhile would take the test's moment
  // of exclusive presence for an exclusive open.
  lock::Guard gate(fd_, lock::kGate, 1);
  if (!lock::tryLock(fd_, F_WRLCK, lock::kPresence, 1)) return false;
  lock::tryLock(fd_, F_RDLCK, lock::kPresence, 1);
  return true;
}

std::uint64_t Table::fileSize() const {
  struct stat st {};
  if (core::fio::fstat(fd_, &st) != 0) ioError("table size", path_);
  return static_cast<std::uint64_t>(st.st_size);
}

void Table::close() {
  if (fd_ < 0) return;
  std::exception_ptr err;
  try {
    endBulk();
    flush();
  } catch (...) {
    err = std::current_exception();
  }
  try {
    if (counted_) {
      lock::Guard gate(fd_, lock::kGate, 1);
      char oc[3];
      preadAll(fd_, oc, 3, 12, path_);
      const std::uint16_t n = get16(oc);
      if (n > 0 || staleIndexes_) {
        put16(oc, n > 0 ? n - 1u : 0u);
        // the mark goes in with the count: the next first opener rebuilds
        // the indexes
        if (staleIndexes_) oc[2] = 1;
        pwriteAll(fd_, oc, 3, 12, path_);
      }
    }
  } catch (...) {
    if (!err) err = std::current_exception();
  }
  memo_.reset();
  if (map_) ::munmap(const_cast<char*>(map_), mapLen_);
  map_ = nullptr;
  mapLen_ = mapValid_ = 0;
  const int fd = fd_;
  fd_ = -1;
  chunks_.clear();
  dirtyChunks_.clear();
  bulk_ = false;
  // Drops every lock of this open; a network file system may report a
  // failed write only here.
  if (core::fio::close(fd) != 0 && errno != EINTR && !err) {
    try {
      ioError("close table", path_);
    } catch (...) {
      err = std::current_exception();
    }
  }
  if (err) std::rethrow_exception(err);
}

void Table::closeFile() noexcept {
  try {
    close();
  } catch (...) {
  }
}

// ---------------------------------------------------------------- records

Structure Table::structure() const {
  Structure s;
  for (auto& f : fields_) s.push_back(static_cast<const FieldSpec&>(f));
  return s;
}

int Table::fieldIndex(std::string_view name) const {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (core::iequal(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

std::uint32_t Table::recordCount(bool refresh) {
  if (refresh && !cached() && !inCleanLook_) {  // inside a clean look, the look read it
    char c[4];
    preadAll(fd_, c, 4, 4, path_);
    count_ = get32(c);
  }
  return count_;
}

void Table::blankRecord(char* buf) const { std::memset(buf, ' ', recLen_); }

void Table::FreeChunk::operator()(char* p) const {
  if (kept) idx::give_block(p, kChunk);
  else std::free(p);
}

void Table::loadChunk(std::size_t c) {
  if (c >= chunks_.size()) {
    chunks_.resize(c + 1);
    dirtyChunks_.resize(c + 1, false);
  }
  if (chunks_[c]) return;
  // Beyond the first chunk the table is big: huge pages spare the TLB on
  // walks in key order. A block freed by another large cache is taken
  // again (no page faults), for the first chunk too. Bytes past the file end
  // are never read as records.
  void* m;
  try {
    m = idx::take_block(kChunk, c == 0);
  } catch (const std::bad_alloc&) {
    throw core::IoError("read table", path_ + ": out of memory");
  }
  if (m) {
    chunks_[c] = std::unique_ptr<char[], FreeChunk>(static_cast<char*>(m), FreeChunk{true});
  } else {
    m = std::aligned_alloc(kChunk, kChunk);
    if (!m) throw core::IoError("read table", path_ + ": out of memory");
    chunks_[c] = std::unique_ptr<char[], FreeChunk>(static_cast<char*>(m), FreeChunk{false});
  }
  const std::uint64_t base = hdrLen_ + static_cast<std::uint64_t>(c) * kChunk;
  if (core::fio::preadFull(fd_, chunks_[c].get(), kChunk, static_cast<off_t>(base)) < 0) ioError("read table", path_);
}

void Table::cacheRead(std::uint64_t off, char* buf, std::size_t n) {
  while (n > 0) {
    std::size_t c = off / kChunk, o = off % kChunk, k = std::min(n, kChunk - o);
    if (c >= chunks_.size() || !chunks_[c]) loadChunk(c);
    std::memcpy(buf, chunks_[c].get() + o, k);
    buf += k;
    off += k;
    n -= k;
  }
}

void Table::cacheWrite(std::uint64_t off, const char* buf, std::size_t n, bool dirty) {
  while (n > 0) {
    std::size_t c = off / kChunk, o = off % kChunk, k = std::min(n, kChunk - o);
    if (c >= chunks_.size() || !chunks_[c]) loadChunk(c);
    std::memcpy(chunks_[c].get() + o, buf, k);
    if (dirty) dirtyChunks_[c] = true;
    buf += k;
    off += k;
    n -= k;
  }
}

bool Table::readRecord(std::uint32_t recno, char* buf) {
  if (inCleanLook_ && !bulk_) {
    // count_ is as the look read it; a later record (an index entry made
    // since) is looked for under the count read again
    if (recno > count_) {
      char c[4];
      preadAll(fd_, c, 4, 4, path_);
      count_ = std::max(count_, get32(c));
    }
    if (recno == 0 || recno > count_) {
      blankRecord(buf);
      return false;
    }
    keptRead(recno, buf);
    return true;
  }
  if (recno == 0 || recno > count_) {
    if (recno == 0 || cached() || recno > recordCount(true)) {
      blankRecord(buf);
      return false;
    }
  }
  const std::uint64_t off = static_cast<std::uint64_t>(recno - 1) * recLen_;
  if (cached()) {
    cacheRead(off, buf, recLen_);
    return true;
  }
  if (mappable_ && (map_ || ++unmappedReads_ > kReadsBeforeMapping) && mappedRead(hdrLen_ + off, buf)) return true;
  preadAll(fd_, buf, recLen_, hdrLen_ + off, path_);
  return true;
}

void Table::readRecords(std::uint32_t first, std::uint32_t n, char* out) {
  const std::uint64_t off = static_cast<std::uint64_t>(first - 1) * recLen_;
  const std::size_t bytes = std::size_t{n} * recLen_;
  if (cached()) cacheRead(off, out, bytes);
  else preadAll(fd_, out, bytes, hdrLen_ + off, path_);
}

// A record at file offset `at` through the mapping, which is made again
// larger when the file grew past it; false when the file is not that long
// (or cannot be mapped).
bool Table::mappedRead(std::uint64_t at, char* buf) {
  const std::uint64_t end = at + recLen_;
  if (end > mapValid_) {
    const std::uint64_t size = fileSize();
    if (size < end) return false;
    if (size > mapLen_) {
      // Room to grow: mapped bytes beyond the end of the file are never read.
      const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
      const std::uint64_t len = (size + size / 2 + (std::uint64_t{1} << 20) + page - 1) / page * page;
      if (map_) ::munmap(const_cast<char*>(map_), mapLen_);
      map_ = nullptr;
      mapLen_ = mapValid_ = 0;
      void* m = ::mmap(nullptr, len, PROT_READ, MAP_SHARED, fd_, 0);
      if (m == MAP_FAILED) {
        mappable_ = false;
        return false;
      }
      map_ = static_cast<const char*>(m);
      mapLen_ = len;
    }
    mapValid_ = size;
  }
  std::memcpy(buf, map_ + at, recLen_);
  return true;
}

namespace {

// Every cache line of n bytes at p, the middle ones too.
inline void prefetchLines(const char* p, std::size_t n) {
  const auto first = reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{63};
  const auto last = reinterpret_cast<std::uintptr_t>(p + n - 1);
  for (std::uintptr_t q = first; q <= last; q += 64) __builtin_prefetch(reinterpret_cast<const char*>(q));
}

}  // namespace

void Table::prefetch(std::uint32_t recno) const {
  if (recno == 0 || recno > count_) return;
  const std::uint64_t off = static_cast<std::uint64_t>(recno - 1) * recLen_;
  if (!cached()) {
    if (map_ && hdrLen_ + off + recLen_ <= mapValid_) prefetchLines(map_ + hdrLen_ + off, recLen_);
    return;
  }
  const std::size_t c = off / kChunk, o = off % kChunk;
  if (c >= chunks_.size() || !chunks_[c] || o + recLen_ > kChunk) return;
  prefetchLines(chunks_[c].get() + o, recLen_);
}

void Table::writeRecord(std::uint32_t recno, const char* buf) {
  if (recno == 0 || recno > recordCount(recno > count_))
    throw core::ArgumentError("write record", path_ + ": record " + std::to_string(recno) + " does not exist");
  const std::uint64_t off = static_cast<std::uint64_t>(recno - 1) * recLen_;
  if (cached()) {
    // Exclusive: the cache serves reads, the file gets every write at once
    // (first, so that a failed write is not read back).
    if (!bulk_) pwriteAll(fd_, buf, recLen_, hdrLen_ + off, path_);
    cacheWrite(off, buf, recLen_, bulk_);
    if (bulk_ && recno <= newFrom_) changedOld_ = true;
    return;
  }
  beginChange();
  struct End {
    Table& t;
    ~End() {
      t.endChange();
      if (t.changeDepth_ == 0) t.awaitWalks();
    }
  } end{*this};
  pwriteAll(fd_, buf, recLen_, hdrLen_ + off, path_);
  keptWrite(recno, buf);
}

// Record n past the end (with the end-of-file mark after it), then the count
// n and today's date in the header. The caller (holding the append lock) is
// told it is done only when both are written.
// A failed append is taken back: the count n - 1 is written again (a failed
// write of it may have reached the file) and the file cut back. What cannot
// be cut stays past the count, where no open (nor the repair after a crash)
// counts it and the next append overwrites it.
void Table::writeNewRecord(std::uint32_t n, const char* buf) {
  std::vector<char> rec(buf, buf + recLen_);
  rec.push_back(0x1A);
  const std::uint64_t at = hdrLen_ + static_cast<std::uint64_t>(n - 1) * recLen_;
  bool counting = false;
  try {
    pwriteAll(fd_, rec.data(), rec.size(), at, path_);
    char h[8];
    todayYMD(&h[1]);
    put32(&h[4], n);
    counting = true;
    pwriteAll(fd_, h + 1, 7, 1, path_);
  } catch (...) {
    takeBack(n - 1, counting);
    throw;
  }
  stored_ = n;
}

// After a failed write of new records: the file holds count records again,
// as far as the writes let it (never throws; the first failure is the one
// told). False when a count already written could not be written again: the
// records then stand.
bool Table::takeBack(std::uint32_t count, bool countWritten) noexcept {
  char c[4];
  put32(c, count);
  // a count that may stand cannot be taken back: the file is not cut under it
  if (countWritten && core::fio::pwriteFull(fd_, c, 4, 4) != 0) return false;
  const std::uint64_t end = hdrLen_ + static_cast<std::uint64_t>(count) * recLen_;
  if (core::fio::ftruncate(fd_, static_cast<off_t>(end)) == 0) {
    const char eof = 0x1A;
    (void)!core::fio::pwrite(fd_, &eof, 1, static_cast<off_t>(end));
  }
  if (map_ && mapValid_ > end) mapValid_ = end;
  return true;
}

bool Table::takeBackNew() noexcept {
  if (exclusive() || changedOld_) return false;
  if (stored_ > newFrom_) {
    if (!takeBack(newFrom_, true)) return false;
    // the new records' locks go with them
    for (std::uint32_t r = newFrom_ + 1; r <= stored_ && !fileLocked_; ++r) {
      if (auto it = std::find(locks_.begin(), locks_.end(), r); it != locks_.end()) {
        lock::unlock(fd_, lock::kRecBase + r, 1);
        locks_.erase(it);
      }
    }
    stored_ = newFrom_;
  }
  count_ = stored_;
  headerDirty_ = false;
  if (bulk_) {
    chunks_.clear();
    dirtyChunks_.clear();
  }
  dropKept();
  return true;
}

std::uint32_t Table::appendRecord(const char* buf, bool lockIt, const std::function<void(std::uint32_t)>& before) {
  if (cached()) {
    if (count_ == 0xFFFFFFFFu) throw core::IoError("append", path_ + ": table full");
    if (before) before(count_ + 1);
    const std::uint64_t off = static_cast<std::uint64_t>(count_) * recLen_;
    // Exclusive: record and count go to the file before the call returns.
    if (!bulk_) writeNewRecord(count_ + 1, buf);
    cacheWrite(off, buf, recLen_, bulk_);
    ++count_;
    if (bulk_) headerDirty_ = true;
    return count_;
  }
  lock::Guard app(fd_, lock::kAppend, 1);
  char h[8];
  preadAll(fd_, h, 8, 0, path_);
  std::uint32_t n = get32(&h[4]) + 1;
  if (n == 0) throw core::IoError("append", path_ + ": table full");
  // The new record's lock first: while another process holds the file lock
  // nothing is written.
  bool locked = false;
  if (lockIt && !fileLocked_) {
    dropRecordLocks();
    if (!lock::tryLock(fd_, F_WRLCK, lock::kRecBase + n, 1))
      throw core::Error(core::ErrorKind::Lock, "append", path_ + ": the table is locked by another process");
    locks_.push_back(n);
    locked = true;
  }
  try {
    if (before) before(n);
    writeNewRecord(n, buf);
  } catch (...) {
    if (locked) unlockRecord(n);
    throw;
  }
  count_ = n;
  return n;
}

void Table::flush() {
  if (fd_ < 0 || !cached()) return;
  // nothing to write: no change either
  if (!headerDirty_ && std::none_of(dirtyChunks_.begin(), dirtyChunks_.end(), [](bool d) { return d; })) return;
  beginChange();
  struct End {
    Table& t;
    ~End() {
      t.endChange();
      if (t.changeDepth_ == 0) t.awaitWalks();
    }
  } ended{*this};
  const std::uint64_t end = static_cast<std::uint64_t>(count_) * recLen_;
  bool counting = false;
  try {
    bool any = false;
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
      if (!dirtyChunks_[c]) continue;
      const std::uint64_t start = static_cast<std::uint64_t>(c) * kChunk;
      if (start < end) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - start));
        pwriteAll(fd_, chunks_[c].get(), n, hdrLen_ + start, path_);
      }
      dirtyChunks_[c] = false;
      any = true;
    }
    if (headerDirty_ || any) {
      const char eof = 0x1A;
      pwriteAll(fd_, &eof, 1, hdrLen_ + end, path_);
      char h[8];
      todayYMD(&h[1]);
      put32(&h[4], count_);
      counting = true;
      pwriteAll(fd_, h + 1, 7, 1, path_);
      headerDirty_ = false;
      stored_ = count_;
    }
  } catch (...) {
    dropUnwritten(counting);
    throw;
  }
}

// A failed flush: the records appended since the count was last written are
// taken back (the caller is told they were not stored), and what the cache
// holds beyond the file is dropped, so that no later flush or close writes
// it after all. Indexes may hold entries of the records taken back: they are
// marked for a rebuild.
void Table::dropUnwritten(bool countWritten) noexcept {
  if (count_ > stored_) {
    takeBack(stored_, countWritten);
    staleIndexes_ = true;
  }
  count_ = stored_;
  headerDirty_ = false;
  chunks_.clear();
  dirtyChunks_.clear();
}

void Table::truncate(std::uint32_t count) {
  if (!exclusive()) throw core::Error(core::ErrorKind::Lock, "pack", path_ + ": table not open exclusively");
  flush();
  chunks_.clear();
  dirtyChunks_.clear();
  count_ = count;
  const std::uint64_t end = hdrLen_ + static_cast<std::uint64_t>(count) * recLen_;
  if (core::fio::ftruncate(fd_, static_cast<off_t>(end)) != 0) ioError("truncate table", path_);
  stored_ = std::min(stored_, count);
  headerDirty_ = true;
  flush();
}

void Table::zap() {
  if (!exclusive()) throw core::Error(core::ErrorKind::Lock, "zap", path_ + ": table not open exclusively");
  truncate(0);
  if (memo_) memo_->zap();
}

// ---------------------------------------------------------------- rebuild

bool fitsField(const core::Value& v, const Field& target) {
  switch (target.type) {
    case 'C':
    case 'M': return v.isString();
    case 'N':
    case 'F': return v.isNumber();
    case 'D': return v.isDate();
    case 'L': return v.isLogical();
  }
  return false;
}

void Table::rebuild(const Structure& spec, const std::function<bool(const char*)>& keep, const RecordAdjust& adjust) {
  if (!exclusive()) throw core::Error(core::ErrorKind::Lock, "rebuild table", path_ + ": table not open exclusively");
  flush();
  removeLeftovers(path_);
  const std::string tmp = tempPathFor(path_, ".new");
  const bool newMemo = std::any_of(spec.begin(), spec.end(), [](const FieldSpec& f) {
    return f.type == 'M' || f.type == 'm';
  });
  const std::string finalMemo = memoPathFor(path_);
  std::unique_ptr<Table> nt;
  try {
    createFile(tmp, spec, false);
    const int memoThere = newMemo ? core::fio::exists(finalMemo.c_str()) : 1;
    if (memoThere < 0) ioError("rebuild table", finalMemo);  // never taken for missing: it would be emptied
    if (memoThere == 0) Memo::create(finalMemo);
    nt = openImpl(tmp, Share::Exclusive, &finalMemo);
    // Field mapping by name.
    std::vector<int> from(nt->fields_.size(), -1);
    for (std::size_t i = 0; i < nt->fields_.size(); ++i) from[i] = fieldIndex(nt->fields_[i].name);
    std::vector<char> rec(recLen_), out(nt->recLen_);
    core::Value v;
    nt->beginBulk();
    for (std::uint32_t r = 1; r <= count_; ++r) {
      readRecord(r, rec.data());
      if (keep && !keep(rec.data())) continue;
      nt->blankRecord(out.data());
      out[0] = rec[0];
      for (std::size_t i = 0; i < from.size(); ++i) {
        if (from[i] < 0) continue;
        const Field& sf = fields_[static_cast<std::size_t>(from[i])];
        const Field& df = nt->fields_[i];
        if (sf.type == 'M' && df.type == 'M') {  // same memo file: keep the block number
          std::memcpy(&out[df.offset], &rec[sf.offset], 10);
          continue;
        }
        getField(rec.data(), from[i], v);
        if (fitsField(v, df)) nt->putField(out.data(), static_cast<int>(i), v);
      }
      if (adjust) adjust(rec.data(), *nt, out.data());
      nt->appendRecord(out.data(), false);
    }
    nt->endBulk();
    if (core::fio::fsync(nt->fd_) != 0) ioError("rebuild table", tmp);
    if (core::fio::rename(tmp.c_str(), path_.c_str()) != 0) ioError("rebuild table", path_);
  } catch (...) {
    nt.reset();
    core::fio::unlink(tmp.c_str());
    throw;
  }
  // Take over the new file; its exclusive lock now guards the path.
  counted_ = false;
  chunks_.clear();
  dirtyChunks_.clear();
  headerDirty_ = false;
  memo_.reset();
  core::fio::close(fd_);
  fd_ = nt->fd_;
  nt->fd_ = -1;
  version_ = nt->version_;
  hdrLen_ = nt->hdrLen_;
  recLen_ = nt->recLen_;
  count_ = nt->count_;
  stored_ = nt->stored_;
  fields_ = std::move(nt->fields_);
  header_ = std::move(nt->header_);
  memoPath_ = std::move(nt->memoPath_);
  memo_ = std::move(nt->memo_);
  counted_ = nt->counted_;
  locks_.clear();
  runs_.clear();
  fileLocked_ = false;
  if (core::fio::syncParent(path_) != 0)
    throw NotDurableError("rebuild table", path_ + ": directory not flushed: " + std::strerror(errno));
}

// ---------------------------------------------------------------- fields

namespace {

void formatNumber(double v, int len, int dec, char* out) {
  auto stars = [&] { std::memset(out, '*', static_cast<std::size_t>(len)); };
  if (!std::isfinite(v)) return stars();
  double p = 1;  // exact powers of ten up to 1e22
  if (dec <= 22)
    for (int i = 0; i < dec; ++i) p *= 10;
  else
    p = std::pow(10.0, dec);
  double a = std::fabs(v) * p;
  double r = std::floor(a);
  if (a - r >= 0.5 - std::max(a, 1.0) * 4 * DBL_EPSILON) r += 1;
  if (r < 1e15 && dec <= 32) {
    // right to left: decimals, the point, the whole part (one digit at least), the sign
    char buf[56];
    char* q = buf + sizeof buf;
    std::uint64_t u = static_cast<std::uint64_t>(r);
    if (dec > 0) {
      for (int i = 0; i < dec; ++i) {
        *--q = static_cast<char>('0' + u % 10);
        u /= 10;
      }
      *--q = '.';
    }
    do {
      *--q = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u > 0);
    if (v < 0 && r != 0) *--q = '-';
    const std::size_t n = static_cast<std::size_t>(buf + sizeof buf - q);
    if (n > static_cast<std::size_t>(len)) return stars();
    const std::size_t pad = static_cast<std::size_t>(len) - n;
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, q, n);
    return;
  }
  char digits[400];
  const int nd = std::snprintf(digits, sizeof digits, "%.0f", r);
  if (nd <= 0 || nd >= static_cast<int>(sizeof digits)) return stars();
  std::string s(digits, static_cast<std::size_t>(nd));
  if (dec > 0) {
    if (s.size() < static_cast<std::size_t>(dec) + 1) s.insert(0, static_cast<std::size_t>(dec) + 1 - s.size(), '0');
    s.insert(s.size() - static_cast<std::size_t>(dec), 1, '.');
  }
  if (v < 0 && r != 0) s.insert(0, 1, '-');
  if (s.size() > static_cast<std::size_t>(len)) return stars();
  std::size_t pad = static_cast<std::size_t>(len) - s.size();
  std::memset(out, ' ', pad);
  std::memcpy(out + pad, s.data(), s.size());
}

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double parseNumber(const char* p, int len) {
  // Fast path: [blanks][-]digits[.digits][blanks] with at most 15 digits.
  {
    int i = 0;
    while (i < len && p[i] == ' ') ++i;
    bool neg = false;
    if (i < len && p[i] == '-') {
      neg = true;
      ++i;
    }
    std::int64_t mant = 0;
    int digits = 0, decs = 0;
    bool dot = false, ok = i < len;
    for (; i < len && p[i] != ' '; ++i) {
      char c = p[i];
      if (c >= '0' && c <= '9') {
        mant = mant * 10 + (c - '0');
        ++digits;
        if (dot) ++decs;
      } else if (c == '.' && !dot) {
        dot = true;
      } else {
        ok = false;
        break;
      }
    }
    for (; ok && i < len; ++i)
      if (p[i] != ' ') ok = false;
    if (ok && digits > 0 && digits <= 15) {
      double v = static_cast<double>(mant) / kPow10[decs];
      return neg ? -v : v;
    }
  }
  char buf[72];
  int n = 0;
  for (int i = 0; i < len && n < 70; ++i)
    if (p[i] != ' ') buf[n++] = p[i];
  buf[n] = 0;
  if (n == 0) return 0.0;
  char* end = nullptr;
  double v = std::strtod(buf, &end);
  if (end == buf || !std::isfinite(v)) return 0.0;
  return v;
}

}  // namespace

void writeYmd(char* p, int y, int m, int d) {
  for (int i = 3; i >= 0; --i, y /= 10) p[i] = static_cast<char>('0' + y % 10);
  p[4] = static_cast<char>('0' + m / 10);
  p[5] = static_cast<char>('0' + m % 10);
  p[6] = static_cast<char>('0' + d / 10);
  p[7] = static_cast<char>('0' + d % 10);
}

void Table::getField(const char* rec, int index, core::Value& out) {
  const Field& f = fields_.at(static_cast<std::size_t>(index));
  const char* p = rec + f.offset;
  switch (f.type) {
    case 'C':
      out.setString(std::string_view(p, static_cast<std::size_t>(f.len)));
      return;
    case 'N':
    case 'F':
      out.setNumber(parseNumber(p, f.len), f.len, f.dec);
      return;
    case 'D': {
      int y = 0, m = 0, d = 0;
      bool ok = true;
      for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9') {
          ok = false;
          break;
        }
        int dig = p[i] - '0';
        if (i < 4) y = y * 10 + dig;
        else if (i < 6) m = m * 10 + dig;
        else d = d * 10 + dig;
      }
      if (!ok || m < 1 || m > 12 || d < 1 || d > 31 || y < 1) {
        out = core::Value(core::Date{0});
        return;
      }
      out = core::Value(core::Date{julianDay(y, m, d)});
      return;
    }
    case 'L':
      out = core::Value(p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y');
      return;
    case 'M': {
      double b = parseNumber(p, f.len);
      if (!(b >= 1) || !memo_) {
        out.setString("");
        return;
      }
      if (b >= 4294967296.0)
        throw core::FormatError("read memo", memoPath_ + ": field " + f.name + " of " + path_ + " points at memo block " +
                                                 std::string(p, static_cast<std::size_t>(f.len)) +
                                                 ", beyond any memo file");
      out = core::Value(memo_->read(static_cast<std::uint32_t>(b)));
      return;
    }
  }
}

void Table::putField(char* rec, int index, const core::Value& v) {
  const Field& f = fields_.at(static_cast<std::size_t>(index));
  char* p = rec + f.offset;
  const std::size_t len = static_cast<std::size_t>(f.len);
  auto mismatch = [&] {
    throw core::TypeError("assign field",
                          path_ + ": field " + f.name + " is " + f.type + ", value is " + v.letter());
  };
  switch (f.type) {
    case 'C': {
      if (!v.isString()) mismatch();
      const std::string& s = v.str();
      std::size_t n = std::min(s.size(), len);
      std::memcpy(p, s.data(), n);
      std::memset(p + n, ' ', len - n);
      return;
    }
    case 'N':
    case 'F':
      if (!v.isNumber()) mismatch();
      formatNumber(v.num(), f.len, f.dec, p);
      return;
    case 'D': {
      if (!v.isDate()) mismatch();
      core::Date d = v.date();
      if (d.empty()) {
        std::memset(p, ' ', 8);
        return;
      }
      int y, m, dd;
      civilDate(d.jd, y, m, dd);
      if (y < 0 || y > 9999) throw core::ArgumentError("assign field", path_ + ": date out of range for " + f.name);
      writeYmd(p, y, m, dd);
      return;
    }
    case 'L':
      if (!v.isLogical()) mismatch();
      p[0] = v.logical() ? 'T' : 'F';
      return;
    case 'M': {
      if (!v.isString()) mismatch();
      if (!memo_) throw core::IoError("assign field", path_ + ": no memo file");
      const std::string& s = v.str();
      if (s.empty()) {
        std::memset(p, ' ', 10);
        return;
      }
      std::uint32_t b = memo_->write(s);
      char t[16];
      std::snprintf(t, sizeof t, "%10u", b);
      std::memcpy(p, t, 10);
      return;
    }
  }
}

// ---------------------------------------------------------------- locks

bool Table::lockRecord(std::uint32_t recno, bool multi) {
  if (exclusive() || fileLocked_) return true;
  if (isLocked(recno)) return true;
  if (!multi) dropRecordLocks();
  if (!lock::tryLock(fd_, F_WRLCK, lock::kRecBase + recno, 1)) return false;
  locks_.push_back(recno);
  return true;
}

void Table::unlockRecord(std::uint32_t recno) {
  auto it = std::find(locks_.begin(), locks_.end(), recno);
  if (it == locks_.end()) {
    unlockRecordRun(recno, 1);
    return;
  }
  lock::unlock(fd_, lock::kRecBase + recno, 1);
  locks_.erase(it);
}

void Table::dropRecordLocks() {
  for (auto r : locks_) lock::unlock(fd_, lock::kRecBase + r, 1);
  for (auto [first, count] : runs_) lock::unlock(fd_, lock::kRecBase + first, count);
  locks_.clear();
  runs_.clear();
}

bool Table::lockRecordRun(std::uint32_t first, std::uint32_t count) {
  if (first == 0 || count == 0 || exclusive() || fileLocked_) return false;
  const std::uint64_t end = std::uint64_t{first} + count;
  for (auto r : locks_)
    if (r >= first && r < end) return false;
  for (auto [f, n] : runs_)
    if (f < end && first < std::uint64_t{f} + n) return false;
  if (!lock::tryLock(fd_, F_WRLCK, lock::kRecBase + first, count)) return false;
  runs_.emplace_back(first, count);
  return true;
}

void Table::unlockRecordRun(std::uint32_t first, std::uint32_t count) {
  if (count == 0 || fileLocked_) return;
  const std::uint64_t end = std::uint64_t{first} + count;
  auto inside = [&](std::uint32_t r) { return r >= first && r < end; };
  auto meets = [&](const std::pair<std::uint32_t, std::uint32_t>& run) {
    return run.first < end && first < std::uint64_t{run.first} + run.second;
  };
  if (std::none_of(locks_.begin(), locks_.end(), inside) && std::none_of(runs_.begin(), runs_.end(), meets)) return;
  lock::unlock(fd_, lock::kRecBase + first, count);
  std::erase_if(locks_, inside);
  // what is left of each run outside first .. end
  std::vector<std::pair<std::uint32_t, std::uint32_t>> left;
  for (auto [f, n] : runs_) {
    const std::uint64_t e = std::uint64_t{f} + n;
    if (e <= first || f >= end) {
      left.emplace_back(f, n);
      continue;
    }
    if (f < first) left.emplace_back(f, first - f);
    if (e > end) left.emplace_back(static_cast<std::uint32_t>(end), static_cast<std::uint32_t>(e - end));
  }
  runs_ = std::move(left);
}

bool Table::isLocked(std::uint32_t recno) const {
  if (std::find(locks_.begin(), locks_.end(), recno) != locks_.end()) return true;
  for (auto [first, count] : runs_)
    if (recno >= first && recno - first < count) return true;
  return false;
}

bool Table::lockFile() {
  if (exclusive() || fileLocked_) return true;
  unlockAll();
  if (!lock::tryLock(fd_, F_WRLCK, lock::kRecBase, lock::kRecSpan)) return false;
  fileLocked_ = true;
  return true;
}

void Table::unlockAll() {
  // The locks go back even when the section's writing fails.
  struct Release {
    Table& t;
    ~Release() {
      if (!t.locks_.empty() || !t.runs_.empty() || t.fileLocked_) lock::unlock(t.fd_, lock::kRecBase, lock::kRecSpan);
      t.locks_.clear();
      t.runs_.clear();
      t.fileLocked_ = false;
    }
  } release{*this};
  endBulk();
}

void Table::beginBulk() {
  if (bulk_) return;
  if (exclusive()) {
    bulk_ = true;
    return;
  }
  if (!fileLocked_) throw core::Error(core::ErrorKind::Lock, "bulk", path_ + ": needs the file lock");
  lock::waitLock(fd_, lock::kAppend, 1);
  char c[4];
  try {
    preadAll(fd_, c, 4, 4, path_);
  } catch (...) {
    // no section begun: the append lock goes back with the failure
    lock::unlock(fd_, lock::kAppend, 1);
    throw;
  }
  bulk_ = true;
  dropKept();
  chunks_.clear();
  dirtyChunks_.clear();
  count_ = get32(c);
  stored_ = count_;
  newFrom_ = count_;
  changedOld_ = false;
}

void Table::endBulk() {
  if (!bulk_) return;
  struct End {
    Table& t;
    ~End() {
      t.bulk_ = false;
      if (t.exclusive()) return;  // the cache goes on serving reads
      t.chunks_.clear();
      t.dirtyChunks_.clear();
      t.dropKept();
      lock::unlock(t.fd_, lock::kAppend, 1);
    }
  } end{*this};
  flush();
}

void Table::dropBulk() noexcept {
  if (!bulk_) return;
  dropUnwritten(false);
  bulk_ = false;
  if (exclusive()) return;
  dropKept();
  lock::unlock(fd_, lock::kAppend, 1);
}

namespace {

std::uint64_t keyByte(std::string_view key) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
  return static_cast<std::uint64_t>(lock::kKeyBase) + h % static_cast<std::uint64_t>(lock::kKeySpan);
}

}  // namespace

void Table::lockKey(std::string_view key) {
  if (exclusive()) return;
  const std::uint64_t at = keyByte(key);
  for (auto& [byte, count] : keyLocks_)
    if (byte == at) {
      ++count;
      return;
    }
  lock::waitLock(fd_, static_cast<off_t>(at), 1);
  keyLocks_.emplace_back(at, 1);
}

bool Table::tryLockKey(std::string_view key) {
  if (exclusive()) return true;
  const std::uint64_t at = keyByte(key);
  for (auto& [byte, count] : keyLocks_)
    if (byte == at) {
      ++count;
      return true;
    }
  if (!lock::tryLock(fd_, F_WRLCK, static_cast<off_t>(at), 1)) return false;
  keyLocks_.emplace_back(at, 1);
  return true;
}

void Table::unlockKey(std::string_view key) {
  const std::uint64_t at = keyByte(key);
  for (auto it = keyLocks_.begin(); it != keyLocks_.end(); ++it)
    if (it->first == at) {
      if (--it->second == 0) {
        lock::unlock(fd_, static_cast<off_t>(at), 1);
        keyLocks_.erase(it);
      }
      return;
    }
}

// ---------------------------------------------------------------- kept records

std::uint64_t Table::nextStamp() {
  // splitmix64: a new value each time, unlike any other process's
  stampSeed_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = stampSeed_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void Table::dropKept() {
  kept_.clear();
  keptBytes_ = 0;
}

Table::Look Table::look(bool again, bool walk) {
  if (!keepsRecords_ || bulk_) return {};
  if (again && stampKnown_ && leased_ && std::chrono::steady_clock::now() - lookedAt_ < kWalkLease) {
    inCleanLook_ = lastClean_;
    return {stamp_, lastClean_};
  }
  inCleanLook_ = false;
  // A walk holds the lease from before its look's read; any other move lets
  // it go, so that writers need not wait for it.
  if (walk || again) {
    if (!leased_) leased_ = lock::tryLock(fd_, F_RDLCK, lock::kLease, 1);
  } else if (leased_) {
    leased_ = false;
    lock::unlock(fd_, lock::kLease, 1);
  }
  lookedAt_ = std::chrono::steady_clock::now();
  char h[32];
  preadAll(fd_, h, sizeof h, 0, path_);
  count_ = get32(&h[4]);
  const std::uint64_t s = get64(&h[kStampAt]);
  lastClean_ = (s & 1) == 0;
  if (!stampKnown_ || s != stamp_ || !lastClean_) dropKept();
  stamp_ = s;
  stampKnown_ = lastClean_;
  inCleanLook_ = lastClean_;
  return {s, lastClean_};
}

void Table::keptRead(std::uint32_t recno, char* buf) {
  const std::uint32_t run = (recno - 1) / perRun_, at = (recno - 1) % perRun_;
  if (run >= kept_.size()) kept_.resize(run + 1);
  Run& r = kept_[run];
  if (!r.data || at >= r.records) {
    // records up to the count, which a look read
    const std::uint32_t first = run * perRun_;
    const std::uint32_t n = std::min(perRun_, count_ - first);
    if (keptBytes_ > kKeptMax) {
      dropKept();
      kept_.resize(run + 1);
    }
    Run& fresh = kept_[run];
    if (!fresh.data) {
      fresh.data = std::make_unique_for_overwrite<char[]>(std::size_t{perRun_} * recLen_);
      keptBytes_ += std::size_t{perRun_} * recLen_;
    }
    fresh.records = 0;
    preadAll(fd_, fresh.data.get(), std::size_t{n} * recLen_, hdrLen_ + std::uint64_t{first} * recLen_, path_);
    fresh.records = n;
    std::memcpy(buf, fresh.data.get() + std::size_t{at} * recLen_, recLen_);
  } else {
    std::memcpy(buf, r.data.get() + std::size_t{at} * recLen_, recLen_);
  }
  // a record just appended: its first write does not make the stamp odd
  if (buf[0] == '*' && std::all_of(buf + 1, buf + recLen_, [](char ch) { return ch == ' '; }))
    preadAll(fd_, buf, recLen_, hdrLen_ + std::uint64_t{recno - 1} * recLen_, path_);
}

void Table::keptWrite(std::uint32_t recno, const char* buf) {
  const std::uint32_t run = (recno - 1) / perRun_, at = (recno - 1) % perRun_;
  if (run < kept_.size() && kept_[run].data && at < kept_[run].records)
    std::memcpy(kept_[run].data.get() + std::size_t{at} * recLen_, buf, recLen_);
}

void Table::beginChange(bool fresh) {
  if (exclusive() || fd_ < 0) return;
  if (changeDepth_++ > 0) return;
  try {
    lockChange();
  } catch (...) {
    --changeDepth_;
    throw;
  }
  try {
    // the kept records stay ours when nobody changed the table since they
    // were read
    char c[8];
    preadAll(fd_, c, 8, kStampAt, path_);
    const std::uint64_t s = get64(c);
    keptAtChangeStart_ = stampKnown_ && s == stamp_;
    marks_ = {s, (s & 1) == 0, 0};
    // odd: a writer at work; a fresh record's change goes to its even end
    // at once (nobody keeps a fresh record)
    const std::uint64_t next = fresh ? nextStamp() & ~std::uint64_t{1} : nextStamp() | 1;
    put64(c, next);
    stampKnown_ = false;
    freshChange_ = false;
    pwriteAll(fd_, c, 8, kStampAt, path_);
    changedAt_ = std::chrono::steady_clock::now();
    freshChange_ = fresh;
    changeStamp_ = next;
    if (fresh) marks_.made = next;
  } catch (...) {
    --changeDepth_;
    readersWait_ = false;
    unlockChange();
    throw;
  }
}

void Table::endChange() noexcept {
  if (exclusive() || changeDepth_ == 0) return;
  if (--changeDepth_ > 0) return;
  std::uint64_t even = changeStamp_;
  bool written = freshChange_;
  if (!freshChange_) {
    even = nextStamp() & ~std::uint64_t{1};
    char c[8];
    put64(c, even);
    try {
      pwriteAll(fd_, c, 8, kStampAt, path_);
      written = true;
      marks_.made = even;
    } catch (...) {
    }
  }
  freshChange_ = false;
  // Kept records were written through: they are the file's when nobody else
  // changed the table since they were read.
  if (written && keptAtChangeStart_) {
    stamp_ = even;
    stampKnown_ = true;
    lastClean_ = true;
  } else {
    dropKept();
  }
  keptAtChangeStart_ = false;
  unlockChange();
}

void Table::lockChange() {
  leased_ = false;  // this open's own lease lies in the bytes taken here
  if (lock::tryLock(fd_, F_WRLCK, lock::kChange, 2)) {
    readersWait_ = false;
    return;
  }
  lock::waitLock(fd_, lock::kChange, 1);
  try {
    readersWait_ = !lock::tryLock(fd_, F_WRLCK, lock::kLease, 1);
  } catch (...) {
    lock::unlock(fd_, lock::kChange, 2);
    throw;
  }
}

void Table::unlockChange() noexcept {
  lock::unlock(fd_, lock::kChange, 2);
  // A walk elsewhere goes on from a look made before the stamp moved until
  // its lease runs out: the change is told done after that (awaitWalks).
  if (readersWait_) {
    readersWait_ = false;
    if (!walkWait_ || changedAt_ + kWalkLease > walkDone_) walkDone_ = changedAt_ + kWalkLease;
    walkWait_ = true;
  }
}

void Table::awaitWalks() noexcept {
  if (!walkWait_) return;
  walkWait_ = false;
  std::this_thread::sleep_until(walkDone_);
}

Table::AppendLock::AppendLock(Table& t) : t_(t) {
  if (!t_.exclusive() && t_.fd_ >= 0) lock::waitLock(t_.fd_, lock::kAppend, 1);
}

Table::AppendLock::~AppendLock() {
  if (!t_.exclusive() && t_.fd_ >= 0) lock::unlock(t_.fd_, lock::kAppend, 1);
}

void Table::prepareAppend() {
  if (exclusive() || fileLocked_) return;
  dropRecordLocks();
  // record 0 is nobody's record lock: only a file lock covers it
  if (lock::heldElsewhere(fd_, F_WRLCK, lock::kRecBase, 1))
    throw core::Error(core::ErrorKind::Lock, "append", path_ + ": the table is locked by another process");
}

std::uint32_t Table::beginAppend(bool lockIt, bool mayWait) {
  if (changeDepth_ > 0 || bulk_ || exclusive())
    throw core::Error(core::ErrorKind::Other, "append", path_ + ": a change is already under way");
  lockChange();
  changeDepth_ = 1;
  try {
    char h[24];
    preadAll(fd_, h, sizeof h, 0, path_);
    const std::uint32_t n = get32(&h[4]) + 1;
    if (n == 0) throw core::IoError("append", path_ + ": table full");
    const std::uint64_t s = get64(&h[kStampAt]);
    // the new record's lock before anything is written (endAppend gives
    // it back by this number when a later step fails)
    if (lockIt && !fileLocked_) {
      if (!lock::tryLock(fd_, F_WRLCK, lock::kRecBase + n, 1)) {
        if (!mayWait)
          throw core::Error(core::ErrorKind::Lock, "append", path_ + ": the table is locked by another process");
        endAppend();
        return 0;
      }
      appending_ = n;
      appendLocked_ = true;
    }
    keptAtChangeStart_ = stampKnown_ && s == stamp_;
    marks_ = {s, (s & 1) == 0, 0};
    // the stamp moves before any index is marked as in a change: a writer
    // killed after this is noticed by every station keeping pages
    const std::uint64_t next = nextStamp() & ~std::uint64_t{1};
    char c[8];
    put64(c, next);
    stampKnown_ = false;
    pwriteAll(fd_, c, 8, kStampAt, path_);
    changedAt_ = std::chrono::steady_clock::now();
    freshChange_ = true;
    changeStamp_ = next;
    marks_.made = next;
    appending_ = n;
    return n;
  } catch (...) {
    endAppend();
    throw;
  }
}

void Table::writeAppend(const char* buf) {
  const std::uint32_t n = appending_;
  if (n == 0 || changeDepth_ != 1) throw core::Error(core::ErrorKind::Other, "append", path_ + ": no append under way");
  writeNewRecord(n, buf);
  count_ = n;
  newFrom_ = n - 1;
  changedOld_ = false;
  if (appendLocked_) locks_.push_back(n);
  appendLocked_ = false;
  appending_ = 0;
}

void Table::endAppend() noexcept {
  if (changeDepth_ == 0) return;
  if (appendLocked_) lock::unlock(fd_, lock::kRecBase + appending_, 1);
  appendLocked_ = false;
  appending_ = 0;
  if (freshChange_) {
    changeDepth_ = 1;
    endChange();
    return;
  }
  // ended before the stamp was written: nothing to tell
  changeDepth_ = 0;
  keptAtChangeStart_ = false;
  readersWait_ = false;
  unlockChange();
}

bool Table::mayWrite(std::uint32_t recno) const { return exclusive() || fileLocked_ || isLocked(recno); }

}  // namespace dbf
