#include "dictionary/functions.hpp"

#include "dictionary/categories.hpp"
#include "dictionary/data_sets.hpp"

namespace dictionary {

using core::Value;
using expr::CallContext;

void registerFunctions(shell::App& app) {
  auto& r = app.registry;
  r.add("INST_BAZ", [&app](CallContext&) {
    INST_BAZ(app);
    return Value();
  }, expr::Access::ProgramOnly);
  r.add("ZESTAW_D", [&app](CallContext& c) {
    const Value& mode = c.arg(0);
    return ZESTAW_D(app, mode.isNumber() ? static_cast<int>(mode.num()) : 1);
  }, expr::Access::ProgramOnly);
}

}  // namespace dictionary
