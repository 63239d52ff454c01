// The journal of a group delete (dbf::deleteAllOrNone): see group.cpp.
#pragma once

#include <string>

namespace dbf {

class Area;

// The journal beside a table: "<table path>.del".
std::string groupJournalPath(const std::string& tablePath);

// Settles a group delete that a process left unsettled on the area's table
// (killed, or told failed with its undo not written): the group's records
// are all deleted (it was done: the journal goes) or those of this table are
// recalled. Called by Workspace::open before the first read; a journal whose
// group is still at work elsewhere, or that cannot be settled now, stays for
// the next open. Never throws.
void settleGroupDelete(Area& a) noexcept;

}  // namespace dbf
