// What one shared open of a table knows of the table's change stamp (header
// bytes 16..23: odd while a writer is at work, a new even value after each
// change) and of the walks' leases that writers wait out.
//
// The class holds the state and its steps; the table reads and writes the
// header and takes the locks, and tells it each step in order. Every step
// ends by checking the invariant (in builds with assertions):
//   - the change depth is never negative;
//   - a fresh change (the stamp made even at its start) and "the kept
//     records were the file's at the change's start" exist only inside a
//     change;
//   - the kept records are known to be the file's only under an even stamp,
//     and a clean look is under way only when the last look found it even;
//   - a reading serves a walk's next steps only when it was read under the
//     walk's lease, still held, and the kept records are known;
//   - a wait for walks has its time.
// It does no I/O and never throws.
#pragma once

#include <chrono>
#include <cstdint>

namespace dbf {

// The stamp the last change began on (clean: even) and the one it left
// (made: 0 when none was written), for the index files it vouches for.
struct ChangeMarks {
  std::uint64_t seen = 0;
  bool seenClean = false;
  std::uint64_t made = 0;
};

class ChangeStamp {
public:
  using Clock = std::chrono::steady_clock;
  // How long a walk's step may go on from its last look.
  static constexpr std::chrono::microseconds kWalkLease{2000};

  // Every open's stamps differ from any other's.
  void seed(std::uint64_t s) { seed_ = s; }
  std::uint64_t next() noexcept;

  // ---- looks
  // A walk's next step may go on with the last reading (no read): one that
  // was read under the walk's lease, held since, and younger than
  // kWalkLease, counted from just before its read. A look whose read failed
  // leaves no reading to go on with.
  bool mayGoOn(Clock::time_point now) noexcept;
  bool leased() const { return leased_; }
  void setLeased(bool held) noexcept {
    leased_ = held;
    if (!held) leasedReading_ = false;
    check();
  }
  // The look's read is about to be made.
  void lookStarts(Clock::time_point now) noexcept;
  // The stamp the look read; true when the kept records must be dropped.
  bool looked(std::uint64_t stamp) noexcept;
  std::uint64_t stamp() const { return stamp_; }
  bool clean() const { return clean_; }
  bool inCleanLook() const { return inCleanLook_; }
  void endLook() noexcept {
    inCleanLook_ = false;
    check();
  }

  // ---- changes
  int depth() const { return depth_; }
  bool outside() const { return depth_ == 0; }
  // Enters a change; true for the outer one, which takes the lock and moves
  // the stamp.
  bool enter() noexcept;
  // An append's change (never nested): depth one.
  void enterAppend() noexcept;
  // The change lock was had (the caller let its own lease go first);
  // readersWait: a walk's lease is held elsewhere.
  void locked(bool readersWait) noexcept;
  // The change starts on the stamp read under the lock; returns the stamp to
  // write (odd, or even at once for a fresh record's change).
  std::uint64_t starts(std::uint64_t seen, bool fresh) noexcept;
  // The start's stamp was written.
  void started(std::uint64_t written, bool fresh, Clock::time_point now) noexcept;
  // The outer change is left before its stamp was written (its start
  // failed, or an append ended first): nothing to wait for; the lock is the
  // caller's to give back.
  void leftUnwritten() noexcept;
  // Leaves a change; true when the outer one ends (the caller then writes
  // the even stamp, unless fresh(), and calls ended(), which leaves it).
  bool leave() noexcept;
  bool fresh() const { return fresh_; }
  std::uint64_t startStamp() const { return made_; }
  // The outer change ended; written: its even stamp is in the file. True
  // when the kept records are still the file's.
  bool ended(bool written, std::uint64_t even) noexcept;
  // The change lock was given back: a walk found going on is waited for.
  void unlocked() noexcept;
  // Waits until the walks the changes since the last call found going on
  // look again.
  void awaitWalks() noexcept;
  const ChangeMarks& marks() const { return marks_; }

private:
  void check() const noexcept;

  std::uint64_t seed_ = 0;  // the state of next()'s generator
  int depth_ = 0;
  // looks
  bool known_ = false;  // the kept records were read under stamp_
  bool clean_ = false;  // the last look found the stamp even
  std::uint64_t stamp_ = 0;  // the stamp the last look read
  bool inCleanLook_ = false;  // reads may be served from the kept records
  bool leased_ = false;  // this open holds a walk's lease
  bool leasedReading_ = false;  // the last look read stamp_ under the lease held now
  Clock::time_point lookedAt_{};  // just before the last look's read
  // changes
  bool keptAtStart_ = false;  // the change began on the stamp the kept records were read under
  bool fresh_ = false;  // the change made the stamp even at its start
  std::uint64_t made_ = 0;  // the stamp the change wrote at its start
  ChangeMarks marks_;
  Clock::time_point changedAt_{};  // the change first wrote the stamp
  bool readersWait_ = false;  // the change found a walk's lease held by another open
  bool walkWait_ = false;  // awaitWalks has to wait until walkDone_
  Clock::time_point walkDone_{};  // the walks found going on look again
};

}  // namespace dbf
