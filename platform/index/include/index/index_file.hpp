// Index files: a key -> record-number store on disk (paged B+tree), shared
// between processes. Knows nothing of tables or expressions: the caller
// computes fixed-length key bytes and gives record numbers.
//
// File format (all integers little-endian, pages of 4096 bytes, the last four
// bytes of every page are a CRC-32C of the rest of the page):
//
//   page 0, header:
//     0  magic "ZNINDEX\x1a"          8  u32 version (1)      12 u32 page size
//     16 u32 page count               20 u32 free-list head   24 u64 change counter
//     32 u32 dirty (1 while a writer is between its first change and its commit)
//     36 u32 tag count                40 u32 next tag id      48 u64 stamp a, 56 u64 stamp b
//     128 tag descriptors, 48 bytes each (at most 64):
//        0 name[12] (upper case, NUL padded)  12 u32 tag id  16 u16 key length
//        18 u16 flags (1 descending, 2 unique)  20 u32 root page  24 u32 height
//        28 u32 meta page  32 u64 entry count
//   other pages start with a 16-byte head:
//     0 u8 type (1 leaf, 2 inner, 3 meta, 4 free)  1 u8 level (0 = leaf)
//     2 u16 entry count  4 u32 tag id  8 u32 previous leaf  12 u32 next leaf
//   leaf entries:  key[key length], u32 recno                 (strictly ascending)
//   inner entries: key[key length], u32 recno, u32 child, u32 entries below child;
//                  the key/recno of entry i > 0 is a lower bound of child i's
//                  entries (entry 0's is not used)
//   meta page: u16 key-expression length, u16 FOR length, then both texts,
//              then "ZTAG", name[12], u16 key length, u16 flags (the tag's
//              definition once more, for a header that cannot be read)
//   free page: u32 next free page at offset 16
//
// Entries are ordered by key bytes (memcmp), then by record number, so equal
// keys come in record order. Descending and unique are stored for the table
// engine only: the tree itself is always ascending and keeps every entry.
// A single-tag index file is the same format holding one tag.
//
// Locking: POSIX open-file-description locks on one byte at kLockOffset.
// An open waits for that lock up to open_timeout_ms; a rebuild under the
// write lock (progress()) holds read locks on the bytes from kLockOffset + 16
// on, one byte more at each sign of progress, and a waiting open takes each
// growth it sees, or a header change counter moved by the writers it waits
// behind, for a reason to wait that long again.
// Shared mode: every change takes the exclusive (write) lock. A read takes the
// shared (read) lock; on taking it the header's change counter is compared
// with the one last seen and the page cache is dropped when another process
// changed the file. On a local file system (whose page cache is the file, so
// that every process sees a write as soon as it is made) a read first looks at
// the counter and the dirty mark through a shared mapping of page 0: unchanged
// and clear, the cached pages are the file's last committed state and the read
// goes on without a lock round trip. Should it need a page it has not cached,
// it takes the read lock and checks the header again before reading the page;
// when the file changed meanwhile the read starts again under the lock. So a
// read sees every change committed before it began, in every process on the
// machine. On other file systems (NFS, SMB, FUSE: other machines sharing the
// directory) every read takes the lock, which is what makes their caches
// coherent. A writer sets the header's dirty flag on disk before its first page
// change and clears it (bumping the counter) after writing all pages, so a
// file found dirty with the lock free was left by a killed writer: it is
// reported with DamagedError and must be rebuilt (write_lock(true), reset(),
// build() each tag). So is a page that fails its checks as it is read (its
// checksum, its shape, its place in the tree): the file is then damaged() in
// this process until it is rebuilt. Reads after another process committed
// look at the file again; a write_lock(true) taken then reads the tag the
// damage was met in as the file holds it now, so that another tag's commits
// never pass for a rebuild: still damaged, damaged() is true for the rebuild
// under that lock; sound (another process rebuilt it), the file is used as
// it is. So is a header that cannot be read: opened for repair
// (allow_damaged, write_lock(true)) it is made again from the definitions on
// the meta pages, every tag keeping its id, so that other processes holding
// the file go on with the same tags once it is rebuilt; fault() says why.
// The rebuild is done in place under the write lock: the file is never
// replaced by another one. Exclusive mode holds the write lock from open to close
// and writes pages back on flush() / close(). A write_lock() held over several
// changes (all tags of one record, or a batch) commits them with one set of
// writes. Entries given by Tag::add() wait in memory until the tag is next
// read or changed, settle() is called, the write lock is released or the file
// is flushed: then they go in together, in key order (into an empty tag, or
// when they are many against the tag's entries, by a build from all entries).
// Waiting entries change no page and set no mark: the dirty mark goes on disk
// when they are put into the pages (just before a shared commit writes them),
// so a process killed while entries wait leaves the file clean and usable,
// without them; a caller whose other data must not get ahead of the index
// calls settle() before writing it. Nothing is fsync'ed: the marks guard
// against killed processes, not against a machine losing power.
#pragma once

#include <core/error.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace idx {

inline constexpr std::size_t kMaxKeyLength = 1000;
inline constexpr std::size_t kMaxTagName = 10;
inline constexpr std::size_t kMaxTags = 64;

// The file was left in the middle of a change (a killed writer) or this
// process failed in the middle of one: rebuild it.
struct DamagedError : core::FormatError {
  using core::FormatError::FormatError;
};

// The index file's lock could not be taken (another process holds the file
// exclusively).
struct LockError : core::Error {
  LockError(std::string op, std::string msg) : core::Error(core::ErrorKind::Lock, std::move(op), std::move(msg)) {}
};

enum class OpenMode {
  Shared,     // lock per operation, other processes may use the file
  Exclusive,  // the file is ours until close: no locking per operation, write-back cache
};

struct OpenOptions {
  OpenMode mode = OpenMode::Shared;
  bool read_only = false;
  bool allow_damaged = false;    // a dirty or unreadable file opens (and locks) with damaged() true, for a rebuild
  std::size_t cache_pages = 8192;  // page cache size (4 KiB pages), allocated as used
  int open_timeout_ms = 5000;      // waiting for the file lock on open (longer while its holders show progress)
};

struct TagInfo {
  std::string name;       // up to 10 characters, compared without regard to case
  std::size_t key_length = 0;
  std::string key_expr;   // texts kept for the table engine
  std::string for_expr;
  bool descending = false;
  bool unique = false;
};

// The table engine's mark of the table state the index belongs to.
struct Stamp {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  bool operator==(const Stamp&) const = default;
};

// Memory for large scratch arrays: beyond 2 MiB it is aligned for huge pages
// and asked to use them, so that filling it costs few page faults, and such
// blocks, when freed, are kept for the next ones (up to 64 MiB in the
// process), as memory touched for the first time costs a fault per page.
// Contents are not initialised.
class LargeBuffer {
public:
  LargeBuffer() = default;
  ~LargeBuffer();
  LargeBuffer(LargeBuffer&& o) noexcept : p_(o.p_), cap_(o.cap_) { o.p_ = nullptr; o.cap_ = 0; }
  LargeBuffer& operator=(LargeBuffer&& o) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;
  // Grows to at least `bytes`, keeping the first `keep` bytes.
  void reserve(std::size_t bytes, std::size_t keep);
  std::uint8_t* data() const { return p_; }
  std::size_t capacity() const { return cap_; }

private:
  std::uint8_t* p_ = nullptr;
  std::size_t cap_ = 0;
};

// Blocks of `bytes` (a multiple of 2 MiB, aligned so) from the same keeping
// as LargeBuffer's, for other large caches; take_block throws
// std::bad_alloc when out of memory, and with only_kept gives null rather
// than new memory.
void* take_block(std::size_t bytes, bool only_kept = false);
void give_block(void* p, std::size_t bytes) noexcept;

// Keys gathered for a bulk build, in any order. Kept in blocks of 2 MiB
// (the first one grows up to that size), so that growing never copies.
class BulkKeys {
public:
  explicit BulkKeys(std::size_t key_length) { clear(key_length); }
  void reserve(std::size_t n);
  // key must be key_length bytes
  void add(std::span<const std::uint8_t> key, std::uint32_t recno);
  void add(std::string_view key, std::uint32_t recno) {
    add(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()), recno);
  }
  std::size_t size() const { return count_; }
  std::size_t key_length() const { return key_length_; }
  void clear() { count_ = 0; }

  // Starts again with keys of another length, keeping the memory.
  void clear(std::size_t key_length) {
    count_ = 0;
    key_length_ = key_length;
    per_block_ = std::max<std::size_t>(1, kBlockBytes / (key_length + 4));
  }

private:
  friend class Tag;
  friend struct IndexImpl;
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 21;
  // Entry i: key bytes, then the record number (u32).
  const std::uint8_t* entry(std::size_t i) const {
    return blocks_[i / per_block_].data() + (i % per_block_) * (key_length_ + 4);
  }
  // Sorts the entries (key bytes, then record number), equal ones once; the
  // order of indexes into the entries lives in the sort scratch until the
  // next sort.
  std::span<const std::uint32_t> sorted();
  std::size_t key_length_ = 0;
  std::size_t count_ = 0;
  std::size_t per_block_ = 1;
  std::vector<LargeBuffer> blocks_;
  LargeBuffer sort_a_, sort_b_;  // the build's sort scratch, kept for the next build
};

class IndexFile;
struct IndexImpl;

// A position in one tag. Keeps a copy of its entry, so that it finds its
// place again when the tree changed under it (in this or another process).
class Cursor {
public:
  Cursor() = default;
  bool valid() const { return valid_; }
  std::span<const std::uint8_t> key() const { return {key_.data(), key_.size()}; }
  std::string_view key_text() const { return {reinterpret_cast<const char*>(key_.data()), key_.size()}; }
  std::uint32_t recno() const { return recno_; }
  void reset() { valid_ = false; }

private:
  friend struct IndexImpl;
  friend class Tag;
  bool valid_ = false;
  const IndexImpl* owner_ = nullptr;
  std::uint32_t tag_id_ = 0;
  std::uint32_t recno_ = 0;
  std::uint32_t page_ = 0;
  std::uint32_t slot_ = 0;
  std::uint64_t epoch_ = 0;
  std::vector<std::uint8_t> key_;
};

// A handle to one tag of an open file. Cheap to copy; stays usable while the
// tag exists (also after other tags are created or dropped).
class Tag {
public:
  Tag() = default;
  bool valid() const { return impl_ != nullptr; }
  TagInfo info() const;
  std::string name() const;
  std::size_t key_length() const;
  std::uint64_t count() const;  // all entries

  // false when (key, recno) is already there / not there
  bool insert(std::span<const std::uint8_t> key, std::uint32_t recno);
  bool erase(std::span<const std::uint8_t> key, std::uint32_t recno);
  bool insert(std::string_view key, std::uint32_t recno) { return insert(bytes(key), recno); }
  // Adds an entry that is not in the tag yet (a new record's), later: see
  // the file's contract above. An entry given twice is kept once.
  void add(std::span<const std::uint8_t> key, std::uint32_t recno);
  void add(std::string_view key, std::uint32_t recno) { add(bytes(key), recno); }
  bool erase(std::string_view key, std::uint32_t recno) { return erase(bytes(key), recno); }

  // Positions on the first entry whose key starts with `key` (a shorter key is
  // a prefix; a full-length key an exact match) and returns true. When none:
  // soft = true positions on the first entry after it (cursor invalid at the
  // end), soft = false leaves the cursor invalid.
  bool seek(Cursor& c, std::span<const std::uint8_t> key, bool soft = false) const;
  bool seek(Cursor& c, std::string_view key, bool soft = false) const { return seek(c, bytes(key), soft); }
  // The last entry whose key starts with `key`; cursor invalid when none.
  bool seek_last(Cursor& c, std::span<const std::uint8_t> key) const;
  bool seek_last(Cursor& c, std::string_view key) const { return seek_last(c, bytes(key)); }
  // Exactly (key, recno); when absent positions on the entry after it.
  bool seek_entry(Cursor& c, std::span<const std::uint8_t> key, std::uint32_t recno) const;
  bool seek_entry(Cursor& c, std::string_view key, std::uint32_t recno) const {
    return seek_entry(c, bytes(key), recno);
  }
  bool first(Cursor& c) const;
  bool last(Cursor& c) const;
  // Move one entry; false (cursor unchanged) at either end. An invalid cursor stays invalid.
  bool next(Cursor& c) const;
  bool prev(Cursor& c) const;
  // The record number `ahead` entries after (negative: before) the cursor's,
  // when it is at hand in a cached page of its leaf or the neighbouring one;
  // 0 otherwise. A read-ahead hint: no lock is taken in shared mode unless
  // one is already held.
  std::uint32_t peek(const Cursor& c, int ahead) const;

  // Entries whose key lies between the two bounds, each compared over its own
  // length (prefix); an empty bound is open. Reads inner pages only.
  std::uint64_t count_range(std::span<const std::uint8_t> low, std::span<const std::uint8_t> high) const;
  std::uint64_t count_range(std::string_view low, std::string_view high) const {
    return count_range(bytes(low), bytes(high));
  }
  // The record numbers of those entries, in order, appended to out; read in
  // one pass under one lock.
  void records_between(std::span<const std::uint8_t> low, std::span<const std::uint8_t> high,
                       std::vector<std::uint32_t>& out) const;
  void records_between(std::string_view low, std::string_view high, std::vector<std::uint32_t>& out) const {
    records_between(bytes(low), bytes(high), out);
  }

  // Replaces every entry of the tag with the given ones (sorted here).
  void build(BulkKeys& keys);
  // Removes every entry.
  void clear();

private:
  friend class IndexFile;
  friend struct IndexImpl;
  static std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
  }
  Tag(IndexImpl* impl, std::uint32_t id) : impl_(impl), id_(id) {}
  IndexImpl* impl_ = nullptr;
  std::uint32_t id_ = 0;
};

class IndexFile {
public:
  // Creates a new empty file (replacing any file of that name; its page 0 is
  // overwritten, never cut off, as other processes may have it mapped).
  static std::unique_ptr<IndexFile> create(const std::string& path, const OpenOptions& opts = {});
  static std::unique_ptr<IndexFile> open(const std::string& path, const OpenOptions& opts = {});
  ~IndexFile();  // flushes (errors leave the file marked dirty)
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;

  const std::string& path() const;
  OpenMode mode() const;
  void flush();  // exclusive mode: writes cached changes and clears the dirty mark
  void settle();  // puts every entry given by Tag::add() in place now (sets the dirty mark)
  void close();  // flush and release; the object is unusable afterwards

  // Tags in creation order; order numbers are 0-based positions in this list.
  std::size_t tag_count();
  std::vector<TagInfo> tags();
  int find_tag(std::string_view name);  // -1 when absent
  Tag tag(std::size_t order);
  Tag tag(std::string_view name);       // throws core::ArgumentError when absent
  // Every tag's description and handle, read in one go.
  std::vector<std::pair<TagInfo, Tag>> tag_list();
  Tag create_tag(const TagInfo& info);
  void drop_tag(std::string_view name);

  Stamp stamp();
  void set_stamp(const Stamp& s);

  // The table engine's word, until unvouch(), on the file's state: the
  // token is the table's change stamp, which every writer of the file moves
  // before its first change (and commits under the write lock); clean: no
  // writer is at work. While a clean token is the one given when the header
  // was last read under the lock, reads go on from the cached pages without
  // the lock round trip; a page not cached is read as before (under the
  // lock, the header checked first).
  void vouch(std::uint64_t token, bool clean);
  void unvouch();
  // Reads of the file made so far (header and pages): a caller tells from
  // it whether what it read came from the cache alone.
  std::uint64_t reads() const;
  std::uint64_t change_counter();

  // true when the file was opened (or locked) for repair while dirty, or this
  // process failed in the middle of a change. Then only tag definitions can be
  // read, created and dropped, and reset() makes the file usable again.
  bool damaged() const;
  // Why the header or a tag definition had to be recovered; empty when the
  // file was sound or only left in the middle of a change. Cleared by reset().
  const std::string& fault() const;
  // Drops every tag whose definition cannot be read, leaving the file damaged
  // for reset(); returns the first fault found ("" when all read). Needs the
  // write lock held (or exclusive mode).
  std::string drop_unreadable();
  // Empties every tag (definitions kept) and compacts the file; clears damage.
  // Needs the write lock held (or exclusive mode) so that the rebuild that
  // follows is seen by others as one change.
  void reset();

  // Holds the file lock across several operations (nestable), which then see
  // one state of the file; read_lock() always takes the lock. Shared mode
  // only; no-ops in exclusive mode. A read lock cannot be upgraded to a write
  // lock.
  class ReadLock {
  public:
    ReadLock(ReadLock&& o) noexcept : impl_(o.impl_) { o.impl_ = nullptr; }
    ReadLock& operator=(ReadLock&&) = delete;
    ~ReadLock();
  private:
    friend class IndexFile;
    explicit ReadLock(IndexImpl* impl) : impl_(impl) {}
    IndexImpl* impl_;
  };
  class WriteLock {
  public:
    WriteLock(WriteLock&& o) noexcept : impl_(o.impl_), start_(o.start_), unwinding_(o.unwinding_) { o.impl_ = nullptr; }
    WriteLock& operator=(WriteLock&&) = delete;
    // Commits; a failure to write leaves the file marked dirty. Left by an
    // exception after a change, it commits nothing and marks the file damaged
    // (the changes may not match what the caller failed to write elsewhere).
    ~WriteLock();
    void commit();  // commits and releases now, reporting write errors
  private:
    friend class IndexFile;
    explicit WriteLock(IndexImpl* impl);
    IndexImpl* impl_;
    std::uint64_t start_ = 0;
    int unwinding_ = 0;
  };
  ReadLock read_lock();
  // open() whose read lock, taken to read the header, stays in held (shared
  // mode): what the caller reads next is of the state the open read.
  static std::unique_ptr<IndexFile> open(const std::string& path, const OpenOptions& opts,
                                         std::optional<ReadLock>& held);
  // repair = true: a dirty file is accepted (damaged() true) so that it can be
  // reset and rebuilt inside this lock.
  WriteLock write_lock(bool repair = false);
  // The write lock with the header left unread until vouch_write() (or the
  // first use): a writer that reads the table's change stamp under this
  // lock spares the read when the stamp is the one the file was last
  // checked under. committed_under(): the stamp this writer moved the table
  // to while holding the lock; after the commit the file counts as checked
  // under it.
  WriteLock write_lock_vouched(bool repair = false);
  void vouch_write(std::uint64_t token, bool clean);
  void committed_under(std::uint64_t token);

  // Under the write lock in shared mode, during a long change (a rebuild):
  // shows that it goes on. A process waiting to open the file waits while
  // such signs keep coming, each time up to open_timeout_ms more, and gives
  // up (LockError) when none came for that long. The commit's page writes
  // after the first sign give more of them.
  void progress();

  // Checks every invariant (order, bounds, counts, links, page accounting);
  // throws core::FormatError describing the first fault.
  void validate();

private:
  explicit IndexFile(std::unique_ptr<IndexImpl> impl);
  std::unique_ptr<IndexImpl> impl_;
};

inline constexpr std::uint64_t kLockOffset = std::uint64_t{1} << 40;

}  // namespace idx
