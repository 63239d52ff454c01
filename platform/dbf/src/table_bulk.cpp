// Bulk sections: many records changed under the file lock and the append
// lock through the chunk cache, written by flush or taken back when it fails.
#include "dbf/table.hpp"

#include <algorithm>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "lock.hpp"
#include "table_internal.hpp"

namespace dbf {

void Table::flush() {
  if (fd_ < 0 || !cached()) return;
  // nothing to write: no change either
  if (!headerDirty_ && std::none_of(dirtyChunks_.begin(), dirtyChunks_.end(), [](bool d) { return d; })) return;
  OwnChange ended(*this);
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
    takeBackUnwritten(counting);
    throw;
  }
}

// A failed flush: the records appended since the count was last written are
// taken back (the caller is told they were not stored), and what the cache
// holds beyond the file is dropped, so that no later flush or close writes
// it after all. Indexes may hold entries of the records taken back: they are
// marked for a rebuild.
void Table::takeBackUnwritten(bool countWritten) noexcept {
  if (count_ > stored_) {
    takeBackTo(stored_, countWritten);
    staleIndexes_ = true;
  }
  count_ = stored_;
  headerDirty_ = false;
  chunks_.clear();
  dirtyChunks_.clear();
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
  bulkFrom_ = count_;
  bulkChangedOld_ = false;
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

void Table::giveUpBulk() noexcept {
  if (!bulk_) return;
  takeBackUnwritten(false);
  bulk_ = false;
  if (exclusive()) return;
  dropKept();
  lock::unlock(fd_, lock::kAppend, 1);
}

}  // namespace dbf
