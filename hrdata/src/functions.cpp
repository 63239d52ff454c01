#include "core/strings.hpp"
#include "hrdata/editor.hpp"
#include "hrdata/items.hpp"
#include "hrdata/periods.hpp"
#include "hrdata/vacation.hpp"

namespace hrdata {

// The subsystem's registration list: menu options and the helpers the
// parts call by name; none of them may be called from a stored text.
void registerFunctions(shell::App& app) {
  using C = expr::CallContext;
  app.registry.add("EDYCJA_P", [&app](C&) {
    EDYCJA_P(app);
    return core::Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("ZCZYT_KDU", [&app](C&) {
    ZCZYT_KDU(app);
    return core::Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("ED_OKRESY", [&app](C& c) {
    const core::Value& t = c.arg(0);
    ED_OKRESY(app, t.isNumber() ? static_cast<int>(t.num()) : 0);
    return core::Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("ZW_KOD", [&app](C& c) { return core::Value(ZW_KOD(app, c.text(0))); },
                   expr::Access::ProgramOnly);
  app.registry.add("SPR_ATR", [&app](C& c) {
    return core::Value(SPR_ATR(c.text(0), app.text("kdu_dok1"), app.text("kdu_dok2")));
  }, expr::Access::ProgramOnly);
}

}  // namespace hrdata
