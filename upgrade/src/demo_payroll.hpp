// The demo's transfer table of the payroll link.
#pragma once

#include "upgrade/demo.hpp"

namespace upgrade::demo {

// TRANS_KD: table 1 "Tabela podstawowa" with the rows that name payroll
// items: unpaid leave days, worked hours and overtime hours. The other rows
// come when the table is opened in its editor.
bool demoPayroll(Context& context);

}  // namespace upgrade::demo
