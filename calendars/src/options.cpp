#include "calendars/options.hpp"

#include "calendars/functions.hpp"
#include "calendars/payroll_link.hpp"
#include "calendars/template_header.hpp"
#include "calendars/template_list.hpp"
#include "calendars/templates.hpp"
#include "calendars/year_grid.hpp"
#include "core/error.hpp"
#include "shell/suite_library.hpp"

namespace calendars {

suite::Runtime& runtime(shell::App& app) {
  auto* lib = dynamic_cast<shell::SuiteLibrary*>(&app.lib);
  if (!lib) throw core::Error(core::ErrorKind::Other, "calendars", "the program's library has no suite runtime");
  return lib->runtime();
}

void registerOptions(shell::App& app) {
  registerFunctions(app.registry);
  registerGridFunctions(app);
  registerPayrollLink(app);
  registerTemplateFunctions(app);
  registerHeaderFunctions(app);
  registerListFunctions(app);
}

}  // namespace calendars
