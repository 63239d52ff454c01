// The group: a rollback journal per table, one done mark (dbf/group.hpp
// tells the rule; journal.hpp the file format). Here: the journal locks this
// process holds, the settle of a journal met on a table, and the group's
// steps.
#include "dbf/group.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/listing.hpp"
#include "dbf/workspace.hpp"
#include "journal.hpp"

namespace dbf {

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- this process's journal locks

// The groups live in this process (and its settles under way), by their
// tags, and the journal locks it holds. A forked child starts with none.
struct Registry {
  long pid = 0;
  std::vector<std::uint32_t> tags;
  struct Held {
    std::pair<std::uint64_t, std::uint64_t> file;
    std::string order;  // the table's path, for the order of waits
  };
  std::vector<Held> held;
};

Registry& registry() {
  static Registry r;
  const long pid = static_cast<long>(::getpid());
  if (r.pid != pid) r = Registry{pid, {}, {}};
  return r;
}

// A tag counted as this process's while the object lives.
class OurTag {
public:
  explicit OurTag(std::uint32_t tag) : tag_(tag) { registry().tags.push_back(tag); }
  ~OurTag() {
    auto& tags = registry().tags;
    if (auto it = std::find(tags.begin(), tags.end(), tag_); it != tags.end()) tags.erase(it);
  }
  OurTag(const OurTag&) = delete;
  OurTag& operator=(const OurTag&) = delete;

private:
  std::uint32_t tag_;
};

std::string canonical(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) p = path;
  return p.lexically_normal().string();
}

std::string folderOf(const std::string& path) { return fs::path(canonical(path)).parent_path().string(); }

// The path of a table as a journal in folder `dir` names it: from there,
// so that a station that reaches the share by another path finds it.
std::string named(const std::string& table, const std::string& dir) {
  const fs::path rel = fs::path(canonical(table)).lexically_relative(dir);
  return rel.empty() ? canonical(table) : rel.string();
}
// The table a journal at jpath names.
std::string resolved(const std::string& jpath, const std::string& name) {
  const fs::path p(name);
  if (p.is_absolute()) return p.lexically_normal().string();
  return (fs::path(folderOf(jpath)) / p).lexically_normal().string();
}

// The journal lock of one table, held by this process while the object
// lives (unless given up to a group).
class JournalLock {
public:
  explicit JournalLock(Table& t) : t_(t) {}
  ~JournalLock() { release(); }
  JournalLock(const JournalLock&) = delete;
  JournalLock& operator=(const JournalLock&) = delete;

  // Waits for it when the table orders after every journal lock this
  // process holds, else tries once: a wait never closes a circle. A group
  // waits after the stations waiting for it already.
  void take(bool forGroup = false) {
    auto& reg = registry();
    const auto file = t_.fileId();
    const std::string journal = journalPath(t_.path());
    if (std::any_of(reg.held.begin(), reg.held.end(), [&](const Registry::Held& h) { return h.file == file; }))
      throw core::Error(core::ErrorKind::Lock, "settle journal", journal, EDEADLK,
                        journal + ": its lock is held by this process");
    const std::string order = canonical(t_.path());
    const bool mayWait = std::all_of(reg.held.begin(), reg.held.end(), [&](const Registry::Held& h) { return h.order < order; });
    if (mayWait) {
      t_.waitJournalLock(forGroup);
    } else if (!t_.tryLockJournal()) {
      throw core::Error(core::ErrorKind::Lock, "settle journal", journal, EAGAIN,
                        journal + ": held by another process, while this one holds a journal after it");
    }
    reg.held.push_back({file, order});
    held_ = true;
  }
  void release() noexcept {
    if (!held_) return;
    held_ = false;
    t_.unlockJournal();
    auto& held = registry().held;
    const auto file = t_.fileId();
    if (auto it = std::find_if(held.begin(), held.end(), [&](const Registry::Held& h) { return h.file == file; });
        it != held.end())
      held.erase(it);
  }
  bool held() const { return held_; }

private:
  Table& t_;
  bool held_ = false;
};

// ---------------------------------------------------------------- journal files

// The journal's bytes; "" when there is none.
std::string readJournal(const std::string& path) {
  // a journal another station wrote is read past this machine's cache
  const int fd = core::fio::openShared(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    throw core::IoError("read journal", path, errno);
  }
  std::string bytes;
  struct stat st {};
  int err = 0;
  if (core::fio::fstat(fd, &st) != 0) {
    err = errno;
  } else {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    const ssize_t got = core::fio::preadFull(fd, bytes.data(), bytes.size(), 0);
    if (got < 0) err = errno;
    else bytes.resize(static_cast<std::size_t>(got));
  }
  core::fio::close(fd);
  if (err) throw core::IoError("read journal", path, err);
  return bytes;
}

void forgetFolder(const std::string& path) {
  const std::string dir = fs::path(path).parent_path().string();
  core::listing::forget(dir.empty() ? std::string(".") : dir);
}

// Removes a journal: true when it is gone.
bool removeJournal(const std::string& path) noexcept {
  const bool gone = core::fio::unlink(path.c_str()) == 0 || errno == ENOENT;
  forgetFolder(path);
  return gone;
}

[[noreturn]] void damaged(const std::string& journal, const std::string& what) {
  throw core::FormatError("settle journal", journal, what);
}

// Whether the journal at jpath holds the group id; cannot: its table (and
// the journal with it) is gone, so that nobody can tell.
enum class Holds { No, Yes, Cannot };
Holds holds(const std::string& table, std::uint64_t id) {
  const std::string jpath = journalPath(table);
  const std::string bytes = readJournal(jpath);
  if (bytes.empty()) {
    const int there = core::fio::exists(table.c_str());
    if (there < 0) throw core::IoError("settle journal", table, errno);
    return there == 0 ? Holds::Cannot : Holds::No;
  }
  const journal::Content c = journal::decode(bytes);
  return c.header && c.id == id ? Holds::Yes : Holds::No;
}

// ---------------------------------------------------------------- settling a table's journal

struct PartSettled {
  Settled outcome = Settled::Nothing;
  // (the mark table's) the tables whose journals still hold its group: the
  // mark table's journal stays for them
  std::vector<std::string> holding;
};

// Settles the part of a's table in the group its journal holds, under the
// table's journal lock (taken here unless held): trusting the mark table's
// journal, a group not done that flagged the table is rolled back there
// from its images (through a, or an area of the workspace with the
// production index when a has none), the flag cleared and the journal
// removed (the mark table's once no other journal holds the group).
PartSettled settlePart(Area& a, bool lockHeld, const std::function<bool(std::uint32_t, std::string_view)>& write) {
  Table& t = a.table();
  const std::string jpath = journalPath(t.path());
  JournalLock lock(t);
  if (!lockHeld) lock.take();
  PartSettled r;
  const std::uint32_t flag = t.journalFlag();
  const std::string bytes = readJournal(jpath);
  if (bytes.empty()) {
    // A flag without a journal: its group is over (the journal went first,
    // and the flag's clearing failed). An empty one was cut short at once.
    if (flag != 0) {
      t.clearJournalFlag();
      removeJournal(jpath);
    }
    return r;
  }
  const journal::Content c = journal::decode(bytes);
  if (!c.header || !c.hasMark) {
    // Cut short before its first flush: its group changed nothing. With the
    // flag set it is not that: the images are lost.
    if (flag != 0) damaged(jpath, "the journal of a group whose changes are under way cannot be read");
    removeJournal(jpath);
    return r;
  }
  const std::uint32_t tag = journal::tagOf(c.id);
  const bool ownMark = c.markTable.empty();
  bool done = c.done;
  if (!ownMark) {
    const std::string markTable = resolved(jpath, c.markTable);
    const journal::Content m = journal::decode(readJournal(journalPath(markTable)));
    const bool holdsGroup = m.header && m.id == c.id;
    done = holdsGroup && m.done;
    // The mark table's journal is written and flushed before any table is
    // flagged, and goes after every other: while this one holds a group
    // that flagged the table, so does it. Without it the outcome is not
    // known, and nothing is guessed.
    if (!holdsGroup && flag == tag) {
      const int there = core::fio::exists(markTable.c_str());
      if (there < 0) throw core::IoError("settle journal", markTable, errno);
      damaged(jpath, there == 0 ? "the table " + markTable + ", which holds the group's done mark, is missing"
                                : "the journal of " + markTable + ", which holds the group's done mark, is missing");
    }
  }
  if (flag == tag && !done) {
    // the first image of each record is the one from before the group
    std::vector<const journal::Image*> images;
    for (const journal::Image& im : c.images) {
      if (im.bytes.size() != t.recordLength() || im.recno == 0)
        damaged(jpath, "an image of record " + std::to_string(im.recno) + " does not fit the table");
      if (std::none_of(images.begin(), images.end(), [&](const journal::Image* p) { return p->recno == im.recno; }))
        images.push_back(&im);
    }
    OurTag ours(tag);
    for (const journal::Image* im : images) write(im->recno, im->bytes);
  }
  if (flag != 0) t.clearJournalFlag();
  r.outcome = done ? Settled::Finished : Settled::RolledBack;
  if (!ownMark) {
    removeJournal(jpath);
    return r;
  }
  for (const std::string& name : c.tables) {
    const std::string table = resolved(jpath, name);
    Holds h = Holds::Cannot;
    try {
      h = holds(table, c.id);
    } catch (const core::Error&) {
      // unreadable now: the mark stays for it
    }
    if (h != Holds::No) r.holding.push_back(table);
  }
  if (r.holding.empty()) removeJournal(jpath);
  return r;
}

}  // namespace

// The area's private side for the settle and the group.
struct JournalSide {
  // The settle of a's table, writing through a (its record and state kept),
  // or through an area of the workspace with the production index when a
  // has none.
  static PartSettled settle(Area& a, bool lockHeld) {
    // the area's record and its state, kept from the first write on
    std::optional<Area::Kept> kept;
    struct Resume {
      Area& a;
      std::optional<Area::Kept>& kept;
      ~Resume() {
        if (kept) a.resume(*kept);
      }
    } resume{a, kept};
    Area* writer = &a;
    int temp = 0;
    struct Close {
      Workspace& ws;
      int& n;
      ~Close() {
        if (n == 0) return;
        try {
          ws.close(n);
        } catch (...) {
          // nothing of the area is left to write
        }
      }
    } close{a.ws_, temp};
    bool staleIndexes = false;
    auto write = [&](std::uint32_t recno, std::string_view image) {
      if (!kept) {
        kept = a.keep();
        a.dirty_ = a.isNew_ = a.pending_ = false;
        if (!a.cdx_ && core::fio::exists(a.productionPath().c_str()) == 1) {
          // the index others use follows the table
          if (a.table().exclusive()) {
            staleIndexes = true;
          } else {
            const int sel = a.ws_.selected();
            writer = &a.ws_.openForSettle(a.table().path());
            temp = writer->number();
            a.ws_.setSelected(sel);
          }
        }
      }
      return writer->writeImage(recno, image);
    };
    PartSettled r = settlePart(a, lockHeld, write);
    if (staleIndexes) a.table().markIndexesStale();
    if (kept) writer->table().awaitWalks();
    return r;
  }

  // The record's image as the group journaled it (null: not in the group).
  static const std::string* imageOf(Group& g, Area& a, std::uint32_t recno);

  // A group's journal left on a table that another table's journal names:
  // settled through an area of the workspace open on it, exclusive or
  // shared (a second open of a table held exclusive is refused), else
  // through one opened for it.
  static void settleOther(Workspace& ws, const std::string& table, const std::string& naming) {
    // one with its production index open keeps the index in step
    Area* held = nullptr;
    const std::string path = canonical(table);
    for (int n = 1; n <= ws.areaSlots(); ++n)
      if (Area* a = ws.area(n); a && canonical(a->table().path()) == path && (!held || (!held->cdx_ && a->cdx_)))
        held = a;
    if (held) {
      settle(*held, false);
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
      settle(*other, false);
    } catch (...) {
      try {
        ws.close(n);
      } catch (...) {
      }
      throw;
    }
    ws.close(n);
  }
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

void Area::meetJournal() { settled_ = JournalSide::settle(*this, false).outcome; }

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

bool journalOurs(std::uint32_t tag) noexcept {
  const auto& tags = registry().tags;
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// ================================================================ Group

struct Group::Impl {
  struct Part {
    Area* area = nullptr;  // whose open holds the journal lock
    Table* table = nullptr;
    std::string path, journal;
    JournalLock lock;
    int fd = -1;  // the journal, open for the group
    std::uint64_t end = 0;  // where the next frames go (0: nothing written yet)
    bool listed = false;  // named in the mark table's journal
    bool made = false;  // the journal's file was made by the group, its folder not yet flushed
    bool flagged = false;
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
  std::optional<OurTag> ours;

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

  // Lets go of every journal and its lock; writes nothing.
  void release() noexcept {
    for (auto& p : parts) {
      if (p->fd >= 0) core::fio::close(p->fd);
      p->fd = -1;
      p->lock.release();
    }
    ours.reset();
  }

  // Removes the journals, the mark table's last (only once every other is
  // gone); a failure leaves them to the next meeting.
  void removeJournals() noexcept {
    bool others = true;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      Part& p = *parts[i];
      if (p.fd >= 0) core::fio::close(p.fd);
      p.fd = -1;
      if (p.end > 0 || p.listed || !p.images.empty()) others = removeJournal(p.journal) && others;
    }
    if (parts.empty()) return;
    Part& m = mark();
    if (m.fd >= 0) core::fio::close(m.fd);
    m.fd = -1;
    if (others) removeJournal(m.journal);
  }

  void checkOpen(const char* what) const {
    if (state.over() || state.step() == GroupState::Step::Done)
      throw core::Error(core::ErrorKind::Other, what, "the group is over");
  }

  void flag(Part& p) {
    if (p.flagged) return;
    p.table->setJournalFlag(tag);
    p.flagged = true;
    state.flagged();
  }

  // Writes every record of the flagged tables from its image; false, with
  // the failure in err, when a write failed.
  bool rollBackRecords(std::exception_ptr& err) noexcept {
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      Part& p = **it;
      if (!p.flagged) continue;
      Area& a = *p.area;
      a.discard();
      const Area::Kept kept = a.keep();
      try {
        std::vector<std::uint32_t> seen;
        for (const journal::Image& im : p.images) {
          if (std::find(seen.begin(), seen.end(), im.recno) != seen.end()) continue;
          seen.push_back(im.recno);
          a.writeImage(im.recno, im.bytes);
        }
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

  // The flags cleared, the journals removed, the locks let go.
  void finish() noexcept {
    for (auto& p : parts) {
      if (!p->flagged) continue;
      try {
        p->table->clearJournalFlag();
      } catch (...) {
        // the flag stays: its next meeting finds the journal gone, or the
        // group's outcome in it
      }
    }
    removeJournals();
    release();
  }
};

const std::string* JournalSide::imageOf(Group& g, Area& a, std::uint32_t recno) {
  Group::Impl::Part* p = g.impl_->partOf(a.table());
  if (!p) return nullptr;
  for (const journal::Image& im : p->images)
    if (im.recno == recno) return &im.bytes;
  return nullptr;
}

Group::Group() : impl_(std::make_unique<Impl>()) {}

Group::~Group() {
  Impl& g = *impl_;
  const auto step = g.state.step();
  if (step == GroupState::Step::Done || step == GroupState::Step::Settled) return;
  if (step != GroupState::Step::Left) g.state.left();
  // left hot: an exclusive open of this process meets it at its next move
  for (auto& p : g.parts)
    if (p->flagged) p->table->journalLeft();
}

Group::State Group::state() const {
  switch (impl_->state.step()) {
    case GroupState::Step::Empty: return State::Empty;
    case GroupState::Step::Intent: return State::Intent;
    case GroupState::Step::Changing: return State::Changing;
    case GroupState::Step::Done: return State::Done;
    case GroupState::Step::Settled: return State::Settled;
    case GroupState::Step::Left: break;
  }
  return State::Left;
}

void Group::add(const std::vector<Record>& records) {
  Impl& g = *impl_;
  g.checkOpen("group");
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
    if (b == batches.end()) {
      b = batches.insert(batches.end(), Batch{r.area, part, {}, t.recordCount(true)});
    }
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
  std::sort(fresh.begin(), fresh.end(),
            [](const Batch* x, const Batch* y) { return canonical(x->area->table().path()) < canonical(y->area->table().path()); });
  for (Batch* b : fresh) {
    auto part = std::make_unique<Impl::Part>(*b->area);
    part->lock.take(true);
    if (!g.ours) g.ours.emplace(g.tag);
    // A new journal in one call when none is there (whatever flag stands
    // without one is over, and the group's own takes its place).
    part->fd = core::fio::openShared(part->journal.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (part->fd < 0 && errno != EEXIST) throw core::IoError("write journal", part->journal, errno);
    part->made = part->fd >= 0;
    if (part->fd < 0) {
      PartSettled left = JournalSide::settle(*b->area, true);
      if (!left.holding.empty()) {
        // the group left here holds the done mark its other tables need
        for (const std::string& other : left.holding) JournalSide::settleOther(b->area->workspace(), other, part->journal);
        left = JournalSide::settle(*b->area, true);
        if (!left.holding.empty())
          damaged(part->journal, "its group's journal of " + left.holding.front() + " is not settled");
      }
    }
    forgetFolder(part->journal);
    b->part = part.get();
    g.parts.push_back(std::move(part));
  }
  // The frames of each journal: the header and the mark table first in a
  // journal begun now; the mark table's journal names every other table.
  Impl::Part& m = g.mark();
  std::vector<std::string> out(g.parts.size());
  auto indexOf = [&](const Impl::Part* p) {
    for (std::size_t i = 0; i < g.parts.size(); ++i)
      if (g.parts[i].get() == p) return i;
    return g.parts.size();
  };
  for (std::size_t i = 0; i < g.parts.size(); ++i) {
    Impl::Part& p = *g.parts[i];
    if (p.end == 0)
      out[i] = journal::header(g.id) + journal::frame(g.id, 'M', i == 0 ? std::string() : named(m.path, folderOf(p.journal)));
  }
  std::vector<Impl::Part*> listing;
  for (std::size_t i = 1; i < g.parts.size(); ++i)
    if (!g.parts[i]->listed || m.end == 0) {
      out[0] += journal::frame(g.id, 'T', named(g.parts[i]->path, folderOf(m.journal)));
      listing.push_back(g.parts[i].get());
    }
  std::vector<std::pair<Impl::Part*, journal::Image>> taken;
  std::string rec;
  for (const Batch& b : batches) {
    Table& t = b.part->table ? *b.part->table : b.area->table();
    rec.resize(t.recordLength());
    for (std::uint32_t recno : b.recnos) {
      // as the file holds it (never a copy kept between looks)
      t.readRecords(recno, 1, rec.data());
      out[indexOf(b.part)] += journal::recordFrame(g.id, recno, rec);
      taken.push_back({b.part, {recno, rec}});
    }
  }
  // one write and one flush a journal, before any of the records changes
  for (std::size_t i = 0; i < g.parts.size(); ++i) {
    Impl::Part& p = *g.parts[i];
    if (out[i].empty()) continue;
    if (p.fd < 0) {
      p.fd = core::fio::openShared(p.journal.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (p.end == 0 ? O_TRUNC : 0), 0666);
      if (p.fd < 0) throw core::IoError("write journal", p.journal, errno);
      forgetFolder(p.journal);
      p.made = true;
    }
    if (core::fio::pwriteFull(p.fd, out[i].data(), out[i].size(), static_cast<off_t>(p.end)) != 0)
      throw core::IoError("write journal", p.journal, errno);
  }
  for (std::size_t i = 0; i < g.parts.size(); ++i)
    if (!out[i].empty() && core::fio::fsync(g.parts[i]->fd) != 0)
      throw core::IoError("write journal", g.parts[i]->journal, errno);
  // a journal made now is found after a loss of power too
  for (auto& p : g.parts)
    if (p->made) {
      if (core::fio::syncParent(p->journal) != 0) throw core::IoError("write journal", p->journal, errno);
      p->made = false;
    }
  for (std::size_t i = 0; i < g.parts.size(); ++i) g.parts[i]->end += out[i].size();
  for (Impl::Part* p : listing) p->listed = true;
  for (auto& [p, im] : taken) p->images.push_back(std::move(im));
  g.state.journaled(taken.size());
}

void Group::save(Area& a) {
  Impl& g = *impl_;
  g.checkOpen("group");
  if (a.eof() || a.isNew_ || a.pending_)
    throw core::ArgumentError("group", a.table().path() + ": no record of the file to write (a new one is appended)");
  const std::uint32_t recno = a.recno_;
  add(a, recno);
  g.flag(*g.partOf(a.table()));
  a.save();
  g.state.changed();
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
  g.checkOpen("group");
  add(a, recno);
  g.flag(*g.partOf(a.table()));
  mark(a, recno, true);
  g.state.changed();
}

void Group::recall(Area& a, std::uint32_t recno) {
  Impl& g = *impl_;
  g.checkOpen("group");
  add(a, recno);
  g.flag(*g.partOf(a.table()));
  mark(a, recno, false);
  g.state.changed();
}

std::uint32_t Group::append(Area& a, const std::function<void()>& fill) {
  Impl& g = *impl_;
  g.checkOpen("group");
  a.appendBlank(true);
  try {
    fill();
  } catch (...) {
    a.discard();
    throw;
  }
  // the new record's one write, marked deleted: nobody reads it
  a.deleteRecord();
  const std::uint32_t recno = a.recno();
  recall(a, recno);
  return recno;
}

void Group::commit() {
  Impl& g = *impl_;
  g.checkOpen("commit group");
  if (g.state.step() != GroupState::Step::Changing) {
    // nothing changed: nothing to mark
    g.removeJournals();
    g.release();
    g.state.settled(false);
    return;
  }
  std::exception_ptr err;
  try {
    // the changes reach the disk before the mark that makes them the group's
    for (auto& p : g.parts)
      if (p->flagged) p->table->sync();
    const std::string mark = journal::doneMark(g.id);
    Impl::Part& m = g.mark();
    if (core::fio::pwriteFull(m.fd, mark.data(), mark.size(), static_cast<off_t>(journal::kMarkAt)) != 0)
      throw core::IoError("commit group", m.journal, errno);
  } catch (...) {
    err = std::current_exception();
  }
  if (err) {
    // not done: rolled back now, or left to the next meeting
    std::exception_ptr back;
    if (g.rollBackRecords(back)) {
      g.finish();
      g.state.settled(true);
    } else {
      g.state.left();
    }
    std::rethrow_exception(err);
  }
  // The mark is in the file: the group is done for every station. Its flush
  // failing leaves it so (the engine's writes are a killed process's to
  // keep, not a machine's that loses power).
  (void)core::fio::fsync(g.mark().fd);
  g.state.done();
  g.finish();
  g.state.settled(false);
}

void Group::rollBack() {
  Impl& g = *impl_;
  if (g.state.over()) return;
  if (g.state.step() == GroupState::Step::Done) throw core::Error(core::ErrorKind::Other, "roll back group", "the group is done");
  std::exception_ptr err;
  if (!g.rollBackRecords(err)) {
    g.state.left();
    std::rethrow_exception(err);
  }
  g.finish();
  g.state.settled(true);
}

// ---------------------------------------------------------------- all or none

namespace {

void markAllOrNone(bool deleted, const std::vector<std::pair<Area*, std::uint32_t>>& records) {
  std::vector<Group::Record> all;
  for (auto [area, recno] : records) all.push_back({area, recno});
  if (all.empty()) return;
  Group g;
  auto rollBack = [&g] {
    try {
      g.rollBack();
    } catch (...) {
      // left to the next meeting, which rolls it back
    }
  };
  try {
    // taken first: a group left on a table is settled before its records
    // are read
    g.add(all);
    for (const Group::Record& r : all) {
      // a record marked so already is passed over
      const std::string* now = JournalSide::imageOf(g, *r.area, r.recno);
      if (now && !now->empty() && ((*now)[0] == '*') == deleted) continue;
      if (deleted) g.remove(*r.area, r.recno);
      else g.recall(*r.area, r.recno);
    }
  } catch (...) {
    rollBack();
    throw;
  }
  g.commit();
}

}  // namespace

void deleteAllOrNone(const std::vector<std::pair<Area*, std::uint32_t>>& records) { markAllOrNone(true, records); }

void recallAllOrNone(const std::vector<std::pair<Area*, std::uint32_t>>& records) { markAllOrNone(false, records); }

}  // namespace dbf
