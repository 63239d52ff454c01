// The settle of a group's journal met on a table (settle.hpp).
#include "settle.hpp"

#include <algorithm>
#include <exception>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "journal.hpp"
#include "journal_locks.hpp"
#include "table_journal.hpp"

namespace dbf {

namespace {

using journal::damaged;

// Whether the journal of table holds group id: yes, no, or it cannot be
// told (the table gone with it, or its journal unreadable).
enum class Holds { No, Yes, Cannot };
Holds holds(const std::string& table, std::uint64_t id) noexcept {
  try {
    const std::string bytes = journal::read(journalPath(table));
    if (bytes.empty()) {
      const int there = core::fio::exists(table.c_str());
      return there == 1 ? Holds::No : Holds::Cannot;
    }
    const journal::Content c = journal::decode(bytes);
    if (!c.sound()) return Holds::Cannot;
    return c.id == id && c.self == journal::fileName(table) ? Holds::Yes : Holds::No;
  } catch (const std::exception&) {
    return Holds::Cannot;
  }
}

// The tables named by a mark table's journal whose journals still hold its
// group.
std::vector<std::string> holding(const std::string& jpath, const journal::Content& c) {
  std::vector<std::string> out;
  for (const std::string& name : c.tables) {
    const std::string table = journal::resolved(jpath, name);
    if (holds(table, c.id) != Holds::No) out.push_back(table);
  }
  return out;
}

// Whether the group is done, as the mark table's journal says once its
// bytes are on the disk: told when that journal does not hold the group.
bool doneByMark(const std::string& jpath, const journal::Content& c) {
  const std::string markTable = journal::resolved(jpath, c.markTable);
  const std::string mpath = journalPath(markTable);
  const std::string bytes = journal::read(mpath, true);
  if (bytes.empty()) {
    const int there = core::fio::exists(markTable.c_str());
    if (there < 0) throw core::IoError("settle journal", markTable, errno);
    damaged(jpath, there == 0 ? "the table " + markTable + ", which holds the group's done mark, is missing"
                              : "the journal of " + markTable + ", which holds the group's done mark, is missing");
  }
  const journal::Content m = journal::decode(bytes);
  if (!m.sound()) damaged(jpath, "the journal of " + markTable + ", which holds the group's done mark: " + m.problem);
  if (m.id != c.id || !m.markTable.empty() || m.self != journal::fileName(markTable))
    damaged(jpath, "the journal of " + markTable + ", which holds the group's done mark, is missing");
  return m.done;
}

// The flag cleared and on the disk: only then may the journal go.
void clearFlag(Table& t) {
  TableJournal::clearFlag(t);
  t.sync();
}

}  // namespace

void TableSettleWriter::write(std::uint32_t recno, std::string_view image) {
  if (!wrote_) {
    // the indexes are stale from the first record written past them
    TableJournal::indexesStale(t_);
    wrote_ = true;
  }
  t_.writeRecord(recno, image.data());
}

void TableSettleWriter::flush() { t_.sync(); }

PartSettled settleJournal(Table& t, bool lockHeld, SettleWriter& w) {
  const std::string jpath = journalPath(t.path());
  JournalLock lock(t);
  if (!lockHeld) lock.take();
  PartSettled r;
  const std::uint32_t flag = t.journalFlag();
  // with the flag set, the journal's bytes as the disk holds them
  const std::string bytes = journal::read(jpath, flag != 0);
  if (flag == 0) {
    // The table holds no change of a group: a journal beside it is over
    // here (or was cut short before its group changed anything).
    if (bytes.empty()) return r;
    const journal::Content c = journal::decode(bytes);
    if (c.sound() && c.markTable.empty() && c.self == journal::fileName(t.path())) r.holding = holding(jpath, c);
    if (r.holding.empty()) journal::remove(jpath);
    return r;
  }
  if (bytes.empty()) damaged(jpath, "the table is flagged by a group whose journal is missing");
  const journal::Content c = journal::decode(bytes);
  if (!c.sound()) damaged(jpath, c.problem);
  if (c.self != journal::fileName(t.path())) damaged(jpath, "the journal of another table (" + c.self + ")");
  const std::uint32_t tag = journal::tagOf(c.id);
  if (flag != tag) damaged(jpath, "the journal of another group than the one the table is flagged by");
  const bool ownMark = c.markTable.empty();
  const bool done = ownMark ? c.done : doneByMark(jpath, c);
  if (!done) {
    // the first image of each record is the one from before the group;
    // every one checked before the first is written
    if (c.images.empty()) damaged(jpath, "the journal holds no record of the group");
    const std::uint32_t count = t.recordCount(true);
    std::vector<const journal::Image*> images;
    for (const journal::Image& im : c.images) {
      if (im.bytes.size() != t.recordLength() || im.recno == 0 || im.recno > count)
        damaged(jpath, "an image of record " + std::to_string(im.recno) + " does not fit the table");
      if (std::none_of(images.begin(), images.end(), [&](const journal::Image* p) { return p->recno == im.recno; }))
        images.push_back(&im);
    }
    OurTag ours(tag);
    for (const journal::Image* im : images) w.write(im->recno, im->bytes);
    w.flush();
  }
  clearFlag(t);
  r.outcome = done ? Settled::Finished : Settled::RolledBack;
  if (ownMark) r.holding = holding(jpath, c);
  if (r.holding.empty()) journal::remove(jpath);
  return r;
}

}  // namespace dbf
