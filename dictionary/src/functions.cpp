#include "dictionary/functions.hpp"

#include "dictionary/categories.hpp"

namespace dictionary {

using core::Value;
using expr::CallContext;

void registerFunctions(shell::App& app) {
  auto& r = app.registry;
  r.add("INST_BAZ", [&app](CallContext&) {
    INST_BAZ(app);
    return Value();
  }, expr::Access::ProgramOnly);
}

}  // namespace dictionary
