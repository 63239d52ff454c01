// Hooks of the lower subsystems for tests that assemble the program from some
// subsystems only: the calls into a subsystem left out do nothing (the full
// wiring is zunta::hrdataHooks / zunta::worktimeHooks).
#pragma once

#include "core/dates.hpp"
#include "worktime/options.hpp"

namespace testkit {

// No vacation register, no daily card: nothing posted, no period entered,
// nothing printed.
inline worktime::Hooks worktimeWithout() {
  worktime::Hooks h;
  h.postVacation = [](const worktime::VacationPosting&) {};
  h.periodEntry = [](int, int) { return 0; };
  h.dailyCard = [](core::Date, bool) {};
  return h;
}

}  // namespace testkit
