// File access, locks, header and page cache.
#include "impl.hpp"

#include "core/file_io.hpp"
#include "core/paths.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace idx {

namespace {

constexpr char kMagic[8] = {'Z', 'N', 'I', 'N', 'D', 'E', 'X', '\x1a'};
constexpr std::uint32_t kVersion = 1;

constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0x82F63B78u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr auto kCrcTable = make_crc_table();

}  // namespace

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) static std::uint32_t crc32c_hw(const std::uint8_t* p, std::size_t n) {
  std::uint64_t c = 0xFFFFFFFFu;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) c = __builtin_ia32_crc32di(c, ld64(p + i));
  std::uint32_t c32 = static_cast<std::uint32_t>(c);
  for (; i < n; ++i) c32 = __builtin_ia32_crc32qi(c32, p[i]);
  return ~c32;
}
#endif

// CRC-32C (Castagnoli)
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("sse4.2")) return crc32c_hw(p, n);
#endif
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = kCrcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

void seal_page(std::uint8_t* page) { st32(page + kPage - 4, crc32(page, kPage - 4)); }
bool page_sealed(const std::uint8_t* page) { return ld32(page + kPage - 4) == crc32(page, kPage - 4); }

PageRef& PageRef::operator=(PageRef&& o) noexcept {
  if (this != &o) {
    release();
    im_ = o.im_;
    f_ = o.f_;
    d_ = o.d_;
    no_ = o.no_;
    o.im_ = nullptr;
  }
  return *this;
}

IndexImpl::IndexImpl() {
  scratch = std::make_unique<std::uint8_t[]>(2 * kPage);
  hdrbuf = std::make_unique<std::uint8_t[]>(kPage);
  tags.reserve(kMaxTags);
}

IndexImpl::~IndexImpl() {
  if (head_map) ::munmap(const_cast<std::uint8_t*>(head_map), kPage);
  if (fd >= 0) core::fio::close(fd);
}

void IndexImpl::corrupt(const std::string& what) const {
  throw core::FormatError("index", path, what);
}

void IndexImpl::page_damaged(const std::string& what) {
  damaged = true;
  bad_page = true;
  bad_counter = counter;
  bad_tag = 0;
  throw DamagedError("index", path + ": " + what + "; rebuild it");
}

void IndexImpl::io_fail(const char* op) const {
  int e = errno;
  throw core::IoError("index", path, e, std::string(op) + ": " + std::strerror(e));
}

// ---- locks ----

namespace {

struct flock region(short type, std::uint64_t start, std::uint64_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(len);
  return fl;
}

}  // namespace

// A wait with a bound (the open's) gives up when the lock stayed taken for
// the whole of it, unless the holder's beacon or the header's change counter
// moved meanwhile: a rebuild going on, or writers taking the lock one after
// another, are waited for; a holder whose process stopped is not.
void IndexImpl::lock(short type, int timeout_ms) {
  struct flock fl = region(type, kLockOffset, 1);
  if (timeout_ms < 0) {
    while (core::fio::lock(fd, F_OFD_SETLKW, &fl) != 0) {
      // the process's limit of a lock wait ran out
      if (errno == EAGAIN || errno == EACCES)
        throw LockError("index", path + ": the index file is in use by another process");
      if (errno != EINTR) io_fail("lock");
    }
    return;
  }
  // the process's own limit of a lock wait, when shorter
  const int limit = core::fio::lockWaitLimit();
  if (limit >= 0 && limit < timeout_ms) timeout_ms = limit;
  const auto bound = std::chrono::milliseconds(timeout_ms);
  auto until = std::chrono::steady_clock::now() + bound;
  auto pause = std::chrono::microseconds(200);
  std::int64_t seen = -1;
  std::uint64_t counterSeen = 0;
  core::fio::LockWait told(path);
  for (;;) {
    if (core::fio::lock(fd, F_OFD_SETLK, &fl) == 0) return;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) io_fail("lock");
    if (timeout_ms == 0) throw LockError("index", path + ": the index file is in use by another process");
    const std::int64_t b = beacon_seen();
    const std::uint64_t c = counter_seen();
    if ((b >= 0 && b != seen) || (c != 0 && c != counterSeen && counterSeen != 0))
      until = std::chrono::steady_clock::now() + bound;
    seen = b;
    counterSeen = c;
    if (std::chrono::steady_clock::now() >= until || !told.goesOn())
      throw LockError("index", path + ": the index file is in use by another process");
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
}

void IndexImpl::unlock() {
  if (beacon >= 0) {
    struct flock b = region(F_UNLCK, kBeaconOffset, kBeaconBytes);
    core::fio::lock(fd, F_OFD_SETLK, &b);
    beacon = -1;
  }
  struct flock fl = region(F_UNLCK, kLockOffset, 1);
  core::fio::lock(fd, F_OFD_SETLK, &fl);
}

// Grows the beacon by a byte (the write lock held, shared mode); a beat that
// cannot be made only leaves waiters less patient. Read locks: the beacon
// is no lock on the file's contents.
void IndexImpl::beat() {
  if (opts.mode != OpenMode::Shared || lock_kind != 2) return;
  if (beacon + 1 == kBeaconBytes) {
    struct flock all = region(F_UNLCK, kBeaconOffset, kBeaconBytes);
    core::fio::lock(fd, F_OFD_SETLK, &all);
    beacon = -1;
  }
  struct flock fl = region(F_RDLCK, kBeaconOffset + static_cast<std::uint64_t>(beacon + 1), 1);
  if (core::fio::lock(fd, F_OFD_SETLK, &fl) == 0) ++beacon;
}

std::int64_t IndexImpl::beacon_seen() {
  struct flock fl = region(F_WRLCK, kBeaconOffset, kBeaconBytes);
  if (core::fio::lock(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return -1;
  return static_cast<std::int64_t>(fl.l_start + fl.l_len) - static_cast<std::int64_t>(kBeaconOffset);
}

std::uint64_t IndexImpl::counter_seen() {
  std::uint8_t b[8];
  ssize_t r;
  ++file_reads;
  do r = core::fio::pread(fd, b, sizeof b, 24);
  while (r < 0 && errno == EINTR);
  return r == static_cast<ssize_t>(sizeof b) ? ld64(b) : 0;
}

void IndexImpl::read_at(std::uint8_t* buf, std::size_t n, std::uint64_t off, bool exact) {
  ++file_reads;
  const ssize_t r = core::fio::preadFull(fd, buf, n, static_cast<off_t>(off));
  if (r < 0) io_fail("read");
  const auto got = static_cast<std::size_t>(r);
  if (got < n) {
    if (exact) corrupt("file is truncated (page at offset " + std::to_string(off) + ")");
    std::memset(buf + got, 0, n - got);
  }
}

void IndexImpl::write_at(const std::uint8_t* buf, std::size_t n, std::uint64_t off) {
  if (core::fio::pwriteFull(fd, buf, n, static_cast<off_t>(off)) != 0) io_fail("write");
}

// ---- header ----

void IndexImpl::encode_header(std::uint8_t* b, bool dirty_mark) {
  std::memset(b, 0, kPage);
  std::memcpy(b, kMagic, 8);
  st32(b + 8, kVersion);
  st32(b + 12, kPage);
  st32(b + 16, page_count);
  st32(b + 20, free_head);
  st64(b + 24, counter);
  st32(b + 32, dirty_mark ? 1 : 0);
  st32(b + 36, static_cast<std::uint32_t>(tags.size()));
  st32(b + 40, next_tag_id);
  st64(b + 48, stamp.a);
  st64(b + 56, stamp.b);
  for (std::size_t i = 0; i < tags.size(); ++i) {
    std::uint8_t* d = b + kDirOffset + i * kDescSize;
    const TagDesc& t = tags[i];
    std::memcpy(d, t.name.data(), 12);
    st32(d + 12, t.id);
    st16(d + 16, t.klen);
    st16(d + 18, t.flags);
    st32(d + 20, t.root);
    st32(d + 24, t.height);
    st32(d + 28, t.meta);
    st64(d + 32, t.count);
  }
  seal_page(b);
}

void IndexImpl::decode_header(const std::uint8_t* b, bool check_size) {
  if (std::memcmp(b, kMagic, 8) != 0) corrupt("not an index file");
  if (!page_sealed(b)) corrupt("header checksum mismatch");
  if (ld32(b + 8) != kVersion) corrupt("unsupported index version " + std::to_string(ld32(b + 8)));
  if (ld32(b + 12) != kPage) corrupt("unsupported page size");
  std::uint32_t pc = ld32(b + 16), fh = ld32(b + 20), nt = ld32(b + 36);
  if (pc == 0 || pc > (1u << 30)) corrupt("bad page count");
  if (fh >= pc) corrupt("bad free list head");
  if (nt > kMaxTags) corrupt("bad tag count");
  if (check_size) {
    struct stat st {};
    if (core::fio::fstat(fd, &st) != 0) io_fail("stat");
    if (static_cast<std::uint64_t>(st.st_size) < std::uint64_t(pc) * kPage) corrupt("file is truncated");
  }
  std::vector<TagDesc> nt_tags;
  nt_tags.reserve(kMaxTags);
  std::uint32_t next_id = ld32(b + 40);
  for (std::uint32_t i = 0; i < nt; ++i) {
    const std::uint8_t* d = b + kDirOffset + i * kDescSize;
    TagDesc t;
    std::memcpy(t.name.data(), d, 12);
    t.id = ld32(d + 12);
    t.klen = ld16(d + 16);
    t.flags = ld16(d + 18);
    t.root = ld32(d + 20);
    t.height = ld32(d + 24);
    t.meta = ld32(d + 28);
    t.count = ld64(d + 32);
    bool nul_ok = t.name[10] == 0 && t.name[11] == 0;
    if (!nul_ok || !valid_tag_name(t.name_view())) corrupt("bad tag name in directory");
    std::string tn(t.name_view());
    if (t.id == 0 || t.id >= next_id) corrupt("bad tag id for tag " + tn);
    if (t.klen == 0 || t.klen > kMaxKeyLength) corrupt("bad key length for tag " + tn);
    if (t.root == 0 || t.root >= pc || t.meta == 0 || t.meta >= pc || t.root == t.meta)
      corrupt("bad page number for tag " + tn);
    if (t.height == 0 || t.height > kMaxHeight) corrupt("bad tree height for tag " + tn);
    for (auto& o : nt_tags)
      if (o.id == t.id || o.name_view() == t.name_view()) corrupt("duplicate tag " + tn);
    nt_tags.push_back(t);
  }
  page_count = pc;
  free_head = fh;
  counter = ld64(b + 24);
  next_tag_id = next_id;
  stamp.a = ld64(b + 48);
  stamp.b = ld64(b + 56);
  tags.swap(nt_tags);
  header_known = true;
}

void IndexImpl::load_header(bool allow_dirty) {
  try {
    read_at(hdrbuf.get(), kPage, 0, true);
    decode_header(hdrbuf.get(), true);
  } catch (const DamagedError&) {
    throw;
  } catch (const core::FormatError& e) {
    // Unreadable header: rebuilt from the definitions kept on the meta pages.
    if (!allow_dirty) throw DamagedError("index", std::string(e.what()) + "; rebuild it");
    recover_header(e.what());
    return;
  }
  bool dirty_mark = ld32(hdrbuf.get() + 32) != 0;
  drop_cache();
  fault.clear();
  disk_dirty = dirty_mark;
  // Changed by another process since the damage was met: read again (the
  // damage stays known for the next repair lock to check).
  const bool bad = bad_page && counter == bad_counter;
  if (dirty_mark || bad) {
    if (!allow_dirty)
      throw DamagedError("index", path + (dirty_mark ? ": index file was left in the middle of a change; rebuild it"
                                                     : ": index file has a damaged page; rebuild it"));
    damaged = true;
  } else {
    damaged = false;
  }
}

// The tags are those whose meta page is sound and names its tag; each keeps
// its id, so that other processes' handles stay valid across the rebuild.
// The file is left damaged: only reset() makes it usable again.
void IndexImpl::recover_header(const std::string& why) {
  struct stat st {};
  if (core::fio::fstat(fd, &st) != 0) io_fail("stat");
  const std::uint64_t pages = std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size) / kPage, 1u << 30);
  std::vector<TagDesc> found;
  found.reserve(kMaxTags);  // as decode_header's: tags never move while in use
  constexpr std::uint32_t kChunk = 64;
  std::vector<std::uint8_t> buf(std::size_t(kChunk) * kPage);
  for (std::uint64_t first = 1; first < pages; first += kChunk) {
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunk, pages - first));
    read_at(buf.data(), std::size_t(n) * kPage, first * kPage, false);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint8_t* p = buf.data() + std::size_t(i) * kPage;
      if (p[0] != kMeta || !page_sealed(p)) continue;
      const std::size_t a = ld16(p + kHead), b = ld16(p + kHead + 2);
      if (a + b + 4 + kMetaTail > kBody) continue;
      const std::uint8_t* d = p + kHead + 4 + a + b;
      if (std::memcmp(d, "ZTAG", 4) != 0) continue;
      TagDesc t;
      std::memcpy(t.name.data(), d + 4, 12);
      t.id = ld32(p + 4);
      t.klen = ld16(d + 16);
      t.flags = ld16(d + 18);
      t.meta = static_cast<std::uint32_t>(first + i);
      if (t.id == 0 || t.name[10] != 0 || t.name[11] != 0 || !valid_tag_name(t.name_view()) || t.klen == 0 ||
          t.klen > kMaxKeyLength)
        continue;
      bool keep = true;
      for (auto& o : found) {
        if (o.name_view() != t.name_view() && o.id != t.id) continue;
        if (o.id < t.id) o = t;  // a later definition of the same name
        keep = false;
        break;
      }
      if (keep) found.push_back(t);
    }
  }
  std::sort(found.begin(), found.end(), [](const TagDesc& x, const TagDesc& y) { return x.id < y.id; });
  if (found.size() > kMaxTags) found.resize(kMaxTags);
  drop_cache();
  std::uint32_t max_id = 0;
  for (auto& t : found) max_id = std::max(max_id, t.id);
  std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  seed ^= ld64(hdrbuf.get() + 24) + 1;  // never a counter a reader of the old header saw
  page_count = static_cast<std::uint32_t>(std::max<std::uint64_t>(pages, 1));
  free_head = 0;
  counter = seed;
  next_tag_id = max_id + 1 + static_cast<std::uint32_t>(seed % 1000003);
  stamp = {};
  tags.swap(found);
  header_known = true;
  damaged = true;
  disk_dirty = false;  // the first change writes a sound header with the mark
  fault = why;
}

void IndexImpl::write_header(bool dirty_mark) {
  encode_header(hdrbuf.get(), dirty_mark);
  write_at(hdrbuf.get(), kPage, 0);
}

// Under a freshly taken lock: notice other processes' changes. A lock for a
// repair also settles damage this process met before others committed.
void IndexImpl::refresh(bool repair) {
  std::uint8_t head[64];
  // a file cut short before its header (a create killed at once) reads as
  // zeros: no header, which the load repairs or reports
  read_at(head, sizeof head, 0, false);
  bool dirty_mark = ld32(head + 32) != 0;
  const bool recheck = repair && bad_page;
  if (header_known && !damaged && !dirty_mark && !recheck && std::memcmp(head, kMagic, 8) == 0 &&
      ld64(head + 24) == counter) {
    checked();
    return;
  }
  load_header(repair);
  if (recheck && !damaged) recheck_damage();
  checked();
}

// The damage met was followed by other processes' commits, which may have
// rebuilt the file or only changed another tag: under the write lock the tag
// it was met in (every tag when not known) is read from the file as it is
// now. Still damaged, the file is damaged() for the rebuild under this lock;
// sound, it is used as it is. Either way the reader that met the damage
// finds its answer on its next try, whoever commits meanwhile.
void IndexImpl::recheck_damage() {
  const std::uint32_t tag = bad_tag;
  try {
    if (tag == 0) {
      validate();
    } else {
      std::vector<std::uint8_t> used(page_count, 0);
      for (const TagDesc& t : tags)
        if (t.id == tag) validate_tag(t, used);
    }
  } catch (const core::FormatError&) {
    damaged = true;
    bad_page = true;
    bad_counter = counter;
    bad_tag = tag;
    return;
  }
  bad_page = false;
}

// ---- cache ----

std::int32_t IndexImpl::take_frame() {
  while (!spare.empty()) {  // frames left mapping no page by drop_cache()
    std::int32_t f = spare.back();
    spare.pop_back();
    Frame& fr = frames[f];
    if (fr.pins == 0 && fr.page == 0 && !fr.dirty) return f;
  }
  if (frames.size() < cap) {
    if (slab_left == 0) {
      // A small first slab; then 2 MiB ones, aligned for huge pages, which
      // spare the TLB on descents through a large cache. Not initialised:
      // every frame is read or cleared before use.
      std::size_t n = std::min<std::size_t>(cap - frames.size(), frames.empty() ? 64 : 512);
      LargeBuffer b;
      b.reserve(n * kPage, 0);
      slab_next = b.data();
      slabs.push_back(std::move(b));
      slab_left = n;
    }
    Frame fr;
    fr.data = slab_next;
    slab_next += kPage;
    --slab_left;
    frames.push_back(fr);
    return static_cast<std::int32_t>(frames.size() - 1);
  }
  // clock: a frame used since the hand last passed gets another round
  const std::size_t n = frames.size();
  for (std::size_t step = 0; step < 2 * n + 1; ++step) {
    std::int32_t f = static_cast<std::int32_t>(clock_hand);
    clock_hand = (clock_hand + 1) % n;
    Frame& fr = frames[f];
    if (fr.pins) continue;
    if (fr.used) {
      fr.used = false;
      continue;
    }
    if (fr.dirty) write_frames(&f, 1);
    if (fr.page < page_frame.size() && page_frame[fr.page] == f) page_frame[fr.page] = -1;
    fr.page = 0;
    return f;
  }
  throw core::Error(core::ErrorKind::Other, "index", path + ": page cache exhausted");
}

void IndexImpl::write_frames(std::int32_t* list, std::size_t n) {
  std::sort(list, list + n, [&](std::int32_t a, std::int32_t b) { return frames[a].page < frames[b].page; });
  constexpr std::size_t kBatch = 64;
  struct iovec iov[kBatch];
  std::size_t i = 0;
  while (i < n) {
    if (!frames[list[i]].dirty) { ++i; continue; }
    std::size_t k = 0;
    std::uint32_t first = frames[list[i]].page;
    while (i < n && k < kBatch) {
      Frame& fr = frames[list[i]];
      if (!fr.dirty) { ++i; continue; }
      if (fr.page != first + k) break;
      seal_page(fr.data);
      iov[k].iov_base = fr.data;
      iov[k].iov_len = kPage;
      fr.dirty = false;
      ++k;
      ++i;
    }
    if (beacon >= 0) beat();  // a rebuild's pages
    const std::uint64_t off = std::uint64_t(first) * kPage;
    if (core::fio::pwritevFull(fd, iov, static_cast<int>(k), static_cast<off_t>(off)) != 0) io_fail("write");
  }
}

void IndexImpl::drop_cache() {
  for (auto& f : frames) {
    if (f.page < page_frame.size() && page_frame[f.page] >= 0) page_frame[f.page] = -1;
    f.dirty = false;
  }
  std::fill(page_frame.begin(), page_frame.end(), -1);
  dirty_list.clear();
  // the frames stay (pinned ones remain valid for their holders) but map no page
  spare.clear();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    Frame& f = frames[i];
    f.page = 0;
    f.used = false;
    if (f.pins == 0) spare.push_back(static_cast<std::int32_t>(i));
  }
  std::reverse(spare.begin(), spare.end());  // taken from the back: lowest first
  ++epoch;
}

// What is wrong with a page read from the file (null when nothing).
const char* IndexImpl::page_fault_of(std::uint32_t no, const std::uint8_t* p) const {
  if (!page_sealed(p)) return "checksum mismatch";
  std::uint8_t type = p[0];
  if (type == kFree) {
    if (ld32(p + 16) >= page_count) return "bad free list link";
    return nullptr;
  }
  std::uint32_t tag_id = ld32(p + 4);
  const TagDesc* t = nullptr;
  for (auto& d : tags)
    if (d.id == tag_id) t = &d;
  if (!t) return "belongs to no tag";
  std::uint32_t klen = t->klen;
  std::uint32_t n = ld16(p + 2);
  if (type == kMeta) {
    std::uint32_t a = ld16(p + kHead), b = ld16(p + kHead + 2);
    if (std::size_t(a) + b + 4 > kBody) return "bad tag texts";
    return nullptr;
  }
  if (type == kLeaf) {
    if (p[1] != 0) return "bad level";
    if (n > leaf_cap(klen)) return "bad key count";
    if (ld32(p + 8) >= page_count || ld32(p + 12) >= page_count) return "bad sibling link";
    auto* q = const_cast<std::uint8_t*>(p);
    for (std::uint32_t i = 1; i < n; ++i)
      if (cmp_entries(leaf_entry(q, klen, i - 1), leaf_entry(q, klen, i), klen) >= 0) return "keys out of order";
    return nullptr;
  }
  if (type == kInner) {
    if (p[1] == 0 || p[1] >= kMaxHeight) return "bad level";
    if (n == 0 || n > inner_cap(klen)) return "bad key count";
    auto* q = const_cast<std::uint8_t*>(p);
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint32_t c = inner_child(inner_entry(q, klen, i), klen);
      if (c == 0 || c >= page_count || c == no) return "bad child page";
      if (i >= 2 && cmp_entries(inner_entry(q, klen, i - 1), inner_entry(q, klen, i), klen) >= 0)
        return "keys out of order";
    }
    return nullptr;
  }
  return "unknown page type";
}

void IndexImpl::check_loaded(std::uint32_t no, const std::uint8_t* p) {
  if (const char* w = page_fault_of(no, p)) page_damaged("page " + std::to_string(no) + ": " + w);
}

PageRef IndexImpl::fetch(std::uint32_t no, bool ahead_too) {
  if (no == 0 || no >= page_count) corrupt("page number " + std::to_string(no) + " out of range");
  if (no < page_frame.size() && page_frame[no] >= 0) {
    std::int32_t f = page_frame[no];
    frames[f].used = true;
    ++frames[f].pins;
    return PageRef(this, f, frames[f].data, no);
  }
  if (lock_kind == 3) confirm_read();  // pages are read from the file under the lock only
  if (page_frame.size() < page_count) page_frame.resize(std::max<std::size_t>(page_count, page_frame.size() * 3 / 2), -1);
  // The pages after it that are not cached come in the same read (a tree
  // built in one go lies in key order): sound ones are kept, a damaged one
  // only when it is itself asked for.
  std::uint32_t end = no + 1;
  while (ahead_too && end < page_count && end - no < kReadAhead && end - no < cap / 4 && page_frame[end] < 0) ++end;
  if (end > no + 1) {
    if (!ahead) ahead = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(kReadAhead) * kPage);
    read_at(ahead.get(), std::size_t(end - no) * kPage, std::uint64_t(no) * kPage, false);
    check_loaded(no, ahead.get());
    for (std::uint32_t k = end; k-- > no + 1;) {
      const std::uint8_t* p = ahead.get() + std::size_t(k - no) * kPage;
      if (page_fault_of(k, p)) continue;
      std::int32_t f = take_frame();
      Frame& fr = frames[f];
      std::memcpy(fr.data, p, kPage);
      fr.page = k;
      fr.dirty = false;
      fr.used = false;  // the first to go unless used
      page_frame[k] = f;
    }
  }
  std::int32_t f = take_frame();
  Frame& fr = frames[f];
  fr.page = 0;
  if (end > no + 1) std::memcpy(fr.data, ahead.get(), kPage);
  else read_at(fr.data, kPage, std::uint64_t(no) * kPage, true);
  check_loaded(no, fr.data);
  fr.page = no;
  fr.dirty = false;
  page_frame[no] = f;
  fr.used = true;
  ++fr.pins;
  return PageRef(this, f, fr.data, no);
}

// A check of the whole file reads every page: pages not cached yet are read
// in runs, each checked as fetch() does, and kept.
void IndexImpl::load_all() {
  if (page_count <= 1 || page_count - 1 > cap) return;
  if (page_frame.size() < page_count) page_frame.resize(page_count, -1);
  constexpr std::uint32_t kRun = 64;
  std::unique_ptr<std::uint8_t[]> buf;
  for (std::uint32_t no = 1; no < page_count;) {
    if (page_frame[no] >= 0) {
      ++no;
      continue;
    }
    std::uint32_t end = no + 1;
    while (end < page_count && end - no < kRun && page_frame[end] < 0) ++end;
    if (lock_kind == 3) confirm_read();  // pages are read from the file under the lock only
    if (!buf) buf = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(std::min(kRun, page_count - 1)) * kPage);
    read_at(buf.get(), std::size_t(end - no) * kPage, std::uint64_t(no) * kPage, true);
    for (const std::uint32_t first = no; no < end; ++no) {
      const std::uint8_t* p = buf.get() + std::size_t(no - first) * kPage;
      check_loaded(no, p);
      std::int32_t f = take_frame();
      Frame& fr = frames[f];
      std::memcpy(fr.data, p, kPage);
      fr.page = no;
      fr.dirty = false;
      fr.used = true;
      page_frame[no] = f;
    }
  }
}

PageRef IndexImpl::fresh(std::uint32_t no) {
  if (no == 0 || no >= page_count) corrupt("page number " + std::to_string(no) + " out of range");
  if (no < page_frame.size() && page_frame[no] >= 0) {
    PageRef r = fetch(no);
    std::memset(r.data(), 0, kPage);
    return r;
  }
  if (page_frame.size() < page_count) page_frame.resize(std::max<std::size_t>(page_count, page_frame.size() * 3 / 2), -1);
  std::int32_t f = take_frame();
  Frame& fr = frames[f];
  std::memset(fr.data, 0, kPage);
  fr.page = no;
  fr.dirty = false;
  page_frame[no] = f;
  fr.used = true;
  ++fr.pins;
  return PageRef(this, f, fr.data, no);
}

PageRef IndexImpl::fetch_tree(std::uint32_t no, const TagDesc& t, std::uint32_t level, bool is_root) {
  try {
    PageRef r = fetch(no);
    const std::uint8_t* p = r.data();
    std::uint8_t want = level == 0 ? kLeaf : kInner;
    if (p[0] != want || p[1] != level || ld32(p + 4) != t.id)
      page_damaged("page " + std::to_string(no) + ": not the expected page of tag " + std::string(t.name_view()));
    if (!is_root && ld16(p + 2) == 0) page_damaged("page " + std::to_string(no) + ": empty page");
    return r;
  } catch (const DamagedError&) {
    bad_tag = t.id;  // what a repair lock checks again (recheck_damage)
    throw;
  }
}

void IndexImpl::begin_modify() {
  ++mutations;
  if (!disk_dirty) {
    write_header(true);
    disk_dirty = true;
  }
}

void IndexImpl::mark_dirty(std::int32_t f) {
  Frame& fr = frames[f];
  if (!fr.dirty) {
    begin_modify();
    fr.dirty = true;
    dirty_list.push_back(f);
  } else {
    ++mutations;
  }
}

PageRef IndexImpl::alloc_page(std::uint8_t type, std::uint8_t level, std::uint32_t tag_id) {
  begin_modify();  // the header changes from here on
  std::uint32_t no;
  if (free_head != 0 && !damaged) {
    no = free_head;
    PageRef r = fetch(no);
    if (r.type() != kFree) corrupt("page " + std::to_string(no) + ": free list entry in use");
    free_head = ld32(r.data() + 16);
  } else {
    if (page_count >= (1u << 30)) throw core::IoError("index", path + ": index file too large");
    no = page_count++;
  }
  header_changed = true;
  PageRef r = fresh(no);
  r.data()[0] = type;
  r.data()[1] = level;
  st32(r.data() + 4, tag_id);
  r.dirty();
  return r;
}

void IndexImpl::free_page(std::uint32_t no) {
  PageRef r = fresh(no);
  r.data()[0] = kFree;
  st32(r.data() + 16, free_head);
  r.dirty();
  free_head = no;
  header_changed = true;
}

// ---- lock scopes ----

void IndexImpl::map_header() {
  if (opts.mode != OpenMode::Shared || head_map || !core::onLocalFileSystem(fd)) return;
  void* m = ::mmap(nullptr, kPage, PROT_READ, MAP_SHARED, fd, 0);
  if (m != MAP_FAILED) head_map = static_cast<const std::uint8_t*>(m);
}

void IndexImpl::acquire_read(bool optimistic) {
  if (closed) throw core::Error(core::ErrorKind::Other, "index", path + ": file is closed");
  if (opts.mode == OpenMode::Exclusive) return;
  if (lock_depth > 0) {
    if (unverified) verify(false, 0, false);
    ++lock_depth;
    return;
  }
  if (optimistic && vouched && token_clean && checked_known && checked_token == token && header_known && !damaged &&
      queued.empty()) {
    lock_kind = 3;
    lock_depth = 1;
    return;
  }
  constexpr std::uint32_t kScopesBeforeMapping = 4;
  if (!head_map && reads_unmapped < kScopesBeforeMapping && ++reads_unmapped == kScopesBeforeMapping) map_header();
  if (optimistic && head_map && header_known && !damaged) {
    // The counter is bumped by every commit after its pages are written, and
    // the dirty mark is set before a writer's first page: seen unchanged and
    // clear, the cached pages are the file's last committed state.
    const std::uint64_t c = __atomic_load_n(reinterpret_cast<const std::uint64_t*>(head_map + 24), __ATOMIC_ACQUIRE);
    const std::uint32_t d = __atomic_load_n(reinterpret_cast<const std::uint32_t*>(head_map + 32), __ATOMIC_ACQUIRE);
    if (c == counter && d == 0) {
      lock_kind = 3;
      lock_depth = 1;
      return;
    }
  }
  lock(F_RDLCK, -1);
  try {
    refresh(opts.allow_damaged);
  } catch (...) {
    unlock();
    throw;
  }
  lock_kind = 1;
  lock_depth = 1;
}

// A read going on without the lock needs a page from the file: take the lock
// and go on under it when the file is still as cached, else start again.
void IndexImpl::confirm_read() {
  lock(F_RDLCK, -1);
  std::uint8_t head[64];
  try {
    read_at(head, sizeof head, 0, true);
  } catch (...) {
    unlock();
    throw;
  }
  if (ld32(head + 32) != 0 || ld64(head + 24) != counter || std::memcmp(head, kMagic, 8) != 0) {
    unlock();
    throw Stale{};
  }
  checked();
  lock_kind = 1;
}

void IndexImpl::release_read() {
  if (opts.mode == OpenMode::Exclusive || lock_depth == 0) return;
  if (--lock_depth == 0) {
    if (lock_kind != 3) unlock();
    lock_kind = 0;
  }
}

void IndexImpl::acquire_write(bool repair, bool deferred) {
  if (closed) throw core::Error(core::ErrorKind::Other, "index", path + ": file is closed");
  if (opts.read_only) throw core::IoError("index", path + ": opened read-only");
  if (opts.mode == OpenMode::Exclusive) return;
  if (lock_depth > 0) {
    if (lock_kind != 2) throw LockError("index", path + ": cannot change the index while holding a read lock");
    if (unverified) verify(false, 0, false);
    ++lock_depth;
    return;
  }
  lock(F_WRLCK, -1);
  after_known = false;
  if (deferred) {
    unverified = true;
    unverified_repair = repair || opts.allow_damaged;
    lock_kind = 2;
    lock_depth = 1;
    return;
  }
  try {
    refresh(repair || opts.allow_damaged);
  } catch (...) {
    unlock();
    throw;
  }
  lock_kind = 2;
  lock_depth = 1;
}

// Under a write lock taken deferred: the header is read unless the table's
// stamp, read under this lock, is the one the file was last checked under
// (every writer of the file moves that stamp, under this lock, before its
// first change).
void IndexImpl::verify(bool vouched_now, std::uint64_t t, bool clean) {
  if (!unverified) return;
  if (vouched_now && clean && checked_known && checked_token == t && header_known && !damaged && !bad_page) {
    unverified = false;
    return;
  }
  refresh(unverified_repair);
  unverified = false;
  if (vouched_now) {
    checked_known = clean && !damaged;
    checked_token = t;
  }
}

void IndexImpl::release_write(bool do_commit) {
  if (opts.mode == OpenMode::Exclusive || lock_depth == 0) return;
  if (lock_depth > 1) {
    --lock_depth;
    return;
  }
  if (unverified) {
    // nothing was read or changed under it
    unverified = false;
    after_known = false;
    queued.clear();
    lock_depth = 0;
    lock_kind = 0;
    unlock();
    return;
  }
  if (do_commit) {
    try {
      commit();
    } catch (...) {
      after_known = false;
      poison();
      lock_depth = 0;
      lock_kind = 0;
      unlock();
      throw;
    }
    if (after_known && !damaged) {
      checked_known = true;
      checked_token = after_token;
    }
    after_known = false;
  } else {
    after_known = false;
    // Not committed: waiting entries are dropped, pages already changed
    // leave the dirty mark on disk.
    queued.clear();
  }
  lock_depth = 0;
  lock_kind = 0;
  unlock();
}

void IndexImpl::commit() {
  if (damaged) return;
  settle_all();
  if (dirty_list.empty() && !header_changed && !disk_dirty) return;
  if (!dirty_list.empty()) write_frames(dirty_list.data(), dirty_list.size());
  dirty_list.clear();
  if (shrink) {
    if (core::fio::ftruncate(fd, static_cast<off_t>(std::uint64_t(page_count) * kPage)) != 0) io_fail("truncate");
    shrink = false;
  }
  ++counter;
  write_header(false);
  disk_dirty = false;
  header_changed = false;
}

// A change failed half way: the cached state cannot be trusted and the dirty
// mark stays on disk so that the file gets rebuilt.
void IndexImpl::poison() noexcept {
  damaged = true;
  queued.clear();
  try {
    drop_cache();
    header_changed = false;
    shrink = false;
    read_at(hdrbuf.get(), kPage, 0, true);
    decode_header(hdrbuf.get(), false);
  } catch (...) {
  }
  header_known = false;
}

void IndexImpl::check_usable() const {
  if (damaged) throw DamagedError("index", path + ": index file is damaged; rebuild it");
}

}  // namespace idx
