// The vacations subsystem's one registration list: its options and public
// functions.
#pragma once

#include "context/app.hpp"

namespace vacations {

void registerOptions(context::App& app);

}  // namespace vacations
