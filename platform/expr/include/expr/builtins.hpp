// The run-time built-in functions callable from texts.
#pragma once

#include "expr/registry.hpp"

namespace expr {

// Registers every built-in. File, command and settings functions are not
// provided here; a program that registers such a function marks it
// Access::ProgramOnly.
void registerBuiltins(Registry& reg);

}  // namespace expr
