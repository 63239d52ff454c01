// One DBF file (dBase III / xBase layout) with its .dbt memo file.
//
// A Table is the file level: header, field descriptors, raw records, field
// coding, appends and the OFD locks that keep several processes apart.
// Navigation, orders, filters and relations live in dbf::Area.
//
// Durability: every write this class reports done has been handed to the
// operating system (write(2)) when the call returns, in shared and exclusive
// opens alike, except inside a bulk section, whose writes reach the file when
// it ends (endBulk(), unlockAll(), flush() or close()). An exclusive open
// keeps a copy of the records in memory for reading only. Nothing is
// fsync'ed: a killed process loses nothing it was told was written; a
// machine losing power may. A write that fails throws core::IoError naming
// the file; close() reports a failure of the last writes, the destructor
// cannot and only releases the file.
//
// Appends: the record count in the header is written after the records, and
// an append (or a bulk section's end) is told done only once it is. The
// count is the line between data and nothing: an append that fails takes its
// records back (the count written again as it was, the file cut back to it)
// and drops what the cache holds of them, so that no later write brings them
// in. The open count (header bytes 12..13) is taken back at every close,
// after failed writes too. A first open that finds it set (a process died
// with the table open) or the mark of stale indexes (byte 14, left by a close
// whose indexes could not follow the table) repairs the table: it keeps the
// records the header counts, never more, cuts off whatever lies past them,
// and tells recovered() so that the indexes are rebuilt.
//
// Undoing, in one word a kind: a change is "given up" when nothing of it
// reached the file (the area's revert and discard, giveUpNew, giveUpBulk);
// records that reached the file are "taken back" (written as they stood,
// the count as it was: takeBackTo, takeBackNew, takeBackUnwritten, and the
// area's taking back of a failed save); a lock is "released"; an append's
// change "ends" (endAppend) whether it was done or not; a group that is not
// done is "rolled back" (every record of it written from its image, see
// dbf/group.hpp), and a journal left behind is "settled": its group
// finished, or rolled back.
//
// The journal flag (header bytes 24..27): zero, or the tag of the group
// whose changes of the table are under way (dbf/group.hpp). Every change's
// start reads it with the stamp, in the same read under the change lock; a
// flag of another process's group ends the change before anything is
// written (JournalMet, a core::ErrorKind::Lock naming the journal), for the
// area to settle the journal and start again.
//
// A shared open reads records from the file at each read, so that another
// process's write is seen at once; on a local file system through a shared
// mapping of the file (no system call per record), elsewhere with pread.
//
// On a network file system, where every file operation is a round trip, a
// shared open may also keep records in memory between reads: inside a look
// (look() .. endLook()) that found the table unchanged since the records
// were read. The header holds a change stamp (bytes 16..23) that every
// writer of a shared open moves under the change lock: to an odd value
// before its first write and to a new even one after its last
// (beginChange() / endChange(), which writeRecord and a bulk section's
// writes take on their own). A look reads the header once (count and
// stamp); an even stamp equal to the one the kept records were read under
// lets them serve, any other drops them. An odd one (a writer at work, or
// one killed at work) keeps nothing: every read goes to the file. Records
// are read in runs of whole records. A change committed by another process
// before a look began is seen by every read of that look.
// A record just appended (marked deleted, every field blank) is never served
// from the kept copy but read from the file, so that the first write of it
// moves the stamp once, to a new even value, before the record. A record
// beyond the count a look read (an index entry made since) is looked for
// under the count read again.
// Every writer of a shared open's indexes moves the stamp under their write
// locks before its first change, so the stamp read under them tells whether
// the pages a writer keeps are still the file's (IndexFile::vouch_write).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/value.hpp"
#include "dbf/change_stamp.hpp"

struct stat;

namespace dbf {

// One column as DBSTRUCT gives it: {NAME, type, len, dec}.
struct FieldSpec {
  std::string name;
  char type = 'C';  // C N F D L M
  int len = 0;
  int dec = 0;
};
using Structure = std::vector<FieldSpec>;

struct Field : FieldSpec {
  std::uint32_t offset = 0;  // within the record; byte 0 is the delete flag
};

enum class Share { Shared, Exclusive };

// A rebuild whose new file is in place, but whose directory could not be
// flushed: a crash may bring the old file back.
struct NotDurableError : core::IoError {
  using core::IoError::IoError;
};

class Memo;

class Table {
public:
  // Creates a new empty table (and its .dbt when a memo field is present).
  // Throws core::Error naming the file on a bad structure or I/O failure.
  static void create(const std::string& path, const Structure& fields);

  // Opens a table. Exclusive is refused (core::ErrorKind::Lock) while another
  // process has the table open; shared is refused while one holds it
  // exclusively. A damaged header is refused with core::FormatError. The
  // first open (no other process has the table) removes the temporary files
  // of packs, restructures and creates that a killed process left beside it:
  // "_<pid>_<name>.new" names its process and is removed when that process
  // is gone. An exclusive open settles a group's journal it finds on the
  // table (its flag set, see dbf/group.hpp) before it returns: the records
  // of a group not done are written back from their images and the indexes
  // marked stale for the next first opener to rebuild (Workspace::open
  // settles through the area instead, its indexes kept); a journal that
  // cannot be settled is told (core::Error naming it) and the table not
  // opened.
  static std::unique_ptr<Table> open(const std::string& path, Share share);

  // Ends a bulk section, writes what is cached, releases the file and its
  // locks; throws core::IoError when a write or the close fails (the file is
  // released all the same). The object is unusable afterwards.
  void close();
  ~Table();  // as close(), errors ignored
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& path() const { return path_; }
  bool exclusive() const { return share_ == Share::Exclusive; }
  // True when the open found that a process died with the table open: the
  // record count was repaired and the indexes should be rebuilt.
  bool recovered() const { return recovered_; }
  // True when no other process had the table open when this one opened it.
  bool firstOpen() const { return first_; }
  // The indexes could not be kept current: a mark in the header, written at
  // close, has the next first opener take the table for one left by a crash
  // and rebuild them.
  void markIndexesStale() { staleIndexes_ = true; }
  // True when no other process has the table open now.
  bool soleUser();
  std::uint64_t fileSize() const;

  const std::vector<Field>& fields() const { return fields_; }
  Structure structure() const;
  // 0-based position of a field name (case-insensitive); -1 when absent.
  int fieldIndex(std::string_view name) const;
  std::uint32_t recordLength() const { return recLen_; }
  std::uint32_t headerLength() const { return hdrLen_; }

  // Record count. Shared: refresh re-reads it from the header (inside a look
  // it is as the look read it).
  std::uint32_t recordCount(bool refresh = false);

  // Raw records (recordLength() bytes, delete flag first). readRecord gives
  // false (and a blank record) when recno is beyond the end.
  bool readRecord(std::uint32_t recno, char* buf);
  // Records first .. first+n-1 (first >= 1) into out, n * recordLength()
  // bytes, in one read: from memory when cached(), else from the file as it
  // is now (never the kept copy); bytes the file does not hold read as zero.
  void readRecords(std::uint32_t first, std::uint32_t n, char* out);
  // Asks the CPU to bring a cached or mapped record into its cache (a hint;
  // no-op when the record is neither).
  void prefetch(std::uint32_t recno) const;
  // Records are in memory (cached or mapped), where prefetch() helps.
  bool inMemory() const { return cached() || map_ != nullptr; }
  void writeRecord(std::uint32_t recno, const char* buf);
  // Appends buf (the whole record, in one write) as a new record atomically
  // with respect to other appenders. With lock (shared open) the new record's
  // lock is taken first: while another process holds the file lock nothing
  // is written and core::ErrorKind::Lock is thrown. before(n), when given,
  // runs under the append lock before the record is written and the count
  // published.
  std::uint32_t appendRecord(const char* buf, bool lock, const std::function<void(std::uint32_t)>& before = {});
  void blankRecord(char* buf) const;

  // Field coding.
  void getField(const char* rec, int index, core::Value& out);
  // Puts v into rec's field: type must match (core::TypeError otherwise);
  // C is padded or cut, N is rounded half away from zero and filled with
  // '*' on overflow. Memo text is written to the .dbt at once.
  void putField(char* rec, int index, const core::Value& v);

  // Locks (never wait). A record lock releases the previous one unless multi.
  bool lockRecord(std::uint32_t recno, bool multi = false);
  void unlockRecord(std::uint32_t recno);
  bool isLocked(std::uint32_t recno) const;
  // Records first .. first+count-1 locked in one step (held like single
  // record locks); false, and nothing taken, when another holds any of them
  // or this open already holds one of them.
  bool lockRecordRun(std::uint32_t first, std::uint32_t count);
  // Lets go of every record of first .. first+count-1 that this open holds.
  void unlockRecordRun(std::uint32_t first, std::uint32_t count);
  bool lockFile();
  bool fileLocked() const { return fileLocked_; }
  void unlockAll();
  // The records locked one by one (runs not included).
  const std::vector<std::uint32_t>& lockedRecords() const { return locks_; }
  // A lock named by a key, for a step (a search and the write it decides)
  // that must not run beside the same step on the same key elsewhere. Keys
  // share a fixed number of lock bytes apart from the record and file locks,
  // so two keys may wait for each other but never for a record or the file.
  // lockKey waits (at most the process's limit of lock waits, then
  // core::ErrorKind::Lock); taking a key this open holds already only counts it.
  // Exclusive opens need none. Held until unlockKey or the close.
  void lockKey(std::string_view key);
  // The same without waiting: false, and nothing taken, when another holds it.
  bool tryLockKey(std::string_view key);
  void unlockKey(std::string_view key);
  // True when this process may write the record: exclusive open, file lock
  // or a lock on the record.
  bool mayWrite(std::uint32_t recno) const;

  // Bulk section: records are changed in memory and written when it
  // ends (endBulk() or unlockAll()), which throws when the writing fails.
  // A shared open needs the file lock and holds the append lock meanwhile;
  // others see the new records when it ends. A process killed inside a bulk
  // section loses the section's changes (never earlier ones).
  void beginBulk();
  void endBulk();
  // Ends a bulk section without writing what it changed since the last
  // flush (a caller whose other writes failed); reads give the file again.
  void giveUpBulk() noexcept;
  bool inBulk() const { return bulk_; }
  // Records are read from memory (exclusive open or bulk section).
  bool cached() const { return exclusive() || bulk_; }

  // Writes what a bulk section has cached so far, and the header.
  void flush();

  // Kept records (see above): false on a local file system and in
  // exclusive opens, which have their own ways.
  bool keepsRecords() const { return keepsRecords_; }
  struct Look {
    std::uint64_t stamp = 0;  // the change stamp read
    bool clean = false;       // even: no writer at work, records may be kept
  };
  // Starts a look with one read of the header (the record count is
  // refreshed too); again: goes on with the last reading without a read
  // (a walk's next steps) while the walk's lease holds. No-op (clean false)
  // unless keepsRecords().
  //
  // A walk's lease: a walk (walk or again) read-locks lock::kLease before
  // its look's read and holds it while it walks; any other look lets it go.
  // The last reading serves a next step only when it was read under the
  // lease, the lease is still held and the reading is younger than
  // kWalkLease (from just before its read), however many steps it served;
  // a look whose read failed leaves none. A writer (beginChange,
  // beginAppend) that finds the lease held by another open tells its change
  // done (awaitWalks) no sooner than kWalkLease after its first write of the
  // stamp, so that every move begun after that looks again; one that finds
  // it free holds it through its change, so that no walk takes it
  // meanwhile. So a walk's step sees every change told done before it
  // began, at a look per kWalkLease of walking.
  Look look(bool again = false, bool walk = false);
  static constexpr std::chrono::microseconds kWalkLease = ChangeStamp::kWalkLease;
  // Returns once the walks elsewhere that the changes since the last call
  // found going on look again at their next step (at once when none). The
  // writes of this class call it before they return (writeRecord and flush
  // outside a change); a caller bracketing its own changes calls it after
  // the change ends and its other locks are let go.
  void awaitWalks() noexcept;
  void endLook() { stamp_.endLook(); }

  // ---- a move's reading (dbf::Area's moves)
  // A move reads one state of the table, with every group of another
  // process on it done or not begun: it starts from a reading of the
  // header's stamp and journal flag (look() where records are kept, else
  // glance()) and ends asking readingHolds(). The stamp still the reading's
  // and no group of another process flagged: whatever the move read in
  // between (records, the count, index pages) was of that state, as every
  // writer moves the stamp before its first write and a group sets its
  // flag with a new stamp before its first change. Otherwise the move is
  // made again from its start.
  //
  // The stamp and the flag as the file holds them now: through the mapping
  // of the header (no system call), else one read. Returns the flag.
  std::uint32_t glance();
  // indexRead: the move read pages of the table's index files from the
  // file. Where records are kept: one read of the header, made only when
  // the move read something from the file (records, the count, index
  // pages); a false answer leaves that read as the reading the next look
  // goes on with (the kept records dropped when the stamp moved). Else
  // through the mapping. True in an exclusive open, a bulk section and a
  // change of this open, which keep writers out.
  bool readingHolds(bool indexRead);
  // The change lock, held until releaseWriters(): no writer changes the
  // table meanwhile (for a move that found it changed under it time after
  // time). Waits at most the process's limit of lock waits
  // (core::ErrorKind::Lock). The caller holds the read locks of the
  // table's index files first: writers take them before the change lock.
  void holdWriters();
  void releaseWriters() noexcept;
  // Brackets a change of the table's records (and of its indexes, whose
  // writers take it too) so that other processes' kept copies are dropped.
  // Nestable; shared opens only (no-op otherwise). endChange() never throws
  // the stamp's write: an odd stamp left behind only stops the keeping.
  // fresh: the change writes only a record this open appended (still blank
  // in the file) and holds locked; the stamp moves once, at the start.
  void beginChange(bool fresh = false);
  void endChange() noexcept;
  // The stamp the last change began on (clean: even) and the one it left
  // (made: 0 when none was written), for the index files it vouches for.
  using ChangeMarks = dbf::ChangeMarks;
  const ChangeMarks& changeMarks() const { return stamp_.marks(); }
  bool inOuterChange() const { return stamp_.depth() == 1; }

  // A new record written in one step (shared opens outside a bulk section),
  // for an area that holds it in memory until then: the append lock
  // (AppendLock) first, then the caller's index locks; beginAppend() takes
  // the change lock, reads count, stamp and journal flag in one read, locks
  // record n (core::ErrorKind::Lock while another holds the file lock) and
  // moves the stamp to a new even value before any index is touched;
  // writeAppend() writes the record, then the count. A process killed
  // before the count leaves no record; endAppend() ends the change either
  // way. The steps pass their state in an Append value.
  class AppendLock {
  public:
    explicit AppendLock(Table& t);
    ~AppendLock();
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

  private:
    Table& t_;
  };
  struct Append {
    std::uint32_t n = 0;   // the record numbered (0: none)
    bool locked = false;   // its lock taken by beginAppend, not yet the open's
    bool written = false;  // writeAppend wrote it and its count
  };
  // mayWait: a new record's lock held elsewhere ends the append with
  // nothing written and gives n 0, for the caller to try again unlocked.
  Append beginAppend(bool lockIt, bool mayWait = false);
  void writeAppend(Append& app, const char* buf);
  void endAppend(Append& app) noexcept;
  // The indexes could not take what the append (writeAppend) or the bulk
  // section so far added, after its count was written: under the locks
  // still held (the change's, and the section's append lock) the new records
  // are taken back, the count written again as it was, the file cut back
  // and their locks let go. False when they stand: the count could not be
  // written again, the open is exclusive, or the section also changed
  // records it found, which cannot be taken back.
  bool takeBackNew(const Append& app) noexcept;
  bool takeBackNew() noexcept;
  // Before a new record is held in memory: lets go of the record locks (not
  // of the file lock; keepLocks: none) and throws core::ErrorKind::Lock when
  // another process holds the file lock, as appendRecord would.
  void prepareAppend(bool keepLocks = false);
  // ---- the group journal's side (dbf/group.hpp); the flag is set and
  // cleared, and the journal lock taken, only inside the engine
  // The journal flag as the file holds it now: through the mapping where
  // there is one (no system call), else with one read.
  std::uint32_t journalFlag();
  // The flag as the last read of the header found it (the open, a look, a
  // change's start).
  std::uint32_t journalFlagSeen() const { return flagSeen_; }
  // A group of this process left its flag on the table (destroyed neither
  // committed nor rolled back): an exclusive open, which reads no flag,
  // meets it at its next move or write.
  bool journalLeftHere() const { return journalLeft_; }
  // The file's identity on this machine (device, inode).
  std::pair<std::uint64_t, std::uint64_t> fileId() const { return {dev_, ino_}; }
  // Flushes what was written to the file to the disk (fsync).
  void sync();

  // Removes every record (exclusive only); the memo file is emptied.
  // Refused (core::ErrorKind::Lock naming the journal) while a group of
  // this process has the table flagged, or left it so.
  void zap();
  // Truncates to count records (exclusive only); used by pack. Refused as
  // zap() is.
  void truncate(std::uint32_t count);

  // Rebuilds the file with another structure (exclusive only, refused as
  // zap() is): see dbf::rebuildTable. adjust, when given, runs on each copied record after
  // the copy by field name and before it is written.
  using RecordAdjust = std::function<void(const char* oldRecord, Table& newTable, char* newRecord)>;
  void rebuild(const Structure& newStructure, const std::function<bool(const char* oldRecord)>& keep,
               const RecordAdjust& adjust = {});

  // Memo file path ("" when the table has no memo field).
  const std::string& memoPath() const { return memoPath_; }

private:
  friend struct TableJournal;
  Table() = default;
  static std::unique_ptr<Table> openImpl(const std::string& path, Share share, const std::string* memoPath);
  // ---- the group journal's primitives (src/table_journal.hpp)
  // Sets the flag: in a shared open a change of its own (written with a new
  // even stamp, in one write; whatever flag stood there is the caller's,
  // who holds the journal lock), whose end waits out the walks going on, so
  // that every move after it reads the flag.
  void setJournalFlag(std::uint32_t tag);
  // Clears it (one write). Needs the journal lock.
  void clearJournalFlag();
  // The journal lock (a lock byte of the table file): held by a group for
  // its whole life, and by whoever settles the table's journal.
  bool tryLockJournal();
  // Waits for it in turn, at most the process's limit (core::ErrorKind::Lock
  // naming the journal). For a group, after every station that asked for
  // it before: a stream of groups lets in a station waiting beside it.
  void waitJournalLock(bool forGroup = false);
  void unlockJournal() noexcept;
  void journalLeft() { journalLeft_ = true; }
  void journalSettled() { journalLeft_ = false; }
  // The mark of stale indexes (header byte 14) written now.
  void writeIndexesStale();
  // A table flagged by a group (or one this process left) is not cut,
  // emptied or rebuilt: core::ErrorKind::Lock naming the journal.
  void refuseFlagged(const char* op);
  static void createFile(const std::string& path, const Structure& fields, bool makeMemo);
  // The header read under the open gate; st: the file after that read.
  void readHeader(const std::string* memoPath, struct ::stat& st);
  void writeCount();
  void writeNewRecord(std::uint32_t n, const char* buf);
  bool takeBackTo(std::uint32_t count, bool countWritten) noexcept;
  void takeBackUnwritten(bool countWritten) noexcept;
  void loadChunk(std::size_t c);
  void cacheRead(std::uint64_t off, char* buf, std::size_t n);
  void cacheWrite(std::uint64_t off, const char* buf, std::size_t n, bool dirty);
  void recoverIfNeeded(bool first, std::uint64_t size);
  void closeFile() noexcept;
  bool mappedRead(std::uint64_t at, char* buf);

  std::string path_;
  Share share_ = Share::Shared;
  int fd_ = -1;
  bool recovered_ = false;
  bool counted_ = false;
  bool staleIndexes_ = false;
  std::uint32_t stored_ = 0;  // the count the file holds (written by this open or read)
  // The bulk section's count before its new records, and whether it wrote
  // over a record it found.
  std::uint32_t bulkFrom_ = 0;
  bool bulkChangedOld_ = false;
  bool takeBackFrom(std::uint32_t from) noexcept;
  bool first_ = false;  // this open is counted in the header
  long opener_ = 0;     // the process that opened it (a forked child's close leaves the count alone)
  std::uint64_t dev_ = 0, ino_ = 0;
  std::uint32_t flagSeen_ = 0;  // the journal flag, as last read
  std::uint64_t glanced_ = 0;   // the stamp glance() (or readingHolds) last read
  bool fetched_ = false;        // records or the count read from the file since the last look
  bool holdsWriters_ = false;   // holdWriters()
  bool journalLeft_ = false;
  std::uint8_t version_ = 3;
  std::uint32_t hdrLen_ = 0, recLen_ = 0, count_ = 0;
  std::vector<Field> fields_;
  std::vector<char> header_;  // header bytes as read (descriptors kept verbatim)
  std::string memoPath_;
  std::unique_ptr<Memo> memo_;
  // Exclusive mode: write-back cache of the data area in chunks.
  struct FreeChunk {
    bool kept = false;  // from the shared keeping of large blocks
    void operator()(char* p) const;
  };
  std::vector<std::unique_ptr<char[], FreeChunk>> chunks_;
  std::vector<bool> dirtyChunks_;
  bool headerDirty_ = false;
  // Shared open on a local file system: records are read through a shared
  // mapping of the file, which shows other processes' writes at once. Only
  // bytes the file was seen to hold (mapValid_) are read through it. The
  // mapping is made at the first read after a few (a first touch of a
  // mapping costs more than a few reads).
  bool mappable_ = false;
  std::uint32_t unmappedReads_ = 0;
  const char* map_ = nullptr;
  // The header's first page, mapped from the open (a shared open on a local
  // file system): the journal flag read at every move without a call.
  const char* headMap_ = nullptr;
  std::uint64_t mapLen_ = 0, mapValid_ = 0;
  // Locks held by this open.
  std::vector<std::uint32_t> locks_;
  std::vector<std::pair<std::uint64_t, int>> keyLocks_;  // lock byte, times taken
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs_;  // first, count
  void dropRecordLocks();
  bool fileLocked_ = false;
  bool bulk_ = false;
  // Kept records of a shared open on a network file system: runs of whole
  // records. A run holds as many records as the count allowed when it was
  // read.
  struct Run {
    std::unique_ptr<char[]> data;
    std::uint32_t records = 0;
  };
  // This open keeps records between reads (a shared open on a network file
  // system).
  bool keepsRecords_ = false;
  // The change stamp and the walks' leases, as this open knows them.
  ChangeStamp stamp_;
  void lockChange();
  void unlockChange() noexcept;
  // The opening lines of a change and of an append: the change lock, then
  // the header's first bytes (count, stamp, journal flag) in one read into
  // h; a flag of another process's group leaves the change (JournalMet).
  void openChange(char* h);
  const std::uint32_t* flagToWrite_ = nullptr;  // setJournalFlag's, written with the odd stamp
  std::uint32_t perRun_ = 1;  // the records a run holds at most
  std::vector<Run> kept_;
  std::size_t keptBytes_ = 0;
  void dropKept();
  void keptRead(std::uint32_t recno, char* buf);
  void keptWrite(std::uint32_t recno, const char* buf);
};

// Removes the temporary files that processes now gone left beside the table
// (see table.cpp). Called by the first open of a table, by create and by
// rebuild, which hold the table alone.
void removeLeftovers(const std::string& tablePath);

// Path of the memo file that goes with a table path (x.dbf -> x.dbt, keeping
// the case of the extension).
std::string memoPathFor(const std::string& tablePath);

// Converts v for a field of another table (APPEND FROM, copy by field name):
// false when the types do not fit (the field is then left blank).
bool fitsField(const core::Value& v, const Field& target);

// Julian day number <-> calendar date, used for D fields.
std::int32_t julianDay(int y, int m, int d);
void civilDate(std::int32_t jd, int& y, int& m, int& d);
// Writes YYYYMMDD (8 bytes, year 0..9999).
void writeYmd(char* p, int y, int m, int d);

}  // namespace dbf
