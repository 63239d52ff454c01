// A group: changes of several records, in one table or several (in one
// directory or several), that every station sees whole or not at all. The
// model is a rollback journal.
//
// The journal. Each table of a group has a journal beside it,
// "<table path>.jrn", holding the group's identity, the table that holds
// the group's done mark (the first table the group took, its "mark table")
// and the image of each record of the group in that table as it stood
// before the group (its before-image). The mark table's journal also names
// every other table of the group. A group goes through these states:
//   intent     every record's image is written and flushed in its table's
//              journal before the record's first change;
//   changing   before its first change of a table the group sets the
//              table's journal flag (header bytes 24..27, beside the change
//              stamp) to the group's tag, under the table's change lock;
//   done       after its last change, one flushed write of the done mark in
//              the mark table's journal: the commit point;
//   settled    the flags are cleared and the journals removed, the mark
//              table's last.
// A group is rolled back (every record of it written from its image)
// when it is not done: by rollBack(), or by whoever meets it after its
// process died. A journal that could not be removed stays correct: it still
// says done, or still holds the images.
//
// Locks. While a group lives, its process holds the journal lock of each of
// its tables (a lock byte of the table file), taken before the table's
// journal is written; a settle holds it too. A journal that holds a group
// while nobody holds that lock is hot: its group's process died, or left it
// (a Group destroyed neither committed nor rolled back). The caller holds
// the lock of every record of the group (or the file lock, or the table
// exclusively) from before add() until the group ends.
//
// The rule every station follows. A table whose flag is set by a group of
// another process is not read or changed until that group is over: an open
// (Workspace::open), every move of an area (a look), every change (the
// change lock's read of the stamp reads the flag too) and every append
// meeting such a flag waits for the table's journal lock, at most the
// process's limit of lock waits (core::fio::setLockWaitLimit; then
// core::ErrorKind::Lock naming the journal), and settles the journal it
// finds hot before it goes on: trusting the mark table's journal, a done
// group is kept and one not done is rolled back on this table from its
// images; then the flag is cleared and the journal removed. So every station
// reaches the same answer whichever table it meets first, nobody changes a
// record of a dead group before it is settled, and a later change is never
// rolled back. A settle takes no record lock: by the rule, nobody can write
// a record of the group meanwhile. A table of a group without its flag set
// was never changed by it: it is not rolled back, and its journal goes at
// the next group on it. A move never returns a record of a group that is
// not done: the group sets its flag with a new change stamp before its
// first change, and a move that finds at its end the stamp moved since its
// look, or the flag of another process's group set (Table::readingHolds),
// is made again from where it began, meeting the group first. So the
// records of a group that one move reads are all from before the group or
// all from after it.
//
// A journal that cannot be settled is told, naming the journal
// (core::Error with its path): its header or content damaged while its
// table's flag is set (a journal cut short before its flush had no change
// made yet: nothing to roll back, and it is removed), or the mark table's
// journal gone (with its table, or alone) while the table is flagged: the
// outcome is never guessed. Until then the table is neither read nor
// changed. The mark table's
// own journal stays while another table's still holds the group (that
// table met later finds the group's outcome there), and while a table of
// the group is gone: the mark table is read and changed, and a new group on
// it is told with the journal's path until that table is back.
//
// Waits. A group waits for a table's journal lock only when the table's
// path orders after every journal lock its process holds (it takes them in
// path order when it adds them in one call); otherwise it tries once and
// fails with core::ErrorKind::Lock naming the journal. So two groups never
// wait for each other without bound. A station never waits for a journal
// lock while it holds index or change locks: a change meeting a flag lets
// go of them first and starts again after the settle.
//
// Keep a group short: from its first change to its end, readers and writers
// of its tables elsewhere wait for it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dbf {

class Area;

// What meeting a table's journal did (Area::settled() after an open).
enum class Settled {
  Nothing,     // no group was left on the table
  Finished,    // the group left was done: its changes stay
  RolledBack,  // the group left was not done: this table's records of it were rolled back
};

// The journal beside a table: "<table path>.jrn".
std::string journalPath(const std::string& tablePath);

class Group {
public:
  Group();
  // Lets go of the journal locks and writes nothing. A group neither
  // committed nor rolled back is left hot: the next station to meet one of
  // its tables (this process too) rolls it back there.
  ~Group();
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  struct Record {
    Area* area;
    std::uint32_t recno;
  };

  // Takes records into the group: their images as the file holds them now,
  // written and flushed (one write and one flush a journal), before any of
  // them is changed. The areas stay open until the group ends; each record
  // is held by the caller (its lock, the file lock or an exclusive open:
  // core::ErrorKind::Lock otherwise, with nothing taken). A record taken
  // already is passed over. A table new to the group has its journal lock
  // taken first (tables taken in one call in path order), and a group left
  // on it settled, with the other tables whose journals still hold that
  // group: each through an area of this workspace open on it, exclusive or
  // shared (its record and state kept), else through a shared open of its
  // own. Throws when the records cannot be taken: nothing of them
  // was changed, and the group goes on as it stood (the caller rolls it
  // back, or commits what it changed before).
  void add(const std::vector<Record>& records);
  void add(Area& a, std::uint32_t recno) { add({{&a, recno}}); }

  // The changes. Each takes its record first when it is not in the group
  // (one flush: take records up front where they are known). A change that
  // fails throws as the area's write does (the record as it was): the group
  // is then rolled back by the caller.
  // The current record of a, changed by put(), written (Area::save()).
  void save(Area& a);
  // The record marked deleted / recalled.
  void remove(Area& a, std::uint32_t recno);
  void recall(Area& a, std::uint32_t recno);
  // A new record: appended marked deleted with the fields fill() puts (its
  // own write, before the group has it: a process killed there leaves a
  // deleted record nobody reads), taken into the group, then recalled: a
  // group rolled back leaves it deleted. The area keeps its other record
  // locks. Returns its number. Many new records are better appended marked
  // deleted with the area first (Area::appendBlank, their fields,
  // Area::deleteRecord), held, taken in one add() and recalled.
  std::uint32_t append(Area& a, const std::function<void()>& fill);

  // The commit point: the group's tables flushed, then the done mark written
  // and flushed in the mark table's journal. Returns once the mark is
  // written: the group is done, and every station sees all of it. Then the
  // flags are cleared and the journals removed; a failure there is left to
  // the next meeting, which finds the group done. When the mark cannot be
  // written the group is rolled back and the failure thrown (as rollBack()
  // when that fails too). A group with no change commits without a mark.
  void commit();
  // Writes every record of the group back from its image, then clears the
  // flags and removes the journals. When a write fails, the group is left
  // hot (rolled back by its next meeting) and the failure thrown.
  void rollBack();

  enum class State {
    Empty,       // nothing taken yet
    Intent,      // records taken, nothing changed
    Changing,    // a table's flag set: changes under way
    Done,        // the done mark written
    Settled,     // over: committed or rolled back
    Left,        // a failure left it hot, to its next meeting
  };
  State state() const;

private:
  friend struct JournalSide;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Deletes the records (each an area and a record number, held by the
// caller; one deleted already is passed over) as one group: returns when
// every delete is written and the group done; throws when it is not done,
// with the error that stopped it, the group rolled back (or left to its
// next meeting when that cannot be written).
void deleteAllOrNone(const std::vector<std::pair<Area*, std::uint32_t>>& records);

// deleteAllOrNone's mirror: recalls the records (one live already is passed
// over). A group of new records that must stand together is written marked
// deleted, then recalled this way (or see Group::append).
void recallAllOrNone(const std::vector<std::pair<Area*, std::uint32_t>>& records);

}  // namespace dbf
