// The register's one registration list: its options and public functions.
#pragma once

#include "shell/app.hpp"

namespace worktime {

void registerOptions(shell::App& app);

}  // namespace worktime
