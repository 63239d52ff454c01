// The demo's vacation types and balances.
#pragma once

#include "upgrade/demo.hpp"

namespace upgrade::demo {

// URLOPY: annual leave, settled in hours and linked to the MAIN_2 counters
// of the first type; symbol_u_1 naming it; the balances of the employed who
// have none.
bool demoVacations(Context& c);

}  // namespace upgrade::demo
