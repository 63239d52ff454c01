#include "dbf/change_stamp.hpp"

#include <cassert>
#include <thread>

namespace dbf {

void ChangeStamp::check() const noexcept {
  assert(depth_ >= 0);
  assert(!fresh_ || depth_ > 0);
  assert(!keptAtStart_ || depth_ > 0);
  assert(!known_ || clean_);
  assert(!inCleanLook_ || clean_);
  assert(!leasedReading_ || (leased_ && known_));
  assert(!walkWait_ || walkDone_ != Clock::time_point{});
}

std::uint64_t ChangeStamp::next() noexcept {
  // splitmix64: a new value each time, unlike any other process's
  seed_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = seed_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

bool ChangeStamp::mayGoOn(Clock::time_point now) noexcept {
  if (!(leasedReading_ && now - lookedAt_ < kWalkLease)) return false;
  inCleanLook_ = clean_;
  check();
  return true;
}

void ChangeStamp::lookStarts(Clock::time_point now) noexcept {
  inCleanLook_ = false;
  leasedReading_ = false;
  lookedAt_ = now;
  check();
}

bool ChangeStamp::looked(std::uint64_t s) noexcept {
  clean_ = (s & 1) == 0;
  const bool drop = !known_ || s != stamp_ || !clean_;
  stamp_ = s;
  known_ = clean_;
  inCleanLook_ = clean_;
  leasedReading_ = leased_ && known_;
  check();
  return drop;
}

bool ChangeStamp::enter() noexcept {
  const bool outer = depth_++ == 0;
  check();
  return outer;
}

void ChangeStamp::enterAppend() noexcept {
  assert(depth_ == 0);
  depth_ = 1;
  check();
}

void ChangeStamp::locked(bool readersWait) noexcept {
  readersWait_ = readersWait;
  check();
}

std::uint64_t ChangeStamp::starts(std::uint64_t seen, bool fresh) noexcept {
  keptAtStart_ = known_ && seen == stamp_;
  marks_ = {seen, (seen & 1) == 0, 0};
  // odd: a writer at work; a fresh record's change goes to its even end at
  // once (nobody keeps a fresh record)
  const std::uint64_t n = fresh ? next() & ~std::uint64_t{1} : next() | 1;
  known_ = false;
  leasedReading_ = false;
  fresh_ = false;
  check();
  return n;
}

void ChangeStamp::started(std::uint64_t written, bool fresh, Clock::time_point now) noexcept {
  changedAt_ = now;
  fresh_ = fresh;
  made_ = written;
  if (fresh) marks_.made = written;
  check();
}

void ChangeStamp::leftUnwritten() noexcept {
  depth_ = 0;
  keptAtStart_ = false;
  fresh_ = false;
  readersWait_ = false;
  check();
}

bool ChangeStamp::leave() noexcept {
  if (depth_ == 0) return false;
  if (depth_ == 1) return true;  // the outer change: ended() leaves it
  --depth_;
  check();
  return false;
}

bool ChangeStamp::ended(bool written, std::uint64_t even) noexcept {
  if (written && !fresh_) marks_.made = even;
  const bool kept = written && keptAtStart_;
  fresh_ = false;
  keptAtStart_ = false;
  depth_ = 0;
  // Kept records were written through: they are the file's when nobody else
  // changed the table since they were read.
  if (kept) {
    stamp_ = even;
    known_ = true;
    clean_ = true;
  }
  check();
  return kept;
}

void ChangeStamp::unlocked() noexcept {
  // A walk elsewhere goes on from a look made before the stamp moved until
  // its lease runs out: the change is told done after that (awaitWalks).
  if (readersWait_) {
    readersWait_ = false;
    if (!walkWait_ || changedAt_ + kWalkLease > walkDone_) walkDone_ = changedAt_ + kWalkLease;
    walkWait_ = true;
  }
  check();
}

void ChangeStamp::awaitWalks() noexcept {
  if (!walkWait_) return;
  walkWait_ = false;
  std::this_thread::sleep_until(walkDone_);
}

}  // namespace dbf
