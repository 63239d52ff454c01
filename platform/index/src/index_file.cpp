// Public face of the index file: opening, tags, locks, and the per-tag calls.
#include "impl.hpp"

#include "core/file_io.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

namespace idx {

namespace {

// Folds ASCII letters only, whatever the locale, so other bytes pass through unchanged. Tag names
// go through here both when stored and when looked up, which makes lookups case-blind.
std::string upper_name(std::string_view n) {
  std::string s(n);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

namespace {

// 2 MiB, used both as the alignment and as the rounding unit of large blocks.
constexpr std::size_t kHuge = std::size_t{1} << 21;
constexpr std::size_t kFewKeys = 48;  // sorted by comparison, not by bytes

// Freed blocks of whole huge pages, kept for reuse.
class BlockPool {
public:
  // A kept block of at least `bytes` (the smallest such), or null.
  void* take(std::size_t bytes, std::size_t& cap) {
    // Best fit over a linear scan: with kept blocks of 4, 2 and 8 MiB, a request for 3 MiB gets
    // the 4 MiB one. The block leaves the list, so the caller owns it until it is given back with
    // the capacity reported in cap.
    std::lock_guard<std::mutex> g(m_);
    std::size_t best = blocks_.size();
    for (std::size_t i = 0; i < blocks_.size(); ++i)
      if (blocks_[i].second >= bytes && (best == blocks_.size() || blocks_[i].second < blocks_[best].second)) best = i;
    if (best == blocks_.size()) return nullptr;
    void* p = blocks_[best].first;
    cap = blocks_[best].second;
    kept_ -= cap;
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(best));
    return p;
  }
  // Takes ownership of p in every case: the block is either kept or freed. cap must be the real
  // capacity, since it decides which of the two happens and what a later take() may hand out.
  void give(void* p, std::size_t cap) noexcept {
    if (!p) return;
    if (cap >= kHuge) {
      std::lock_guard<std::mutex> g(m_);
      // The size test against capacity() means emplace_back never has to reallocate. It therefore
      // cannot throw from this noexcept function.
      if (kept_ + cap <= kMax && blocks_.size() < blocks_.capacity()) {
        blocks_.emplace_back(p, cap);
        kept_ += cap;
        return;
      }
    }
    std::free(p);
  }
  // This reservation is also the limit on the number of kept blocks, because give() stops at the
  // vector's capacity.
  BlockPool() { blocks_.reserve(64); }

private:
  // At most 64 MiB stay kept, for example 32 blocks of 2 MiB. Anything beyond that is freed.
  static constexpr std::size_t kMax = std::size_t{64} << 20;
  std::mutex m_;
  std::vector<std::pair<void*, std::size_t>> blocks_;
  std::size_t kept_ = 0;
};

BlockPool& pool() {
  static BlockPool* p = new BlockPool;  // never destroyed: buffers may outlive static destruction
  return *p;
}

}  // namespace

// Returns a block of exactly `bytes`, because the caller gives it back with that size and a larger
// block would lose track of its tail. Null comes back only with only_kept; otherwise a failed
// allocation throws.
void* take_block(std::size_t bytes, bool only_kept) {
  std::size_t cap = 0;
  void* m = pool().take(bytes, cap);
  if (m && cap == bytes) return m;
  // When take() found nothing, m is null and give() returns at once, so this line covers both
  // cases.
  pool().give(m, cap);  // too big for this one: kept for another
  if (only_kept) return nullptr;
  m = std::aligned_alloc(kHuge, bytes);
  if (!m) throw std::bad_alloc();
  ::madvise(m, bytes, MADV_HUGEPAGE);
  return m;
}

void give_block(void* p, std::size_t bytes) noexcept { pool().give(p, bytes); }

// Small buffers come from malloc and large ones from aligned_alloc. Both may end in free(), so
// give() needs no more than the capacity to choose.
LargeBuffer::~LargeBuffer() { pool().give(p_, cap_); }

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& o) noexcept {
  if (this != &o) {
    // Our own block goes back first, then the other buffer is emptied, so that each block has one
    // owner and is given back once.
    pool().give(p_, cap_);
    p_ = o.p_;
    cap_ = o.cap_;
    o.p_ = nullptr;
    o.cap_ = 0;
  }
  return *this;
}

// Grows only; a smaller request leaves the buffer alone. The first `keep` bytes survive the move
// to a new block, the rest is undefined, and pointers into the old block become invalid.
void LargeBuffer::reserve(std::size_t bytes, std::size_t keep) {
  if (bytes <= cap_) return;
  void* m;
  std::size_t cap;
  if (bytes >= kHuge) {
    // Rounded up to whole huge pages: 3 MiB becomes 4 MiB.
    cap = (bytes + kHuge - 1) / kHuge * kHuge;
    // The first argument is copied, the second is a reference. On a hit cap becomes the kept
    // block's true size, which may exceed the request; on a miss it keeps the rounded size for the
    // allocation below.
    m = pool().take(cap, cap);
    if (!m) {
      m = std::aligned_alloc(kHuge, cap);
      if (m) ::madvise(m, cap, MADV_HUGEPAGE);
    }
  } else {
    cap = bytes;
    m = std::malloc(cap);
  }
  // Thrown before any member changes, so the buffer still holds its old block and contents.
  if (!m) throw std::bad_alloc();
  if (keep) std::memcpy(m, p_, std::min(keep, cap_));
  pool().give(p_, cap_);
  p_ = static_cast<std::uint8_t*>(m);
  cap_ = cap;
}

// Makes room for n entries in total, not n more. Entries already added stay where they are in
// order, and count_ does not change.
void BulkKeys::reserve(std::size_t n) {
  if (n <= count_) return;
  // An entry is the key followed by a 4-byte record number.
  const std::size_t es = key_length_ + 4;
  const std::size_t nb = (n + per_block_ - 1) / per_block_;
  if (blocks_.size() < nb) blocks_.resize(nb);
  for (std::size_t b = 0; b < nb; ++b) {
    const std::size_t first = b * per_block_;
    // Bytes of this block already filled, to be carried over. With 100 entries per block and 250
    // present, blocks 0 and 1 carry 100 entries each, block 2 carries 50 and later ones none.
    const std::size_t used = count_ > first ? std::min(count_ - first, per_block_) * es : 0;
    // A single block is sized to fit n exactly; with several blocks each gets the full block size.
    std::size_t want = nb > 1 ? kBlockBytes : n * es;
    if (want > kHuge / 8) want = kBlockBytes;  // large: whole huge pages at once
    blocks_[b].reserve(want, used);
  }
}

// Appends without ordering or looking for duplicates; sorted() deals with both. The key must have
// exactly the tag's length, since entries are found by multiplication.
void BulkKeys::add(std::span<const std::uint8_t> key, std::uint32_t recno) {
  if (key.size() != key_length_)
    throw core::ArgumentError("index build", "key of " + std::to_string(key.size()) + " bytes, tag keys have " +
                                                 std::to_string(key_length_));
  const std::size_t es = key_length_ + 4;
  const std::size_t b = count_ / per_block_, off = (count_ % per_block_) * es;
  if (b >= blocks_.size()) blocks_.emplace_back();
  LargeBuffer& blk = blocks_[b];
  if (off + es > blk.capacity()) {
    // The first block starts at 64 entries and doubles, so small sets stay small. With 10-byte
    // keys an entry takes 14 bytes, giving 896 bytes, then 1792. Later blocks get full size at
    // once, as the set is known to be large by then.
    std::size_t want = b > 0 ? kBlockBytes : std::max<std::size_t>(2 * blk.capacity(), 64 * es);
    if (want > kHuge / 8) want = kBlockBytes;  // large: whole huge pages at once
    blk.reserve(want, off);
  }
  std::uint8_t* p = blk.data() + off;
  std::memcpy(p, key.data(), key_length_);
  st32(p + key_length_, recno);
  ++count_;
}

// ---- tags (IndexImpl) ----

TagDesc& IndexImpl::desc(std::uint32_t id) {
  // Looked up by id on each call, because positions in the vector shift when a tag is dropped. The
  // reference is valid only until the tag list changes.
  for (auto& t : tags)
    if (t.id == id) return t;
  throw core::ArgumentError("index", path + ": the tag no longer exists");
}

// Returns the position in the tag list, or -1. Stored names are in upper case, so only the
// argument needs folding.
int IndexImpl::find(std::string_view name) const {
  std::string u = upper_name(name);
  for (std::size_t i = 0; i < tags.size(); ++i)
    if (tags[i].name_view() == u) return static_cast<int>(i);
  return -1;
}

TagInfo IndexImpl::info(const TagDesc& t) {
  TagInfo ti;
  ti.name = std::string(t.name_view());
  ti.key_length = t.klen;
  ti.descending = (t.flags & 1) != 0;
  ti.unique = (t.flags & 2) != 0;
  PageRef m = fetch(t.meta, false);  // read when a table is opened: the tree's pages may never be wanted
  // Page type and owning tag id must both match before the expressions are taken from the page.
  if (m.type() != kMeta || ld32(m.data() + 4) != t.id) corrupt("tag " + ti.name + ": bad meta page");
  // Two 16-bit lengths, then both expressions back to back without terminators. Key length and
  // flags were taken from the descriptor above, not from this page.
  std::uint32_t a = ld16(m.data() + kHead), b = ld16(m.data() + kHead + 2);
  const char* s = reinterpret_cast<const char*>(m.data() + kHead + 4);
  ti.key_expr.assign(s, a);
  ti.for_expr.assign(s + a, b);
  return ti;
}

std::uint32_t IndexImpl::write_meta(std::uint32_t tag_id, const TagInfo& ti) {
  PageRef m = alloc_page(kMeta, 0, tag_id);
  st16(m.data() + kHead, static_cast<std::uint16_t>(ti.key_expr.size()));
  st16(m.data() + kHead + 2, static_cast<std::uint16_t>(ti.for_expr.size()));
  std::memcpy(m.data() + kHead + 4, ti.key_expr.data(), ti.key_expr.size());
  std::memcpy(m.data() + kHead + 4 + ti.key_expr.size(), ti.for_expr.data(), ti.for_expr.size());
  // The tail directly follows the expressions: with lengths 10 and 5 it starts at kHead + 19. It
  // repeats name, key length and flags from the definition; info() does not read it.
  std::uint8_t* d = m.data() + kHead + 4 + ti.key_expr.size() + ti.for_expr.size();
  const std::string name = upper_name(ti.name);
  std::memcpy(d, "ZTAG", 4);
  std::memcpy(d + 4, name.data(), std::min<std::size_t>(name.size(), kMaxTagName));
  st16(d + 16, static_cast<std::uint16_t>(ti.key_length));
  st16(d + 18, static_cast<std::uint16_t>((ti.descending ? 1 : 0) | (ti.unique ? 2 : 0)));
  return m.no();
}

// All argument checks come before the first page is allocated, so a refused definition leaves the
// file untouched.
std::uint32_t IndexImpl::create_tag(const TagInfo& ti) {
  std::string name = upper_name(ti.name);
  if (!valid_tag_name(name)) throw core::ArgumentError("index", path + ": bad tag name \"" + ti.name + "\"");
  if (ti.key_length == 0 || ti.key_length > kMaxKeyLength)
    throw core::ArgumentError("index", path + ": bad key length for tag " + name);
  // The 4 bytes are the two length fields. This check is what lets write_meta() copy both
  // expressions and the tail without testing for the end of the page.
  if (ti.key_expr.size() + ti.for_expr.size() + 4 + kMetaTail > kBody)
    throw core::ArgumentError("index", path + ": key expression of tag " + name + " too long");
  if (find(name) >= 0) throw core::ArgumentError("index", path + ": tag " + name + " already exists");
  if (tags.size() >= kMaxTags) throw core::ArgumentError("index", path + ": too many tags");
  TagDesc t;
  std::memcpy(t.name.data(), name.data(), name.size());
  t.id = next_tag_id++;
  t.klen = static_cast<std::uint16_t>(ti.key_length);
  t.flags = static_cast<std::uint16_t>((ti.descending ? 1 : 0) | (ti.unique ? 2 : 0));
  t.meta = write_meta(t.id, ti);
  {
    PageRef r = alloc_page(kLeaf, 0, t.id);
    t.root = r.no();
  }
  // A new tag is a tree of height 1, whose root is one empty leaf.
  t.height = 1;
  t.count = 0;
  tags.push_back(t);
  header_changed = true;
  ++epoch;
  return t.id;
}

void IndexImpl::drop_tag(std::string_view name) {
  int i = find(name);
  if (i < 0) throw core::ArgumentError("index", path + ": no tag " + upper_name(name));
  // A copy, since the descriptor is still needed while its pages are freed and its place in the
  // vector goes away.
  TagDesc t = tags[static_cast<std::size_t>(i)];
  begin_modify();
  // Entries still queued for this tag go first, so that none remain for an id that no longer
  // exists.
  drop_queued(t.id);
  if (!damaged) {  // a damaged file is rebuilt by reset(), which drops what is left
    free_tree(t);
    free_page(t.meta);
  }
  tags.erase(tags.begin() + i);
  header_changed = true;
  ++epoch;
}

// Empties every tag but keeps the definitions, the order and the ids, so Tag handles, which hold
// an id, go on working.
void IndexImpl::reset() {
  std::vector<TagInfo> defs;
  std::vector<TagDesc> old = tags;
  // Definitions are read before anything is discarded, because their pages are given up below. If
  // one cannot be read, info() throws here and nothing has changed yet.
  for (const TagDesc& t : old) defs.push_back(info(t));
  begin_modify();
  drop_queued(0);
  drop_cache();
  // Only page 0 remains in use; with the free list emptied as well, the pages made below are
  // numbered afresh.
  page_count = 1;
  free_head = 0;
  page_frame.assign(page_frame.size(), -1);
  tags.clear();
  damaged = false;
  bad_page = false;
  bad_tag = 0;
  fault.clear();
  for (std::size_t i = 0; i < old.size(); ++i) {
    TagDesc t = old[i];
    const TagInfo& ti = defs[i];
    t.meta = write_meta(t.id, ti);
    tags.push_back(t);  // before its pages are made, so that they belong to a known tag
    PageRef r = alloc_page(kLeaf, 0, t.id);
    tags.back().root = r.no();
    tags.back().height = 1;
    tags.back().count = 0;
  }
  shrink = true;
  header_changed = true;
  ++epoch;
}

// Tags whose definition cannot be read are dropped; the file is then
// damaged, to be made usable by reset().
std::string IndexImpl::drop_unreadable() {
  std::string why;
  // The index advances only past a readable tag. With A, B, C and B unreadable, dropping B at 1
  // moves C to 1, where it is checked next.
  for (std::size_t i = 0; i < tags.size();) {
    try {
      info(tags[i]);
      ++i;
    } catch (const core::FormatError& e) {
      if (why.empty()) why = e.what();
      // Set before drop_tag(), which then leaves the tag's tree and meta page alone instead of
      // walking pages that may be bad.
      damaged = true;
      drop_tag(tags[i].name_view());
    }
  }
  if (!why.empty() && fault.empty()) fault = why;
  return why;
}

// ---- IndexFile ----

IndexFile::IndexFile(std::unique_ptr<IndexImpl> impl) : impl_(std::move(impl)) {}

// A destructor must not throw, so errors from the final commit or close are lost here. Callers who
// need them call close() first.
IndexFile::~IndexFile() {
  try {
    close();
  } catch (...) {
  }
}

static std::unique_ptr<IndexImpl> make_impl(const std::string& path, const OpenOptions& opts) {
  auto im = std::make_unique<IndexImpl>();
  im->path = path;
  im->opts = opts;
  // The cache has a floor of 64 pages: asking for 10 gives 64, asking for 500 gives 500.
  im->cap = std::max<std::size_t>(opts.cache_pages, 64);
  im->frames.reserve(im->cap);
  return im;
}

std::unique_ptr<IndexFile> IndexFile::create(const std::string& path, const OpenOptions& opts) {
  if (opts.read_only) throw core::ArgumentError("index", path + ": cannot create a read-only file");
  auto im = make_impl(path, opts);
  // a shared file is read past this machine's cache on a network file system
  im->fd = opts.mode == OpenMode::Shared ? core::fio::openShared(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)
                                         : core::fio::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (im->fd < 0) im->io_fail("create");
  // The open above does not use O_TRUNC, so an existing file keeps its contents until this lock is
  // granted.
  im->lock(F_WRLCK, opts.open_timeout_ms);
  std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  {
    std::uint8_t head[64];
    // Must come before the truncation, which would wipe out the old counter if the file were cut
    // to nothing, and before the new header overwrites it.
    im->read_at(head, sizeof head, 0, false);
    seed ^= ld64(head + 24) + 1;  // never repeat the counter a reader of the old file saw
  }
  // Page 0 stays: other processes may have it mapped.
  if (core::fio::ftruncate(im->fd, kPage) != 0) im->io_fail("truncate");
  im->counter = seed;
  // Gives a first id from 1 to 1000003, so 0 is never a tag's id here.
  im->next_tag_id = 1 + static_cast<std::uint32_t>(seed % 1000003);  // stale handles of an old file find no tag
  im->page_count = 1;
  im->header_known = true;
  im->write_header(false);
  // In exclusive mode the write lock stays until the file is closed.
  if (opts.mode == OpenMode::Shared) im->unlock();
  return std::unique_ptr<IndexFile>(new IndexFile(std::move(im)));
}

static std::unique_ptr<IndexImpl> open_impl(const std::string& path, const OpenOptions& opts, bool keep_lock) {
  auto im = make_impl(path, opts);
  const int flags = (opts.read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  im->fd = opts.mode == OpenMode::Shared ? core::fio::openShared(path.c_str(), flags)
                                         : core::fio::open(path.c_str(), flags);
  if (im->fd < 0) im->io_fail("open");
  bool excl = opts.mode == OpenMode::Exclusive;
  // A read-only open settles for a read lock even in exclusive mode; POSIX grants a write lock
  // only on a descriptor open for writing.
  im->lock(excl && !opts.read_only ? F_WRLCK : F_RDLCK, opts.open_timeout_ms);
  im->load_header(opts.allow_damaged);
  if (excl) return im;
  if (keep_lock) {
    // Records the lock as one read hold, exactly what the caller's ReadLock gives back later.
    // lock_kind is 0 for none, 1 for read and 2 for write.
    im->lock_kind = 1;
    im->lock_depth = 1;
  } else {
    im->unlock();
  }
  return im;
}

std::unique_ptr<IndexFile> IndexFile::open(const std::string& path, const OpenOptions& opts) {
  return std::unique_ptr<IndexFile>(new IndexFile(open_impl(path, opts, false)));
}

// Opens and keeps the read lock without a gap, so what the header said at opening still holds for
// the first reads. In exclusive mode `held` is left as it was, the file being locked throughout
// anyway.
std::unique_ptr<IndexFile> IndexFile::open(const std::string& path, const OpenOptions& opts,
                                           std::optional<ReadLock>& held) {
  const bool keep = opts.mode == OpenMode::Shared;
  std::unique_ptr<IndexFile> f(new IndexFile(open_impl(path, opts, keep)));
  if (keep) held.emplace(ReadLock(f->impl_.get()));
  return f;
}

const std::string& IndexFile::path() const { return impl_->path; }
OpenMode IndexFile::mode() const { return impl_->opts.mode; }
bool IndexFile::damaged() const {
  // Checks that were put off at opening are made up for here, since the flag means nothing before
  // them.
  if (impl_->unverified) impl_->verify(false, 0, false);
  return impl_->damaged;
}
const std::string& IndexFile::fault() const { return impl_->fault; }

std::string IndexFile::drop_unreadable() {
  IndexImpl& im = *impl_;
  // In shared mode the caller must already hold the write lock; it is not taken on the caller's
  // behalf.
  if (im.opts.mode == OpenMode::Shared && im.lock_kind != 2)
    throw LockError("index", im.path + ": a repair needs the write lock");
  WriteScope ws(im, true);
  std::string why = im.drop_unreadable();
  ws.done();
  return why;
}

// Does nothing in shared mode, on a read-only file or after close().
void IndexFile::flush() {
  IndexImpl& im = *impl_;
  if (im.closed || im.opts.mode != OpenMode::Exclusive || im.opts.read_only) return;
  try {
    im.commit();
  } catch (...) {
    // After a failed commit the state in memory can no longer be taken to match the file, so it is
    // marked before the error goes on.
    im.poison();
    throw;
  }
}

void IndexFile::settle() {
  IndexImpl& im = *impl_;
  // Tested first so that a call with nothing queued takes no write lock.
  if (im.queued.empty()) return;
  WriteScope ws(im);
  im.check_usable();
  im.settle_all();
  ws.done();
}

void IndexFile::close() {
  IndexImpl& im = *impl_;
  if (im.closed) return;
  // Set before the work, so that a second call, or the destructor after close() has thrown, does
  // nothing.
  im.closed = true;
  std::exception_ptr err;
  // A shared file has something to commit only while its write lock is held.
  bool held_write = im.opts.mode == OpenMode::Shared && im.lock_kind == 2;
  if ((im.opts.mode == OpenMode::Exclusive || held_write) && !im.opts.read_only) {
    try {
      im.commit();
    } catch (...) {
      err = std::current_exception();
    }
  }
  im.lock_depth = 0;  // guards still alive find nothing to release
  im.lock_kind = 0;
  // Releases our locks; a network file system may report a failed write
  // only here.
  const int fd = std::exchange(im.fd, -1);
  // The first error wins: a failed close is reported only if the commit went well. EINTR is no
  // failure here, as Linux has released the descriptor by then.
  if (core::fio::close(fd) != 0 && errno != EINTR && !err) {
    try {
      im.io_fail("close");
    } catch (...) {
      err = std::current_exception();
    }
  }
  // Rethrown last, so the descriptor and the lock state are cleaned up even when the commit
  // failed.
  if (err) std::rethrow_exception(err);
}

std::size_t IndexFile::tag_count() {
  return reading(*impl_, [&] { return impl_->tags.size(); });
}

std::vector<TagInfo> IndexFile::tags() {
  return reading(*impl_, [&] {
    std::vector<TagInfo> out;
    for (const auto& t : impl_->tags) out.push_back(impl_->info(t));
    return out;
  });
}

// Collects definitions and handles in a single read, so the two halves of each pair belong
// together even if others change the file.
std::vector<std::pair<TagInfo, Tag>> IndexFile::tag_list() {
  return reading(*impl_, [&] {
    std::vector<std::pair<TagInfo, Tag>> out;
    for (const auto& t : impl_->tags) out.emplace_back(impl_->info(t), Tag(impl_.get(), t.id));
    return out;
  });
}

int IndexFile::find_tag(std::string_view name) {
  return reading(*impl_, [&] { return impl_->find(name); });
}

Tag IndexFile::tag(std::size_t order) {
  return reading(*impl_, [&] {
    // order counts from 0 but the message from 1: order 3 in a file of three tags reports tag
    // number 4.
    if (order >= impl_->tags.size()) throw core::ArgumentError("index", impl_->path + ": no tag number " + std::to_string(order + 1));
    return Tag(impl_.get(), impl_->tags[order].id);
  });
}

Tag IndexFile::tag(std::string_view name) {
  return reading(*impl_, [&] {
    int i = impl_->find(name);
    if (i < 0) throw core::ArgumentError("index", impl_->path + ": no tag " + upper_name(name));
    return Tag(impl_.get(), impl_->tags[static_cast<std::size_t>(i)].id);
  });
}

Tag IndexFile::create_tag(const TagInfo& info) {
  WriteScope ws(*impl_);
  std::uint32_t id = impl_->create_tag(info);
  // Reached only when the change went through; an exception leaves the scope without it. The other
  // writers here follow the same pattern.
  ws.done();
  return Tag(impl_.get(), id);
}

void IndexFile::drop_tag(std::string_view name) {
  WriteScope ws(*impl_);
  impl_->drop_tag(name);
  ws.done();
}

Stamp IndexFile::stamp() {
  return reading(*impl_, [&] { return impl_->stamp; });
}

void IndexFile::set_stamp(const Stamp& s) {
  WriteScope ws(*impl_);
  impl_->check_usable();
  // Setting an equal stamp leaves the header unmarked, so it causes no header write by itself.
  if (!(impl_->stamp == s)) {
    impl_->stamp = s;
    impl_->header_changed = true;
  }
  ws.done();
}

void IndexFile::vouch(std::uint64_t token, bool clean) {
  impl_->vouched = true;
  impl_->token = token;
  impl_->token_clean = clean;
}

// Clears only the flag; the token and its clean mark stay as last set.
void IndexFile::unvouch() { impl_->vouched = false; }

std::uint64_t IndexFile::reads() const { return impl_->file_reads; }

std::uint64_t IndexFile::change_counter() {
  return reading(*impl_, [&] { return impl_->counter; });
}

void IndexFile::reset() {
  IndexImpl& im = *impl_;
  if (im.opts.mode == OpenMode::Shared && im.lock_kind != 2)
    throw LockError("index", im.path + ": reset needs the write lock");
  WriteScope ws(im, true);
  im.reset();
  ws.done();
}

IndexFile::ReadLock IndexFile::read_lock() {
  impl_->acquire_read();
  return ReadLock(impl_.get());
}

IndexFile::WriteLock IndexFile::write_lock(bool repair) {
  impl_->acquire_write(repair);
  return WriteLock(impl_.get());
}

IndexFile::WriteLock IndexFile::write_lock_vouched(bool repair) {
  impl_->acquire_write(repair, true);
  return WriteLock(impl_.get());
}

void IndexFile::vouch_write(std::uint64_t token, bool clean) {
  // Ignored without a held write lock; no error tells the caller so.
  if (impl_->lock_kind == 2 && impl_->lock_depth > 0) impl_->verify(true, token, clean);
}

void IndexFile::committed_under(std::uint64_t token) {
  if (impl_->lock_kind != 2 || impl_->lock_depth == 0) return;
  impl_->after_known = true;
  impl_->after_token = token;
}

IndexFile::ReadLock::~ReadLock() {
  if (impl_) impl_->release_read();
}

IndexFile::WriteLock::WriteLock(IndexImpl* impl)
    : impl_(impl), start_(impl->mutations), unwinding_(std::uncaught_exceptions()) {}

IndexFile::WriteLock::~WriteLock() {
  if (!impl_) return;
  // Poisons only if an exception began during this guard's life and something was changed under
  // it. A guard made while another exception was already unwinding starts with a count of 1 and,
  // ending normally at 1, is not mistaken for a failure.
  if (std::uncaught_exceptions() > unwinding_ && impl_->mutations != start_) impl_->poison();
  // Release errors vanish here; commit() is the way to see them.
  try {
    impl_->release_write(true);
  } catch (...) {
  }
}

void IndexFile::WriteLock::commit() {
  IndexImpl* im = impl_;
  // Cleared before the release, so the destructor does not release again even if the release
  // throws. A second commit() does nothing.
  impl_ = nullptr;
  if (im) im->release_write(true);
}

void IndexFile::progress() {
  if (impl_->lock_depth > 0) impl_->beat();
}

void IndexFile::validate() {
  // Queued entries go into the trees first, under their own write scope that ends before the read
  // scope begins.
  if (!impl_->queued.empty()) {
    WriteScope ws(*impl_);
    impl_->check_usable();
    impl_->settle_all();
    ws.done();
  }
  ReadScope rs(*impl_);
  impl_->check_usable();
  impl_->validate();
}

// ---- Tag ----

namespace {
IndexImpl& use(IndexImpl* im) {
  if (!im) throw core::ArgumentError("index", "no tag");
  return *im;
}
void check_key(IndexImpl& im, const TagDesc& t, std::size_t n) {
  if (n != t.klen)
    throw core::ArgumentError("index", im.path + ": key of " + std::to_string(n) + " bytes for tag " +
                                           std::string(t.name_view()) + " with keys of " + std::to_string(t.klen));
}
// Puts the tag's added entries in place before it is read.
void settle_for(IndexImpl& im, std::uint32_t id) {
  // Callers run this before they enter reading(), not inside it. With nothing queued for the tag
  // it costs no write lock.
  if (!im.has_queued(id)) return;
  WriteScope ws(im);
  im.check_usable();
  im.settle(im.desc(id));
  ws.done();
}
}  // namespace

TagInfo Tag::info() const {
  IndexImpl& im = use(impl_);
  return reading(im, [&] { return im.info(im.desc(id_)); });
}

std::string Tag::name() const {
  IndexImpl& im = use(impl_);
  return reading(im, [&] { return std::string(im.desc(id_).name_view()); });
}

std::size_t Tag::key_length() const {
  IndexImpl& im = use(impl_);
  // The descriptor is looked up again on each call, so a handle to a dropped tag throws instead of
  // giving old data.
  return reading(im, [&] { return im.desc(id_).klen; });
}

std::uint64_t Tag::count() const {
  IndexImpl& im = use(impl_);
  settle_for(im, id_);
  return reading(im, [&] {
    im.check_usable();
    return im.desc(id_).count;
  });
}

namespace {
// Runs a change of one entry of the tag under the write lock.
template <class F>
auto change_entry(IndexImpl* impl, std::uint32_t id, std::size_t key_len, F f) {
  IndexImpl& im = use(impl);
  WriteScope ws(im);
  im.check_usable();
  TagDesc& t = im.desc(id);
  check_key(im, t, key_len);
  // A void result cannot be stored in a variable, hence two branches. In both, done() runs after
  // the change and before returning.
  if constexpr (std::is_void_v<decltype(f(im, t))>) {
    f(im, t);
    ws.done();
  } else {
    auto r = f(im, t);
    ws.done();
    return r;
  }
}
}  // namespace

bool Tag::insert(std::span<const std::uint8_t> key, std::uint32_t recno) {
  return change_entry(impl_, id_, key.size(), [&](IndexImpl& im, TagDesc& t) {
    // Queued entries go in first, so the result takes them into account: after add(K, 5),
    // insert(K, 5) meets that entry in the tree.
    im.settle(t);
    return im.insert(t, key.data(), recno);
  });
}

void Tag::add(std::span<const std::uint8_t> key, std::uint32_t recno) {
  // Only queues the entry, so nothing can be reported about duplicates. Reads of this tag,
  // insert() and erase() put it in place first.
  change_entry(impl_, id_, key.size(), [&](IndexImpl& im, TagDesc& t) { im.queue(t, key.data(), recno); });
}

bool Tag::erase(std::span<const std::uint8_t> key, std::uint32_t recno) {
  return change_entry(impl_, id_, key.size(), [&](IndexImpl& im, TagDesc& t) {
    im.settle(t);
    return im.erase(t, key.data(), recno);
  });
}

bool Tag::seek(Cursor& c, std::span<const std::uint8_t> key, bool soft) const {
  IndexImpl& im = use(impl_);
  settle_for(im, id_);
  return reading(im, [&] {
    im.check_usable();
    // The key's length is passed along rather than checked against the tag, unlike in
    // seek_entry(), which needs a whole key.
    return im.seek(im.desc(id_), c, key.data(), key.size(), soft);
  });
}

bool Tag::seek_last(Cursor& c, std::span<const std::uint8_t> key) const {
  IndexImpl& im = use(impl_);
  settle_for(im, id_);
  return reading(im, [&] {
    im.check_usable();
    return im.seek_last(im.desc(id_), c, key.data(), key.size());
  });
}

bool Tag::seek_entry(Cursor& c, std::span<const std::uint8_t> key, std::uint32_t recno) const {
  IndexImpl& im = use(impl_);
  settle_for(im, id_);
  return reading(im, [&] {
    im.check_usable();
    const TagDesc& t = im.desc(id_);
    check_key(im, t, key.size());
    return im.seek_entry(t, c, key.data(), recno);
  });
}

bool Tag::first(Cursor& c) const {
  IndexImpl& im = use(impl_);
  settle_for(im, id_);
  return reading(im, [&] {
    im.check_usable();
    return im.edge(im.desc(id_), c, false);
  });
}

bool Tag::last(Cursor& c) const {
  IndexImpl& im = use(impl_);
  settle_for(im, id_);
  return reading(im, [&] {
    im.check_usable();
    return im.edge(im.desc(id_), c, true);
  });
}

bool Tag::next(Cursor& c) const {
  IndexImpl& im = use(impl_);
  settle_for(im, id_);
  return reading(im, [&] {
    im.check_usable();
    return im.move(im.desc(id_), c, true);
  });
}

bool Tag::prev(Cursor& c) const {
  IndexImpl& im = use(impl_);
  settle_for(im, id_);
  return reading(im, [&] {
    im.check_usable();
    return im.move(im.desc(id_), c, false);
  });
}

// Neither locks nor settles nor throws for a missing tag: an unbound handle, a closed file or a
// cursor of another tag all give 0.
std::uint32_t Tag::peek(const Cursor& c, int ahead) const {
  if (!impl_ || impl_->closed || c.tag_id_ != id_) return 0;
  return impl_->peek(c, ahead);
}

std::uint64_t Tag::count_range(std::span<const std::uint8_t> low, std::span<const std::uint8_t> high) const {
  IndexImpl& im = use(impl_);
  settle_for(im, id_);
  return reading(im, [&] {
    im.check_usable();
    const TagDesc& t = im.desc(id_);
    // An empty bound leaves that side open. The count is the difference of two ranks, so no entry
    // in between is visited one by one.
    std::uint64_t lo = low.empty() ? 0 : im.rank(t, low.data(), low.size(), 1);
    std::uint64_t hi = high.empty() ? t.count : im.rank(t, high.data(), high.size(), -1);
    // Crossed bounds give 0; with lo 40 and hi 10 the unsigned difference would wrap to a huge
    // number.
    return hi > lo ? hi - lo : 0;
  });
}

void Tag::records_between(std::span<const std::uint8_t> low, std::span<const std::uint8_t> high,
                          std::vector<std::uint32_t>& out) const {
  IndexImpl& im = use(impl_);
  settle_for(im, id_);
  reading(im, [&] {
    im.check_usable();
    const std::size_t at = out.size();
    try {
      im.records_between(im.desc(id_), low, high, out);
    } catch (...) {
      // On failure only what this call appended is removed; the caller's earlier entries stay.
      out.resize(at);
      throw;
    }
  });
}

// Returns entry indexes ordered by key, then record number, with exact duplicates left out. The
// span points into a scratch buffer of this object, so it lasts only until the next call or the
// object's end.
std::span<const std::uint32_t> BulkKeys::sorted() {
  const std::size_t klen = key_length_;
  const std::size_t n = size();
  // Each item carries the first 16 bytes of its entry as ordered (key bytes,
  // then the record number big-endian), so that most comparisons never touch
  // the key data.
  struct Item {
    std::uint64_t p0, p1;
    std::uint32_t idx;
  };
  // Room for at least one item, so both buffers exist even when n is 0.
  sort_a_.reserve(std::max<std::size_t>(n, 1) * sizeof(Item), 0);
  sort_b_.reserve(std::max<std::size_t>(n, 1) * sizeof(Item), 0);
  Item* items = reinterpret_cast<Item*>(sort_a_.data());
  Item* tmp = reinterpret_cast<Item*>(sort_b_.data());
  bool ascending = true;  // record numbers in the order given
  std::uint32_t last = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* k = entry(i);
    const std::uint32_t r = ld32(k + klen);
    // An equal number also ends the ascending state. So when it holds, all record numbers differ
    // and no two entries can be duplicates, which the shortcut for short runs below relies on.
    if (i > 0 && r <= last) ascending = false;
    last = r;
    std::uint8_t s[16] = {};
    std::memcpy(s, k, std::min<std::size_t>(klen, 16));
    if (klen < 16) {
      std::uint8_t rb[4] = {std::uint8_t(r >> 24), std::uint8_t(r >> 16), std::uint8_t(r >> 8), std::uint8_t(r)};
      // As much of the record number as fits: a 10-byte key leaves room for all of it at bytes 10
      // to 13, a 14-byte key only for its top two bytes.
      std::memcpy(s + klen, rb, std::min<std::size_t>(4, 16 - klen));
    }
    // The byte swap puts the first byte on top, so comparing integers gives the same order as
    // comparing bytes.
    items[i] = {__builtin_bswap64(ld64(s)), __builtin_bswap64(ld64(s + 8)), static_cast<std::uint32_t>(i)};
  }
  if (n <= kFewKeys) {
    // A few (a bulk section's keys settled before a seek): compared, the
    // given order deciding between equal prefixes.
    std::sort(items, items + n, [](const Item& a, const Item& b) {
      return a.p0 != b.p0 ? a.p0 < b.p0 : a.p1 != b.p1 ? a.p1 < b.p1 : a.idx < b.idx;
    });
  } else {
    // Least significant digit first, one byte a pass; stable, so equal
    // prefixes stay in the order given. Bytes that are the same in every
    // item are skipped.
    std::vector<std::array<std::uint32_t, 256>> hist(16);
    for (auto& h : hist) h.fill(0);
    for (const Item& it : std::span(items, n))
      for (int b = 0; b < 8; ++b) {
        ++hist[b][(it.p1 >> (8 * b)) & 0xFF];
        ++hist[8 + b][(it.p0 >> (8 * b)) & 0xFF];
      }
    for (int b = 0; b < 16; ++b) {
      auto& h = hist[b];
      const int shift = 8 * (b & 7);
      const bool hi = b >= 8;
      // If the first item's byte value occurs n times, all items share it and the pass would move
      // nothing.
      if (n == 0 || h[hi ? (items[0].p0 >> shift) & 0xFF : (items[0].p1 >> shift) & 0xFF] == n) continue;
      // record number bytes given in ascending order: a stable sort keeps that order
      if (ascending && std::size_t(15 - b) >= klen) continue;
      // Start position of each byte value: three items with value 0 and two with value 1 start at
      // 0 and 3.
      std::uint32_t pos[256];
      std::uint32_t sum = 0;
      for (int v = 0; v < 256; ++v) {
        pos[v] = sum;
        sum += h[v];
      }
      for (const Item& it : std::span(items, n)) tmp[pos[((hi ? it.p0 : it.p1) >> shift) & 0xFF]++] = it;
      // items points at the latest order again, whichever buffer that is; tmp is free for the next
      // pass or for the result.
      std::swap(items, tmp);
    }
  }
  // The order goes into the other scratch buffer.
  std::uint32_t* order = reinterpret_cast<std::uint32_t*>(tmp);
  std::size_t m = 0;
  // True for keys of up to 12 bytes. Equal prefixes then mean same key and same record number, and
  // only the first is kept.
  if (klen + 4 <= 16) {
    // the prefix is the whole entry
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0 && items[i].p0 == items[i - 1].p0 && items[i].p1 == items[i - 1].p1) continue;
      order[m++] = items[i].idx;
    }
  } else {
    // Within a run of equal prefixes the rest of the entry decides. With
    // record numbers given in ascending order a run is usually in order already.
    auto rest_cmp = [&](std::uint32_t a, std::uint32_t b) {
      const std::uint8_t* ka = entry(a);
      const std::uint8_t* kb = entry(b);
      if (klen > 16) {
        int c = std::memcmp(ka + 16, kb + 16, klen - 16);
        if (c != 0) return c;
      }
      std::uint32_t ra = ld32(ka + klen), rb = ld32(kb + klen);
      return ra < rb ? -1 : (ra > rb ? 1 : 0);
    };
    std::vector<std::uint32_t> run;
    for (std::size_t i = 0; i < n;) {
      std::size_t j = i + 1;
      while (j < n && items[j].p0 == items[i].p0 && items[j].p1 == items[i].p1) ++j;
      if (j - i == 1) {
        order[m++] = items[i].idx;
      } else if (ascending && klen <= 16) {
        // only the record number is left, and it follows the given order
        for (std::size_t k = i; k < j; ++k) order[m++] = items[k].idx;
      } else {
        run.clear();
        for (std::size_t k = i; k < j; ++k) run.push_back(items[k].idx);
        bool sorted = true;
        // Checks neighbours before sorting, which saves the sort for a run that is already in
        // order; equal neighbours count as ordered.
        for (std::size_t k = 1; k < run.size() && sorted; ++k) sorted = rest_cmp(run[k - 1], run[k]) <= 0;
        if (!sorted)
          std::sort(run.begin(), run.end(), [&](std::uint32_t a, std::uint32_t b) { return rest_cmp(a, b) < 0; });
        // After ordering, duplicates are next to each other, so comparing with the previous entry
        // is enough to drop them.
        for (std::size_t k = 0; k < run.size(); ++k)
          if (k == 0 || rest_cmp(run[k - 1], run[k]) != 0) order[m++] = run[k];
      }
      i = j;
    }
  }
  return {order, m};
}

void Tag::build(BulkKeys& keys) {
  IndexImpl& im = use(impl_);
  const std::size_t klen = keys.key_length();
  // Sorting needs only the caller's keys, so others are not kept waiting for it.
  std::span<const std::uint32_t> order = keys.sorted();  // outside the lock
  WriteScope ws(im);
  im.check_usable();
  TagDesc& t = im.desc(id_);
  check_key(im, t, klen);
  // The build replaces the whole tag, so entries still queued must not be added afterwards. This
  // comes after the key check, so a refused build leaves the queue alone.
  im.drop_queued(id_);
  im.build(t, keys, order.data(), order.size());
  ws.done();
}

void Tag::clear() {
  // An empty set of the tag's own key length passes the check in build(), which also drops what is
  // queued.
  BulkKeys none(key_length());
  build(none);
}

}  // namespace idx
