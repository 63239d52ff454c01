// DORVEL's public functions, registered by name in one list: the table
// access of the upgrade (_DB_OPEN, _DB_CLOSE, _PATH_TO_DBF,
// _DAJ_PRZEDSIEBIORSTWA) and the steps the installer's update flow calls
// (UZUP_BAZY, MOD_VALDRIMMEM, SPR_DOK_TRIV, MODYFIK), the steps started by
// name (MOD_FELDOPIS, MOD_DEKL) and the old memory-file conversion (M2X_E,
// KONQVRM2X, KONWMAIN). All work on the suite of
// the given context, which must outlive the registry's use.
#pragma once

#include <functional>

#include "expr/registry.hpp"
#include "upgrade/package_merge.hpp"
#include "upgrade/table_access.hpp"

namespace upgrade {

// UZUP_BAZY takes the work directory from the run variable _rob and unpacks
// with ex.
void registerFunctions(expr::Registry& registry, UpgradeContext& context, const Extractor& ex = rarExtractor());
// The same over the suite a step has open now: `open` gives its context, or
// nullptr while none is open; each name then does nothing and gives its
// default result (false, an empty text or array, or nothing).
void registerFunctions(expr::Registry& registry, std::function<UpgradeContext*()> open, const Extractor& ex = rarExtractor());

}  // namespace upgrade
