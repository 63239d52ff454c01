#include "monthly/options.hpp"
#include "monthly/sheet.hpp"
#include "screens.hpp"

namespace monthly {

using core::Value;

// Menu options and the hours text helper; only W_MIN may be called from a
// stored text (it only converts).
void registerFunctions(shell::App& app) {
  using C = expr::CallContext;
  auto kind = [](C& c) { return c.arg(0).isString() ? c.arg(0).str() : std::string(); };
  app.registry.add("ROB_EWID", [&app, kind](C& c) {
    ROB_EWID(app, kind(c));
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("ED_EWID", [&app, kind](C& c) {
    ED_EWID(app, kind(c));
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("WYP_EWID", [&app, kind](C& c) {
    WYP_EWID(app, kind(c), c.arg(1).isNumber() ? static_cast<int>(c.arg(1).num()) : 0);
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("W_MIN", [](C& c) { return Value(W_MIN(c.arg(0).isNumber() ? c.arg(0).num() : 0)); },
                   expr::Access::Stored);
}

}  // namespace monthly
