// The demo's HR data: items, categories and data sets for the HR data
// editor, vacation balances and their links, a multi-valued category with
// rows and register days of absence.
#pragma once

#include "upgrade/demo.hpp"

namespace upgrade::demo {

bool demoHrData(Context& context);

}  // namespace upgrade::demo
