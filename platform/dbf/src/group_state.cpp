// The state of a group, checked at every step (group_state.hpp).
#include "group_state.hpp"

#include <string>

#include "core/error.hpp"

namespace dbf {

// Keeps one group's progress as a single step with running counts, and refuses a transition that
// does not fit before touching any field. The usual path runs through journaled, flagged, changed
// and done to settled. The failed and left calls branch off it and, being noexcept, ignore a step
// that does not fit instead of throwing.
void GroupState::require(bool ok, const char* what) {
  if (!ok) throw core::Error(core::ErrorKind::Other, "group", std::string("the group's steps out of order: ") + what);
}

void GroupState::mayGo(const char* op) const {
  if (step_ == Step::Failed)
    throw core::Error(core::ErrorKind::Other, op, "a step of the group failed: only its rollback goes on");
  if (step_ != Step::Empty && step_ != Step::Intent && step_ != Step::Changing)
    throw core::Error(core::ErrorKind::Other, op, "the group is over");
}

void GroupState::journaled(std::size_t n) {
  require(step_ == Step::Empty || step_ == Step::Intent || step_ == Step::Changing, "records journaled");
  journaled_ += n;
  // With n at 0 an Empty group stays Empty, so flagged() still refuses it; records journaled while
  // Changing do not move the step back.
  if (step_ == Step::Empty && journaled_ > 0) step_ = Step::Intent;
}

void GroupState::flagged() {
  require((step_ == Step::Intent || step_ == Step::Changing) && journaled_ > 0, "a table flagged before its records were journaled");
  ++flagged_;
  step_ = Step::Changing;
}

void GroupState::changed() {
  require(step_ == Step::Changing && flagged_ > 0, "a record changed outside a flagged table");
  ++changed_;
}

void GroupState::done() {
  require(step_ == Step::Changing && flagged_ > 0, "the done mark before a change");
  step_ = Step::Done;
}

void GroupState::settled(bool rolledBack) {
  // Done can end only as committed and Failed only as rolled back, while Empty, Intent and
  // Changing may end either way.
  require(!over() && (!rolledBack || step_ != Step::Done), rolledBack ? "a done group rolled back" : "a group ended twice");
  require(rolledBack || step_ != Step::Failed, "a failed group committed");
  step_ = Step::Settled;
  rolledBack_ = rolledBack;
}

void GroupState::failed() noexcept {
  if (step_ == Step::Empty || step_ == Step::Intent || step_ == Step::Changing) step_ = Step::Failed;
}

void GroupState::left() noexcept {
  // A group past its commit point stays Done until it is settled, never Left.
  if (!over() && step_ != Step::Done) step_ = Step::Left;
}

}  // namespace dbf
