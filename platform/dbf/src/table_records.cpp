// Reading and writing stored records: by read, through the mapping of the
// file, or through the chunk cache of an exclusive open or a bulk section.
#include "dbf/table.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "index/index_file.hpp"
#include "table_internal.hpp"

namespace dbf {

namespace {

constexpr std::uint32_t kReadsBeforeMapping = 32;  // records read with pread first

}  // namespace

std::uint32_t Table::recordCount(bool refresh) {
  if (refresh && !cached() && !stamp_.inCleanLook()) {  // inside a clean look, the look read it
    fetched_ = true;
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
  if (stamp_.inCleanLook() && !bulk_) {
    // count_ is as the look read it; a later record (an index entry made
    // since) is looked for under the count read again
    if (recno > count_) {
      fetched_ = true;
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
  fetched_ = true;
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
    if (bulk_ && recno <= bulkFrom_) bulkChangedOld_ = true;
    return;
  }
  OwnChange end(*this);
  pwriteAll(fd_, buf, recLen_, hdrLen_ + off, path_);
  keptWrite(recno, buf);
}

}  // namespace dbf
