/*
 * Wires the worktime functions into an application: the hooks are checked and stored, then each
 * group of expression functions is registered, with one DayPanel shared by the panel, screen,
 * editor and archive groups.
 */
#include "worktime/options.hpp"

#include <memory>
#include <utility>

#include "core/error.hpp"
#include "worktime/absence_choice.hpp"
#include "worktime/archive.hpp"
#include "worktime/bulk_delete.hpp"
#include "worktime/day_panel.hpp"
#include "worktime/fraction.hpp"
#include "worktime/nominal.hpp"
#include "worktime/recorder.hpp"
#include "worktime/register.hpp"
#include "worktime/screens.hpp"

namespace worktime {

// Every hook is set, so the check in registerOptions passes, but calling one throws an error that
// carries the hook's name.
Hooks unreachableHooks() {
  auto refuse = [](const char* hook) {
    throw core::Error(core::ErrorKind::Other, hook, "Wywol`anie niedoste`pne w tym programie.");
  };
  Hooks h;
  h.postVacation = [refuse](const VacationPosting&) { refuse("postVacation"); };
  // The return only satisfies the int result; refuse has thrown before it.
  h.periodEntry = [refuse](int, int) -> int { refuse("periodEntry"); return 0; };
  h.dailyCard = [refuse](core::Date, bool) { refuse("dailyCard"); };
  return h;
}

void registerOptions(context::App& app, Hooks hooks) {
  // Checked before anything is registered, and while hooks still holds the functions that the next
  // step moves away.
  context::requireHooks("worktime", {{"postVacation", bool(hooks.postVacation)},
                                   {"periodEntry", bool(hooks.periodEntry)},
                                   {"dailyCard", bool(hooks.dailyCard)}});
  app.setHooks(std::move(hooks));
  registerRegisterFunctions(app);
  registerFractionFunctions(app);
  registerNominalFunctions(app);
  registerRecorderFunctions(app);
  // one panel memory for the program's run, kept by the functions that draw it
  auto panel = std::make_shared<DayPanel>();
  registerPanelFunctions(app, panel);
  registerScreenFunctions(app, panel);
  registerEditorFunctions(app, panel);
  registerAbsenceChoiceFunctions(app);
  registerArchiveFunctions(app, panel);
  registerBulkDeleteFunctions(app);
}

}  // namespace worktime
