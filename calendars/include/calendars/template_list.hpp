// The list of calendar templates: editing mode "e" and the transfer mode "p".
#pragma once

#include "core/value.hpp"
#include "context/app.hpp"

namespace calendars {

// The menu option; a mode that is not a text is "e".
void ED_WZORCE(context::App& app, const core::Value& mode);
// Deletes the current template and its month rows after a question; true
// when they were deleted. A template or month row in use elsewhere, the
// template table held by another workstation's change, or a write that
// fails is reported and nothing is deleted.
bool KAS_WZ(context::App& app);

// ED_WZORCE and KAS_WZ as public functions.
void registerListFunctions(context::App& app);

}  // namespace calendars
