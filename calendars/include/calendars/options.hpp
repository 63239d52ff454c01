// The calendar templates' screens and menu options.
#pragma once

#include "context/app.hpp"

namespace calendars {

// Registers the helpers of registerFunctions and the screens that need the program.
void registerOptions(context::App& app);

}  // namespace calendars
