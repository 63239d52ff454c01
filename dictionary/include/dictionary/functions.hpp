// The HR data dictionary's public functions and menu options.
#pragma once

#include "context/app.hpp"

namespace dictionary {

void registerFunctions(context::App& app);

}  // namespace dictionary
