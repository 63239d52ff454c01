// A group delete (or recall), all or none as the next open of each table
// sees it. What follows is said of a delete; a recall is its mirror: the
// group's records are recalled, and one left unsettled is done when every
// record stands recalled as the group left it, else deleted back.
//
// Before the first delete, every table of the group gets a journal beside
// it ("<table>.del") naming every record of the group, in whichever table,
// with the record as it stood; it is written and flushed under a lock on the
// journal that the deleting process holds until the group ends. When the
// group ends (done, or undone now), the journals are emptied; an empty or
// missing journal is no group. A journal left with records in it (a process
// killed, or an undo that could not be written) is settled by the next open
// of its table (Workspace::open, before the first read), by what the records
// hold, not by what the journal says: when every record of the group stands
// deleted as the group left it, the delete was done (the group tells done
// only once every delete went through); otherwise it was told failed, or
// never told, and this table's records of the group are recalled. Both
// answers hold for every table of the group, whichever table is opened
// first, because an undo never makes all of them deleted and a done group
// is never undone. A record changed since (not as the group left it) is
// left alone.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/checksum.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/listing.hpp"
#include "dbf/workspace.hpp"
#include "group.hpp"
#include "lock.hpp"

namespace dbf {

namespace {

// The journal's signature tells the group's kind.
constexpr char kMagic[8] = {'Z', 'N', 'G', 'R', 'O', 'U', 'P', '1'};
constexpr char kMagicRecall[8] = {'Z', 'N', 'G', 'R', 'O', 'U', 'P', 'R'};

// What a group does to each of its records.
enum class Kind { Delete, Recall };
char markOf(Kind k) { return k == Kind::Delete ? '*' : ' '; }
// The journal's lock byte: held by the process whose group is at work.
constexpr off_t kJournalLock = 0;

struct Entry {
  std::string file;  // the table's name when it lies beside the journal, else its path
  std::uint32_t recno = 0;
  std::string image;  // the record as it stood before the group
};

std::string dirOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string nameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
bool get32(std::string_view& in, std::uint32_t& v) {
  if (in.size() < 4) return false;
  v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[static_cast<std::size_t>(i)]);
  in.remove_prefix(4);
  return true;
}

std::string encode(Kind kind, const std::vector<Entry>& entries) {
  std::string out(kind == Kind::Delete ? kMagic : kMagicRecall, sizeof kMagic);
  put32(out, static_cast<std::uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    put32(out, static_cast<std::uint32_t>(e.file.size()));
    out += e.file;
    put32(out, e.recno);
    put32(out, static_cast<std::uint32_t>(e.image.size()));
    out += e.image;
  }
  put32(out, core::crc32(out));
  return out;
}

// False for a journal cut short (its writer died before the flush, and
// nothing of the group was deleted then) or not one at all.
bool decode(std::string_view bytes, Kind& kind, std::vector<Entry>& out) {
  if (bytes.size() < sizeof kMagic + 8) return false;
  if (bytes.substr(0, sizeof kMagic) == std::string_view(kMagic, sizeof kMagic)) kind = Kind::Delete;
  else if (bytes.substr(0, sizeof kMagic) == std::string_view(kMagicRecall, sizeof kMagicRecall)) kind = Kind::Recall;
  else return false;
  std::string_view crc = bytes.substr(bytes.size() - 4);
  std::uint32_t sum = 0;
  if (!get32(crc, sum) || sum != core::crc32(bytes.substr(0, bytes.size() - 4))) return false;
  std::string_view in = bytes.substr(sizeof kMagic, bytes.size() - sizeof kMagic - 4);
  std::uint32_t n = 0;
  if (!get32(in, n)) return false;
  for (std::uint32_t i = 0; i < n; ++i) {
    Entry e;
    std::uint32_t len = 0;
    if (!get32(in, len) || in.size() < len) return false;
    e.file.assign(in.substr(0, len));
    in.remove_prefix(len);
    if (!get32(in, e.recno) || !get32(in, len) || in.size() < len) return false;
    e.image.assign(in.substr(0, len));
    in.remove_prefix(len);
    out.push_back(std::move(e));
  }
  return in.empty();
}

// The record as the group left it: marked (deleted, or recalled), its
// fields as they stood.
bool leftByGroup(Kind kind, const std::string& now, const std::string& image) {
  return now.size() == image.size() && !now.empty() && now[0] == markOf(kind) &&
         std::memcmp(now.data() + 1, image.data() + 1, now.size() - 1) == 0;
}

// Gives the current record of a back the mark it had before the group.
void undo(Kind kind, Area& a) {
  if (kind == Kind::Delete) a.recall();
  else a.deleteRecord();
}

// The listing a set being opened keeps of the file's directory.
std::string listedDir(const std::string& path) {
  std::string dir = dirOf(path);
  if (dir.size() > 1) dir.pop_back();
  return dir.empty() ? std::string(".") : dir;
}
void forgetListing(const std::string& path) { core::listing::forget(listedDir(path)); }

std::string readRecord(Table& t, std::uint32_t recno) {
  std::string rec(t.recordLength(), ' ');
  if (!t.readRecord(recno, rec.data())) return {};
  return rec;
}

// Empties a journal: its group is over. A failure leaves it for the next
// open, which finds the group's records as they are and settles them the same.
void empty(int fd) noexcept { (void)core::fio::ftruncate(fd, 0); }

// Settles the group of the journal fd (its lock held) on a's table: true when
// the journal could be emptied.
bool settleLocked(Area& a, int fd, const std::string& journal) {
  struct stat st {};
  if (core::fio::fstat(fd, &st) != 0) return false;
  if (st.st_size == 0) return true;
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  const ssize_t got = core::fio::preadFull(fd, bytes.data(), bytes.size(), 0);
  if (got < 0) return false;
  bytes.resize(static_cast<std::size_t>(got));
  Kind kind = Kind::Delete;
  std::vector<Entry> entries;
  if (!decode(bytes, kind, entries)) {
    empty(fd);
    return true;
  }
  Table& own = a.table();
  const std::string dir = dirOf(journal);
  auto ownEntry = [&](const Entry& e) {
    return e.file.find('/') == std::string::npos ? e.file == nameOf(own.path()) : e.file == own.path();
  };
  // Every record of the group as it is now, this table's and the others'.
  own.recordCount(true);
  bool allDone = true;
  std::map<std::string, std::unique_ptr<Table>> others;
  for (const Entry& e : entries) {
    if (!allDone) break;
    std::string now;
    if (ownEntry(e)) {
      now = readRecord(own, e.recno);
    } else {
      const std::string path = e.file.find('/') == std::string::npos ? dir + e.file : e.file;
      auto& t = others[path];
      if (!t) t = Table::open(path, Share::Shared);
      now = readRecord(*t, e.recno);
    }
    allDone = leftByGroup(kind, now, e.image);
  }
  others.clear();
  if (!allDone) {
    for (const Entry& e : entries) {
      if (!ownEntry(e) || !leftByGroup(kind, readRecord(own, e.recno), e.image)) continue;
      const bool had = own.isLocked(e.recno) || own.fileLocked();
      if (!had && !a.lock(e.recno, true)) return false;
      struct Release {
        Area& a;
        std::uint32_t recno;
        bool had;
        ~Release() {
          if (!had) a.release(recno);
        }
      } release{a, e.recno, had};
      a.goTo(e.recno);
      undo(kind, a);
    }
  }
  return core::fio::ftruncate(fd, 0) == 0;
}

// A table's journal, open and locked for this process's group.
struct Journal {
  std::string path;
  Area* area = nullptr;
  int fd = -1;
  bool written = false;  // this group's write to it began
  Journal() = default;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  ~Journal() {
    if (fd >= 0) core::fio::close(fd);  // the lock goes with it
  }
};

[[noreturn]] void journalError(const std::string& path) {
  throw core::IoError("delete records", path, errno);
}

}  // namespace

std::string groupJournalPath(const std::string& tablePath) { return tablePath + ".del"; }

void settleGroupDelete(Area& a) noexcept {
  const std::string path = groupJournalPath(a.table().path());
  // a set being opened knows its directories: most tables never had a group
  if (core::listing::kindOf(listedDir(path), nameOf(path)) == core::listing::Kind::Missing) return;
  // An open asks the server where a stat may answer from this machine's
  // cache: one call for a table that never had a group.
  const int fd = core::fio::openShared(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (core::fio::fstat(fd, &st) != 0 || st.st_size == 0) {
    core::fio::close(fd);
    return;
  }
  try {
    // held: the group's process is at work and settles it itself
    if (lock::tryLock(fd, F_WRLCK, kJournalLock, 1)) settleLocked(a, fd, path);
  } catch (...) {
    // left for the next open
  }
  core::fio::close(fd);
}

namespace {

void changeAllOrNone(Kind kind, const std::vector<std::pair<Area*, std::uint32_t>>& records) {
  if (records.empty()) return;
  // The records as they stand (one already marked so is not the group's).
  std::vector<Entry> entries;
  std::vector<std::pair<Area*, std::uint32_t>> group;
  std::map<std::string, Area*> tables;
  for (auto [area, recno] : records) {
    std::string now = readRecord(area->table(), recno);
    if (now.empty() || now[0] == markOf(kind)) continue;
    const std::string& path = area->table().path();
    tables.emplace(path, area);
    entries.push_back({path, recno, std::move(now)});
    group.emplace_back(area, recno);
  }
  if (group.empty()) return;
  // Tables of one directory are named without it, so that another process
  // finds them from its own path to the journal.
  if (std::all_of(entries.begin(), entries.end(), [&](const Entry& e) { return dirOf(e.file) == dirOf(entries[0].file); }))
    for (Entry& e : entries) e.file = nameOf(e.file);
  const std::string bytes = encode(kind, entries);
  // One journal a table, taken in the order of their paths (two groups
  // never wait for each other), written and flushed before any delete.
  std::vector<std::unique_ptr<Journal>> journals;
  try {
    for (auto& [tablePath, area] : tables) {
      auto j = std::make_unique<Journal>();
      j->path = groupJournalPath(tablePath);
      j->area = area;
      j->fd = core::fio::openShared(j->path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (j->fd < 0) journalError(j->path);
      journals.push_back(std::move(j));
      Journal& jr = *journals.back();
      lock::waitLock(jr.fd, kJournalLock, 1);
      // a group left unsettled on this table goes first
      if (!settleLocked(*area, jr.fd, jr.path))
        throw core::IoError("delete records", jr.path + ": an earlier delete of records is not settled");
      forgetListing(jr.path);
    }
    for (auto& j : journals) {
      j->written = true;
      if (core::fio::pwriteFull(j->fd, bytes.data(), bytes.size(), 0) != 0) journalError(j->path);
      if (core::fio::fsync(j->fd) != 0) journalError(j->path);
    }
  } catch (...) {
    // nothing deleted: a journal written in part names records as they stand
    for (auto& j : journals)
      if (j->written) empty(j->fd);
    throw;
  }
  std::size_t gone = 0;
  try {
    for (; gone < group.size(); ++gone) {
      auto [area, recno] = group[gone];
      area->goTo(recno);
      if (kind == Kind::Delete) area->deleteRecord();
      else area->recall();
    }
  } catch (...) {
    // Undone now under the locks still held; an undo that cannot be
    // written leaves the journals to the next open of each table, which
    // undoes what still stands as the group left it.
    bool undone = true;
    for (std::size_t i = 0; i < gone; ++i) {
      try {
        group[i].first->goTo(group[i].second);
        undo(kind, *group[i].first);
        undone = undone && group[i].first->deleted() == (kind == Kind::Recall);
      } catch (...) {
        undone = false;
      }
    }
    if (undone)
      for (auto& j : journals) empty(j->fd);
    throw;
  }
  for (auto& j : journals) empty(j->fd);
}

}  // namespace

void deleteAllOrNone(const std::vector<std::pair<Area*, std::uint32_t>>& records) {
  changeAllOrNone(Kind::Delete, records);
}

void recallAllOrNone(const std::vector<std::pair<Area*, std::uint32_t>>& records) {
  changeAllOrNone(Kind::Recall, records);
}

}  // namespace dbf
