// Hooks of the lower subsystems for tests that assemble the program from some
// subsystems only: the calls into a subsystem left out do nothing (the full
// wiring is zunta::hrdataHooks / zunta::worktimeHooks).
#pragma once

#include "hrdata/editor.hpp"
#include "context/app.hpp"
#include "suite/dictionaries.hpp"
#include "suite/runtime.hpp"

namespace testkit {

// No register: the day scaled by the employee's fraction from the
// dictionaries, no absence chosen.
inline hrdata::Hooks hrdataWithout(context::App& app) {
  hrdata::Hooks h;
  h.fractionOfDay = [&app](double minutes) { return minutes * suite::Dictionaries(app.rt).WYM_ETAT(); };
  h.absenceList = [](int, int, bool) { return 0; };
  return h;
}

}  // namespace testkit
