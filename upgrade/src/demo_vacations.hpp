// The demo's vacation types and balances.
#pragma once

#include <string>

#include "dbf/workspace.hpp"
#include "upgrade/demo.hpp"

namespace upgrade::demo {

// URLOPY: annual leave, settled in hours and linked to the MAIN_2 counters
// of the first type; symbol_u_1 naming it; the balances of the employed who
// have none.
bool demoVacations(Context& c);

// URLOPY's five rows of a vacation type, linked to the HR items of the first
// type's MAIN_2 counters.
void appendLeaveLinks(dbf::Area& u, const std::string& type);

}  // namespace upgrade::demo
