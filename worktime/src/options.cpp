#include "worktime/options.hpp"

#include <memory>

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

void registerOptions(shell::App& app) {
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
