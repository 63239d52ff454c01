#include "service/functions.hpp"

#include <memory>

#include "dbf/workspace.hpp"
#include "expr/error.hpp"
#include "suite/employee_runs.hpp"
#include "suite/scoped.hpp"

#include "service/copy.hpp"
#include "service/editors.hpp"
#include "service/jubilee.hpp"
#include "service/schemes.hpp"
#include "service/staz.hpp"
#include "context/app.hpp"

namespace service {

// Menu options and the functions the Parts start by name; none of them may
// be called from a stored text.
void registerFunctions(context::App& app) {
  using C = expr::CallContext;
  const auto P = expr::Access::ProgramOnly;
  auto option = [&app](const char* name, void (*fn)(context::App&)) {
    app.registry.add(name, [&app, fn](C&) {
      fn(app);
      return core::Value();
    }, expr::Access::ProgramOnly);
  };
  option("STAZ_DATY", STAZ_DATY);
  option("SCHEM_PRZEP", SCHEM_PRZEP);
  option("GOTO_STAZ", [](context::App& a) { GOTO_STAZ(a); });
  option("KLOBLSTAZ", KLOBLSTAZ);
  // the data-copy run and its per-employee step while the run walks its employees
  auto copyStep = std::make_shared<CopyStepSlot>();
  app.registry.add("KDRAKT_SHOW", [&app, copyStep](C&) {
    KDRAKT_SHOW(app, copyStep.get());
    return core::Value();
  }, P);
  // DAJ_KDRAKT(tabstaz, tabprzep, tabbazp): the run's schemes; a row outside the history tables abandons the run
  app.registry.add("DAJ_KDRAKT", [copyStep](C&) {
    if (copyStep->open && copyStep->open() == CopyStep::Abandon) throw expr::Break();
    return core::Value();
  }, P);
  // INI_KDRAKT([lCzyWybGen]): the range into zakr, tab and indeks, the run's tables left open for
  // the caller; a cancelled range or tables given up break out of the caller's sequence
  app.registry.add("INI_KDRAKT", [&app](C& c) {
    int kind = 0;
    core::Value tab(""), indeks(false);
    RunTables tables;
    const bool hadMain = app.ws.find("MAIN") != nullptr;
    if (!INI_KDRAKT(app, c.flag(0, true), kind, tab, indeks, tables)) throw expr::Break();
    for (auto* set : {&tables.base, &tables.history, &tables.main2})
      if (*set) (*set)->release();
    if (tables.range) {
      if (hadMain) {
        tables.range->release();
      } else {
        // MAIN, opened for the range dialog, is opened again after DANEPLAC: closed with the run's tables
        tables.range->close();
        tables.range.reset();
        if (!app.rt.OPEN_SET_("MAIN", "S")) {
          app.rt.CLOSE_SET_("DANEPLAC");
          throw expr::Break();
        }
        dbf::Area& m = *app.ws.find("MAIN");
        if (kind == suite::kRangeAll) m.setOrder("MAINNAZW");
        else if (kind == suite::kRangeOne) m.setOrder("MAINPRAC");
        app.ws.select(m.number());
      }
    }
    app.vars.assign("zakr", core::Value(kind));
    app.vars.assign("tab", tab);
    app.vars.assign("indeks", indeks);
    return core::Value();
  }, P);
  option("OBL_JUBIL", [](context::App& a) { OBL_JUBIL(a); });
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
