// The payroll link's screens.
#pragma once

#include <string>

#include "context/app.hpp"

namespace payroll {

// ED_TAB_PRZES: the name of a new table (empty symbol: it receives the new
// header symbol) or of the table with that header symbol, whose header is
// locked for the dialog. True when a name was stored.
bool ED_TAB_PRZES(context::App& app, std::string& symbol);

}  // namespace payroll
