// The table's side of the group journal, kept inside the engine: the flag
// and the journal lock are set, cleared, taken and let go only by the
// group and the settle (dbf/group.hpp), through here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbf/table.hpp"

namespace dbf {

struct TableJournal {
  static void setFlag(Table& t, std::uint32_t tag) { t.setJournalFlag(tag); }
  static void clearFlag(Table& t) { t.clearJournalFlag(); }
  static bool tryLock(Table& t) { return t.tryLockJournal(); }
  static void waitLock(Table& t, bool forGroup = false) { t.waitJournalLock(forGroup); }
  static void unlock(Table& t) noexcept { t.unlockJournal(); }
  static void left(Table& t) { t.journalLeft(); }
  // Nothing of a group left on the table any more (settled, or its flag
  // never set): its next moves need not meet the journal.
  static void settled(Table& t) { t.journalSettled(); }
  // The mark of stale indexes written now (a settle that wrote records past
  // them): the next first opener rebuilds them.
  static void indexesStale(Table& t) { t.writeIndexesStale(); }
  // An open that leaves a group's flag to its caller, who settles it
  // through an area (Workspace::open).
  static std::unique_ptr<Table> openUnsettled(const std::string& path, Share share) {
    return Table::openImpl(path, share, nullptr);
  }
};

}  // namespace dbf
