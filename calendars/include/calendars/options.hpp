// The calendar templates' screens and menu options.
#pragma once

#include "shell/app.hpp"

namespace suite {
class Runtime;
}

namespace calendars {

// Registers the helpers of registerFunctions and the screens that need the program.
void registerOptions(shell::App& app);

// The suite runtime the program's library works on.
suite::Runtime& runtime(shell::App& app);

}  // namespace calendars
