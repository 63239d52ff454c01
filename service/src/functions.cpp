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
  // OBLSTAZ(tables, scheme[, end]): the employee MAIN stands on, in the open
  // history tables named by the array; the third argument is not used
  app.registry.add("OBLSTAZ", [&app](C& c) {
    std::vector<std::string> tables;
    if (c.arg(0).isArray())
      for (const core::Value& t : *c.arg(0).arr())
        if (t.isString()) tables.push_back(t.str());
    StazCounts counts;
    OblStaz(app, tables, schemeFromValue(c.arg(1)), counts);
    if (core::Value* n = app.vars.find("razem_prac"); n && n->isNumber()) *n = core::Value(n->num() + 1);
    return core::Value();
  }, P);
  app.registry.add("KONW_TABPRZEP", [](C& c) { return schemeToValue(KONW_TABPRZEP(schemeFromValue(c.arg(0)))); }, P);
}

}  // namespace service
