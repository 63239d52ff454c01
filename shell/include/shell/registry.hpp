// ZUNTA's public functions of the program shell, registered by name.
#pragma once

#include "shell/app.hpp"

namespace shell {

// Adds every public function of the shell to the app's registry.
void registerFunctions(App& app);

}  // namespace shell
