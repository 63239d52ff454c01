// The HR data dictionary's public functions and menu options.
#pragma once

#include "shell/app.hpp"

namespace dictionary {

void registerFunctions(shell::App& app);

}  // namespace dictionary
