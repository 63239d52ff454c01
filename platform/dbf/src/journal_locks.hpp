// The groups and journal locks of this process (dbf/group.hpp): the tags
// of its groups live (and of its settles under way), whose flags its own
// changes pass, and the journal locks it holds, whose order keeps its waits
// from closing a circle. A forked child starts with none.
#pragma once

#include <cstdint>

#include "dbf/table.hpp"
#include "journal.hpp"

namespace dbf {

// A tag counted as this process's while the object lives.
class OurTag {
public:
  explicit OurTag(std::uint32_t tag);
  ~OurTag();
  OurTag(const OurTag&) = delete;
  OurTag& operator=(const OurTag&) = delete;

private:
  std::uint32_t tag_;
};

// The journal lock of one table, held by this process from take() until
// release() or the object's end.
class JournalLock {
public:
  explicit JournalLock(Table& t) : t_(t) {}
  ~JournalLock() { release(); }
  JournalLock(const JournalLock&) = delete;
  JournalLock& operator=(const JournalLock&) = delete;

  // Waits for it (at most the process's limit of lock waits) when the
  // table's path orders after every journal lock this process holds, else
  // tries once: core::ErrorKind::Lock naming the journal when it is not
  // taken. A wait never closes a circle. A group (forGroup) waits after the
  // stations waiting for it already.
  void take(bool forGroup = false);
  void release() noexcept;
  bool held() const { return held_; }

private:
  Table& t_;
  bool held_ = false;
};

}  // namespace dbf
