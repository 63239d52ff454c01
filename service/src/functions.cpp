#include "service/functions.hpp"

#include "service/copy.hpp"
#include "service/editors.hpp"
#include "service/jubilee.hpp"
#include "service/schemes.hpp"
#include "service/staz.hpp"
#include "shell/app.hpp"

namespace service {

// Menu options and the functions the Parts start by name; none of them may
// be called from a stored text.
void registerFunctions(shell::App& app) {
  using C = expr::CallContext;
  const auto P = expr::Access::ProgramOnly;
  auto option = [&app](const char* name, void (*fn)(shell::App&)) {
    app.registry.add(name, [&app, fn](C&) {
      fn(app);
      return core::Value();
    }, expr::Access::ProgramOnly);
  };
  option("STAZ_DATY", STAZ_DATY);
  option("SCHEM_PRZEP", SCHEM_PRZEP);
  option("GOTO_STAZ", [](shell::App& a) { GOTO_STAZ(a); });
  option("KLOBLSTAZ", KLOBLSTAZ);
  option("KDRAKT_SHOW", [](shell::App& a) { KDRAKT_SHOW(a); });
  option("OBL_JUBIL", [](shell::App& a) { OBL_JUBIL(a); });
  app.registry.add("KONW_TABPRZEP", [](C& c) { return schemeToValue(KONW_TABPRZEP(schemeFromValue(c.arg(0)))); }, P);
}

}  // namespace service
