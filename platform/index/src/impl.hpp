// Internals of the index file: pager (file, locks, page cache, header) and
// the B+tree operations on top of it.
#pragma once

#include "index/index_file.hpp"

#include <array>
#include <cstring>

namespace idx {

inline constexpr std::uint32_t kPage = 4096;
inline constexpr std::uint32_t kHead = 16;
inline constexpr std::uint32_t kBody = kPage - kHead - 4;  // the last 4 bytes hold the CRC
inline constexpr std::uint32_t kMaxHeight = 40;
inline constexpr std::uint32_t kReadAhead = 32;  // pages read together when one is missing
inline constexpr std::size_t kDirOffset = 128;
inline constexpr std::size_t kDescSize = 48;
// After the texts of a meta page: "ZTAG", name[12], u16 key length, u16 flags,
// so that the definitions can be found again when the header is unreadable.
inline constexpr std::size_t kMetaTail = 20;
// The bytes after the lock byte a rebuild's beacon grows over.
inline constexpr std::uint64_t kBeaconOffset = kLockOffset + 16;
inline constexpr std::int64_t kBeaconBytes = std::int64_t{1} << 30;

enum PageType : std::uint8_t { kLeaf = 1, kInner = 2, kMeta = 3, kFree = 4 };

inline std::uint16_t ld16(const std::uint8_t* p) { std::uint16_t v; std::memcpy(&v, p, 2); return v; }
inline std::uint32_t ld32(const std::uint8_t* p) { std::uint32_t v; std::memcpy(&v, p, 4); return v; }
inline std::uint64_t ld64(const std::uint8_t* p) { std::uint64_t v; std::memcpy(&v, p, 8); return v; }
inline void st16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
inline void st32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
inline void st64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

std::uint32_t crc32(const std::uint8_t* p, std::size_t n);
// Sets / checks the CRC at the end of a page.
void seal_page(std::uint8_t* page);
bool page_sealed(const std::uint8_t* page);

// Tag names: 1 to 10 of A-Z, 0-9, _ (stored in upper case).
inline bool valid_tag_name(std::string_view n) {
  if (n.empty() || n.size() > kMaxTagName) return false;
  for (char c : n)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

struct TagDesc {
  std::array<char, 12> name{};
  std::uint32_t id = 0;
  std::uint16_t klen = 0;
  std::uint16_t flags = 0;
  std::uint32_t root = 0;
  std::uint32_t height = 0;
  std::uint32_t meta = 0;
  std::uint64_t count = 0;
  std::string_view name_view() const { return {name.data(), ::strnlen(name.data(), name.size())}; }
};

// Where a search stands relative to entries: memcmp over len bytes; on equal
// bytes tie decides (+1: entries count as greater, -1: as smaller) unless
// tie is 0, when the record number decides.
struct Probe {
  const std::uint8_t* key;
  std::uint32_t len;
  std::uint32_t recno;
  int tie;
};

inline int cmp_bytes(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t n) {
  if (n >= 8) {
    std::uint64_t x = __builtin_bswap64(ld64(a)), y = __builtin_bswap64(ld64(b));
    if (x != y) return x < y ? -1 : 1;
    if (n <= 16) {
      // the last eight bytes (overlapping the first eight, which are equal)
      x = __builtin_bswap64(ld64(a + n - 8));
      y = __builtin_bswap64(ld64(b + n - 8));
      return x == y ? 0 : (x < y ? -1 : 1);
    }
    return std::memcmp(a + 8, b + 8, n - 8);
  }
  return std::memcmp(a, b, n);
}

inline int cmp_probe(const std::uint8_t* e, std::uint32_t klen, const Probe& p) {
  int c = cmp_bytes(e, p.key, p.len);
  if (c != 0) return c;
  if (p.tie != 0) return p.tie;
  std::uint32_t r = ld32(e + klen);
  return r < p.recno ? -1 : (r > p.recno ? 1 : 0);
}

inline int cmp_entries(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t klen) {
  int c = cmp_bytes(a, b, klen);
  if (c != 0) return c;
  std::uint32_t ra = ld32(a + klen), rb = ld32(b + klen);
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

struct Frame {
  std::uint8_t* data = nullptr;
  std::uint32_t page = 0;
  std::uint32_t pins = 0;
  bool dirty = false;
  bool used = false;  // touched since the clock hand passed
};

struct IndexImpl;

// A pinned cached page.
class PageRef {
public:
  PageRef() = default;
  PageRef(IndexImpl* im, std::int32_t f, std::uint8_t* d, std::uint32_t no) : im_(im), f_(f), d_(d), no_(no) {}
  PageRef(PageRef&& o) noexcept : im_(o.im_), f_(o.f_), d_(o.d_), no_(o.no_) { o.im_ = nullptr; }
  PageRef& operator=(PageRef&& o) noexcept;
  ~PageRef() { release(); }
  inline void release();
  std::uint8_t* data() const { return d_; }
  std::uint32_t no() const { return no_; }
  inline void dirty();
  explicit operator bool() const { return im_ != nullptr; }

  std::uint8_t type() const { return d_[0]; }
  std::uint16_t count() const { return ld16(d_ + 2); }
  void set_count(std::uint16_t n) { st16(d_ + 2, n); }
  std::uint32_t prev() const { return ld32(d_ + 8); }
  std::uint32_t next() const { return ld32(d_ + 12); }
  void set_prev(std::uint32_t v) { st32(d_ + 8, v); }
  void set_next(std::uint32_t v) { st32(d_ + 12, v); }

private:
  IndexImpl* im_ = nullptr;
  std::int32_t f_ = -1;
  std::uint8_t* d_ = nullptr;
  std::uint32_t no_ = 0;
};

inline std::uint32_t leaf_cap(std::uint32_t klen) { return kBody / (klen + 4); }
inline std::uint32_t inner_cap(std::uint32_t klen) { return kBody / (klen + 12); }
inline std::uint8_t* leaf_entry(std::uint8_t* p, std::uint32_t klen, std::uint32_t i) {
  return p + kHead + std::size_t(i) * (klen + 4);
}
inline std::uint8_t* inner_entry(std::uint8_t* p, std::uint32_t klen, std::uint32_t i) {
  return p + kHead + std::size_t(i) * (klen + 12);
}
inline std::uint32_t inner_child(const std::uint8_t* e, std::uint32_t klen) { return ld32(e + klen + 4); }
inline std::uint32_t inner_cnt(const std::uint8_t* e, std::uint32_t klen) { return ld32(e + klen + 8); }

struct IndexImpl {
  std::string path;
  OpenOptions opts;
  int fd = -1;
  bool closed = false;

  // header as last read / as changed here
  std::uint32_t page_count = 1;
  std::uint32_t free_head = 0;
  std::uint64_t counter = 0;
  std::uint32_t next_tag_id = 1;
  Stamp stamp;
  std::vector<TagDesc> tags;
  bool header_changed = false;  // needs writing at commit
  bool disk_dirty = false;      // we set the dirty mark on disk
  bool shrink = false;          // truncate the file at commit
  bool damaged = false;
  bool header_known = false;
  std::string fault;  // why the header or a definition had to be recovered
  // Every page is checked (checksum, shape) as it is read from the file. One
  // that fails is reported with DamagedError, and the file stays damaged()
  // in this process, however often its clean header is read again with the
  // change counter then seen, until it is rebuilt. Once another process has
  // committed, reads look at the file again; the damage is forgotten only
  // when a write lock taken for a repair finds the tag sound (recheck_damage):
  // the other process may have changed another tag only.
  bool bad_page = false;
  std::uint64_t bad_counter = 0;
  std::uint32_t bad_tag = 0;  // the tag whose tree the damage was met in; 0: not known

  // page cache
  std::vector<Frame> frames;
  std::vector<LargeBuffer> slabs;  // frame memory
  std::uint8_t* slab_next = nullptr;
  std::size_t slab_left = 0;
  std::vector<std::int32_t> page_frame;  // page -> frame or -1
  std::vector<std::int32_t> dirty_list;
  std::vector<std::int32_t> spare;  // unmapped frames to use before new ones
  std::size_t clock_hand = 0;
  std::size_t cap = 0;
  std::uint64_t epoch = 1;      // bumped whenever cached positions may be stale
  std::uint64_t mutations = 0;  // bumped on every change to pages or header
  std::uint64_t file_reads = 0;  // reads of the file (IndexFile::reads)

  // locking
  // A long change under the write lock (a rebuild) grows a read lock over
  // the beacon bytes, one byte a beat (beat()), so that processes waiting to
  // open the file see it going on: the last byte held, -1 when none.
  std::int64_t beacon = -1;
  int lock_depth = 0;
  int lock_kind = 0;  // 0 none, 1 read, 2 write, 3 read without the lock (see acquire_read)
  // Shared open on a local file system: page 0 mapped, so that the change
  // counter can be checked without a lock round trip. Mapped at the first
  // read scope after a few (a first touch of a mapping costs more than a
  // few round trips).
  const std::uint8_t* head_map = nullptr;
  std::uint32_t reads_unmapped = 0;
  // The table engine's word (IndexFile::vouch): the token given, and the
  // token under which the header was last read under the lock.
  bool vouched = false;
  bool token_clean = false;
  std::uint64_t token = 0;
  bool checked_known = false;
  std::uint64_t checked_token = 0;
  // Write lock taken with the header not yet read (write_lock_vouched).
  bool unverified = false;
  bool unverified_repair = false;
  void verify(bool vouched_now, std::uint64_t t, bool clean);
  // The stamp this writer moved the table to (committed_under).
  bool after_known = false;
  std::uint64_t after_token = 0;
  void checked() {
    checked_known = vouched && token_clean;
    checked_token = token;
  }

  // Entries given by Tag::add(), per tag, not yet in the tree.
  struct Queued {
    std::uint32_t id;
    std::unique_ptr<BulkKeys> keys;
  };
  std::vector<Queued> queued;

  std::unique_ptr<std::uint8_t[]> scratch;  // 2 pages, for splits
  std::unique_ptr<std::uint8_t[]> ahead;    // kReadAhead pages, for reads of runs
  std::unique_ptr<std::uint8_t[]> hdrbuf;   // 1 page

  IndexImpl();
  ~IndexImpl();

  // errors
  [[noreturn]] void corrupt(const std::string& what) const;
  [[noreturn]] void io_fail(const char* op) const;
  [[noreturn]] void page_damaged(const std::string& what);  // marks the file damaged, throws DamagedError

  // file and locks
  void lock(short type, int timeout_ms);
  void unlock();
  void beat();
  std::int64_t beacon_seen();  // the end of the beacon another process holds; -1 when none
  std::uint64_t counter_seen();  // the header's change counter as the file holds it now; 0 when unread
  void read_at(std::uint8_t* buf, std::size_t n, std::uint64_t off, bool exact);
  void write_at(const std::uint8_t* buf, std::size_t n, std::uint64_t off);

  // header
  void encode_header(std::uint8_t* buf, bool dirty_mark);
  void decode_header(const std::uint8_t* buf, bool check_size);
  void load_header(bool allow_dirty);
  void recover_header(const std::string& why);
  void write_header(bool dirty_mark);
  void refresh(bool repair);
  void recheck_damage();

  // cache
  std::int32_t take_frame();
  void write_frames(std::int32_t* list, std::size_t n);
  void drop_cache();
  PageRef fetch(std::uint32_t no, bool ahead = true);  // validated on load (with the pages after it, unless !ahead)
  PageRef fresh(std::uint32_t no);                 // contents to be overwritten
  PageRef fetch_tree(std::uint32_t no, const TagDesc& t, std::uint32_t level, bool is_root);
  const char* page_fault_of(std::uint32_t no, const std::uint8_t* p) const;
  void check_loaded(std::uint32_t no, const std::uint8_t* p);
  void load_all();  // every page into the cache with few reads, when they fit
  void mark_dirty(std::int32_t f);
  void begin_modify();
  PageRef alloc_page(std::uint8_t type, std::uint8_t level, std::uint32_t tag_id);
  void free_page(std::uint32_t no);

  // lock scopes
  void map_header();
  // optimistic: when the mapped header shows no change since the cache was
  // filled, go on without the lock (lock_kind 3); a page missing from the
  // cache then takes the lock first (confirm_read), throwing Stale when the
  // file changed meanwhile.
  void acquire_read(bool optimistic = false);
  void confirm_read();
  void release_read();
  void acquire_write(bool repair, bool deferred = false);
  void release_write(bool commit);
  void commit();
  void poison() noexcept;
  void check_usable() const;

  // tags
  TagDesc& desc(std::uint32_t id);
  int find(std::string_view name) const;
  TagInfo info(const TagDesc& t);
  void free_tree(const TagDesc& t);
  std::uint32_t write_meta(std::uint32_t tag_id, const TagInfo& info);
  std::uint32_t create_tag(const TagInfo& info);
  void drop_tag(std::string_view name);
  void reset();
  std::string drop_unreadable();

  // tree
  bool insert(TagDesc& t, const std::uint8_t* key, std::uint32_t recno);
  bool erase(TagDesc& t, const std::uint8_t* key, std::uint32_t recno);
  void merge_leaves(const TagDesc& t, PageRef& parent, std::uint32_t li);
  PageRef descend(const TagDesc& t, const Probe& p, std::uint32_t& slot, std::uint64_t* rank);
  bool step_fwd(const TagDesc& t, PageRef& leaf, std::uint32_t& slot);
  bool step_back(const TagDesc& t, PageRef& leaf, std::uint32_t& slot);
  void place(Cursor& c, const TagDesc& t, const PageRef& leaf, std::uint32_t slot);
  bool seek(const TagDesc& t, Cursor& c, const std::uint8_t* key, std::size_t len, bool soft);
  bool seek_last(const TagDesc& t, Cursor& c, const std::uint8_t* key, std::size_t len);
  bool seek_entry(const TagDesc& t, Cursor& c, const std::uint8_t* key, std::uint32_t recno);
  bool edge(const TagDesc& t, Cursor& c, bool last);
  PageRef edge_leaf(const TagDesc& t, bool last);  // the first or last leaf
  bool move(const TagDesc& t, Cursor& c, bool forward);
  std::uint32_t peek(const Cursor& c, int ahead) const;
  std::uint64_t rank(const TagDesc& t, const std::uint8_t* key, std::size_t len, int tie);
  void records_between(const TagDesc& t, std::span<const std::uint8_t> low, std::span<const std::uint8_t> high,
                       std::vector<std::uint32_t>& out);
  void build(TagDesc& t, const BulkKeys& keys, const std::uint32_t* order, std::size_t n);
  // added entries
  bool has_queued(std::uint32_t id) const {
    for (const Queued& q : queued)
      if (q.id == id) return true;
    return false;
  }
  void queue(TagDesc& t, const std::uint8_t* key, std::uint32_t recno);
  void settle(TagDesc& t);
  void settle_all();
  void drop_queued(std::uint32_t id);  // 0: every tag's
  void validate();
  void validate_tag(const TagDesc& t, std::vector<std::uint8_t>& used);
  std::uint64_t validate_node(const TagDesc& t, std::uint32_t no, std::uint32_t level, bool is_root,
                              const std::uint8_t* lo, const std::uint8_t* hi, std::vector<std::uint8_t>& used,
                              std::vector<std::uint32_t>& leaves);
};

inline void PageRef::release() {
  if (im_) {
    --im_->frames[f_].pins;
    im_ = nullptr;
  }
}

inline void PageRef::dirty() {
  if (!im_->frames[f_].dirty) im_->mark_dirty(f_); else ++im_->mutations;
}

// A read without the lock found that the file changed under it: the
// operation is run again under the lock.
struct Stale {};

// Scopes taking the file lock for one operation.
struct ReadScope {
  explicit ReadScope(IndexImpl& im, bool optimistic = false) : im_(im) { im_.acquire_read(optimistic); }
  ~ReadScope() { im_.release_read(); }
  IndexImpl& im_;
};

// Runs a read operation, first without the lock when that is safe; again
// under the lock when the file changed while it ran.
template <class F>
auto reading(IndexImpl& im, F&& f) -> decltype(f()) {
  try {
    ReadScope rs(im, true);
    return f();
  } catch (const Stale&) {
  }
  ReadScope rs(im);
  return f();
}

struct WriteScope {
  explicit WriteScope(IndexImpl& im, bool repair = false) : im_(im), start_(0) {
    im_.acquire_write(repair);
    start_ = im_.mutations;
  }
  void done() {
    done_ = true;
    im_.release_write(true);
  }
  ~WriteScope() {
    if (!done_) {
      if (im_.mutations != start_) im_.poison();
      im_.release_write(false);
    }
  }
  IndexImpl& im_;
  std::uint64_t start_;
  bool done_ = false;
};

}  // namespace idx
