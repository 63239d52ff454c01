// The calendar helpers as public functions of texts and code blocks.
#pragma once

#include "expr/registry.hpp"

namespace calendars {

// DAJ_SWIETA, DAJ_ZAW, IL_GDZ, IL_MIN, ZAM_MIN, ZCZYT_STAT (reads wz_stat).
void registerFunctions(expr::Registry& registry);

}  // namespace calendars
