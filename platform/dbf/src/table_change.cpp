// The change stamp in the header, the records kept between looks that
// found it unchanged, and the leases of walks that writers wait out.
#include "dbf/table.hpp"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "core/file_io.hpp"
#include "lock.hpp"
#include "table_internal.hpp"

namespace dbf {

namespace {

constexpr std::size_t kKeptMax = std::size_t{64} << 20;  // beyond this the kept records start again

}  // namespace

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

}  // namespace dbf
