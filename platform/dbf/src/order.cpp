#include "order.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/strings.hpp"
#include "journal.hpp"

namespace dbf {

namespace {

std::string upper(std::string_view s) { return core::UPPER(s); }

// Compares the first bound.size() bytes of key with bound.
int cmpPrefix(std::string_view key, std::string_view bound) {
  std::size_t n = std::min(key.size(), bound.size());
  int c = std::memcmp(key.data(), bound.data(), n);
  if (c != 0) return c;
  return key.size() < bound.size() ? -1 : 0;
}

bool startsWith(std::string_view key, std::string_view k) {
  return key.size() >= k.size() && std::memcmp(key.data(), k.data(), k.size()) == 0;
}

char typeOf(const core::Value& v) {
  switch (v.type()) {
    case core::Type::Character: return 'C';
    case core::Type::Number: return 'N';
    case core::Type::Date: return 'D';
    case core::Type::Logical: return 'L';
    default: return 'U';
  }
}

std::string tagNameOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  std::string n = slash == std::string::npos ? path : path.substr(slash + 1);
  auto dot = n.find_last_of('.');
  if (dot != std::string::npos && dot > 0) n = n.substr(0, dot);
  n = upper(n);
  if (n.size() > idx::kMaxTagName) n.resize(idx::kMaxTagName);
  std::replace_if(n.begin(), n.end(), [](char c) { return !((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'); }, '_');
  return n;
}

}  // namespace

// Evaluates with another record image in the area's buffer.
struct BufferSwap {
  std::vector<char>& a;
  std::vector<char>& b;
  BufferSwap(std::vector<char>& x, std::vector<char>& y) : a(x), b(y) { a.swap(b); }
  ~BufferSwap() { a.swap(b); }
};

// ================================================================ Order

// Entries ahead of a walk whose records are prefetched.
constexpr int kReadAhead = 8;

std::string Order::encode(const core::Value& v, bool prefix) const {
  std::string out;
  encode(v, prefix, out);
  return out;
}

void Order::encode(const core::Value& v, bool prefix, std::string& out) const {
  char t = typeOf(v);
  if (t != type && !(type == 'D' && t == 'C' && prefix))
    throw core::TypeError("index key", name + ": key is " + type + ", value is " + v.letter());
  switch (t) {
    case 'C': {
      const std::string& s = v.str();
      out.assign(s, 0, std::min(s.size(), len));
      if (!prefix && out.size() < len) out.append(len - out.size(), ' ');
      return;
    }
    case 'N': {
      double d = v.num();
      if (d == 0) d = 0;  // one zero
      std::uint64_t bits;
      std::memcpy(&bits, &d, 8);
      bits = (bits >> 63) ? ~bits : (bits | (std::uint64_t{1} << 63));
      out.resize(8);
      for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((bits >> (56 - 8 * i)) & 0xFF);
      return;
    }
    case 'D': {
      core::Date d = v.date();
      out.assign(8, ' ');
      if (d.empty()) return;
      int y, m, dd;
      civilDate(d.jd, y, m, dd);
      writeYmd(out.data(), std::clamp(y, 0, 9999), m, dd);
      return;
    }
    case 'L': out.assign(1, v.logical() ? 'T' : 'F'); return;
  }
  throw core::TypeError("index key", name + ": key value of type " + v.letter());
}

std::string Order::makeKey(Area& a) const { return encode(a.workspace().eval(a, key), false); }

void Order::makeKey(Area& a, std::string& out) const { encode(a.workspace().eval(a, key), false, out); }

bool Order::inFor(Area& a) const {
  if (!forCond) return true;
  core::Value v = a.workspace().eval(a, forCond);
  return v.isLogical() && v.logical();
}

bool Order::inScope() const {
  std::string_view k = cur.key_text();
  if (hasTop && cmpPrefix(k, top) < 0) return false;
  if (hasBottom && cmpPrefix(k, bottom) > 0) return false;
  return true;
}

bool Order::scan(Area& a, int dir, bool walking) {
  Table& t = a.table();
  const bool ahead = walking && t.inMemory();  // fetch the records coming up early
  for (;;) {
    if (!cur.valid() || !inScope()) return false;
    if (ahead) t.prefetch(tag.peek(cur, dir > 0 ? kReadAhead : -kReadAhead));
    if (a.load(cur.recno()) && a.visible()) {
      inSync = true;
      return true;
    }
    if (!(dir > 0 ? tag.next(cur) : tag.prev(cur))) return false;
  }
}

template <class F>
auto Order::repairing(Area& a, F f) -> decltype(f()) {
  for (int attempt = 0;; ++attempt) {
    try {
      return f();
    } catch (const idx::DamagedError&) {
      // A writer killed in the middle of a change, or a page damaged on
      // disk. The repair takes the write locks and checks the damage again
      // there, so that others' commits meanwhile cannot pass for a rebuild:
      // the file is rebuilt unless another process has rebuilt it already.
      // The next try then reads sound pages; only new damage after each
      // repair uses up the tries.
      if (attempt == 3) throw;
      a.repairIndexes();
    }
  }
}

bool Order::first(Area& a) {
  return repairing(a, [&] { return firstImpl(a); });
}
bool Order::last(Area& a) {
  return repairing(a, [&] { return lastImpl(a); });
}
bool Order::step(Area& a, int dir) {
  return repairing(a, [&] { return stepImpl(a, dir); });
}
bool Order::seek(Area& a, const std::string& k, bool soft, bool& loaded) {
  return repairing(a, [&] { return seekImpl(a, k, soft, loaded); });
}

bool Order::firstImpl(Area& a) {
  inSync = false;
  bool ok = hasTop ? (tag.seek(cur, top, true), cur.valid()) : tag.first(cur);
  return ok && scan(a, 1);
}

bool Order::lastImpl(Area& a) {
  inSync = false;
  if (hasBottom) {
    if (!tag.seek_last(cur, bottom)) {
      tag.seek(cur, bottom, true);
      if (cur.valid()) {
        if (!tag.prev(cur)) return false;
      } else if (!tag.last(cur)) {
        return false;
      }
    }
  } else if (!tag.last(cur)) {
    return false;
  }
  return scan(a, -1);
}

bool Order::stepImpl(Area& a, int dir) {
  if (inSync && cur.valid() && cur.recno() == a.recno()) {
    if (!(dir > 0 ? tag.next(cur) : tag.prev(cur))) return false;
  } else {
    // Find the current record's place again from its key.
    std::string k = makeKey(a);
    bool exact = tag.seek_entry(cur, k, a.recno());
    if (dir > 0) {
      if (exact && !tag.next(cur)) return false;
      if (!cur.valid()) return false;
    } else {
      if (cur.valid()) {
        if (!tag.prev(cur)) return false;
      } else if (!tag.last(cur)) {
        return false;
      }
    }
  }
  inSync = false;
  return scan(a, dir);
}

bool Order::seekImpl(Area& a, const std::string& k, bool soft, bool& loaded) {
  inSync = false;
  loaded = false;
  tag.seek(cur, k, true);
  if (cur.valid() && hasTop && cmpPrefix(cur.key_text(), top) < 0) tag.seek(cur, top, true);
  // An exact seek whose key is not there: no entry after it can match, so
  // no record is read.
  if (!soft && (!cur.valid() || !startsWith(cur.key_text(), k))) return false;
  if (!scan(a, 1, false)) return false;
  if (startsWith(cur.key_text(), k)) {
    loaded = true;
    return true;
  }
  loaded = soft;
  return false;
}

// ================================================================ Area: orders

Order* Area::active() const {
  if (order_ < 1 || static_cast<std::size_t>(order_) > orders_.size()) return nullptr;
  return orders_[static_cast<std::size_t>(order_ - 1)].get();
}

void Area::outOfSync() {
  for (auto& o : orders_) o->inSync = false;
}

int Area::orderCount() const { return static_cast<int>(orders_.size()); }

bool Area::setOrder(int n) {
  if (n < 0 || static_cast<std::size_t>(n) > orders_.size()) return false;
  commit();
  order_ = n;
  outOfSync();
  return true;
}

int Area::orderOf(std::string_view tag) const {
  std::string t = upper(tag);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  for (std::size_t i = 0; i < orders_.size(); ++i)
    if (orders_[i]->name == t) return static_cast<int>(i) + 1;
  return 0;
}

bool Area::setOrder(std::string_view tag) {
  int n = orderOf(tag);
  return n > 0 && setOrder(n);
}

std::string Area::orderName(int n) const {
  if (n < 1 || static_cast<std::size_t>(n) > orders_.size()) return {};
  return orders_[static_cast<std::size_t>(n - 1)]->name;
}

std::string Area::orderKey(int n) const {
  if (n < 1 || static_cast<std::size_t>(n) > orders_.size()) return {};
  return orders_[static_cast<std::size_t>(n - 1)]->key.text;
}

std::string Area::orderFor(int n) const {
  if (n < 1 || static_cast<std::size_t>(n) > orders_.size()) return {};
  return orders_[static_cast<std::size_t>(n - 1)]->forCond.text;
}

core::Value Area::keyValue() {
  Order* o = active();
  if (!o) return {};
  return ws_.eval(*this, o->key);
}

std::string Area::productionPath() const {
  const std::string& p = table_->path();
  auto slash = p.find_last_of('/');
  auto dot = p.find_last_of('.');
  std::string base = p;
  bool up = false;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string ext = p.substr(dot + 1);
    up = !ext.empty() && std::none_of(ext.begin(), ext.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    base = p.substr(0, dot);
  }
  return base + (up ? ".CDX" : ".cdx");
}

namespace {

// Key type and length of an expression, from its value on a blank record.
void shapeOf(Area& a, std::vector<char>& buf, Order& o) {
  std::vector<char> blank(buf.size(), ' ');
  BufferSwap sw(buf, blank);
  core::Value v = a.workspace().eval(a, o.key);
  o.type = typeOf(v);
  switch (o.type) {
    case 'C': o.len = v.str().size(); break;
    case 'N':
    case 'D': o.len = 8; break;
    case 'L': o.len = 1; break;
    default:
      throw core::TypeError("index", a.table().path() + ": key \"" + o.key.text + "\" gives a value of type " + v.letter());
  }
  if (o.len == 0 || o.len > idx::kMaxKeyLength)
    throw core::ArgumentError("index", a.table().path() + ": key \"" + o.key.text + "\" has no usable length");
}

}  // namespace

void Area::openProductionIndex() {
  const std::string p = productionPath();
  idx::OpenOptions opt;
  opt.mode = table_->exclusive() ? idx::OpenMode::Exclusive : idx::OpenMode::Shared;
  bool rebuild = table_->recovered();
  bool damaged = false;
  // A tag whose key length no longer fits its expression. Read inside the
  // open's checks: a file another process leaves mid-change meanwhile is
  // taken as damaged.
  auto keysChanged = [&] {
    for (auto& o : orders_)
      if (!o->temporary && o->len != o->storedLen) return true;
    return false;
  };
  try {
    try {
      // the tags and the stamp are read under the lock the open took
      std::optional<idx::IndexFile::ReadLock> held;
      try {
        cdx_ = idx::IndexFile::open(p, opt, held);
      } catch (const core::IoError&) {
        // no index: nothing to open (asked only when the open failed)
        const int there = core::fio::exists(p.c_str());
        if (there < 0) throw core::IoError("open index", p, errno);
        if (there == 0) return;
        throw;
      }
      rebuildOrders();
      rebuild = rebuild || keysChanged();
      // Alone with the table: an index another tool left behind the table
      // is rebuilt. Its pages are checked as they are read (a damaged one
      // has the index rebuilt then, see Order::repairing).
      if (!rebuild && table_->firstOpen()) {
        table_->flush();
        idx::Stamp now{table_->recordCount(true), table_->fileSize()};
        rebuild = !(cdx_->stamp() == now);
      }
    } catch (const idx::DamagedError&) {
      // Left in the middle of a change by a killed process, or its header
      // cannot be read (then made again from the tag definitions). Emptied
      // and built again below under one write lock: others never see it empty.
      opt.allow_damaged = true;
      cdx_.reset();
      cdx_ = idx::IndexFile::open(p, opt);
      if (!cdx_->fault().empty()) indexRepair_ = cdx_->fault();
      rebuildOrders();
      damaged = true;
      rebuild = rebuild || keysChanged();
    }
  } catch (const core::FormatError& e) {
    // A key definition cannot be read.
    opt.allow_damaged = true;
    remakeProductionIndex(p, opt, e.what());
    return;
  }
  // Alone with the table, nobody else may have repaired it since the open.
  if (rebuild || (damaged && table_->firstOpen())) buildFiles({cdx_.get()});
  else if (damaged) repairIndexes();
}

// Rebuilds the production index in place under its write lock, with the
// tags whose definition can still be read (each keeps its identity, so that
// other processes holding the file go on with them); the tags whose
// definition is lost are left for the caller to create again (from the
// catalogue).
void Area::remakeProductionIndex(const std::string& p, const idx::OpenOptions& opt, const std::string& why) {
  cdx_.reset();
  orders_.erase(std::remove_if(orders_.begin(), orders_.end(), [](const auto& o) { return !o->temporary; }),
                orders_.end());
  cdx_ = idx::IndexFile::open(p, opt);
  indexRepair_ = why;
  for (int met = 0;; ++met) {
    try {
      std::optional<idx::IndexFile::WriteLock> lock;
      if (cdx_->mode() == idx::OpenMode::Shared) lock.emplace(cdx_->write_lock(true));
      std::optional<Change> change(std::in_place, *table_);
      cdx_->drop_unreadable();
      rebuildOrders();
      rebuildLocked({cdx_.get()});
      change.reset();
      if (lock) lock->commit();
      return;
    } catch (const JournalMet&) {
      // met before a page was written: settled without the index, which is
      // made from the table after
      if (met == kMeetings) throw;
    }
    meetJournal();
  }
}

void Area::rebuildOrders() {
  std::vector<std::unique_ptr<Order>> next;
  if (cdx_) {
    for (auto& [info, tag] : cdx_->tag_list()) {
      auto o = std::make_unique<Order>();
      o->file = cdx_;
      o->tag = tag;
      o->storedLen = info.key_length;
      o->name = upper(info.name);
      o->key = ws_.compile(info.key_expr, true);
      if (!info.for_expr.empty()) o->forCond = ws_.compile(info.for_expr, true);
      shapeOf(*this, buf_, *o);
      next.push_back(std::move(o));
    }
  }
  for (auto& o : orders_)
    if (o->temporary) next.push_back(std::move(o));
  orders_ = std::move(next);
  if (static_cast<std::size_t>(order_) > orders_.size()) order_ = 0;
}

// Rebuilds every tag of the given files from the table in one pass.
void Area::buildFiles(const std::vector<idx::IndexFile*>& files) {
  commit();
  for (int met = 0;; ++met) {
    try {
      std::vector<std::unique_ptr<idx::IndexFile::WriteLock>> locks;
      for (auto* f : files) locks.push_back(std::make_unique<idx::IndexFile::WriteLock>(f->write_lock(true)));
      std::optional<Change> change(std::in_place, *table_);
      rebuildLocked(files);
      change.reset();
      for (auto& l : locks) l->commit();
      table_->awaitWalks();
      return;
    } catch (const JournalMet&) {
      // met before a page was written (the change begins before the rebuild)
      if (met == kMeetings) throw;
    }
    meetJournal();
  }
}

std::vector<idx::IndexFile*> Area::indexFiles(bool onlyDamaged) const {
  std::vector<idx::IndexFile*> files;
  for (auto& o : orders_)
    if ((!onlyDamaged || o->file->damaged()) && std::find(files.begin(), files.end(), o->file.get()) == files.end())
      files.push_back(o->file.get());
  return files;
}

bool Area::repairIndexes() {
  commit();
  for (int met = 0;; ++met) {
    try {
      auto locks = lockIndexes();
      std::optional<Change> change(std::in_place, *table_);
      const std::vector<idx::IndexFile*> bad = indexFiles(true);
      if (!bad.empty()) rebuildLocked(bad);
      change.reset();
      for (auto& l : locks) l->commit();
      table_->awaitWalks();
      return !bad.empty();
    } catch (const JournalMet&) {
      // met before a page was written (the change begins before the rebuild)
      if (met == kMeetings) throw;
    }
    meetJournal();
  }
}

// The files' write locks are held (or they are exclusive).
void Area::rebuildLocked(const std::vector<idx::IndexFile*>& files) {
  std::vector<Order*> targets;
  for (auto* f : files) {
    if (indexRepair_.empty()) indexRepair_ = f->fault();
    // A tag whose key length no longer fits its expression is made again.
    for (auto& o : orders_) {
      if (o->file.get() != f || o->len == o->tag.key_length()) continue;
      idx::TagInfo info = o->tag.info();
      info.key_length = o->len;
      f->drop_tag(info.name);
      o->tag = f->create_tag(info);
    }
    f->reset();
    for (auto& o : orders_)
      if (o->file.get() == f) targets.push_back(o.get());
  }
  // One tag at a time, so that its keys and sort scratch use the same memory.
  // The records are read in runs; each run tells the processes waiting for
  // the files that the rebuild goes on.
  constexpr std::size_t kRun = std::size_t{256} << 10;
  // Every record the table holds now, under the locks that keep appends
  // out: not the count a look read before they were taken.
  table_->endLook();
  const std::uint32_t n = table_->recordCount(true);
  const std::uint32_t at = recno_;
  const std::size_t len = table_->recordLength();
  const std::uint32_t perRun = static_cast<std::uint32_t>(std::max<std::size_t>(1, kRun / len));
  auto run = std::make_unique_for_overwrite<char[]>(std::size_t{std::max(std::min(perRun, n), 1u)} * len);
  auto progress = [&] {
    for (auto* f : files) f->progress();
  };
  progress();
  std::size_t widest = 1;
  for (Order* o : targets) widest = std::max(widest, o->len);
  idx::BulkKeys keys(widest);
  keys.reserve(n);  // once, for the longest keys
  std::string k;
  for (Order* o : targets) {
    keys.clear(o->len);
    keys.reserve(n);
    for (std::uint32_t first = 1; first <= n; first += perRun) {
      const std::uint32_t count = std::min(perRun, n - first + 1);
      table_->readRecords(first, count, run.get());
      progress();
      for (std::uint32_t i = 0; i < count; ++i) {
        const char* rec = run.get() + std::size_t{i} * len;
        if (rec[0] == '*') continue;
        std::memcpy(buf_.data(), rec, len);
        recno_ = first + i;
        eof_ = dirty_ = isNew_ = pending_ = false;
        if (!o->inFor(*this)) continue;
        o->makeKey(*this, k);
        keys.add(k, recno_);
      }
    }
    o->tag.build(keys);
  }
  if (!load(at)) phantom();
  outOfSync();
}

// A file left in the middle of a change by a killed process is locked as
// well (damaged() true), to be rebuilt under the lock.
std::vector<std::unique_ptr<idx::IndexFile::WriteLock>> Area::lockIndexes(bool deferred,
                                                                         std::vector<idx::IndexFile*>* files) {
  std::vector<std::unique_ptr<idx::IndexFile::WriteLock>> locks;
  for (std::size_t i = 0; i < orders_.size(); ++i) {
    idx::IndexFile* f = orders_[i]->file.get();
    if (f->mode() != idx::OpenMode::Shared) continue;
    bool seen = false;
    for (std::size_t j = 0; j < i && !seen; ++j) seen = orders_[j]->file.get() == f;
    if (seen) continue;
    locks.push_back(std::make_unique<idx::IndexFile::WriteLock>(deferred ? f->write_lock_vouched(true)
                                                                         : f->write_lock(true)));
    if (files) files->push_back(f);
  }
  return locks;
}

namespace {

// The table's stamp, read under the index files' write locks, vouches for
// what they hold; the stamp the change left, for what they hold after it.
void vouchWrites(const std::vector<idx::IndexFile*>& files, const Table::ChangeMarks& m) {
  for (idx::IndexFile* f : files) f->vouch_write(m.seen, m.seenClean);
}
void committedUnder(const std::vector<idx::IndexFile*>& files, const Table::ChangeMarks& m) {
  if (m.made == 0) return;
  for (idx::IndexFile* f : files) f->committed_under(m.made);
}

}  // namespace

// Moves the current record's entries from its old image (orig_) to its new
// one, in every order but those of the files skipped. takeBack: takes them
// back (from the new image to the old), in the exclusive files only (a
// shared file's lock marks it for a rebuild).
void Area::keyChanges(const std::vector<idx::IndexFile*>& skip, bool takeBack) {
  const bool wasIn = !isNew_ && orig_[0] != '*';
  const bool isIn = buf_[0] != '*';
  for (auto& o : orders_) {
    if (std::find(skip.begin(), skip.end(), o->file.get()) != skip.end()) continue;
    if (takeBack && o->file->mode() != idx::OpenMode::Exclusive) continue;
    std::string oldKey, newKey;
    bool oldIn = false, newIn = false;
    if (wasIn) {
      BufferSwap sw(buf_, orig_);
      oldIn = o->inFor(*this);
      if (oldIn) oldKey = o->makeKey(*this);
    }
    if (isIn) {
      newIn = o->inFor(*this);
      if (newIn) newKey = o->makeKey(*this);
    }
    if (oldIn == newIn && oldKey == newKey) continue;
    o->inSync = false;
    if (takeBack) {
      if (newIn) o->tag.erase(newKey, recno_);
      if (oldIn) o->tag.insert(oldKey, recno_);
      continue;
    }
    if (oldIn) o->tag.erase(oldKey, recno_);
    // A new record's entry is not there yet: added with the others of a batch
    // (an exclusive open or a bulk section; a shared record goes in at once).
    if (newIn && isNew_ && (table_->exclusive() || table_->inBulk())) o->tag.add(newKey, recno_);
    else if (newIn) o->tag.insert(newKey, recno_);
  }
}

// The record's keys moved in every sound index file; the files to be made
// again from the table (those found damaged, or every one when a damaged
// page was met on the way: the keys may then be in some orders and not in
// others).
std::vector<idx::IndexFile*> Area::changeKeys() {
  std::vector<idx::IndexFile*> bad = indexFiles(true);
  try {
    keyChanges(bad);
  } catch (const idx::DamagedError&) {
    bad = indexFiles(false);
  } catch (...) {
    // An exclusive file's pages may hold the keys half changed: the next
    // first opener makes the indexes again from the table.
    table_->markIndexesStale();
    throw;
  }
  return bad;
}

// Writes the current record and its keys. In a shared table the index files
// are write-locked and their change begun (marked on disk) before the record
// is written, so that a process killed in between leaves an index that is
// found damaged and rebuilt, never one that silently disagrees with the table.
// A file found so (or damaged by a failure here) is rebuilt from the table,
// record included, under the same locks.
Area::Step Area::writeRecordAndKeys() {
  Step step;
  try {
    writeRecordAndKeys(step);
  } catch (...) {
    step.error = std::current_exception();
  }
  return step;
}

void Area::writeRecordAndKeys(Step& step) {
  // the first write of a record this area appended: nobody keeps it
  const bool fresh = isNew_ && !table_->inBulk();
  if (orders_.empty()) {
    std::optional<Change> change;
    if (fresh) change.emplace(*table_, true);
    table_->writeRecord(recno_, buf_.data());
    step.wrote = Wrote::Done;
    return;
  }
  std::vector<idx::IndexFile*> shared;
  auto locks = lockIndexes(!table_->inBulk(), &shared);
  // a bulk section's records reach the file at its end, inside one change
  std::optional<Change> change;
  bool outer = false;
  if (table_->inBulk()) {
    // a record of the file: its keys change in the pages now
    if (!isNew_) beginBulkChange();
  } else {
    change.emplace(*table_, fresh);
    // the stamp read by this change, under the index locks
    outer = table_->inOuterChange();
    if (outer) vouchWrites(shared, table_->changeMarks());
  }
  const std::vector<idx::IndexFile*> bad = changeKeys();
  try {
    table_->writeRecord(recno_, buf_.data());
  } catch (...) {
    // the keys go back with the record (a failure there marks the file
    // damaged, to be made again from the table)
    try {
      keyChanges(bad, true);
    } catch (...) {
    }
    throw;
  }
  // From here a failure leaves the record in the file and its index files
  // marked as in a change (made again from the table by their next user).
  step.wrote = Wrote::RecordIndexPending;
  if (!bad.empty()) {
    beginBulkChange();
    rebuildLocked(bad);
  }
  // The stamp moves on before the indexes commit: their write locks, still
  // held, keep others' reads of them waiting until then.
  change.reset();
  if (outer) committedUnder(shared, table_->changeMarks());
  for (auto& l : locks) l->commit();
  step.wrote = Wrote::Done;
}

// A record held in memory since appendBlank, written in one step: the
// append lock, the index locks, then under the change lock the count and
// stamp read, the stamp moved, the indexes marked and changed, the record
// and the count written; the indexes commit last, under their locks.
void Area::writeNew() {
  // A peer's whole-file lock covers the new record's lock too: the write
  // lets every lock go and tries again for a while, so that a peer working
  // briefly under the table lock does not make a record entered here fail.
  // The process's limit of a lock wait bounds it too, and its watcher may
  // give it up.
  auto bound = std::chrono::milliseconds(kNewRecordWait);
  const int limit = core::fio::lockWaitLimit();
  if (limit >= 0 && limit < bound.count()) bound = std::chrono::milliseconds(limit);
  const auto until = std::chrono::steady_clock::now() + bound;
  core::fio::LockWait told(table_->path());
  auto pause = std::chrono::milliseconds(1);
  const std::uint32_t was = recno_;
  int met = 0;
  try {
    for (;;) {
      try {
        if (writeNewOnce(std::chrono::steady_clock::now() < until && told.goesOn())) return;
      } catch (const JournalMet&) {
        // a group's journal met before anything was written: met, then again
        if (++met > kMeetings) throw;
        meetJournal();
        continue;
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
  } catch (...) {
    // a lock not had (a wait given up or past its bound): the record is not
    // made at all, and no later commit writes it
    if (pending_) giveUpNew(was);
    throw;
  }
}

bool Area::writeNewOnce(bool mayWait) {
  Table::AppendLock app(*table_);
  std::vector<idx::IndexFile*> shared;
  auto locks = lockIndexes(true, &shared);
  const std::uint32_t was = recno_;
  std::vector<idx::IndexFile*> bad;
  Table::Append step;
  struct End {
    Table& t;
    Table::Append& step;
    ~End() { t.endAppend(step); }
  } end{*table_, step};
  try {
    step = table_->beginAppend(true, mayWait);
    if (step.n == 0) return false;  // nothing written; the caller waits and tries again
    recno_ = step.n;
    pending_ = false;  // its number is had (a key of RECNO() asks for it)
    vouchWrites(shared, table_->changeMarks());
    bad = changeKeys();
    table_->writeAppend(step, buf_.data());
  } catch (const JournalMet&) {
    // met before anything was written: the record is still held here
    throw;
  } catch (...) {
    // never written: the record is not made at all, and the area stands
    // after the last record
    giveUpNew(was);
    throw;
  }
  if (!bad.empty()) {
    try {
      rebuildLocked(bad);
    } catch (...) {
      // The record and its count are in the file. Taken back, the append
      // failed and its index files stay marked for a rebuild; when it cannot
      // be taken back, it stands and the append is done, its index files
      // made again from the table by their next user.
      if (table_->takeBackNew(step)) {
        giveUpNew(was);
        throw;
      }
      table_->markIndexesStale();
      indexBehind_ = std::current_exception();
    }
  }
  committedUnder(shared, table_->changeMarks());
  try {
    commitNew(locks, &step);
  } catch (...) {
    giveUpNew(was);
    throw;
  }
  return true;
}

// The index files' write locks after new records were counted, committed
// under the change lock (held by the caller), so that a rebuild elsewhere
// reads the count only once the records stand or are taken back. When the
// first file cannot commit, the records are taken back (that file stays
// marked as in a change, to be rebuilt) and the failure is thrown. When they
// stand (a file committed them, or they cannot be taken back) the append
// is done: the other files commit too, and a file that failed is rebuilt
// from the table, records included, by its next user.
void Area::commitNew(std::vector<std::unique_ptr<idx::IndexFile::WriteLock>>& locks, const Table::Append* step) {
  for (std::size_t i = 0; i < locks.size(); ++i) {
    try {
      locks[i]->commit();
    } catch (...) {
      if (i == 0 && (step ? table_->takeBackNew(*step) : table_->takeBackNew())) throw;
      indexBehind_ = std::current_exception();
      for (std::size_t j = i + 1; j < locks.size(); ++j) {
        try {
          locks[j]->commit();
        } catch (...) {
        }
      }
      return;
    }
  }
}

void Area::reserveNew() {
  std::vector<char> blank(buf_.size());
  table_->blankRecord(blank.data());
  blank[0] = '*';
  try {
    recno_ = table_->appendRecord(blank.data(), true);
  } catch (...) {
    giveUpNew(recno_);  // as an append that failed
    throw;
  }
  pending_ = false;
}

void Area::giveUpNew(std::uint32_t at) noexcept {
  table_->blankRecord(buf_.data());
  orig_ = buf_;
  recno_ = at;
  eof_ = true;
  dirty_ = isNew_ = pending_ = false;
}

void Area::finish() {
  std::exception_ptr err;
  auto step = [&err](auto f) {
    try {
      f();
    } catch (...) {
      if (!err) err = std::current_exception();
    }
  };
  step([&] { endBulk(); });
  step([&] { table_->flush(); });
  if (cdx_) {
    if (cdx_->damaged()) table_->markIndexesStale();
    if (!err)
      step([&] {
        try {
          if (table_->soleUser()) cdx_->set_stamp({table_->recordCount(true), table_->fileSize()});
        } catch (const idx::DamagedError&) {
          // left by a killed process: the next open rebuilds it
        }
      });
    step([&] { cdx_->close(); });
    // The index may not follow the table: the next first opener rebuilds it.
    if (err) table_->markIndexesStale();
  }
  for (auto& o : orders_)
    if (o->temporary) step([&] { o->file->close(); });
  step([&] { table_->close(); });
  if (err) std::rethrow_exception(err);
}

void Area::indexOn(const std::string& tag, const std::string& key, const std::string& forCond) {
  Expr k = ws_.compile(key, true);
  Expr f;
  if (!forCond.empty()) f = ws_.compile(forCond, true);
  indexOn(tag, k, f);
}

void Area::indexOn(const std::string& tagName, const Expr& key, const Expr& forCond) {
  commit();
  std::string name = upper(tagName);
  if (name.empty() || name.size() > idx::kMaxTagName)
    throw core::ArgumentError("index on", table_->path() + ": bad tag name \"" + tagName + "\"");
  Order probe;
  probe.key = key;
  probe.name = name;
  shapeOf(*this, buf_, probe);
  if (!cdx_) {
    idx::OpenOptions opt;
    opt.mode = table_->exclusive() ? idx::OpenMode::Exclusive : idx::OpenMode::Shared;
    const std::string p = productionPath();
    const int there = core::fio::exists(p.c_str());
    if (there < 0) throw core::IoError("index on", p, errno);
    cdx_ = there ? idx::IndexFile::open(p, opt) : idx::IndexFile::create(p, opt);
  }
  // shared: the tag made and built under one hold of the write lock, inside
  // a change of the table that others keeping pages see
  std::optional<idx::IndexFile::WriteLock> lock;
  std::optional<Change> change;
  if (cdx_->mode() == idx::OpenMode::Shared) {
    lock.emplace(cdx_->write_lock(true));
    change.emplace(*table_);
  }
  if (cdx_->find_tag(name) >= 0) cdx_->drop_tag(name);
  idx::TagInfo info;
  info.name = name;
  info.key_length = probe.len;
  info.key_expr = key.text;
  info.for_expr = forCond ? forCond.text : std::string();
  cdx_->create_tag(info);
  // Keep the compiled expressions given (they may be C++ functions).
  rebuildOrders();
  int n = orderOf(name);
  Order& o = *orders_[static_cast<std::size_t>(n - 1)];
  o.key = key;
  o.forCond = forCond;
  buildFiles({cdx_.get()});
  change.reset();
  if (lock) lock->commit();
  order_ = n;
  goTop();
}

void Area::indexTo(const std::string& path, const std::string& key, const std::string& forCond) {
  Expr k = ws_.compile(key, true);
  Expr f;
  if (!forCond.empty()) f = ws_.compile(forCond, true);
  indexTo(path, k, f);
}

void Area::indexTo(const std::string& path, const Expr& key, const Expr& forCond) {
  commit();
  auto o = std::make_unique<Order>();
  o->key = key;
  o->forCond = forCond;
  o->name = tagNameOf(path);
  o->temporary = true;
  shapeOf(*this, buf_, *o);
  // Replace an open temporary index of the same file.
  std::erase_if(orders_, [&](const std::unique_ptr<Order>& x) { return x->temporary && x->file->path() == path; });
  idx::OpenOptions opt;
  opt.mode = idx::OpenMode::Exclusive;
  o->file = idx::IndexFile::create(path, opt);
  idx::TagInfo info;
  info.name = o->name;
  info.key_length = o->len;
  info.key_expr = key.text;
  info.for_expr = forCond ? forCond.text : std::string();
  o->tag = o->file->create_tag(info);
  idx::IndexFile* f = o->file.get();
  orders_.push_back(std::move(o));
  buildFiles({f});
  order_ = static_cast<int>(orders_.size());
  goTop();
}

void Area::reindex() {
  std::vector<idx::IndexFile*> files;
  for (auto& o : orders_)
    if (std::find(files.begin(), files.end(), o->file.get()) == files.end()) files.push_back(o->file.get());
  if (files.empty()) return;
  buildFiles(files);
}

void Area::closeTemporaryIndexes() {
  commit();
  Order* a = active();
  bool activeGone = a && a->temporary;
  std::erase_if(orders_, [](const std::unique_ptr<Order>& x) { return x->temporary; });
  if (activeGone) order_ = 0;
}

bool Area::seek(const core::Value& v, SeekMode mode) {
  commit();
  Order* o = active();
  if (!o) throw core::ArgumentError("seek", alias_ + ": no controlling order");
  const std::string k = o->encode(v, true);
  move(false, [&] {
    found_ = false;
    bof_ = false;
    eof_ = false;
    bool loaded = false;
    found_ = o->seek(*this, k, mode == SeekMode::Soft, loaded);
    if (!loaded) phantom();
  });
  moved();
  return found_;
}

void Area::setScope(const core::Value& top, const core::Value& bottom) {
  Order* o = active();
  if (!o) return;
  o->hasTop = !top.isNil();
  o->top = o->hasTop ? o->encode(top, true) : std::string();
  o->hasBottom = !bottom.isNil();
  o->bottom = o->hasBottom ? o->encode(bottom, true) : std::string();
  o->inSync = false;
}

std::uint64_t Area::keyCount() {
  commit();
  Order* o = active();
  std::uint64_t n = 0;
  move(false, [&] {
    if (o) {
      n = Order::repairing(*this, [o] {
        if (!o->hasTop && !o->hasBottom) return o->tag.count();
        return o->tag.count_range(o->top, o->bottom);
      });
      return;
    }
    // Natural order: every visible record.
    n = 0;
    const std::uint32_t at = recno_;
    const bool e = eof_;
    for (std::uint32_t r = 1, c = table_->recordCount(true); r <= c; ++r)
      if (load(r) && visible()) ++n;
    if (e || !load(at)) phantom();
  });
  return n;
}

void Area::recordsBetween(const core::Value& low, const core::Value& high, std::vector<std::uint32_t>& out) {
  commit();
  Order* o = active();
  if (!o) throw core::ArgumentError("records between", alias_ + ": no controlling order");
  const std::string lo = low.isNil() ? std::string() : o->encode(low, true);
  const std::string hi = high.isNil() ? std::string() : o->encode(high, true);
  const std::size_t had = out.size();
  move(false, [&] {
    out.resize(had);
    Order::repairing(*this, [&] { o->tag.records_between(lo, hi, out); });
  });
}

}  // namespace dbf
