// An area meeting a group's journal on its table (dbf/group.hpp): the
// settle (settle.hpp) written through the area, its record and state kept,
// with its index files in step; and the steps of an area a group takes
// (Group uses these and the area's public steps, nothing else).
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/workspace.hpp"
#include "journal.hpp"
#include "settle.hpp"
#include "table_journal.hpp"

namespace dbf {

namespace {

// A file's bytes written so far flushed to the disk, through a descriptor
// of its own.
void flushFile(const std::string& path, const char* op) {
  const int fd = core::fio::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw core::IoError(op, path, errno);
  const int rc = core::fio::fsync(fd);
  const int err = errno;
  core::fio::close(fd);
  if (rc != 0) throw core::IoError(op, path, err);
}

}  // namespace

// The writer of a settle through an area: the area itself, or (a shared
// open without its production index, where one exists) an area of the
// workspace opened for it with that index, so that the index others use
// follows the table; an exclusive open without it marks it stale. The
// area's record and state are kept from the first write and stand again at
// the end.
struct Area::Settler : SettleWriter {
  explicit Settler(Area& a) : a(a) {}
  ~Settler() override {
    if (kept) a.resume(*kept);
    if (temp == 0) return;
    try {
      a.ws_.close(temp);
    } catch (...) {
      // nothing of the area is left to write
    }
  }
  Settler(const Settler&) = delete;
  Settler& operator=(const Settler&) = delete;

  void write(std::uint32_t recno, std::string_view image) override {
    if (!kept) {
      kept = a.keep();
      a.dirty_ = a.isNew_ = a.pending_ = false;
      if (!a.cdx_ && core::fio::exists(a.productionPath().c_str()) == 1) {
        if (a.table().exclusive()) {
          TableJournal::indexesStale(a.table());
        } else {
          const int sel = a.ws_.selected();
          writer = &a.ws_.openForSettle(a.table().path());
          temp = writer->number();
          a.ws_.setSelected(sel);
        }
      }
    }
    writer->writeImage(recno, image);
  }
  void flush() override { writer->syncFiles(); }

  Area& a;
  Area* writer = &a;
  int temp = 0;
  std::optional<Area::Kept> kept;
};

bool Area::foreignFlag(std::uint32_t flag) { return flag != 0 && !journalOurs(flag); }

bool Area::metJournal(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const JournalMet&) {
    return true;
  } catch (...) {
    return false;
  }
}

void Area::meetJournal() { settled_ = settleThrough(false); }

Settled Area::settleThrough(bool lockHeld, std::vector<std::string>* holding) {
  PartSettled r;
  {
    Settler w(*this);
    r = settleJournal(*table_, lockHeld, w);
    TableJournal::settled(*table_);
    if (w.kept) w.writer->table().awaitWalks();
  }
  if (holding) *holding = std::move(r.holding);
  return r.outcome;
}

// A group's journal left on a table that another table's journal names:
// settled through an area of the workspace open on it, exclusive or shared
// (a second open of a table held exclusive is refused), else through one
// opened for it.
void Area::settleOther(Workspace& ws, const std::string& table, const std::string& naming) {
  // one with its production index open keeps the index in step
  Area* held = nullptr;
  const std::string path = journal::canonical(table);
  for (int n = 1; n <= ws.areaSlots(); ++n)
    if (Area* a = ws.area(n); a && journal::canonical(a->table().path()) == path && (!held || (!held->cdx_ && a->cdx_)))
      held = a;
  if (held) {
    held->meetJournal();
    return;
  }
  Area* other = nullptr;
  const int sel = ws.selected();
  try {
    other = &ws.openForSettle(table);
  } catch (const core::Error& e) {
    ws.setSelected(sel);
    core::Error told(e.kind(), "settle journal", naming, e.errnum(), naming + ": its group's table " + table + ": " + e.what());
    if (e.cause() == core::Cause::Missing) told.setCause(core::Cause::Damaged);
    throw told;
  }
  ws.setSelected(sel);
  const int n = other->number();
  try {
    other->meetJournal();
  } catch (...) {
    try {
      ws.close(n);
    } catch (...) {
    }
    throw;
  }
  ws.close(n);
}

void Area::settleForGroup() {
  std::vector<std::string> holding;
  settleThrough(true, &holding);
  if (holding.empty()) return;
  // the group left here holds the done mark its other tables need
  const std::string journal = journalPath(table_->path());
  for (const std::string& other : holding)
    settleOther(ws_, other, journal);
  settleThrough(true, &holding);
  if (!holding.empty()) journal::damaged(journal, "its group's journal of " + holding.front() + " is not settled");
}

Area::Kept Area::keep() const { return {buf_, orig_, recno_, eof_, bof_, found_, dirty_, isNew_, pending_}; }

void Area::resume(const Kept& k) noexcept {
  recno_ = k.recno;
  eof_ = k.eof;
  bof_ = k.bof;
  found_ = k.found;
  isNew_ = k.isNew;
  pending_ = k.pending;
  dirty_ = k.dirty;
  outOfSync();
  if (k.dirty || k.eof) {
    buf_ = k.buf;
    orig_ = k.orig;
    return;
  }
  // the record as the file holds it now
  try {
    if (load(k.recno)) return;
  } catch (...) {
  }
  buf_ = k.buf;
  orig_ = k.orig;
  recno_ = k.recno;
  eof_ = k.eof;
  dirty_ = false;
}

bool Area::writeImage(std::uint32_t recno, std::string_view image) {
  if (!load(recno))
    throw core::FormatError("settle journal", journalPath(table_->path()),
                            "record " + std::to_string(recno) + " of its group is beyond the table's end");
  if (image.size() != buf_.size() || std::memcmp(buf_.data(), image.data(), image.size()) == 0) return false;
  orig_ = buf_;
  std::memcpy(buf_.data(), image.data(), image.size());
  dirty_ = true;
  isNew_ = pending_ = false;
  const Step step = writeRecordAndKeys();
  dirty_ = false;
  if (step.error) {
    buf_ = orig_;
    std::rethrow_exception(step.error);
  }
  orig_ = buf_;
  return true;
}

void Area::syncFiles() {
  table_->sync();
  for (idx::IndexFile* f : indexFiles(false)) {
    // an exclusive open's pages are written first
    if (f->mode() == idx::OpenMode::Exclusive) f->flush();
    flushFile(f->path(), "flush index");
  }
  // the index others use, which a settle through another area may have written
  if (!cdx_) {
    const std::string p = productionPath();
    if (core::fio::exists(p.c_str()) == 1) flushFile(p, "flush index");
  }
}

}  // namespace dbf
