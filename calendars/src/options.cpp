#include "calendars/options.hpp"

#include "calendars/functions.hpp"
#include "calendars/payroll_link.hpp"
#include "calendars/template_header.hpp"
#include "calendars/template_list.hpp"
#include "calendars/templates.hpp"
#include "calendars/year_grid.hpp"

namespace calendars {

void registerOptions(context::App& app) {
  registerFunctions(app.registry);
  registerGridFunctions(app);
  registerPayrollLink(app);
  registerTemplateFunctions(app);
  registerHeaderFunctions(app);
  registerListFunctions(app);
}

}  // namespace calendars
