#include "dbf/workspace.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "expr/compiler.hpp"
#include "index/index_file.hpp"
#include "journal.hpp"
#include "order.hpp"
#include "table_journal.hpp"

namespace dbf {

namespace {

std::string trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

[[noreturn]] void lockError(const std::string& op, const std::string& msg) {
  throw core::Error(core::ErrorKind::Lock, op, msg);
}

}  // namespace

// ================================================================ Area

void Area::beginLook(bool walking, bool holding) {
  if (lookDepth_ > 0) {
    ++lookDepth_;
    return;
  }
  // A group of another process at work on the table, or left by it, is
  // waited for or settled before the move reads a record: through the
  // mapping, or the header the look reads anyway. An exclusive open or a
  // bulk section (the file lock and the change) holds the table alone.
  const bool meets = !table_->exclusive() && !table_->inBulk();
  if (table_->exclusive() && table_->journalLeftHere()) meetJournal();
  auto letGo = [this] {
    table_->endLook();
    table_->releaseWriters();
    heldIndex_.reset();
  };
  Table::Look l;
  for (int met = 0;; ++met) {
    try {
      if (!meets) break;
      if (holding) {
        if (cdx_ && cdx_->mode() == idx::OpenMode::Shared) heldIndex_.emplace(cdx_->read_lock());
        table_->holdWriters();
      }
      // a walk's step goes on with the last reading while its lease holds
      // (Table::look); the flag as last read is met either way
      std::uint32_t flag;
      if (table_->keepsRecords()) {
        l = table_->look(walking && met == 0, walking);
        flag = table_->journalFlagSeen();
      } else {
        flag = table_->glance();
      }
      if (!foreignFlag(flag)) break;
    } catch (...) {
      letGo();
      throw;
    }
    letGo();
    if (met == kMeetings) throw JournalMet(table_->path());
    meetJournal();
  }
  lookDepth_ = 1;
  if (cdx_ && cdx_->mode() == idx::OpenMode::Shared) {
    if (table_->keepsRecords()) cdx_->vouch(l.stamp, l.clean);
    indexReads_ = cdx_->reads();
  }
}

void Area::endLook() noexcept {
  if (--lookDepth_ > 0) return;
  table_->endLook();
  table_->releaseWriters();
  if (cdx_) cdx_->unvouch();
  heldIndex_.reset();
}

bool Area::lookHolds() {
  const bool indexRead = cdx_ && cdx_->mode() == idx::OpenMode::Shared && cdx_->reads() != indexReads_;
  return table_->readingHolds(indexRead);
}

Area::Area(Workspace& ws, int number, std::string alias, std::unique_ptr<Table> t)
    : ws_(ws), number_(number), alias_(std::move(alias)), table_(std::move(t)) {
  buf_.assign(table_->recordLength(), ' ');
  orig_ = buf_;
  recno_ = table_->recordCount() + 1;
}

Area::~Area() = default;

std::uint32_t Area::recno() const {
  if (pending_) const_cast<Area*>(this)->reserveNew();
  return recno_;
}

bool Area::load(std::uint32_t recno) {
  bool ok = table_->readRecord(recno, buf_.data());
  dirty_ = false;
  isNew_ = pending_ = false;
  if (!ok) {
    recno_ = table_->recordCount() + 1;
    eof_ = true;
    return false;
  }
  recno_ = recno;
  eof_ = false;
  return true;
}

void Area::phantom() {
  table_->blankRecord(buf_.data());
  recno_ = table_->recordCount(true) + 1;
  eof_ = true;
  dirty_ = false;
  isNew_ = pending_ = false;
}

bool Area::visible() {
  if (buf_[0] == '*') return false;
  if (!filter_) return true;
  core::Value v = ws_.eval(*this, filter_);
  if (!v.isLogical()) throw core::TypeError("filter", alias_ + ": filter \"" + filter_.text + "\" is not logical");
  return v.logical();
}

bool Area::walkFirst() {
  if (Order* o = active()) return o->first(*this);
  const std::uint32_t n = table_->recordCount(true);
  for (std::uint32_t r = 1; r <= n; ++r)
    if (load(r) && visible()) return true;
  return false;
}

bool Area::walkLast() {
  if (Order* o = active()) return o->last(*this);
  for (std::uint32_t r = table_->recordCount(true); r >= 1; --r)
    if (load(r) && visible()) return true;
  return false;
}

bool Area::walkStep(int dir) {
  if (Order* o = active()) return o->step(*this, dir);
  std::uint32_t n = table_->recordCount();
  std::uint32_t r = recno_;
  for (;;) {
    if (dir > 0) {
      if (r >= n) {
        n = table_->recordCount(true);
        if (r >= n) return false;
      }
      ++r;
    } else {
      if (r <= 1) return false;
      --r;
    }
    if (load(r) && visible()) return true;
  }
}

void Area::moved() {
  for (auto& rel : relations_) {
    core::Value key = ws_.eval(*this, rel.key);
    Area& c = *rel.child;
    if (c.active()) {
      if (eof_) {
        c.commit();
        c.phantom();
        c.found_ = false;
        c.bof_ = false;
        c.moved();
      } else {
        c.seek(key, SeekMode::Exact);
      }
    } else if (key.isNumber()) {
      c.goTo(static_cast<std::uint32_t>(std::max(0.0, key.num())));
      c.found_ = !c.eof_;
    } else {
      throw core::ArgumentError("relation", c.alias_ + ": child has no order for key \"" + rel.key.text + "\"");
    }
  }
}

void Area::goTop() {
  commit();
  move(false, [this] {
    found_ = false;
    bof_ = eof_ = false;
    if (!walkFirst()) {
      phantom();
      bof_ = true;
    }
  });
  moved();
}

void Area::goBottom() {
  commit();
  move(false, [this] {
    found_ = false;
    bof_ = eof_ = false;
    if (!walkLast()) {
      phantom();
      bof_ = true;
    }
  });
  moved();
}

void Area::goTo(std::uint32_t recno) {
  commit();
  move(false, [this, recno] {
    outOfSync();
    found_ = false;
    bof_ = false;
    if (!load(recno)) phantom();
  });
  moved();
}

void Area::skip(long n) {
  commit();
  const bool walking = n == 1 || n == -1;
  move(walking, [this, n] {
    if (n == 0) {
      if (eof_) phantom();
      else load(recno_);
      return;
    }
    found_ = false;
    if (n > 0) {
      bof_ = false;
      if (!eof_) {
        for (long i = 0; i < n; ++i)
          if (!walkStep(1)) {
            phantom();
            break;
          }
      }
      return;
    }
    long i = 0;
    if (eof_) {
      eof_ = false;
      if (!walkLast()) {
        phantom();
        bof_ = true;
        return;
      }
      ++i;
    }
    bof_ = false;
    for (; i < -n; ++i) {
      std::uint32_t at = recno_;
      if (!walkStep(-1)) {
        load(at);
        if (Order* o = active()) o->sync(*this);
        bof_ = true;
        break;
      }
    }
  });
  moved();
}

std::uint32_t Area::recCount() {
  if (pending_) reserveNew();
  return table_->recordCount(true);
}

const Field& Area::field(int pos) const {
  if (pos < 1 || pos > fieldCount())
    throw core::ArgumentError("field", alias_ + ": no field number " + std::to_string(pos));
  return table_->fields()[static_cast<std::size_t>(pos - 1)];
}

void Area::get(int pos, core::Value& out) const {
  field(pos);
  table_->getField(buf_.data(), pos - 1, out);
}

std::string_view Area::raw(int pos) const {
  const Field& f = field(pos);
  return {buf_.data() + f.offset, static_cast<std::size_t>(f.len)};
}

core::Value Area::get(int pos) const {
  core::Value v;
  get(pos, v);
  return v;
}

core::Value Area::get(std::string_view name) const {
  int p = fieldPos(name);
  if (p == 0) throw core::ArgumentError("field", alias_ + ": no field " + std::string(name));
  return get(p);
}

std::string Area::text(std::string_view name) const {
  core::Value v = get(name);
  return core::textOr(v);
}

double Area::number(std::string_view name) const {
  core::Value v = get(name);
  return v.isNumber() ? v.num() : 0;
}

void Area::checkWritable(const char* op) {
  if (eof_) throw core::ArgumentError(op, alias_ + ": no current record (end of file)");
  if (!pending_ && !table_->mayWrite(recno_))
    lockError(op, table_->path() + ": record " + std::to_string(recno_) + " is not locked");
}

void Area::put(int pos, const core::Value& v) {
  field(pos);
  checkWritable("assign field");
  if (!dirty_) orig_ = buf_;
  try {
    table_->putField(buf_.data(), pos - 1, v);
  } catch (...) {
    // A record appended and never written (its memo text could not be
    // stored) is not made at all: it stays in the file marked deleted, as
    // appendBlank() left it, and the area stands on that.
    if (isNew_ && field(pos).type == 'M') {
      const bool held = pending_;
      dirty_ = isNew_ = pending_ = false;
      if (held || !load(recno_)) phantom();
      moved();
    }
    throw;
  }
  dirty_ = true;
}

void Area::put(std::string_view name, const core::Value& v) {
  int p = fieldPos(name);
  if (p == 0) throw core::ArgumentError("assign field", alias_ + ": no field " + std::string(name));
  put(p, v);
}

void Area::copyRecordFrom(const Area& src) {
  core::Value v;
  for (int i = 1; i <= fieldCount(); ++i) {
    int sp = src.fieldPos(table_->fields()[static_cast<std::size_t>(i - 1)].name);
    if (sp == 0) continue;
    src.get(sp, v);
    if (fitsField(v, field(i))) put(i, v);
  }
}

void Area::commit() {
  if (Step step = commitStep(); step.error) std::rethrow_exception(step.error);
}

Area::Step Area::commitStep() {
  Step step;
  indexBehind_ = nullptr;
  if (!dirty_ || eof_) {
    dirty_ = false;
    step.wrote = Wrote::Done;
    return step;
  }
  if (pending_) {
    // all or nothing: a new record whose indexes fail is taken back
    try {
      writeNew();
    } catch (...) {
      step.error = std::current_exception();
      return step;
    }
  } else {
    if (!table_->mayWrite(recno_)) {
      try {
        lockError("write record", table_->path() + ": record " + std::to_string(recno_) + " is not locked");
      } catch (...) {
        step.error = std::current_exception();
      }
      return step;
    }
    // what a group of this process left on a table held alone is settled first
    if (table_->exclusive() && table_->journalLeftHere()) {
      try {
        meetJournal();
      } catch (...) {
        step.error = std::current_exception();
        return step;
      }
    }
    step = writeRecordAndKeys();
    // a group's journal met before anything was written: met, then again
    for (int met = 0; step.error && step.wrote == Wrote::Nothing && metJournal(step.error); ++met) {
      if (met == kMeetings) return step;
      try {
        meetJournal();
      } catch (...) {
        step.error = std::current_exception();
        return step;
      }
      step = writeRecordAndKeys();
    }
    if (step.error) return step;
  }
  dirty_ = false;
  isNew_ = false;
  orig_ = buf_;
  table_->awaitWalks();
  step.wrote = Wrote::Done;
  return step;
}

void Area::revert() {
  if (!dirty_) return;
  const std::uint32_t at = recno_;
  if (pending_) {
    giveUpNew(at);
    return;
  }
  dirty_ = isNew_ = false;
  move(false, [this, at] {
    if (eof_ || !load(at)) phantom();
  });
  outOfSync();
}

void Area::discard() noexcept {
  try {
    revert();
  } catch (...) {
    // the file could not be read again: the area keeps the record as it
    // was before the change, and nothing of the change is written
    if (pending_) {
      giveUpNew(recno_);
    } else {
      buf_ = orig_;
      dirty_ = isNew_ = false;
    }
  }
}

std::exception_ptr Area::trySave(std::uint32_t& numbered) {
  numbered = 0;
  if (!dirty_ || eof_) {
    commit();
    return nullptr;
  }
  const std::vector<char> changed = buf_;
  const std::uint32_t at = recno_;
  // A new record already in the file (numbered by recno(), or appended by
  // an exclusive open) stands there marked deleted until this write: that
  // is what a failure takes it back to.
  std::vector<char> before = orig_;
  if (isNew_ && !pending_) before[0] = '*';
  const Step step = commitStep();
  if (!step.error) return nullptr;
  // a new record has its number once its write began
  numbered = pending_ || eof_ ? 0 : recno_;
  discard();
  // When the record reached the file before a later step failed (an index
  // file's commit), it is taken back as it was, so that the change the
  // caller is told failed is not found later; the indexes left in the
  // middle of the change are made again from the table by their next user.
  // Whether the record reached the file is known from the step, not read
  // back: a failing device may not give it back.
  if (step.wrote == Wrote::Nothing || before == changed) return step.error;
  recno_ = at;
  eof_ = false;
  orig_ = changed;
  buf_ = before;
  dirty_ = true;
  isNew_ = false;
  const Step back = commitStep();
  if (!back.error) return step.error;
  dirty_ = false;
  if (back.wrote != Wrote::Nothing) {
    // the file holds the record as it was: the change failed
    orig_ = buf_ = before;
    outOfSync();
    return step.error;
  }
  // The change stands in the file and cannot be taken back: the save is
  // done, its index made again from the table by its next user.
  orig_ = buf_ = changed;
  indexBehind_ = step.error;
  outOfSync();
  return nullptr;
}

void Area::save() {
  std::uint32_t numbered = 0;
  if (std::exception_ptr err = trySave(numbered)) std::rethrow_exception(err);
}

void Area::appendRecord(const std::function<void()>& fill) {
  appendBlank();
  try {
    fill();
  } catch (...) {
    discard();
    throw;
  }
  std::uint32_t numbered = 0;
  const std::exception_ptr err = trySave(numbered);
  if (!err) numbered = recno_;
  try {
    if (numbered) table_->unlockRecord(numbered);
  } catch (...) {
  }
  if (err) std::rethrow_exception(err);
}

void Area::appendBlank() { appendBlank(false); }

void Area::appendBlank(bool keepLocks) {
  commit();
  found_ = false;
  table_->blankRecord(buf_.data());
  if (!table_->cached()) {
    // held here until written (or given its number)
    table_->prepareAppend(keepLocks);
    recno_ = table_->recordCount() + 1;
    pending_ = true;
  } else {
    // The file gets the new record marked deleted, and no index has it,
    // until this process writes it: a process killed in between leaves no
    // blank record among the data.
    buf_[0] = '*';
    try {
      recno_ = table_->appendRecord(buf_.data(), true);
    } catch (...) {
      buf_[0] = ' ';
      throw;
    }
    buf_[0] = ' ';
  }
  eof_ = bof_ = false;
  orig_ = buf_;
  dirty_ = true;
  isNew_ = true;
  outOfSync();
  moved();
}

void Area::deleteRecord() { writeMark('*', "delete"); }

void Area::recall() { writeMark(' ', "recall"); }

void Area::writeMark(char mark, const char* op) {
  if (eof_) return;
  checkWritable(op);
  if (!dirty_) orig_ = buf_;
  buf_[0] = mark;
  dirty_ = true;
  save();
}

void Area::pack() {
  commit();
  if (!table_->exclusive()) lockError("pack", table_->path() + ": table not open exclusively");
  if (table_->journalLeftHere()) meetJournal();
  // The indexes are marked as in a change before the records move, so that a
  // process killed before they are rebuilt leaves them to be rebuilt.
  std::vector<idx::IndexFile*> files;
  for (auto& o : orders_)
    if (std::find(files.begin(), files.end(), o->file.get()) == files.end()) files.push_back(o->file.get());
  for (auto* f : files) {
    auto wl = f->write_lock(true);
    f->reset();
    wl.commit();
  }
  std::exception_ptr late;
  try {
    table_->rebuild(table_->structure(), [](const char* rec) { return rec[0] != '*'; });
  } catch (const NotDurableError&) {
    late = std::current_exception();  // the new table is in place: its indexes follow it
  } catch (...) {
    // The old table stays: its emptied indexes are made again, or left to the
    // next first opener to rebuild.
    try {
      reindex();
    } catch (...) {
      table_->markIndexesStale();
    }
    throw;
  }
  buf_.assign(table_->recordLength(), ' ');
  orig_ = buf_;
  reindex();
  goTop();
  if (late) std::rethrow_exception(late);
}

void Area::zap() {
  commit();
  if (!table_->exclusive()) lockError("zap", table_->path() + ": table not open exclusively");
  if (table_->journalLeftHere()) meetJournal();
  table_->zap();
  reindex();
  goTop();
}

void Area::appendFrom(Area& src, const Expr& cond) {
  commit();
  src.commit();
  // the source's records as one state of it (one move), then appended
  const std::size_t len = src.buf_.size();
  std::vector<char> rows;
  src.move(false, [&] {
    rows.clear();
    const std::uint32_t saved = src.recno_;
    const std::uint32_t n = src.table_->recordCount(true);
    for (std::uint32_t r = 1; r <= n; ++r) {
      if (!src.load(r) || src.buf_[0] == '*') continue;
      if (cond) {
        core::Value ok = ws_.eval(src, cond);
        if (!ok.isLogical() || !ok.logical()) continue;
      }
      rows.insert(rows.end(), src.buf_.begin(), src.buf_.end());
    }
    if (!src.load(saved)) src.phantom();
  });
  // each row copied from the source's buffer, its own record put back after
  std::vector<char> row(len);
  struct Back {
    std::vector<char>& a;
    std::vector<char>& b;
    ~Back() { a.swap(b); }
  } back{src.buf_, row};
  src.buf_.swap(row);
  for (std::size_t at = 0; at < rows.size(); at += len) {
    std::memcpy(src.buf_.data(), rows.data() + at, len);
    appendBlank();
    copyRecordFrom(src);
    commit();
  }
}

void Area::appendFrom(const std::string& path, const Expr& cond) {
  std::string alias = "_APPFROM" + std::to_string(number_);
  const int sel = ws_.selected();
  bool oldAuto = ws_.autoIndex();
  ws_.setAutoIndex(false);
  Area* src = nullptr;
  try {
    src = &ws_.open(path, alias, Share::Shared);
  } catch (...) {
    ws_.setAutoIndex(oldAuto);
    ws_.select(sel);
    throw;
  }
  ws_.setAutoIndex(oldAuto);
  const int srcNo = src->number();
  try {
    appendFrom(*src, cond);
  } catch (...) {
    ws_.close(srcNo);
    ws_.select(sel);
    throw;
  }
  ws_.close(srcNo);
  ws_.select(sel);
}

bool Area::lock(bool multi) {
  commit();
  return lock(recno_, multi);
}

bool Area::lock(std::uint32_t recno, bool multi) {
  commit();
  if (recno == 0) return false;
  const bool had = table_->isLocked(recno);
  bool ok = table_->lockRecord(recno, multi);
  if (ok && recno == recno_ && !eof_) {
    // a record that cannot be read again under its lock is not held; read
    // as a move reads, a group's journal met first
    try {
      move(false, [this] { load(recno_); });
    } catch (...) {
      if (!had) table_->unlockRecord(recno);
      throw;
    }
  }
  return ok;
}

bool Area::lockFile() {
  commit();
  const bool had = table_->fileLocked();
  bool ok = table_->lockFile();
  if (ok && !eof_) {
    try {
      move(false, [this] { load(recno_); });
    } catch (...) {
      if (!had) table_->unlockAll();
      throw;
    }
  }
  return ok;
}

void Area::unlock(std::uint32_t recno) {
  if (recno == recno_) commit();
  table_->unlockRecord(recno);
}

void Area::release(std::uint32_t recno) noexcept {
  if (recno == recno_ && dirty_) discard();
  try {
    table_->unlockRecord(recno);
  } catch (...) {
  }
}

void Area::unlockAll() {
  std::exception_ptr err;
  try {
    endBulk();
  } catch (...) {
    err = std::current_exception();
    // The record that could not be written is given up, and a section
    // stopped before its end ends now; every lock goes back all the same.
    discard();
    try {
      endBulk();
    } catch (...) {
    }
  }
  try {
    table_->unlockAll();
  } catch (...) {
    if (!err) err = std::current_exception();
  }
  if (err) std::rethrow_exception(err);
}

bool Area::beginBulk() {
  commit();
  for (int met = 0;; ++met) {
    try {
      return beginBulkOnce();
    } catch (const JournalMet&) {
      // nothing of the section was begun
      if (met == kMeetings) throw;
    }
    meetJournal();
  }
}

bool Area::beginBulkOnce() {
  if (table_->inBulk()) return true;
  if (table_->exclusive()) {
    table_->beginBulk();
    return true;
  }
  const bool hadFile = table_->fileLocked();
  if (!lockFile()) return false;
  // A section that cannot begin gives back every lock it took here: the
  // append lock and the file lock (unless held before).
  struct Release {
    Area& a;
    bool hadFile;
    bool began = false, done = false;
    ~Release() {
      if (done) return;
      a.endBulkChange();
      try {
        if (began) a.table_->endBulk();
      } catch (...) {
        // nothing of the section was cached yet; the append lock went back
      }
      try {
        if (!hadFile) a.table_->unlockAll();
      } catch (...) {
      }
    }
  } release{*this, hadFile};
  // The append lock before the indexes, as appends take them.
  table_->beginBulk();
  release.began = true;
  auto locks = lockIndexes();
  // The whole section is one change: its entries may go into the index
  // pages (and the index be marked as in a change) at any read of a tag.
  beginBulkChange();
  const std::vector<idx::IndexFile*> bad = indexFiles(true);
  if (!bad.empty()) rebuildLocked(bad);
  bulkLocks_ = std::move(locks);
  release.done = true;
  return true;
}

// A shared section is a change of the table from its start (the stamp made
// odd under the index locks, before any index is marked), so that a process
// killed in the section leaves its index to be found by the next writer or
// reader. The change ends with the section (endBulk), after its records and
// count are written and its indexes committed under the append lock: a
// rebuild elsewhere reads the count only once the new records stand or are
// taken back.
void Area::beginBulkChange() {
  if (bulkChange_ || table_->exclusive() || !table_->inBulk()) return;
  table_->beginChange();
  bulkChange_ = true;
}

void Area::endBulkChange() noexcept {
  if (!bulkChange_) return;
  bulkChange_ = false;
  table_->endChange();
}

void Area::endBulk() {
  commit();
  if (!table_->inBulk()) return;
  auto locks = std::move(bulkLocks_);
  bulkLocks_.clear();
  // Puts the waiting entries in place; a file found with a damaged page on
  // the way is made again from the table (its write lock is held).
  auto settle = [this](bool sharedOnly) {
    bool bad = false;
    for (idx::IndexFile* f : indexFiles(false)) {
      if (sharedOnly && f->mode() != idx::OpenMode::Shared) continue;
      try {
        f->settle();
      } catch (const idx::DamagedError&) {
        bad = true;
      }
    }
    if (bad) rebuildLocked(indexFiles(true));
  };
  // A shared section's new entries go into the index pages (marked as in a
  // change on disk) before its records reach the table file: a process killed
  // before that leaves both unchanged.
  {
    struct Ended {
      Area& a;
      ~Ended() { a.endBulkChange(); }
    } ended{*this};
    Change change(*table_);
    try {
      settle(true);
      table_->flush();  // records and count first, then the indexes
    } catch (...) {
      // the indexes could not take the section, or its records could not be
      // written: they are not written (not now, nor at a later end or close)
      table_->giveUpBulk();
      throw;
    }
    // still in the section: what the indexes cannot take is taken back
    // under its append lock
    try {
      commitNew(locks, nullptr);
    } catch (...) {
      table_->giveUpBulk();
      throw;
    }
  }
  table_->endBulk();
  table_->awaitWalks();
  // An exclusive open's indexes take the section's new entries now, after
  // its records were stored: when they cannot, the records stand and the
  // index, found damaged, is made again from the table at its next use (or
  // by the next first opener).
  try {
    settle(false);
  } catch (...) {
    table_->markIndexesStale();
  }
}

void Area::setFilter(std::string_view text) {
  std::string t = trim(text);
  if (t.empty()) return clearFilter();
  setFilter(ws_.compile(t));
}

void Area::setFilter(Expr cond) {
  commit();
  filter_ = std::move(cond);
}

void Area::clearFilter() {
  commit();
  filter_ = Expr{};
}

void Area::setRelation(Area& child, std::string_view keyText) { setRelation(child, ws_.compile(trim(keyText))); }

void Area::setRelation(Area& child, Expr key) {
  if (&child == this) throw core::ArgumentError("relation", alias_ + ": a table cannot be related to itself");
  relations_.push_back({&child, std::move(key)});
  moved();
}

void Area::clearRelations() { relations_.clear(); }

// ================================================================ Workspace

Workspace::Workspace() = default;

Workspace::~Workspace() {
  for (auto& a : areas_)
    if (a) {
      try {
        a->finish();
      } catch (...) {
      }
    }
  areas_.clear();
}

Expr Workspace::compile(std::string_view text, bool stored) const {
  if (!compiler_) throw core::Error(core::ErrorKind::Other, "compile", "no expression compiler for \"" + std::string(text) + "\"");
  return compiler_(text, stored);
}

void Workspace::useExpressions(expr::Context& ctx) {
  compiler_ = [&ctx](std::string_view text, bool stored) {
    expr::Options opt;
    opt.restricted = stored || ctx.restricted;
    expr::Expr e = expr::Expr::compile(text, opt);
    return Expr{std::string(text), [e, &ctx] { return e.eval(ctx); }};
  };
}

bool Workspace::Tables::deleted() {
  Area* a = ws_.current();
  return a && a->deleted();
}
long Workspace::Tables::recno() {
  Area* a = ws_.current();
  return a ? static_cast<long>(a->recno()) : 0;
}
bool Workspace::Tables::eof() {
  Area* a = ws_.current();
  return !a || a->eof();
}
bool Workspace::Tables::bof() {
  Area* a = ws_.current();
  return !a || a->bof();
}
bool Workspace::Tables::found() {
  Area* a = ws_.current();
  return a && a->found();
}
std::string Workspace::Tables::alias(int n) {
  Area* a = ws_.area(n == 0 ? ws_.selected_ : n);
  return a ? a->alias() : std::string();
}
void Workspace::Tables::fieldGet(int pos, core::Value& out) {
  Area* a = ws_.current();
  if (!a) throw core::ArgumentError("FIELDGET", "no table in use");
  a->get(pos, out);
}
int Workspace::Tables::fcount() {
  Area* a = ws_.current();
  return a ? a->fieldCount() : 0;
}
std::string Workspace::Tables::fieldName(int pos) {
  Area* a = ws_.current();
  if (!a || pos < 1 || pos > a->fieldCount()) return {};
  return a->field(pos).name;
}
long Workspace::Tables::recCount() {
  Area* a = ws_.current();
  return a ? static_cast<long>(a->recCount()) : 0;
}

int Workspace::lowestFree() const {
  for (std::size_t i = 0; i < areas_.size(); ++i)
    if (!areas_[i]) return static_cast<int>(i) + 1;
  return static_cast<int>(areas_.size()) + 1;
}

Area& Workspace::open(const std::string& path, std::string_view alias, Share share, int number) {
  std::string al = core::UPPER(trim(alias));
  if (al.empty()) {
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    al = core::UPPER(name);
  }
  if (number <= 0) number = lowestFree();
  if (Area* other = find(al); other && other->number() != number)
    throw core::ArgumentError("open table", path + ": alias " + al + " is already in use");
  if (area(number)) close(number);
  // a group's journal is met below, through the area, its indexes in step
  auto t = TableJournal::openUnsettled(path, share);
  if (static_cast<std::size_t>(number) > areas_.size()) areas_.resize(static_cast<std::size_t>(number));
  auto a = std::unique_ptr<Area>(new Area(*this, number, al, std::move(t)));
  Area& ref = *a;
  areas_[static_cast<std::size_t>(number - 1)] = std::move(a);
  ++layout_;
  selected_ = number;
  try {
    // A group's journal met is waited for or settled before anything is
    // read; on a shared open before the index too, which a group under way
    // may hold: what keeps the open waiting is the group. (Alone with the
    // table, the settle writes through the index.)
    const bool met = !ref.table().inBulk() && Area::foreignFlag(ref.table().journalFlagSeen());
    if (met && !ref.table().exclusive()) ref.meetJournal();
    if (autoIndex_) ref.openProductionIndex();
    if (met && ref.table().exclusive()) ref.meetJournal();
    ref.goTop();
  } catch (...) {
    areas_[static_cast<std::size_t>(number - 1)].reset();
    ++layout_;
    throw;
  }
  return ref;
}

Area& Workspace::openForSettle(const std::string& path) {
  const int number = lowestFree();
  auto t = Table::open(path, Share::Shared);
  if (static_cast<std::size_t>(number) > areas_.size()) areas_.resize(static_cast<std::size_t>(number));
  auto a = std::unique_ptr<Area>(new Area(*this, number, "_SETTLE" + std::to_string(number), std::move(t)));
  Area& ref = *a;
  areas_[static_cast<std::size_t>(number - 1)] = std::move(a);
  ++layout_;
  try {
    ref.openProductionIndex();
  } catch (...) {
    areas_[static_cast<std::size_t>(number - 1)].reset();
    ++layout_;
    throw;
  }
  return ref;
}

void Workspace::close(int n) {
  Area* a = area(n);
  if (!a) return;
  std::exception_ptr err;
  try {
    a->finish();
  } catch (...) {
    err = std::current_exception();
  }
  for (auto& p : areas_)
    if (p)
      std::erase_if(p->relations_, [a](const Area::Relation& r) { return r.child == a; });
  areas_[static_cast<std::size_t>(n - 1)].reset();
  ++layout_;
  if (err) std::rethrow_exception(err);
}

void Workspace::close(std::string_view alias) {
  if (Area* a = find(alias)) close(a->number());
}

void Workspace::closeAll(const std::function<void(const std::string&, const std::exception&)>& failed) {
  std::exception_ptr err;
  for (std::size_t i = 0; i < areas_.size(); ++i) {
    if (!areas_[i]) continue;
    const std::string alias = areas_[i]->alias_;
    try {
      close(static_cast<int>(i) + 1);
    } catch (const std::exception& e) {
      if (!err) err = std::current_exception();
      if (failed) failed(alias, e);
    } catch (...) {
      if (!err) err = std::current_exception();
    }
  }
  areas_.clear();
  selected_ = 1;
  ++layout_;
  if (err) std::rethrow_exception(err);
}

Area* Workspace::find(std::string_view alias) const {
  std::string a = trim(alias);
  for (auto& p : areas_)
    if (p && core::iequal(p->alias_, a)) return p.get();
  return nullptr;
}

Area& Workspace::at(std::string_view alias) const {
  if (Area* a = find(alias)) return *a;
  throw core::Error(core::ErrorKind::Other, "select", "no table open under the alias " + std::string(alias));
}

Area* Workspace::area(int n) const {
  if (n < 1 || static_cast<std::size_t>(n) > areas_.size()) return nullptr;
  return areas_[static_cast<std::size_t>(n - 1)].get();
}

Area& Workspace::select(std::string_view alias) {
  Area* a = find(alias);
  if (!a) throw core::ArgumentError("select", "alias " + std::string(alias) + " not found");
  selected_ = a->number();
  return *a;
}

Area& Workspace::select(int n) {
  if (n < 1) n = lowestFree();
  selected_ = n;
  Area* a = area(n);
  if (!a) throw core::ArgumentError("select", "work area " + std::to_string(n) + " is not in use");
  return *a;
}

AreaState Workspace::save() const {
  AreaState s;
  s.area = selected_;
  if (Area* a = current()) {
    s.order = a->order();
    s.recno = a->recno();
  }
  return s;
}

void Workspace::restore(const AreaState& s) {
  selected_ = s.area;
  Area* a = current();
  if (!a) return;
  a->setOrder(s.order);
  a->goTo(s.recno);
}

core::Value Workspace::eval(Area& a, const Expr& e) {
  struct Keep {
    int& sel;
    int old;
    ~Keep() { sel = old; }
  } keep{selected_, selected_};
  selected_ = a.number();
  return e.fn();
}

int Workspace::areaOf(std::string_view alias) const {
  Area* a = find(alias);
  return a ? a->number() : 0;
}

int Workspace::fieldPos(int n, std::string_view name) const {
  Area* a = area(n);
  return a ? a->fieldPos(name) : 0;
}

void Workspace::getField(int n, int pos, core::Value& out) const {
  Area* a = area(n);
  if (!a) throw core::ArgumentError("field", "work area " + std::to_string(n) + " is not in use");
  a->get(pos, out);
}

void Workspace::putField(int n, int pos, const core::Value& v) {
  Area* a = area(n);
  if (!a) throw core::ArgumentError("assign field", "work area " + std::to_string(n) + " is not in use");
  a->put(pos, v);
}

}  // namespace dbf
