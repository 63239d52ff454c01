// OFD byte-range locks on a table file. The lock bytes lie far beyond any
// real file end, so they never cover data.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>

namespace dbf::lock {

constexpr off_t kBase = off_t(1) << 62;
constexpr off_t kPresence = kBase;      // shared opens read-lock, exclusive write-locks
constexpr off_t kGate = kBase + 1;      // held briefly while opening and closing
constexpr off_t kAppend = kBase + 2;    // held around reading and bumping the record count
constexpr off_t kChange = kBase + 3;    // held by a writer between its two writes of the change stamp
constexpr off_t kLease = kBase + 4;     // read-locked by a walk going on from its last look (Table::look);
                                        // write-locked with kChange by a writer that found it free
constexpr off_t kJournal = kBase + 5;   // held by a group of the table's journal, and by its settle
constexpr off_t kJournalTurn = kBase + 6;  // read-locked by each open waiting for kJournal (waitInTurn)
constexpr off_t kRecBase = kBase + 16;  // record n is locked at kRecBase + n
constexpr off_t kRecSpan = (off_t(1) << 32) + 1;
constexpr off_t kKeyBase = kBase + (off_t(1) << 40);  // key locks: kKeyBase + hash % kKeySpan
constexpr off_t kKeySpan = off_t(1) << 20;

// Takes a lock without waiting; false when another open holds a conflicting one.
bool tryLock(int fd, short type, off_t start, off_t len);
// True when another open holds a lock that conflicts with one of this type.
bool heldElsewhere(int fd, short type, off_t start, off_t len);
// Takes a write lock, waiting for it.
void waitLock(int fd, off_t start, off_t len);
// Takes the write lock of byte `at`, waiting for it in turn: while the lock
// is held, the open read-locks byte `turn` (asks for its turn), which it
// gives back with the lock taken or the wait given up (or its process
// ending). A taker that lets others in (letsIn) first waits while another
// open asks for its turn, and asks for its own only then; it stops letting
// others in once the lock stayed free a while beside a turn asked for (its
// asker stopped), so that nobody waits for a turn forever. Fails like
// waitLock at the process's limit.
void waitInTurn(int fd, off_t at, off_t turn, bool letsIn);
void unlock(int fd, off_t start, off_t len) noexcept;

// Write lock held for a scope (waits for it).
class Guard {
public:
  Guard(int fd, off_t start, off_t len) : fd_(fd), start_(start), len_(len) { waitLock(fd, start, len); }
  ~Guard() { unlock(fd_, start_, len_); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

private:
  int fd_;
  off_t start_, len_;
};

}  // namespace dbf::lock
