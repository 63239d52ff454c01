// The calendar templates' screens and menu options.
#pragma once

#include "shell/app.hpp"

namespace calendars {

// Registers the helpers of registerFunctions and the screens that need the program.
void registerOptions(shell::App& app);

}  // namespace calendars
