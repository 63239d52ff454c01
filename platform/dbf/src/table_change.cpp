// The change stamp in the header, the records kept between looks that
// found it unchanged, and the leases of walks that writers wait out.
#include "dbf/table.hpp"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "core/file_io.hpp"
#include "journal.hpp"
#include "lock.hpp"
#include "table_internal.hpp"

namespace dbf {

namespace {

constexpr std::size_t kKeptMax = std::size_t{64} << 20;  // beyond this the kept records start again

}  // namespace

// ---------------------------------------------------------------- kept records

void Table::dropKept() {
  kept_.clear();
  keptBytes_ = 0;
}

Table::Look Table::look(bool again, bool walk) {
  if (!keepsRecords_ || bulk_) return {};
  fetched_ = false;
  const auto now = std::chrono::steady_clock::now();
  if (again && stamp_.mayGoOn(now)) return {stamp_.stamp(), stamp_.clean()};
  stamp_.endLook();
  // A walk holds the lease from before its look's read; any other move lets
  // it go, so that writers need not wait for it.
  if (walk || again) {
    if (!stamp_.leased()) stamp_.setLeased(lock::tryLock(fd_, F_RDLCK, lock::kLease, 1));
  } else if (stamp_.leased()) {
    stamp_.setLeased(false);
    lock::unlock(fd_, lock::kLease, 1);
  }
  stamp_.lookStarts(now);
  char h[32];
  preadAll(fd_, h, sizeof h, 0, path_);
  count_ = get32(&h[4]);
  flagSeen_ = get32(&h[kFlagAt]);
  const std::uint64_t s = get64(&h[kStampAt]);
  if (stamp_.looked(s)) dropKept();
  return {s, stamp_.clean()};
}

// ---------------------------------------------------------------- a move's reading

namespace {

bool foreign(std::uint32_t flag) { return flag != 0 && !journalOurs(flag); }

}  // namespace

std::uint32_t Table::glance() {
  char c[12];
  if (headMap_) {
    std::memcpy(c, headMap_ + kStampAt, sizeof c);
    std::atomic_thread_fence(std::memory_order_acquire);  // the move's reads come after
  } else {
    preadAll(fd_, c, sizeof c, kStampAt, path_);
  }
  glanced_ = get64(c);
  flagSeen_ = get32(&c[8]);
  return flagSeen_;
}

bool Table::readingHolds(bool indexRead) {
  if (cached() || fd_ < 0 || !stamp_.outside()) return true;
  if (!keepsRecords_) {
    char c[12];
    if (headMap_) {
      std::atomic_thread_fence(std::memory_order_acquire);  // after the move's reads
      std::memcpy(c, headMap_ + kStampAt, sizeof c);
    } else {
      preadAll(fd_, c, sizeof c, kStampAt, path_);
    }
    const std::uint64_t s = get64(c);
    flagSeen_ = get32(&c[8]);
    const bool held = s == glanced_ && !foreign(flagSeen_);
    glanced_ = s;
    return held;
  }
  // the kept records and index pages are of the look's reading
  if (!fetched_ && !indexRead) return true;
  fetched_ = false;
  const auto now = std::chrono::steady_clock::now();
  char h[kHeadRead];
  preadAll(fd_, h, sizeof h, 0, path_);
  const std::uint64_t s = get64(&h[kStampAt]);
  const std::uint32_t flag = get32(&h[kFlagAt]);
  if (s == stamp_.stamp() && !foreign(flag)) return true;
  // the next look goes on with this reading (as a walk's step does)
  stamp_.lookStarts(now);
  count_ = get32(&h[4]);
  flagSeen_ = flag;
  if (stamp_.looked(s)) dropKept();
  return false;
}

void Table::holdWriters() {
  if (cached() || holdsWriters_ || fd_ < 0) return;
  lock::waitLock(fd_, lock::kChange, 1);
  holdsWriters_ = true;
}

void Table::releaseWriters() noexcept {
  if (!holdsWriters_) return;
  holdsWriters_ = false;
  lock::unlock(fd_, lock::kChange, 1);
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
    fetched_ = true;
    preadAll(fd_, fresh.data.get(), std::size_t{n} * recLen_, hdrLen_ + std::uint64_t{first} * recLen_, path_);
    fresh.records = n;
    std::memcpy(buf, fresh.data.get() + std::size_t{at} * recLen_, recLen_);
  } else {
    std::memcpy(buf, r.data.get() + std::size_t{at} * recLen_, recLen_);
  }
  // a record just appended: its first write does not make the stamp odd
  if (buf[0] == '*' && std::all_of(buf + 1, buf + recLen_, [](char ch) { return ch == ' '; })) {
    fetched_ = true;
    preadAll(fd_, buf, recLen_, hdrLen_ + std::uint64_t{recno - 1} * recLen_, path_);
  }
}

void Table::keptWrite(std::uint32_t recno, const char* buf) {
  const std::uint32_t run = (recno - 1) / perRun_, at = (recno - 1) % perRun_;
  if (run < kept_.size() && kept_[run].data && at < kept_[run].records)
    std::memcpy(kept_[run].data.get() + std::size_t{at} * recLen_, buf, recLen_);
}

void Table::openChange(char* h) {
  try {
    lockChange();
  } catch (...) {
    stamp_.leftUnwritten();
    throw;
  }
  try {
    preadAll(fd_, h, kHeadRead, 0, path_);
    flagSeen_ = get32(&h[kFlagAt]);
    // a group of another process is at work on the table, or left it: the
    // change waits for it or settles it first, holding no lock meanwhile
    // (a flag being written is its writer's, who holds the journal lock)
    if (flagSeen_ != 0 && !flagToWrite_ && !journalOurs(flagSeen_)) throw JournalMet(path_);
  } catch (...) {
    stamp_.leftUnwritten();
    unlockChange();
    throw;
  }
}

void Table::beginChange(bool fresh) {
  if (exclusive() || fd_ < 0) return;
  if (!stamp_.enter()) return;
  char h[kHeadRead];
  openChange(h);
  try {
    // the kept records stay ours when nobody changed the table since they
    // were read
    const std::uint64_t next = stamp_.starts(get64(&h[kStampAt]), fresh);
    char c[12];
    put64(c, next);
    std::size_t n = 8;
    if (flagToWrite_) {
      put32(&c[8], *flagToWrite_);
      n = 12;
    }
    pwriteAll(fd_, c, n, kStampAt, path_);
    if (flagToWrite_) flagSeen_ = *flagToWrite_;
    stamp_.started(next, fresh, std::chrono::steady_clock::now());
  } catch (...) {
    stamp_.leftUnwritten();
    unlockChange();
    throw;
  }
}

void Table::endChange() noexcept {
  if (exclusive() || !stamp_.leave()) return;
  std::uint64_t even = stamp_.startStamp();
  bool written = stamp_.fresh();
  if (!written) {
    even = stamp_.next() & ~std::uint64_t{1};
    char c[8];
    put64(c, even);
    try {
      pwriteAll(fd_, c, 8, kStampAt, path_);
      written = true;
    } catch (...) {
    }
  }
  if (!stamp_.ended(written, even)) dropKept();
  unlockChange();
}

void Table::lockChange() {
  stamp_.setLeased(false);  // this open's own lease lies in the bytes taken here
  if (lock::tryLock(fd_, F_WRLCK, lock::kChange, 2)) {
    stamp_.locked(false);
    return;
  }
  lock::waitLock(fd_, lock::kChange, 1);
  try {
    stamp_.locked(!lock::tryLock(fd_, F_WRLCK, lock::kLease, 1));
  } catch (...) {
    lock::unlock(fd_, lock::kChange, 2);
    throw;
  }
}

void Table::unlockChange() noexcept {
  lock::unlock(fd_, lock::kChange, 2);
  stamp_.unlocked();
}

void Table::awaitWalks() noexcept { stamp_.awaitWalks(); }

// ---------------------------------------------------------------- journal flag and lock

std::uint32_t Table::journalFlag() {
  char c[4];
  // a mapping shows the header as the file holds it now
  if (headMap_) std::memcpy(c, headMap_ + kFlagAt, 4);
  else if (map_) std::memcpy(c, map_ + kFlagAt, 4);
  else preadAll(fd_, c, 4, kFlagAt, path_);
  flagSeen_ = get32(c);
  return flagSeen_;
}

void Table::setJournalFlag(std::uint32_t tag) {
  if (exclusive() || !stamp_.outside()) {
    // nobody else reads the table, or a change of this open is under way
    char c[4];
    put32(c, tag);
    pwriteAll(fd_, c, 4, kFlagAt, path_);
    flagSeen_ = tag;
    return;
  }
  struct Written {
    const std::uint32_t*& to;
    ~Written() { to = nullptr; }
  } written{flagToWrite_};
  flagToWrite_ = &tag;
  // a new even stamp with the flag, at once: no record changes here
  beginChange(true);
  flagToWrite_ = nullptr;
  endChange();
  awaitWalks();
}

void Table::clearJournalFlag() {
  const char c[4] = {};
  pwriteAll(fd_, c, 4, kFlagAt, path_);
  flagSeen_ = 0;
  journalLeft_ = false;
}

bool Table::tryLockJournal() { return lock::tryLock(fd_, F_WRLCK, lock::kJournal, 1); }

void Table::waitJournalLock(bool forGroup) {
  try {
    // a station waiting for it is let in between the groups of another
    lock::waitInTurn(fd_, lock::kJournal, lock::kJournalTurn, forGroup);
  } catch (const core::Error& e) {
    if (e.kind() != core::ErrorKind::Lock) throw;
    const std::string journal = journalPath(path_);
    throw core::Error(core::ErrorKind::Lock, "settle journal", journal, e.errnum(),
                      journal + ": held by another process too long");
  }
}

void Table::unlockJournal() noexcept { lock::unlock(fd_, lock::kJournal, 1); }

void Table::sync() {
  if (core::fio::fsync(fd_) != 0) ioError("flush table", path_);
}

}  // namespace dbf
