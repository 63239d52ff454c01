// Changes of several records of the template tables written as one group
// (dbf::Group): every station finds all of a change or none of it, told done
// meaning all of it and told failed none.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "dbf/group_run.hpp"

namespace dbf {
class Area;
}  // namespace dbf

namespace calendars {

using RowRefs = std::vector<std::pair<dbf::Area*, std::uint32_t>>;

// Locks every record, each waited for a while; when one cannot be had, those
// locked here are let go: false. A lock call that fails lets them go too.
bool lockRows(const RowRefs& rows);

// The locks taken by lockRows, given back on every way out; a record's
// change not written is given up, never written here.
struct HeldRows {
  const RowRefs& rows;
  ~HeldRows();
};

// The locks of the records a group appends to a table, given back when the
// guard goes: every record past the count the table had when it was made
// that this process holds. An append cut short by a failure leaves none
// held either.
class NewRecordLocks {
public:
  explicit NewRecordLocks(dbf::Area& a);
  ~NewRecordLocks();
  NewRecordLocks(const NewRecordLocks&) = delete;
  NewRecordLocks& operator=(const NewRecordLocks&) = delete;

private:
  dbf::Area& a_;
  std::uint32_t from_;
};

// Runs change as one group (dbf::runGroup). Done, it returns how: all of
// the change stands, and what failed after its done point (if anything) is
// the caller's to tell with the change made. Not done, the failure is
// thrown: none of the change stands (rolled back, or left to its next
// meeting, which rolls it back before anyone reads it), and every area it
// touched holds its record as the file does.
dbf::GroupOutcome inOneGroup(const std::function<void(dbf::GroupSteps&)>& change);

}  // namespace calendars
