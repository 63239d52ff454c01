// The demo's vacation types and balances.
#pragma once

#include <map>
#include <string>

#include "dbf/workspace.hpp"
#include "upgrade/demo.hpp"

namespace upgrade::demo {

// URLOPY: annual leave, settled in hours and linked to the MAIN_2 counters
// of the first type; symbol_u_1 naming it; the balances of the employed who
// have none.
bool demoVacations(Context& context);

// URLOPY's five rows of a vacation type, linked to the HR items of the first
// type's MAIN_2 counters.
void appendLeaveLinks(dbf::Area& u, const std::string& type);

// Each employee's fraction of full time (7/8 is 0.875), by MAIN's nr_prac,
// from his SL_ETAT word's value in SLOWNIK; 1 when it has none.
std::map<std::string, double> employeeFractions(Context& context);

// Minutes of a full-time vacation day.
inline constexpr int kFullDay = 8 * 60;

}  // namespace upgrade::demo
