// The group's steps (dbf/group.hpp tells the rule): its journals written
// whole, its flags, the done mark and the rollback. The group stands above
// the areas and takes their steps; the settle of a journal it meets is the
// area's (area_journal.cpp, settle.cpp), the file format journal.cpp's.
#include "dbf/group.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "dbf/workspace.hpp"
#include "group_state.hpp"
#include "journal.hpp"
#include "journal_locks.hpp"
#include "table_journal.hpp"

namespace dbf {

struct Group::Impl {
  struct Part {
    Area* area = nullptr;  // whose open holds the journal lock
    Table* table = nullptr;
    std::string path, journal;
    JournalLock lock;
    std::uint32_t nonce = journal::newNonce();
    bool written = false;  // its journal written (or perhaps: a write that failed)
    bool flagged = false;  // its flag set (or perhaps: a write that failed) and not cleared since
    std::vector<journal::Image> images;  // as journaled, in order
    explicit Part(Area& a) : area(&a), table(&a.table()), path(a.table().path()), journal(journalPath(path)), lock(*table) {}
    bool has(std::uint32_t recno) const {
      return std::any_of(images.begin(), images.end(), [&](const journal::Image& im) { return im.recno == recno; });
    }
  };

  GroupState state;
  std::uint64_t id = 0;
  std::uint32_t tag = 0;
  std::vector<std::unique_ptr<Part>> parts;  // parts[0]: the mark table
  std::size_t listed = 0;  // the other tables the mark table's journal names
  std::optional<OurTag> ours;
  std::vector<Area*> areas;  // every area a step of the group touched
  std::exception_ptr afterDone;

  Impl() {
    std::random_device rd;
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    while (id == 0)
      id = (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^ now ^ (static_cast<std::uint64_t>(::getpid()) << 16);
    tag = journal::tagOf(id);
  }
  ~Impl() { release(); }

  Part* partOf(Table& t) {
    for (auto& p : parts)
      if (p->table == &t || p->table->fileId() == t.fileId()) return p.get();
    return nullptr;
  }
  Part& mark() { return *parts.front(); }

  void touch(Area& a) {
    if (std::find(areas.begin(), areas.end(), &a) == areas.end()) areas.push_back(&a);
  }
  // Every area the group touched as the file holds it: nothing of the
  // group is written by a later move or close.
  void discardAll() noexcept {
    for (Area* a : areas) a->discard();
  }

  // A step: allowed while the group goes on; one that throws leaves the
  // group failed and its areas as the file holds them.
  template <class F>
  auto step(const char* op, F&& f) {
    state.mayGo(op);
    try {
      return f();
    } catch (...) {
      state.failed();
      discardAll();
      throw;
    }
  }

  // Lets go of every journal lock; writes nothing.
  void release() noexcept {
    for (auto& p : parts) p->lock.release();
    ours.reset();
  }

  // Left hot (or done, its flags not all cleared) to the next meeting: the
  // locks let go at once, so that it may come (this process's own moves
  // included), and a table held exclusively told so, as it reads no flag.
  void leave() noexcept {
    state.left();
    for (auto& p : parts)
      if (p->flagged) TableJournal::left(*p->table);
    release();
  }

  // A table's flag set and flushed before its first change.
  void flag(Part& p) {
    if (p.flagged) return;
    p.flagged = true;  // perhaps set from here on: cleared at the end whatever happens
    TableJournal::setFlag(*p.table, tag);
    p.table->sync();
    state.flagged();
  }

  // Writes every record of the flagged tables from its image and flushes
  // them with their index files; false, with the failure in err, when a
  // step failed.
  bool rollBackRecords(std::exception_ptr& err) noexcept {
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      Part& p = **it;
      if (!p.flagged) continue;
      Area& a = *p.area;
      const Area::Kept kept = a.keep();
      try {
        std::vector<std::uint32_t> seen;
        for (const journal::Image& im : p.images) {
          if (std::find(seen.begin(), seen.end(), im.recno) != seen.end()) continue;
          seen.push_back(im.recno);
          a.writeImage(im.recno, im.bytes);
        }
        a.syncFiles();
        p.table->awaitWalks();
      } catch (...) {
        err = std::current_exception();
        a.resume(kept);
        return false;
      }
      a.resume(kept);
    }
    return true;
  }

  // The group's end on the disk: each flag cleared and flushed, then the
  // table's journal removed, the mark table's last (once every other is
  // gone); a journal whose flag could not be cleared stays. The locks are
  // let go. Returns the first failure (left to the next meeting).
  std::exception_ptr end() noexcept {
    std::exception_ptr err;
    const auto clear = [&](Part& p) {
      if (!p.flagged) return true;
      try {
        TableJournal::clearFlag(*p.table);
        p.table->sync();
        p.flagged = false;
        return true;
      } catch (...) {
        if (!err) err = std::current_exception();
        return false;
      }
    };
    const auto remove = [&](Part& p) {
      if (!p.written || journal::remove(p.journal)) return true;
      if (!err) err = std::make_exception_ptr(core::IoError("remove journal", p.journal, errno));
      return false;
    };
    bool others = true;
    for (std::size_t i = 1; i < parts.size(); ++i) others = clear(*parts[i]) && remove(*parts[i]) && others;
    if (!parts.empty() && clear(mark()) && others) remove(mark());
    release();
    return err;
  }

  // Not done, the mark's absence on the disk: rolled back now (every area
  // first given up), or left to the next meeting; err thrown.
  [[noreturn]] void notDone(std::exception_ptr err) {
    discardAll();
    std::exception_ptr back;
    if (rollBackRecords(back) && !end()) state.settled(true);
    else leave();
    std::rethrow_exception(err);
  }
};

struct GroupAccess {
  // The record's image as the group journaled it (null: not in the group).
  static const std::string* imageOf(Group& g, Area& a, std::uint32_t recno) {
    Group::Impl::Part* p = g.impl_->partOf(a.table());
    if (!p) return nullptr;
    for (const journal::Image& im : p->images)
      if (im.recno == recno) return &im.bytes;
    return nullptr;
  }
};

Group::Group() : impl_(std::make_unique<Impl>()) {}

Group::~Group() {
  Impl& g = *impl_;
  if (g.state.step() != GroupState::Step::Settled) g.leave();
}

Group::State Group::state() const {
  switch (impl_->state.step()) {
    case GroupState::Step::Empty: return State::Empty;
    case GroupState::Step::Intent: return State::Intent;
    case GroupState::Step::Changing: return State::Changing;
    case GroupState::Step::Done: return State::Done;
    case GroupState::Step::Settled: return State::Settled;
    case GroupState::Step::Failed: return State::Failed;
    case GroupState::Step::Left: break;
  }
  return State::Left;
}

std::exception_ptr Group::afterDone() const { return impl_->afterDone; }

void Group::add(const std::vector<Record>& records) {
  Impl& g = *impl_;
  g.step("group", [&] {
    for (const Record& r : records) g.touch(*r.area);
    // the records not in the group yet, by table
    struct Batch {
      Area* area;
      Impl::Part* part;  // null: a table new to the group
      std::vector<std::uint32_t> recnos;
      std::uint32_t count;  // the table's records
    };
    std::vector<Batch> batches;
    for (const Record& r : records) {
      Table& t = r.area->table();
      Impl::Part* part = g.partOf(t);
      if (part && part->has(r.recno)) continue;
      if (t.inBulk()) throw core::ArgumentError("group", t.path() + ": a bulk section is under way");
      if (!t.mayWrite(r.recno))
        throw core::Error(core::ErrorKind::Lock, "group", t.path() + ": record " + std::to_string(r.recno) + " is not locked");
      auto b = std::find_if(batches.begin(), batches.end(), [&](const Batch& x) {
        return &x.area->table() == &t || x.area->table().fileId() == t.fileId();
      });
      if (b == batches.end()) b = batches.insert(batches.end(), Batch{r.area, part, {}, t.recordCount(true)});
      if (r.recno == 0 || r.recno > b->count)
        throw core::ArgumentError("group", t.path() + ": no record " + std::to_string(r.recno));
      if (std::find(b->recnos.begin(), b->recnos.end(), r.recno) == b->recnos.end()) b->recnos.push_back(r.recno);
    }
    if (batches.empty()) return;
    // New tables join in the order of their paths: each journal lock taken
    // (a wait only after those held), and a group left on the table settled.
    std::vector<Batch*> fresh;
    for (Batch& b : batches)
      if (!b.part) fresh.push_back(&b);
    std::sort(fresh.begin(), fresh.end(), [](const Batch* x, const Batch* y) {
      return journal::canonical(x->area->table().path()) < journal::canonical(y->area->table().path());
    });
    for (Batch* b : fresh) {
      auto part = std::make_unique<Impl::Part>(*b->area);
      part->lock.take(true);
      if (!g.ours) g.ours.emplace(g.tag);
      b->area->settleForGroup();
      b->part = part.get();
      g.parts.push_back(std::move(part));
    }
    // the images, as the file holds the records now (never a copy kept
    // between looks)
    std::vector<std::vector<journal::Image>> added(g.parts.size());
    std::size_t taken = 0;
    std::string rec;
    for (const Batch& b : batches) {
      Table& t = *b.part->table;
      const auto at = static_cast<std::size_t>(
          std::find_if(g.parts.begin(), g.parts.end(), [&](const auto& p) { return p.get() == b.part; }) - g.parts.begin());
      rec.resize(t.recordLength());
      for (std::uint32_t recno : b.recnos) {
        t.readRecords(recno, 1, rec.data());
        added[at].push_back({recno, rec});
        ++taken;
      }
    }
    // Each journal that changes written whole, before any of the records
    // changes; the mark table's names every other table.
    Impl::Part& m = g.mark();
    const bool moreTables = g.listed + 1 < g.parts.size();
    for (std::size_t i = 0; i < g.parts.size(); ++i) {
      if (added[i].empty() && !(i == 0 && moreTables)) continue;
      Impl::Part& p = *g.parts[i];
      journal::Journal j;
      j.id = g.id;
      j.nonce = p.nonce;
      j.self = journal::fileName(p.path);
      if (i == 0) {
        for (std::size_t k = 1; k < g.parts.size(); ++k)
          j.tables.push_back(journal::named(g.parts[k]->path, journal::folderOf(m.journal)));
      } else {
        j.markTable = journal::named(m.path, journal::folderOf(p.journal));
      }
      j.images = p.images;
      j.images.insert(j.images.end(), added[i].begin(), added[i].end());
      p.written = true;
      journal::write(p.journal, journal::encode(j));
    }
    for (std::size_t i = 0; i < g.parts.size(); ++i)
      g.parts[i]->images.insert(g.parts[i]->images.end(), added[i].begin(), added[i].end());
    g.listed = g.parts.size() - 1;
    g.state.journaled(taken);
  });
}

void Group::save(Area& a) {
  Impl& g = *impl_;
  g.step("group", [&] {
    g.touch(a);
    if (!a.onFileRecord())
      throw core::ArgumentError("group", a.table().path() + ": no record of the file to write (a new one is appended)");
    const std::uint32_t recno = a.recno();
    add(a, recno);
    g.flag(*g.partOf(a.table()));
    a.save();
    g.state.changed();
  });
}

namespace {

void mark(Area& a, std::uint32_t recno, bool deleted) {
  a.goTo(recno);
  if (deleted) a.deleteRecord();
  else a.recall();
}

}  // namespace

void Group::remove(Area& a, std::uint32_t recno) {
  Impl& g = *impl_;
  g.step("group", [&] {
    g.touch(a);
    add(a, recno);
    g.flag(*g.partOf(a.table()));
    mark(a, recno, true);
    g.state.changed();
  });
}

void Group::recall(Area& a, std::uint32_t recno) {
  Impl& g = *impl_;
  g.step("group", [&] {
    g.touch(a);
    add(a, recno);
    g.flag(*g.partOf(a.table()));
    mark(a, recno, false);
    g.state.changed();
  });
}

std::uint32_t Group::append(Area& a, const std::function<void()>& fill) {
  Impl& g = *impl_;
  return g.step("group", [&] {
    g.touch(a);
    a.appendBlank(true);
    fill();
    // the new record's one write, marked deleted: nobody reads it
    a.deleteRecord();
    const std::uint32_t recno = a.recno();
    recall(a, recno);
    return recno;
  });
}

void Group::commit() {
  Impl& g = *impl_;
  g.state.mayGo("commit group");
  if (g.state.step() != GroupState::Step::Changing) {
    // nothing changed: nothing to mark; a journal left is its next
    // meeting's (no flag)
    (void)g.end();
    g.state.settled(false);
    return;
  }
  // the changes and their index files reach the disk before the mark that
  // makes them the group's
  try {
    for (auto& p : g.parts)
      if (p->flagged) p->area->syncFiles();
  } catch (...) {
    g.notDone(std::current_exception());
  }
  const std::string& mark = g.mark().journal;
  int err = 0;
  if (const journal::MarkWrite put = journal::writeMark(mark, g.id, true, err); put != journal::MarkWrite::Flushed) {
    const auto failure = std::make_exception_ptr(core::IoError("commit group", mark, err));
    // taken back on the disk: not done
    const journal::MarkWrite back = journal::writeMark(mark, g.id, false, err);
    if (back == journal::MarkWrite::Flushed) g.notDone(failure);
    // Taken back in the file, not on the disk: not done for any station, and
    // the next meeting flushes it before it trusts it. Not taken back: the
    // file holds what the mark's write left (a write refused is not in it),
    // and stations read the mark there.
    const bool stands = back == journal::MarkWrite::NotWritten &&
                        (put == journal::MarkWrite::Written || journal::markStands(mark, g.id) == 1);
    if (!stands) {
      g.discardAll();
      g.leave();
      std::rethrow_exception(failure);
    }
    g.afterDone = failure;
  }
  // The group is done for every station.
  g.state.done();
  const std::exception_ptr after = g.end();
  const bool left = after != nullptr;
  if (!g.afterDone) g.afterDone = after;
  if (!left) g.state.settled(false);
}

void Group::rollBack() {
  Impl& g = *impl_;
  if (g.state.over()) return;
  if (g.state.step() == GroupState::Step::Done) throw core::Error(core::ErrorKind::Other, "roll back group", "the group is done");
  g.discardAll();
  std::exception_ptr err;
  if (!g.rollBackRecords(err)) {
    g.leave();
    std::rethrow_exception(err);
  }
  if (std::exception_ptr e = g.end()) {
    g.leave();
    std::rethrow_exception(e);
  }
  g.state.settled(true);
}

// ---------------------------------------------------------------- all or none

namespace {

void markAllOrNone(bool deleted, const std::vector<std::pair<Area*, std::uint32_t>>& records) {
  std::vector<Group::Record> all;
  for (auto [area, recno] : records) all.push_back({area, recno});
  if (all.empty()) return;
  Group g;
  try {
    // taken first: a group left on a table is settled before its records
    // are read
    g.add(all);
    for (const Group::Record& r : all) {
      // a record marked so already is passed over
      const std::string* now = GroupAccess::imageOf(g, *r.area, r.recno);
      if (now && !now->empty() && ((*now)[0] == '*') == deleted) continue;
      if (deleted) g.remove(*r.area, r.recno);
      else g.recall(*r.area, r.recno);
    }
  } catch (...) {
    try {
      g.rollBack();
    } catch (...) {
      // left to the next meeting, which rolls it back
    }
    throw;
  }
  g.commit();
}

}  // namespace

void deleteAllOrNone(const std::vector<std::pair<Area*, std::uint32_t>>& records) { markAllOrNone(true, records); }

void recallAllOrNone(const std::vector<std::pair<Area*, std::uint32_t>>& records) { markAllOrNone(false, records); }

}  // namespace dbf
