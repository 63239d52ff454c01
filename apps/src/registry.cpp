#include "zunta/registry.hpp"

#include "calendars/options.hpp"
#include "cards/functions.hpp"
#include "dictionary/functions.hpp"
#include "hrdata/editor.hpp"
#include "service/functions.hpp"
#include "monthly/options.hpp"
#include "payroll/options.hpp"
#include "reports/catalogue.hpp"
#include "shell/registry.hpp"
#include "worktime/options.hpp"
#include "vacations/options.hpp"

namespace zunta {

void registerSubsystems(shell::App& app) {
  dictionary::registerFunctions(app);
  calendars::registerOptions(app);
  hrdata::registerFunctions(app);
  worktime::registerOptions(app);
  vacations::registerOptions(app);
  service::registerFunctions(app);
  monthly::registerFunctions(app);
  reports::registerFunctions(app);
  cards::registerFunctions(app);
  payroll::registerFunctions(app);
}

void registerAll(shell::App& app) {
  shell::registerFunctions(app);
  registerSubsystems(app);
}

}  // namespace zunta
