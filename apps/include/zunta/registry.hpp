// Every registration list of ZUNTA's subsystems, in one call.
#pragma once

#include "shell/app.hpp"

namespace zunta {

// The lists of subsystems 2 to 11.
void registerSubsystems(shell::App& app);
// The shell's list and those of the subsystems.
void registerAll(shell::App& app);

}  // namespace zunta
