// The demo's daily register: one month of entries.
#pragma once

#include "upgrade/demo.hpp"

namespace upgrade::demo {

// CZAS_P: December of the demo year for the employed among the first 30
// employees: presence by their template with clock times, a vacation, a
// sick leave, and the shift template's second shift on Fridays.
bool demoRegister(Context& context);

// The daily time card's starting layout (DOMYSLNA.DCP in the HR directory):
// the entries with their hours.
void dailyCardLayout(Context& context);

}  // namespace upgrade::demo
