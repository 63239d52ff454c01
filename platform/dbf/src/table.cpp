// The table's core: open (the count of opens in the header and the repair
// after a crash), the header and its fields, and close.
#include "dbf/table.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/listing.hpp"
#include "core/strings.hpp"
#include "journal_locks.hpp"
#include "lock.hpp"
#include "memo.hpp"
#include "settle.hpp"
#include "table_internal.hpp"

namespace dbf {

namespace {

constexpr std::size_t kKeptRun = std::size_t{1} << 16;   // kept records are read in runs of this size
constexpr std::size_t kStaleAt = 14;  // header byte: the indexes may not follow the table

[[noreturn]] void formatError(const std::string& path, const std::string& what) {
  throw core::FormatError("open table", path, what);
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

}  // namespace

// Removes what killed processes left beside a table: the new file of a pack
// or restructure ("_<pid>_<name>.new", and "_<pid>_<name>.new.tmp<pid>"
// while it was being made), the new file of a create ("<name>.tmp<pid>") and
// a group's journal being written ("<name>.jrn.<pid>.<8 hex>.tmp").
// Only files whose process is gone are removed. The caller holds the table
// alone, so no pack or restructure of it runs anywhere; a create or a group
// does not hold the table, so its file must also be a minute old (either
// takes milliseconds; a process of another machine on a shared directory
// may carry a number that is free here). A number reused by a new process
// only keeps a leftover longer.
void removeLeftovers(const std::string& path) {
  auto slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string made = name + ".new";
  const std::string created = name + ".tmp";
  const std::string journaled = name + ".jrn.";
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
    } else if (f.starts_with(journaled) && f.ends_with(".tmp") && f.size() > journaled.size() + 14) {
      // "<pid>.<8 hex>.tmp"
      const std::string_view rest = f.substr(journaled.size(), f.size() - journaled.size() - 4);
      const auto dot = rest.find('.');
      if (dot == std::string_view::npos || rest.size() - dot - 1 != 8 || !parsePid(rest.substr(0, dot), pid) ||
          rest.substr(dot + 1).find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return;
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

// ---------------------------------------------------------------- open

std::unique_ptr<Table> Table::open(const std::string& path, Share share) {
  auto t = openImpl(path, share, nullptr);
  // a table held alone is settled before anything reads it
  if (share == Share::Exclusive && t->flagSeen_ != 0 && !journalOurs(t->flagSeen_)) {
    TableSettleWriter w(*t);
    settleJournal(*t, false, w);
  }
  return t;
}

void Table::writeIndexesStale() {
  const char stale = 1;
  pwriteAll(fd_, &stale, 1, kStaleAt, path_);
  staleIndexes_ = true;
}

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
  t->opener_ = static_cast<long>(::getpid());
  t->dev_ = static_cast<std::uint64_t>(st.st_dev);
  t->ino_ = static_cast<std::uint64_t>(st.st_ino);
  t->flagSeen_ = get32(&t->header_[kFlagAt]);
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
  if (t->mappable_) {
    void* m = ::mmap(nullptr, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), PROT_READ, MAP_SHARED, fd, 0);
    if (m != MAP_FAILED) t->headMap_ = static_cast<const char*>(m);
  }
  // every shared writer's stamps differ from any other's, local ones too:
  // readers elsewhere may keep records
  t->stamp_.seed((static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(std::time(nullptr)) ^
                 reinterpret_cast<std::uintptr_t>(t.get()));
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
    f.name = core::UPPER(std::string_view(d, nl));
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
    // a forked child's close of what it inherited leaves its opener's count
    if (counted_ && opener_ == static_cast<long>(::getpid())) {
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
  if (headMap_) ::munmap(const_cast<char*>(headMap_), static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
  headMap_ = nullptr;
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

}  // namespace dbf
