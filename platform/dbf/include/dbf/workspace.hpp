// Work areas: open tables under aliases, navigate, read and write fields,
// orders, filters and relations. One Workspace per process (owned by the
// runtime); it is the field provider of the expression compiler.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/value.hpp"
#include "dbf/group.hpp"
#include "dbf/table.hpp"
#include "expr/context.hpp"
#include "expr/fields.hpp"
#include "expr/table_functions.hpp"
#include "index/index_file.hpp"


namespace dbf {

// A compiled expression: evaluated many times with its work area selected.
// The compiler is plugged into the Workspace; C++ callers may build one from
// a lambda (the text is then what dbFilter()/indexKey() give back).
struct Expr {
  std::string text;
  std::function<core::Value()> fn;
  explicit operator bool() const { return static_cast<bool>(fn); }
};
// stored: the text was read from a file or is written into one (an index's
// key or FOR), so it runs with the restrictions of texts stored in tables.
// A text compiled while the context is restricted is restricted too.
using Compiler = std::function<Expr(std::string_view text, bool stored)>;

class Workspace;
class Order;

// Where a seek lands when the key is absent.
enum class SeekMode { Exact, Soft };

class Area {
public:
  ~Area();
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;

  int number() const { return number_; }
  const std::string& alias() const { return alias_; }
  Table& table() { return *table_; }
  Workspace& workspace() { return ws_; }
  // What the last meeting of a group's journal on the table did: the
  // open's (Workspace::open settles a journal left before the first read),
  // then any later move's or change's (see dbf/group.hpp).
  Settled settled() const { return settled_; }

  // ---- navigation (deleted records and records outside the filter are
  // skipped by every walk; GOTO goes anywhere)
  void goTop();
  void goBottom();
  void goTo(std::uint32_t recno);
  // skip(0) writes the record and reads it again from the file.
  void skip(long n = 1);
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  // A new record still held in memory (see appendBlank) gets its number
  // here, written to the file as a blank record marked deleted.
  std::uint32_t recno() const;
  // LASTREC/RECCOUNT: every record, deleted ones too.
  std::uint32_t recCount();
  bool deleted() const { return !eof_ && buf_[0] == '*'; }

  // ---- fields (positions are 1-based)
  int fieldCount() const { return static_cast<int>(table_->fields().size()); }
  int fieldPos(std::string_view name) const { return table_->fieldIndex(name) + 1; }
  const Field& field(int pos) const;
  void get(int pos, core::Value& out) const;
  core::Value get(int pos) const;
  // The field's bytes in the current record, as stored (for loops that
  // compare or parse them without making a value).
  std::string_view raw(int pos) const;
  core::Value get(std::string_view name) const;
  // A character field's text ("" for another type), a numeric field's value (0 otherwise).
  std::string text(std::string_view name) const;
  double number(std::string_view name) const;
  // Needs the record locked in a shared table (core::ErrorKind::Lock).
  void put(int pos, const core::Value& v);
  void put(std::string_view name, const core::Value& v);
  // Copies the fields of src's current record that this table has too,
  // converted to this table's types and widths.
  void copyRecordFrom(const Area& src);

  // ---- records
  // New blank record, locked (shared) and current. Until the area writes it
  // (commit(), a move, an unlock or the close) no index has it, so a process
  // killed in between leaves no blank record among the data: a shared open
  // holds it in memory and writes it in one step, number and count
  // included; an exclusive open (or one asked its number first) gives the
  // file the record marked deleted at once. Another process's file lock
  // makes it fail (core::ErrorKind::Lock) before anything is written.
  void appendBlank();
  // Mark and unmark the record and write it, with its changes not yet
  // written. A write that fails is thrown and leaves the record as it was
  // before the changes: the file holds it unchanged (taken back when it
  // was written before a later step failed), the area holds it unchanged
  // and not dirty, and no lock is taken or given back. A record that could
  // not be taken back stands marked, and the call is done (as save()).
  void deleteRecord();
  void recall();
  // Writes a changed record to the file and the indexes.
  void commit();
  // Gives up the record's changes not written (after a commit that failed):
  // the area holds the record as the file has it; a new record never
  // written is not made and the area stands at the end.
  void revert();
  // revert() that never throws, for guards: when the file cannot be read
  // again the area keeps the record as it was before the change.
  void discard() noexcept;
  // commit() that leaves nothing behind when it fails: the change is given
  // up (the area holds the record as the file has it, a new record never
  // written is not made) and the failure is thrown, so that no later move
  // writes what the caller was told failed. A new record whose index files
  // cannot take it is taken back; when it cannot be, it stands and the save
  // is done (the index is made again from the table by its next user). A
  // new record already in the file (its number asked for, or an exclusive
  // open's) is taken back marked deleted, as it stood; when that cannot be
  // written, it stands and the save is done. So a record told failed is
  // never live. A
  // changed record written before a later step failed (an index file's
  // write) is taken back as it was, so that the file holds it unchanged
  // (the index is made again from the table by its next user); when it
  // cannot be, the change stands and the save is done, as a new record's.
  void save();
  // A new record in one step: appendBlank(), fill() puts its fields, save().
  // The new record's lock goes back on every way out; nothing of the record
  // is left unwritten in the area. A failure is thrown as save() throws it.
  void appendRecord(const std::function<void()>& fill);
  // The failure that kept the index files from following the last write
  // of a record (commit, save, deleteRecord, recall, appendRecord) that was
  // done all the same: the record stands in the file (a failure past its
  // write could not be taken back), and the indexes are made again from the
  // table by their next user, here or elsewhere. Null when that write was
  // done whole, or failed.
  std::exception_ptr indexLeftBehind() const { return indexBehind_; }
  // Removes deleted records (exclusive); indexes are rebuilt.
  void pack();
  // Removes every record (exclusive).
  void zap();
  // Appends the visible records of src (natural order) by field name, where
  // cond (optional) is true with src selected.
  void appendFrom(Area& src, const Expr& cond = {});
  void appendFrom(const std::string& path, const Expr& cond = {});

  // ---- locks
  bool lock(bool multi = false);  // current record
  bool lock(std::uint32_t recno, bool multi = false);
  bool lockFile();
  // Writes the current record first when it is recno.
  void unlock(std::uint32_t recno);
  // Gives back the record's lock without writing anything: the record's
  // changes not yet written are given up first (revert), so that nothing
  // unconfirmed is written by a later move. Never throws (a guard's release).
  void release(std::uint32_t recno) noexcept;
  // Releases every lock (and ends a bulk section).
  void unlockAll();
  // Bulk section: records are cached and reach the file at endBulk() or
  // unlockAll() (which throw when the writing fails); outside one, every
  // committed record is in the file when the call returns. A shared table
  // takes the file lock (false when it cannot), holds the index files and the
  // append lock, as one transaction; other processes wait for the indexes
  // meanwhile. New records' index entries wait in memory and go in together
  // when the section ends (a shared table's before its records are written)
  // or earlier, when a tag is read in the section; a process killed before
  // the records are written leaves the table as it was. A changed key of a
  // record already in the file goes into the index at once. A shared table
  // counts as changing for the whole section (Table::beginChange), so that
  // a process killed in it leaves the index to be checked and, where the
  // section had marked it, rebuilt by the next process that uses it. A
  // shared section's new records that its index files cannot take are taken
  // back, and endBulk() throws; when they cannot be (the section also changed
  // records it found), they stand and the section ends done. Index pages of
  // an exclusive open are written at close; after a killed process the next
  // open rebuilds them.
  bool beginBulk();
  void endBulk();

  // ---- orders (0 = natural order)
  int orderCount() const;
  int order() const { return order_; }
  // By number; false (order unchanged) when out of range.
  bool setOrder(int n);
  // By tag name (case-insensitive); 0 when absent.
  int orderOf(std::string_view tag) const;
  bool setOrder(std::string_view tag);
  std::string orderName(int n) const;
  std::string orderKey(int n) const;
  std::string orderFor(int n) const;
  // The key value of the current record in the controlling order.
  core::Value keyValue();
  // Creates or replaces a tag in the production index <table>.cdx and makes it
  // the controlling order. A key or condition given as text is kept in the
  // index file and read back from it, so it is compiled as a stored text.
  void indexOn(const std::string& tag, const std::string& key, const std::string& forCond = {});
  void indexOn(const std::string& tag, const Expr& key, const Expr& forCond = {});
  // A single-tag temporary index file (.ntx); becomes the controlling order.
  void indexTo(const std::string& path, const Expr& key, const Expr& forCond = {});
  void indexTo(const std::string& path, const std::string& key, const std::string& forCond = {});
  // Rebuilds every open order from the table.
  void reindex();
  // Why the open found the production index damaged (its header or a key
  // definition unreadable), or "" when it did not. Such an index is made
  // again at open with the definitions still readable and built from the
  // table; the tags whose definition was lost are missing (orderOf() gives
  // 0), to be created again by the caller from the catalogue. An index left
  // half-written by a killed process, or older than its table, is rebuilt
  // silently.
  const std::string& indexRepair() const { return indexRepair_; }
  // Closes the temporary indexes (the production index stays).
  void closeTemporaryIndexes();

  // Seek in the controlling order. A character key shorter than the order's
  // key is a prefix. FOUND is set; a miss goes to the phantom record, or with
  // Soft to the next key.
  bool seek(const core::Value& key, SeekMode mode = SeekMode::Exact);
  // Scopes on the controlling order (prefixes); NIL clears a bound.
  void setScope(const core::Value& top, const core::Value& bottom);
  void clearScope() { setScope({}, {}); }
  // Keys in the controlling order within the scope, without reading records.
  std::uint64_t keyCount();
  // The record numbers of the controlling order's entries whose keys lie
  // between the prefixes low and high (NIL: open), in key order, appended to
  // out; read from the index alone: neither the scope nor the filter
  // applies, and a record changed since by another process is read as it
  // is now by the caller's goTo().
  void recordsBetween(const core::Value& low, const core::Value& high, std::vector<std::uint32_t>& out);

  // ---- filter
  void setFilter(std::string_view text);
  void setFilter(Expr cond);
  void clearFilter();
  const std::string& filterText() const { return filter_.text; }
  bool filtered() const { return static_cast<bool>(filter_); }

  // ---- relations: the child follows every move of this area, to the first
  // record matching the key (evaluated here) or to its phantom record.
  void setRelation(Area& child, std::string_view keyText);
  void setRelation(Area& child, Expr key);
  void clearRelations();

  // Moves of a shared table that keeps records (Table::keepsRecords) look
  // at the table once each: a change another process committed before the
  // move began is seen. A run of skips by one (a walk) looks again only when
  // its lease ran out (Table::look; the first skip after any other move
  // looks at once), however many steps it made since, and still sees every
  // change committed before the step began: the writer waits for the lease.
  // Every move of a shared table reads one state of it, with each group of
  // another process on it done or not begun: a move the table changed
  // under is made again (Table::readingHolds; dbf/group.hpp).

private:
  friend class Workspace;
  friend class Order;
  friend class Group;
  Area(Workspace& ws, int number, std::string alias, std::unique_ptr<Table> t);

  // ---- meeting a group's journal on the table (area_journal.cpp)
  // A journal flag of another process's group met on the table: waits for
  // the group, or settles what it left, through this area (holding no lock
  // of the table meanwhile); the area's record and its state stay.
  void meetJournal();
  // How often a write starts again after meeting one (another group may
  // come between): then the meeting is told as a lock of the journal.
  static constexpr int kMeetings = 8;
  // True when the flag seen is another process's group's.
  static bool foreignFlag(std::uint32_t flag);
  // The settle of the table's journal (src/settle.hpp) written through this
  // area; holding: the tables its mark table's journal stays for.
  Settled settleThrough(bool lockHeld, std::vector<std::string>* holding = nullptr);
  struct Settler;
  static void settleOther(Workspace& ws, const std::string& table, const std::string& naming);
  Settled settled_ = Settled::Nothing;

  // ---- the steps of an area a group takes (group.cpp uses these and the
  // public steps, nothing of the area's state)
  // A group's journal left on the table settled before a group takes the
  // table (its journal lock held), with the other tables whose journals
  // hold that group.
  void settleForGroup();
  // Standing on a record the file holds (not the end, not a new record).
  bool onFileRecord() const { return !eof_ && !isNew_ && !pending_; }
  // Writes the record from its image (a group rolled back), with its keys,
  // without its lock; false when the file holds it so already.
  bool writeImage(std::uint32_t recno, std::string_view image);
  // The table and its index files flushed to the disk.
  void syncFiles();
  // The area's record and its state, over writes made through the area.
  struct Kept {
    std::vector<char> buf, orig;
    std::uint32_t recno = 0;
    bool eof = true, bof = true, found = false, dirty = false, isNew = false, pending = false;
  };
  Kept keep() const;
  // Stands on the kept record again: with its unwritten change as kept, or,
  // without one, as the file holds it now. Never throws.
  void resume(const Kept& k) noexcept;
  // appendBlank(); keepLocks: the area's other record locks stay (a group's new record).
  void appendBlank(bool keepLocks);

  bool load(std::uint32_t recno);   // reads a record into buf_
  // save() without the throw: the failure (null: none); numbered: the new record's number
  std::exception_ptr trySave(std::uint32_t& numbered);
  void writeMark(char mark, const char* op);  // deleteRecord() and recall()
  void phantom();
  bool visible();                   // current buf_: not deleted, passes filter
  bool walkFirst();                 // first visible in current order/scope
  bool walkLast();
  bool walkStep(int dir);           // next/prev visible from current
  void moved();                     // after every move: relations
  void checkWritable(const char* op);
  void openProductionIndex();
  void remakeProductionIndex(const std::string& path, const idx::OpenOptions& opt, const std::string& why);
  void keyChanges(const std::vector<idx::IndexFile*>& skip, bool takeBack = false);
  // What a write step left in the file: nothing of the record; the record,
  // its index files not committed (marked as in a change, or stale, so that
  // their next user makes them again from the table); or all of it.
  enum class Wrote { Nothing, RecordIndexPending, Done };
  struct Step {
    Wrote wrote = Wrote::Nothing;
    std::exception_ptr error;  // null when the step was done
  };
  // Writes the current record and its keys.
  Step writeRecordAndKeys();
  void writeRecordAndKeys(Step& step);
  // commit() giving what it did instead of throwing.
  Step commitStep();
  std::vector<idx::IndexFile*> changeKeys();
  // Writes the record held in memory in one step.
  void writeNew();
  // One try of writeNew: false when another held the new record's lock and nothing was written.
  bool writeNewOnce(bool mayWait);
  static constexpr std::chrono::milliseconds kNewRecordWait{5000};
  // Gives the record held in memory its number in the file first.
  void reserveNew();
  // Commits the index files after new records were counted (see order.cpp).
  // step: the append's (null: the bulk section's new records).
  void commitNew(std::vector<std::unique_ptr<idx::IndexFile::WriteLock>>& locks, const Table::Append* step);
  // Gives up the record held in memory: it is never made, and the area stands at the end.
  void giveUpNew(std::uint32_t at) noexcept;
  // deferred: the headers are read at vouchWrites (see IndexFile::write_lock_vouched)
  std::vector<std::unique_ptr<idx::IndexFile::WriteLock>> lockIndexes(bool deferred = false,
                                                                      std::vector<idx::IndexFile*>* files = nullptr);
  // Distinct index files of the open orders; onlyDamaged: those found left
  // in the middle of a change.
  std::vector<idx::IndexFile*> indexFiles(bool onlyDamaged) const;
  // Rebuilds, under their write locks, the index files found damaged (unless
  // another process did first); true when there was one.
  bool repairIndexes();
  bool beginBulkOnce();
  void beginBulkChange();
  void endBulkChange() noexcept;
  // The error is a journal met (JournalMet) before anything was written.
  static bool metJournal(const std::exception_ptr& e);
  void rebuildLocked(const std::vector<idx::IndexFile*>& files);
  Order* active() const;
  void outOfSync();                 // cursors must find the current record again
  void rebuildOrders();             // orders_ from the production tags and temporaries
  void buildFiles(const std::vector<idx::IndexFile*>& files);
  void finish();                    // before close: commit, stamp and flush the indexes
  std::string productionPath() const;
  // A move of a shared table that keeps records (Table::look): one read
  // finds whether the kept records and index pages still hold. holding:
  // writers are kept out until its end (the index files' read locks, then
  // the table's change lock).
  void beginLook(bool walking = false, bool holding = false);
  void endLook() noexcept;
  // Whether what the look read since it began is of one state of the
  // table, with no group of another process at work (Table::readingHolds).
  bool lookHolds();
  struct LookScope;
  int lookDepth_ = 0;
  std::uint64_t indexReads_ = 0;  // the production index's reads when the look began
  // A move (body: its reads, without the relations): made in one look,
  // and made again from where the area stood while the table changed under
  // it, a group of another process met first (waited for or settled); from
  // its kMoveTries-th try on with writers kept out. A move inside another
  // move of the area is the outer one's.
  template <class F>
  void move(bool walking, F&& body);
  static constexpr int kMoveTries = 4;
  std::vector<char> before_;  // the record the move started from

  Workspace& ws_;
  int number_;
  std::string alias_;
  std::unique_ptr<Table> table_;
  std::vector<char> buf_, orig_;
  std::uint32_t recno_ = 0;
  bool eof_ = true, bof_ = true, found_ = false;
  bool dirty_ = false, isNew_ = false;
  bool pending_ = false;  // isNew_ and not in the file yet: recno_ is the count's next
  std::exception_ptr indexBehind_;  // see indexLeftBehind()
  Expr filter_;
  struct Relation {
    Area* child;
    Expr key;
  };
  std::vector<Relation> relations_;
  std::vector<std::unique_ptr<Order>> orders_;
  std::shared_ptr<idx::IndexFile> cdx_;
  std::optional<idx::IndexFile::ReadLock> heldIndex_;  // a look keeping writers out
  std::vector<std::unique_ptr<idx::IndexFile::WriteLock>> bulkLocks_;
  bool bulkChange_ = false;  // the bulk section's change of the table begun
  int order_ = 0;
  std::string indexRepair_;
};

// The selected area with its order and record, for save and restore.
struct AreaState {
  int area = 0;
  int order = 0;
  std::uint32_t recno = 0;
};

class Workspace : public expr::FieldProvider {
public:
  Workspace();
  ~Workspace() override;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  void setCompiler(Compiler c) { compiler_ = std::move(c); }
  // A compiler that does not tell stored texts apart.
  template <class F>
    requires(std::is_invocable_r_v<Expr, F, std::string_view> && !std::is_invocable_v<F, std::string_view, bool>)
  void setCompiler(F f) {
    compiler_ = [f = std::move(f)](std::string_view text, bool) { return f(text); };
  }
  // Texts (keys, FOR conditions, filters, relations) compile with the
  // expression compiler and evaluate in ctx, whose fields and tables should
  // be this workspace.
  void useExpressions(expr::Context& ctx);
  // Compiles text with the plugged compiler (core::Error when none).
  Expr compile(std::string_view text, bool stored = false) const;

  // Opens a table in the lowest free area (or `area` when > 0) and selects it.
  // The alias defaults to the file name without extension. The production
  // index "<table>.cdx" is opened when it exists and autoIndex is on. A
  // group's journal met on the table (its flag set by another process's
  // group) is waited for or settled before the first read (dbf/group.hpp);
  // the area's settled() tells what that did.
  Area& open(const std::string& path, std::string_view alias = {}, Share share = Share::Shared, int area = 0);
  void close(int area);
  void close(std::string_view alias);
  // Closes every area, each whatever the others do; `failed` (when given)
  // hears each close that failed, with the area's alias, and the first
  // failure is thrown once all are closed.
  void closeAll(const std::function<void(const std::string& alias, const std::exception& e)>& failed = {});
  bool autoIndex() const { return autoIndex_; }
  void setAutoIndex(bool on) { autoIndex_ = on; }

  Area* find(std::string_view alias) const;
  // The area of an alias the caller opened; core::Error (Other) naming the
  // alias when none is open under it.
  Area& at(std::string_view alias) const;
  Area* area(int n) const;
  // Areas 1 .. areaSlots() may hold a table.
  int areaSlots() const { return static_cast<int>(areas_.size()); }
  Area& select(std::string_view alias);
  Area& select(int n);
  // SELECT n: selects work area n even when no table is open there
  // (0: the lowest free one).
  void setSelected(int n) { selected_ = n < 1 ? lowestFree() : n; }
  // The selected area, or nullptr when the selected number holds no table.
  Area* current() const { return area(selected_); }
  int selected() const { return selected_; }
  int lowestFree() const;

  AreaState save() const;
  void restore(const AreaState& s);

  // Evaluates e with area a selected.
  core::Value eval(Area& a, const Expr& e);

  // expr::FieldProvider
  int areaOf(std::string_view alias) const override;
  int selectedArea() const override { return selected_; }
  int fieldPos(int area, std::string_view name) const override;
  void getField(int area, int pos, core::Value& out) const override;
  void putField(int area, int pos, const core::Value& v) override;
  std::uint64_t layoutVersion() const override { return layout_; }

  // The table functions of texts (RECNO(), DELETED() ...) on the selected area.
  expr::TableFunctions& tableFunctions() { return tables_; }

private:
  friend class Area;
  // A shared open for a settle of another table's group, with its
  // production index: the selection stays, and nothing is settled or read.
  Area& openForSettle(const std::string& path);
  class Tables : public expr::TableFunctions {
  public:
    explicit Tables(Workspace& ws) : ws_(ws) {}
    bool deleted() override;
    long recno() override;
    bool eof() override;
    bool bof() override;
    bool found() override;
    int select() override { return ws_.selected_; }
    int select(std::string_view alias) override { return ws_.areaOf(alias); }
    std::string alias(int area) override;
    void fieldGet(int pos, core::Value& out) override;
    int fieldPos(std::string_view name) override { return ws_.fieldPos(ws_.selected_, name); }
    int fcount() override;
    std::string fieldName(int pos) override;
    long recCount() override;

  private:
    Workspace& ws_;
  };

  std::vector<std::unique_ptr<Area>> areas_;
  Tables tables_{*this};
  int selected_ = 1;
  std::uint64_t layout_ = 1;
  bool autoIndex_ = true;
  Compiler compiler_;
};

// The all-or-none delete and recall of records: dbf/group.hpp.

// ---- structure helpers

// DBSTRUCT as an array of {NAME, type, len, dec}; and back (for DBCREATE).
core::Value structToArray(const Structure& s);
Structure structFromArray(const core::Value& a);
// COPY STRUCTURE EXTENDED: a table of FIELD_NAME, FIELD_TYPE, FIELD_LEN, FIELD_DEC.
void copyStructureExtended(const Structure& s, const std::string& path);
// CREATE FROM: the structure held in such a table (deleted rows skipped).
Structure structureFromExtended(const std::string& path);

// The one routine for every change of a table's file: a new file with
// `newStructure` is built beside the old one, filled by copying each record by
// field name (records for which keep() is false are left out), flushed and
// renamed over the old one, and the directory is flushed. On failure the old
// table is untouched and the error names the file that failed, except for
// NotDurableError: the new table is in place (and `t` refers to it) but the
// directory could not be flushed. `t` must be open exclusively; afterwards it
// refers to the new file.
void rebuildTable(Table& t, const Structure& newStructure,
                  const std::function<bool(const char* oldRecord)>& keep = {},
                  const Table::RecordAdjust& adjust = {});

}  // namespace dbf
