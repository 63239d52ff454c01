// The locks a table hands out: records one by one or in runs, the whole
// file, and keys for a search followed by a write.
#include "dbf/table.hpp"

#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "lock.hpp"
#include "table_internal.hpp"

namespace dbf {

// ---------------------------------------------------------------- locks

bool Table::lockRecord(std::uint32_t recno, bool multi) {
  // Either of these already covers the record, so nothing is added to locks_ and there is nothing
  // to give back for it later.
  if (exclusive() || fileLocked_) return true;
  if (isLocked(recno)) return true;
  // Without multi the earlier locks go before the new one is tried, so a failed try leaves no
  // record locked.
  if (!multi) dropRecordLocks();
  if (!lock::tryLock(fd_, F_WRLCK, lock::kRecBase + recno, 1)) return false;
  locks_.push_back(recno);
  return true;
}

void Table::unlockRecord(std::uint32_t recno) {
  auto it = std::find(locks_.begin(), locks_.end(), recno);
  if (it == locks_.end()) {
    // The record may lie inside a run, which is then split around it.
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

// Takes the run whole or not at all. False is also returned under an exclusive open or a file
// lock, where mayWrite already holds. Refusing overlaps keeps each record in at most one entry of
// locks_ and runs_, so unlocking one entry can't free bytes another still counts on.
bool Table::lockRecordRun(std::uint32_t first, std::uint32_t count) {
  if (first == 0 || count == 0 || exclusive() || fileLocked_) return false;
  // Widened to 64 bits because a run ending at the last 32-bit record number would wrap to 0.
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
  // Under the file lock, freeing these bytes would open a hole in it.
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
    // Up to two pieces remain: freeing 13 to 15 from the run 10 to 19 leaves (10, 3) and (16, 4).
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
  // Record locks are given up before the try, so when it fails the caller holds neither them nor
  // the file.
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
  // Runs before Release's destructor, so the bulk section ends while the locks are still held. Key
  // locks are not released here.
  endBulk();
}

namespace {

// Maps a key to one byte of the key range. Different keys can share a byte; they then exclude each
// other between opens and share one count within this table.
std::uint64_t keyByte(std::string_view key) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
  return static_cast<std::uint64_t>(lock::kKeyBase) + h % static_cast<std::uint64_t>(lock::kKeySpan);
}

}  // namespace

// Waits until the byte is free. Repeated calls only raise the count, and each needs its own
// unlockKey before the byte is let go.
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
  // A refused lock records nothing, so the caller must not pair it with unlockKey.
  if (!lock::tryLock(fd_, F_WRLCK, static_cast<off_t>(at), 1)) return false;
  keyLocks_.emplace_back(at, 1);
  return true;
}

void Table::unlockKey(std::string_view key) {
  // After an exclusive open's lockKey no entry exists, and the search below ends without doing
  // anything.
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

// Answers from this table's own records of its locks, without asking the system.
bool Table::mayWrite(std::uint32_t recno) const { return exclusive() || fileLocked_ || isLocked(recno); }

}  // namespace dbf
