// The demo's monthly records: the item definitions and December of the demo
// year filled from the daily register.
#pragma once

#include "upgrade/demo.hpp"

namespace upgrade::demo {

// EW_DEF with EW_DEF_P: worked time, overtime, vacation, sick leave, the
// calendar's nominal time and the sum of worked time and overtime; their
// fields in EW_MIES and EW_MIES1; EW_MIES of December for every employed
// employee, summed from CZAS_P as the fill of the register's sums gives it.
bool demoMonthly(Context& context);

}  // namespace upgrade::demo
