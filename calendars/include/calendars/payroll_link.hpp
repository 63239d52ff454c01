// Payroll link of the calendar templates: the items that receive a template's
// nominal days and hours, the transfer of a month's figures, and the items of
// the calendar days and of the unpaid days before a jubilee.
#pragma once

#include <string>
#include <string_view>

namespace context {
class App;
}
namespace suite {
class Runtime;
}

namespace calendars {

// Links the current template (WZORCE record locked by the caller) to a
// payroll item picked from the loaded item list: column 4 nominal days,
// column 5 nominal hours.
void WSKAZ_DPL(context::App& app, suite::Runtime& rt, int column);
// Removes the link of column 4 or 5; other columns change nothing.
void KAS_WSK_DP(suite::Runtime& rt, int column);
// Short name of a linked item from the loaded item list, 11 wide.
std::string DAJ_DPL(context::App& app, std::string_view code);
// True when the item may have several values of an employee.
bool CZY_POWT_(suite::Runtime& rt, std::string_view code);

// Counters of one transfer.
struct TransferCount {
  bool daysSent = false, hoursSent = false;
  int employees = 0, dayValues = 0, hourValues = 0;
};
// Sends the current template's figures of the month in miesp to its linked
// items and shows the closing box. DANEPLAC, MAIN, SLOWNIK, DANE_WE, ARCHIW,
// WZ_GODZ and WZORCE open.
TransferCount PAR_DO_PL(context::App& app, suite::Runtime& rt);

// Menu options: calendar days of a month to the item wz_kalen; the choice
// of the items wz_kalen and wz_bezp.
void PRZEP_DKAL(context::App& app, suite::Runtime& rt);
void DAJ_DKAL(context::App& app, suite::Runtime& rt);
void DAJ_DBEZP(context::App& app, suite::Runtime& rt);

// The functions above by name.
void registerPayrollLink(context::App& app);

}  // namespace calendars
