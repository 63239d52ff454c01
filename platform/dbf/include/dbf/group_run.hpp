// One group of changes run to its end (dbf/group.hpp): the change made on a
// new group, committed, and on every way out the areas it touched left as
// the file holds them, with the answer whether the group is done.
//
// The rule it keeps. A group is done once its done mark is written: from
// then on every station sees all of it, whatever fails later (clearing its
// flags, removing its journals: left to the next meeting, which finds it
// done). So a run answers Done or Failed, never both:
//   Done    every change of the group stands; what failed after the done
//           point, if anything, is given to be told (never thrown: the
//           caller reports the change made, and then what failed);
//   Failed  none of it stands (rolled back, or left to its next meeting,
//           which rolls it back before anyone reads it); every area given
//           to a step or touched holds its record as the file does, so that
//           no later move, unlock or close writes a change told failed.
// No program writes a group's changes again after either answer.
//
// Locks: as for Group, the caller holds every record of the group (its lock,
// the file lock or an exclusive open) until runGroup returns.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "dbf/group.hpp"

namespace dbf {

class Area;

// The steps of a run's group: Group's own, each noting the area it is
// given, so that a failed run gives up whatever the change left in it.
class GroupSteps {
public:
  using Record = Group::Record;
  GroupSteps(const GroupSteps&) = delete;
  GroupSteps& operator=(const GroupSteps&) = delete;

  void add(const std::vector<Record>& records);
  void add(Area& a, std::uint32_t recno) { add({{&a, recno}}); }
  void save(Area& a);
  void remove(Area& a, std::uint32_t recno);
  void recall(Area& a, std::uint32_t recno);
  std::uint32_t append(Area& a, const std::function<void()>& fill);
  // An area the change puts into before it gives it to a step (or without
  // one): given up with the others when the run fails.
  void touch(Area& a);

private:
  friend class GroupRun;
  explicit GroupSteps(Group& g) : g_(g) {}
  Group& g_;
  std::vector<Area*> areas_;
};

// How a run ended.
class GroupOutcome {
public:
  // The group is done: all of its changes stand for every station.
  bool done() const { return done_; }
  // Failed: what stopped the group. Done: what failed after its done point
  // (null when nothing did).
  const std::exception_ptr& failure() const { return failure_; }
  // Done with something failed after its done point.
  bool doneWithFailure() const { return done_ && failure_; }
  // The operator's sentence of failure() (core::errorText); empty when none.
  std::string failureText() const;
  // Failed: throws the failure. Done: returns.
  void throwUnlessDone() const {
    if (!done_) std::rethrow_exception(failure_);
  }
  // A step of the caller's after the done point that failed (a move, a lock
  // taken again, a close): kept, after the group's own, to be told with the
  // change made. Only for a done group; the first failure is kept.
  void failedAfter(std::exception_ptr e) {
    if (done_ && !failure_) failure_ = std::move(e);
  }

private:
  friend class GroupRun;
  bool done_ = false;
  std::exception_ptr failure_;
};

// Runs change on a new group and commits it. What the change or the commit
// throws is in the outcome, never thrown (only a group that cannot be begun,
// out of memory, throws, nothing changed).
GroupOutcome runGroup(const std::function<void(GroupSteps&)>& change);

}  // namespace dbf
