// The vacations subsystem's one registration list: its options and public
// functions.
#pragma once

#include "shell/app.hpp"

namespace vacations {

void registerOptions(shell::App& app);

}  // namespace vacations
