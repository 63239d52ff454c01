// Every registration list of ZUNTA's subsystems, in one call.
#pragma once

#include "hrdata/editor.hpp"
#include "shell/app.hpp"
#include "worktime/options.hpp"

namespace zunta {

// The calls of the lower subsystems into those above them, wired to the
// subsystems that answer them.
hrdata::Hooks hrdataHooks(shell::App& app);
worktime::Hooks worktimeHooks(shell::App& app);

// The lists of subsystems 2 to 11.
void registerSubsystems(shell::App& app);
// The shell's list and those of the subsystems.
void registerAll(shell::App& app);

}  // namespace zunta
