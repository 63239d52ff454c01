// The absence summary over a range of days: for the chosen employees, how
// many calendar days fall under each symbol of the register's kinds (the
// day's first entry; a day without one is present), shown in a browse.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "context/app.hpp"
#include "worktime/run_engine.hpp"

namespace dbf {
class Area;
}

namespace vacations {

struct SummaryRow {
  std::string symbol;  // SKROT of the kind, "OBEC " for presence
  std::string name;    // NAZWA of the kind (stored text)
  int days = 0;
};

// The days from..to of the employee where MAIN stands, added to the rows:
// each day under the symbol of its first entry in `reg`; rows are told
// apart by the symbol (blanks at the end aside). The register's order is
// kept. `onDay`, when given, is told each day before it is counted.
void countDays(context::App& app, dbf::Area& reg, core::Date from, core::Date to, std::vector<SummaryRow>& rows,
               const std::function<void(core::Date)>& onDay = {});
// The rows sorted by symbol, the first blank symbol shown as "POZOS".
void finishRows(std::vector<SummaryRow>& rows);

// ZEST_ZBIOR: the option (employees in GEN; PRZED_W's date range). Its
// steps are shown in `slot` while the engine runs.
void ZEST_ZBIOR(context::App& app, worktime::RunStepsSlot* slot = nullptr);

void registerSummaryFunctions(context::App& app);

}  // namespace vacations
