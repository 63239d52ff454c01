// Every registration list of ZUNTA's subsystems, in one call.
#pragma once

#include "hrdata/editor.hpp"
#include "context/app.hpp"
#include "worktime/options.hpp"

namespace zunta {

// The calls of the lower subsystems into those above them, wired to the
// subsystems that answer them.
hrdata::Hooks hrdataHooks(context::App& app);
worktime::Hooks worktimeHooks(context::App& app);

// The lists of subsystems 2 to 11.
void registerSubsystems(context::App& app);
// The shell's list and those of the subsystems.
void registerAll(context::App& app);

}  // namespace zunta
