// Built-ins that are the runtime's text, number and date functions of core.
#include "builtins_util.hpp"
#include "expr/registry.hpp"

namespace expr {

void registerBuiltinsCore(Registry&) {}

}  // namespace expr
