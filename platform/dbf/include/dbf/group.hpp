// A group: changes of several records, in one table or several (in one
// directory or several), that every station sees whole or not at all. The
// model is a rollback journal.
//
// The journal. Each table of a group has a journal beside it,
// "<table path>.jrn", naming its table and holding the group's identity,
// the table that holds the group's done mark (the first table the group
// took, its "mark table") and the image of each record of the group in that
// table as it stood before the group (its before-image). The mark table's
// journal also names every other table of the group. Every frame of a
// journal carries a checksum salted with the journal's own nonce, and its
// header says where its last frame ends; a journal is always written whole
// (beside it, flushed, renamed over it, its folder flushed), so a journal
// is trusted only whole and only for its own table. A group goes through
// these states:
//   intent     every record's image is in its table's journal, written and
//              flushed, before the record's first change;
//   changing   before its first change of a table the group sets the
//              table's journal flag (header bytes 24..27, beside the change
//              stamp) to the group's tag, under the table's change lock,
//              and flushes it;
//   done       after its last change, the group's tables and their index
//              files flushed, then one write of the done mark in the mark
//              table's journal, flushed: the commit point;
//   settled    each flag cleared and flushed, then the table's journal
//              removed, the mark table's last.
// A group is rolled back (every record of it written from its image, the
// tables and their index files flushed) when it is not done: by rollBack(),
// by a step that failed, or by whoever meets it after its process died. A
// journal that could not be removed stays correct: it still says done, or
// still holds the images.
//
// A step that fails. Every step of a group (add, save, remove, recall,
// append, commit) that throws leaves every area the group touched as the
// file holds it: a change not written is given up there (Area::discard), so
// that no later move or close writes anything of a group told failed. The
// group is then failed (State::Failed): only rollBack() goes on, every other
// step throws core::Error. A group destroyed failed is left hot, as any
// group neither committed nor rolled back.
//
// Against a loss of power. A group told done (commit() returned) is whole on
// the disk: its records, their index files and its done mark were flushed
// before commit() returned. (A mark whose flush failed and that could not
// be taken back, see below, is on the disk once its next meeting flushes
// it, or needed no more once the flags' clearing is: afterDone() tells so.)
// A group told failed (a step or commit() threw) is absent from the disk
// once the journal that holds its images is gone:
// a rollback or settle flushes the tables and their index files before it
// clears and flushes the flags, and a journal goes only after its table's
// flag is cleared on the disk. A loss of power at any moment leaves either
// the group's journals and flags (its next meeting rolls it back, or keeps
// it when its done mark reached the disk) or their outcome on the disk:
// never half a group, and the index files agree with the tables. This holds
// for a device that carries out the flushes it confirms; a device that
// fails the done mark's write, every write after it and every read leaves
// the outcome with what it kept: a mark it refused to write and kept all
// the same makes the group told failed done.
//
// The done mark that cannot be flushed. When the mark's write or flush
// fails, the group takes the mark back (zeros written and flushed) and
// rolls back: commit() throws. When the zeros cannot be written, the file
// holds what the mark's write left: the mark written (its flush failed), or
// read back there, makes the group done for every station, and commit()
// returns as done, afterDone() telling the failure; a mark whose write
// failed and that is not read back is taken as not written (a write
// refused is not in the file), and the group is left hot. When the zeros
// are written but not flushed, the group is not done for any station and
// is left hot: its next meeting flushes the mark table's journal before it
// trusts it. A group left hot is told failed: commit() throws.
//
// Locks. While a group lives, its process holds the journal lock of each of
// its tables (a lock byte of the table file), taken before the table's
// journal is written; a settle holds it too. A journal that holds a group
// while nobody holds that lock is hot: its group's process died, or left it
// (a Group destroyed neither committed nor rolled back). The caller holds
// the lock of every record of the group (or the file lock, or the table
// exclusively) from before add() until the group ends. The flag and the
// journal lock are set and taken only inside the engine.
//
// The rule every station follows. A table whose flag is set by a group of
// another process is not read or changed until that group is over: an open
// (Workspace::open, and an exclusive Table::open), every move of an area (a
// look), every change (the change lock's read of the stamp reads the flag
// too) and every append meeting such a flag waits for the table's journal
// lock, at most the process's limit of lock waits
// (core::fio::setLockWaitLimit; then core::ErrorKind::Lock naming the
// journal), and settles the journal it finds hot before it goes on:
// trusting the mark table's journal (flushed first), a done group is kept
// and one not done is rolled back on this table from its images; then the
// flag is cleared and the journal removed. So every station reaches the same
// answer whichever table it meets first, nobody changes a record of a dead
// group before it is settled, and a later change is never rolled back. A
// settle takes no record lock: by the rule, nobody can write a record of
// the group meanwhile. A table of a group without its flag set was never
// changed by it: it is not rolled back, and its journal goes at the next
// group on it. Table::rebuild, zap and truncate refuse a table flagged by a
// group of this process (an exclusive open settled the others'). A move
// never returns a record of a group that is not done: the group sets its
// flag with a new change stamp before its first change, and a move that
// finds at its end the stamp moved since its look, or the flag of another
// process's group set (Table::readingHolds), is made again from where it
// began, meeting the group first. So the records of a group that one move
// reads are all from before the group or all from after it.
//
// A journal that cannot be settled is told, naming the journal
// (core::Error with its path), and nothing of it is applied, the flag kept:
// with the table's flag set, a journal missing, cut short, damaged (a frame
// that fails its checksum, bytes past its last frame, a done mark that is
// neither set nor clear), of the first format, of another table or of
// another group than the flag's, without the images a rollback needs, or
// whose mark table's journal is gone (with its table, or alone): the
// outcome is never guessed. Until then the table is neither read nor
// changed. The mark table's own journal stays while another table's still
// holds the group (that table met later finds the group's outcome there),
// and while a table of the group is gone: the mark table is read and
// changed, and a new group on it is told with the journal's path until
// that table is back.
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
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dbf {

class Area;

// What meeting a table's journal did (Area::settled() after an open): only
// what it did on this table.
enum class Settled {
  Nothing,     // no group's change was left on the table (its flag clear)
  Finished,    // the group left was done: its changes stay, the flag cleared
  RolledBack,  // the group left was not done: this table's records of it were rolled back
};

// The journal beside a table: "<table path>.jrn".
std::string journalPath(const std::string& tablePath);

class Group {
public:
  Group();
  // Lets go of the journal locks and writes nothing. A group neither
  // committed nor rolled back (failed included) is left hot: the next
  // station to meet one of its tables (this process too) rolls it back
  // there.
  ~Group();
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  struct Record {
    Area* area;
    std::uint32_t recno;
  };

  // Takes records into the group: their images as the file holds them now,
  // written and flushed (one journal written whole a table), before any of
  // them is changed. The areas stay open until the group ends; each record
  // is held by the caller (its lock, the file lock or an exclusive open:
  // core::ErrorKind::Lock otherwise). A record taken already is passed
  // over. A table new to the group has its journal lock taken first (tables
  // taken in one call in path order), and a group left on it settled, with
  // the other tables whose journals still hold that group: each through an
  // area of this workspace open on it, exclusive or shared (its record and
  // state kept), else through a shared open of its own. Throws when the
  // records cannot be taken: the group is failed (see above).
  void add(const std::vector<Record>& records);
  void add(Area& a, std::uint32_t recno) { add({{&a, recno}}); }

  // The changes. Each takes its record first when it is not in the group
  // (one flush: take records up front where they are known). A change that
  // fails throws as the area's write does (the record as it was), and the
  // group is failed.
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

  // The commit point: the group's tables and their index files flushed,
  // then the done mark written and flushed in the mark table's journal.
  // Returns once the group is done: every station sees all of it, and the
  // disk holds it. Then the flags are cleared and the journals removed;
  // when that fails, commit() returns all the same: state() stays Done and
  // the next meeting finds the group done and ends it. afterDone() tells
  // what failed after the done point (that, or the mark's flush that failed
  // when the mark could not be taken back, see above); state() is Settled
  // once nothing is left. Throws when the group is not done: it is rolled
  // back (or left hot to its next meeting when that cannot be written, or
  // when the mark's absence cannot be made sure), and every area it touched
  // stands as the file holds it. A group with no change commits without a
  // mark. A group whose commit() throws is never done.
  void commit();
  // Writes every record of the group back from its image (every area the
  // group touched first gives up what it did not write), flushes the tables
  // and their index files, then clears the flags and removes the journals.
  // When a step fails, the group is left hot (rolled back by its next
  // meeting) and the failure thrown. Throws core::Error for a group done.
  void rollBack();

  enum class State {
    Empty,       // nothing taken yet
    Intent,      // records taken, nothing changed
    Changing,    // a table's flag set: changes under way
    Done,        // the done mark written; what follows it is left to the next meeting (afterDone())
    Settled,     // over: committed or rolled back, nothing left
    Left,        // hot: left to its next meeting, which rolls it back
    Failed,      // a step failed: only rollBack() goes on
  };
  State state() const;
  // What failed after the done mark (the mark's flush, a flag's clearing, a
  // journal's removal), left to the next meeting, which finds the group
  // done; null when nothing did.
  std::exception_ptr afterDone() const;

private:
  friend struct GroupAccess;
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
