// The service-length run: for every period (record) of an employee in the
// history tables KDR_<n> that a service-length scheme row covers, the length
// of the period as years + days / 1000 written into the row's result column.
//
// A row applies to a table when its columns exist there with the right types
// (result N, dates D, flag L, unpaid days N or none). A period whose flag is
// false gets 0. A period with an empty end date (still open), an empty start
// date or an end before its start is left as it is and counted. Each result
// is written under the suite semaphore and the lock of that one history
// record, released right after the write; a record held elsewhere, or one
// whose write fails (a full disk), is left as it was and counted by cause.
// A failure the run cannot go past (a device gone) ends it with its
// summary, which says so first. MAIN is never locked. Result columns with fewer than three decimals are
// refused before anything is written, since the days would not fit.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/schemes.hpp"
#include "service/unwritten.hpp"
#include "suite/services.hpp"

namespace context {
class App;
}

namespace service {

struct StazCounts {
  long employees = 0;   // employees reached
  long written = 0;     // periods written
  long badDates = 0;    // periods left out: no end or start date, or end before start
  Unwritten unwritten;  // periods not written, by cause
  long unsavedTables = 0;  // table sets not written out at the run's end
  std::string broken;      // the failure that broke the run off ("" when none)
};

// Unpaid days taken from {years, days}: a missing day borrows a year of 365
// days; less than nothing gives {0, 0}; no or negative unpaid days change
// nothing.
suite::YearsDays subtractUnpaid(suite::YearsDays p, long unpaid);
// The stored form: years + days / 1000.
double stazValue(suite::YearsDays p);

// The history tables of a scheme ("KDR_<n>" of each row's result item,
// sorted, each once). DANE_KD must be open. nullopt, with the code of the
// first unknown result item, when an item is not in DANE_KD.
std::optional<std::vector<std::string>> stazTables(context::App& app, const Scheme& scheme, std::string& unknown);
// "" when every result column that a row applies to in the open tables keeps
// three decimals; otherwise the problem, naming the column and table.
std::string checkResultColumns(context::App& app, const std::vector<std::string>& tables, const Scheme& scheme);

// The periods of the employee MAIN stands on, in every table of the list.
// The selected work area is kept.
void OblStaz(context::App& app, const std::vector<std::string>& tables, const Scheme& scheme, StazCounts& counts);

// The closing summary lines.
std::vector<std::string> stazSummary(const StazCounts& c);

// The option: scheme, question, tables, range, run, summary. Rights level 2.
StazCounts GOTO_STAZ(context::App& app);

// The periods of the employee MAIN stands on in the selected table: a plain
// difference of days (years of 365 days), no unpaid days. Rights level 2.
// The table stays on its record.
void KLOBLSTAZ(context::App& app);

}  // namespace service
