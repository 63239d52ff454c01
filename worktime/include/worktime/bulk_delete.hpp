// The bulk deletion of presence entries: the month's presence deletion of
// one employee (KAS_FACIA) run over a range of employees.
#pragma once

#include <string>
#include <vector>

#include "core/value.hpp"
#include "context/app.hpp"

namespace worktime {

struct BulkCount {
  int employees = 0;  // employees who had entries deleted (razem_prac)
  int entries = 0;    // entries deleted (razem_dane)
  int locked = 0;     // employees whose record was in use (razem_lock)
  int unsavedTables = 0;  // table sets not written out at the run's end
};

// KAS_EW_DZ: the employee where MAIN stands. His MAIN record is locked first
// and kept locked (the run releases MAIN's locks at its end); a record in use
// is counted, a dismissed employee (status 0 or below) skipped.
void KAS_EW_DZ(context::App& app, core::Date month, BulkCount& count);
// STOP_KAS's lines.
std::vector<std::string> bulkSummary(const BulkCount& count);
// KAS_EWID: the option.
void KAS_EWID(context::App& app);

void registerBulkDeleteFunctions(context::App& app);

}  // namespace worktime
