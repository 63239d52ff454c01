// New records past the end: the append of an exclusive open or a bulk
// section, the append under the append lock, and the append in steps
// (beginAppend .. endAppend), each with the taking back of what failed.
#include "dbf/table.hpp"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "lock.hpp"
#include "table_internal.hpp"

namespace dbf {

// Record n past the end (with the end-of-file mark after it), then the count
// n and today's date in the header. The caller (holding the append lock) is
// told it is done only when both are written.
// A failed append is taken back: the count n - 1 is written again (a failed
// write of it may have reached the file) and the file cut back. What cannot
// be cut stays past the count, where no open (nor the repair after a crash)
// counts it and the next append overwrites it. A count that can be written
// neither way back nor forward is left to the repair of the next first open.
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
    if (!takeBackTo(n - 1, counting)) {
      // The count n may stand, and n - 1 could not be written again: n is
      // written once more, and when it goes in, the record (written before
      // it) stands and the append is done. Else the file may hold either
      // count; the next first opener repairs the table by the one it finds
      // and rebuilds the indexes.
      char c[4];
      put32(c, n);
      if (core::fio::pwriteFull(fd_, c, 4, 4) == 0) {
        stored_ = n;
        return;
      }
      staleIndexes_ = true;
    }
    throw;
  }
  stored_ = n;
}

// After a failed write of new records: the file holds count records again,
// as far as the writes let it (never throws; the first failure is the one
// told). False when a count already written could not be written again: the
// records then stand.
bool Table::takeBackTo(std::uint32_t count, bool countWritten) noexcept {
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

bool Table::takeBackNew(const Append& app) noexcept {
  if (exclusive() || !app.written) return false;
  return takeBackFrom(app.n - 1);
}

bool Table::takeBackNew() noexcept {
  if (exclusive() || bulkChangedOld_) return false;
  return takeBackFrom(bulkFrom_);
}

bool Table::takeBackFrom(std::uint32_t from) noexcept {
  if (stored_ > from) {
    if (!takeBackTo(from, true)) return false;
    // the new records' locks go with them
    for (std::uint32_t r = from + 1; r <= stored_ && !fileLocked_; ++r) {
      if (auto it = std::find(locks_.begin(), locks_.end(), r); it != locks_.end()) {
        lock::unlock(fd_, lock::kRecBase + r, 1);
        locks_.erase(it);
      }
    }
    stored_ = from;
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

Table::AppendLock::AppendLock(Table& t) : t_(t) {
  if (!t_.exclusive() && t_.fd_ >= 0) lock::waitLock(t_.fd_, lock::kAppend, 1);
}

Table::AppendLock::~AppendLock() {
  if (!t_.exclusive() && t_.fd_ >= 0) lock::unlock(t_.fd_, lock::kAppend, 1);
}

void Table::prepareAppend(bool keepLocks) {
  if (exclusive() || fileLocked_) return;
  if (!keepLocks) dropRecordLocks();
  // record 0 is nobody's record lock: only a file lock covers it
  if (lock::heldElsewhere(fd_, F_WRLCK, lock::kRecBase, 1))
    throw core::Error(core::ErrorKind::Lock, "append", path_ + ": the table is locked by another process");
}

Table::Append Table::beginAppend(bool lockIt, bool mayWait) {
  if (!stamp_.outside() || bulk_ || exclusive())
    throw core::Error(core::ErrorKind::Other, "append", path_ + ": a change is already under way");
  stamp_.enterAppend();
  char h[kHeadRead];
  openChange(h);
  Append app;
  try {
    const std::uint32_t n = get32(&h[4]) + 1;
    if (n == 0) throw core::IoError("append", path_ + ": table full");
    const std::uint64_t s = get64(&h[kStampAt]);
    app.n = n;
    // the new record's lock before anything is written (endAppend gives
    // it back by this number when a later step fails)
    if (lockIt && !fileLocked_) {
      if (!lock::tryLock(fd_, F_WRLCK, lock::kRecBase + n, 1)) {
        if (!mayWait)
          throw core::Error(core::ErrorKind::Lock, "append", path_ + ": the table is locked by another process");
        endAppend(app);
        return {};
      }
      app.locked = true;
    }
    // the stamp moves before any index is marked as in a change: a writer
    // killed after this is noticed by every station keeping pages
    const std::uint64_t next = stamp_.starts(s, true);
    char c[8];
    put64(c, next);
    pwriteAll(fd_, c, 8, kStampAt, path_);
    stamp_.started(next, true, std::chrono::steady_clock::now());
    return app;
  } catch (...) {
    endAppend(app);
    throw;
  }
}

void Table::writeAppend(Append& app, const char* buf) {
  if (app.n == 0 || app.written || stamp_.depth() != 1)
    throw core::Error(core::ErrorKind::Other, "append", path_ + ": no append under way");
  writeNewRecord(app.n, buf);
  count_ = app.n;
  app.written = true;
  // its lock is the open's from now on
  if (app.locked) locks_.push_back(app.n);
  app.locked = false;
}

void Table::endAppend(Append& app) noexcept {
  if (stamp_.outside()) return;
  if (app.locked) lock::unlock(fd_, lock::kRecBase + app.n, 1);
  app.locked = false;
  if (stamp_.fresh()) {
    endChange();
    return;
  }
  // ended before the stamp was written: nothing to tell
  stamp_.leftUnwritten();
  unlockChange();
}

}  // namespace dbf
