// ZUNTA's public functions of the program shell, registered by name.
#pragma once

#include "context/app.hpp"

namespace shell {

// Adds every public function of the shell to the app's registry.
void registerFunctions(context::App& app);

}  // namespace shell
