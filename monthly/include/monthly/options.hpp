// The monthly records' registration list: the menu options ROB_EWID (item
// definitions), ED_EWID (per-employee editor) and WYP_EWID (batch fill), and
// the helpers other parts call by name.
#pragma once

#include "shell/app.hpp"

namespace monthly {

void registerFunctions(shell::App& app);

}  // namespace monthly
