#include "dbf/group_run.hpp"

#include <algorithm>

#include "core/error.hpp"
#include "dbf/workspace.hpp"

namespace dbf {

void GroupSteps::touch(Area& a) {
  if (std::find(areas_.begin(), areas_.end(), &a) == areas_.end()) areas_.push_back(&a);
}

void GroupSteps::add(const std::vector<Record>& records) {
  for (const Record& r : records) touch(*r.area);
  g_.add(records);
}

void GroupSteps::save(Area& a) {
  touch(a);
  g_.save(a);
}

void GroupSteps::remove(Area& a, std::uint32_t recno) {
  touch(a);
  g_.remove(a, recno);
}

void GroupSteps::recall(Area& a, std::uint32_t recno) {
  touch(a);
  g_.recall(a, recno);
}

std::uint32_t GroupSteps::append(Area& a, const std::function<void()>& fill) {
  touch(a);
  return g_.append(a, fill);
}

std::string GroupOutcome::failureText() const {
  if (!failure_) return {};
  try {
    std::rethrow_exception(failure_);
  } catch (const std::exception& e) {
    return core::errorText(e);
  } catch (...) {
    return core::causeText(core::Cause::BadValue, {});
  }
}

namespace {

// What failed after the done point of a group whose commit came back: the
// failure it threw, else, when the group is left done (its flags cleared
// or journals removed only by its next meeting), what the group tells of
// it. The one place that reads it.
std::exception_ptr failedAfterDone(const Group& g, std::exception_ptr thrown) {
  if (thrown) return thrown;
  if (std::exception_ptr after = g.afterDone()) return after;
  if (g.state() != Group::State::Done) return nullptr;
  return std::make_exception_ptr(
      core::ToldError("Nie uporza`dkowano dziennika zmian - zrobi to naste`pne stanowisko."));
}

}  // namespace

class GroupRun {
public:
  static GroupOutcome run(const std::function<void(GroupSteps&)>& change) {
    GroupOutcome out;
    Group g;
    GroupSteps steps(g);
    try {
      change(steps);
    } catch (...) {
      out.failure_ = std::current_exception();
      giveUp(g, steps);
      return out;
    }
    try {
      g.commit();
    } catch (...) {
      out.failure_ = std::current_exception();
    }
    if (g.state() == Group::State::Done || (!out.failure_ && g.state() == Group::State::Settled)) {
      out.done_ = true;
      out.failure_ = failedAfterDone(g, out.failure_);
      if (!out.failure_) out.failure_ = lookAgain(steps);
      return out;
    }
    // not done: the commit rolled it back, or left it to its next meeting
    giveUp(g, steps);
    return out;
  }

private:
  // The group done: each of its areas read again where it stands, so that
  // what the group left on a table (a flag it could not clear) is met here
  // and told with the change made, not by the program's next read.
  static std::exception_ptr lookAgain(GroupSteps& steps) noexcept {
    for (Area* a : steps.areas_) {
      try {
        if (!a->eof()) a->goTo(a->recno());
      } catch (...) {
        return std::current_exception();
      }
    }
    return nullptr;
  }

  // The group not done: what the change left in its areas given up before
  // and after the roll back (whose writes put the records back as they
  // were), so that every area holds its record as the file does.
  static void giveUp(Group& g, GroupSteps& steps) noexcept {
    for (Area* a : steps.areas_) a->discard();
    const Group::State s = g.state();
    if (s != Group::State::Empty && s != Group::State::Settled && s != Group::State::Left) {
      try {
        g.rollBack();
      } catch (...) {
        // left hot: its next meeting rolls it back before anyone reads it
      }
    }
    for (Area* a : steps.areas_) a->discard();
  }
};

GroupOutcome runGroup(const std::function<void(GroupSteps&)>& change) { return GroupRun::run(change); }

}  // namespace dbf
