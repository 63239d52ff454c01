/*
 * Makes the shell's functions callable by name, for expressions and for the menu.
 * registerFunctions wraps them in blocks that fetch arguments from the call context, supply app
 * and return a Value, empty where the function gives nothing back. The blocks hold app by
 * reference, so app has to outlive the use of its registry.
 */
#include "shell/registry.hpp"

#include "shell/absence_list.hpp"
#include "shell/dictionaries.hpp"
#include "shell/hours.hpp"
#include "shell/params.hpp"
#include "shell/payroll_helpers.hpp"
#include "shell/startup.hpp"
#include "ui/functions.hpp"

namespace shell {

using core::Value;
using expr::CallContext;

void registerFunctions(context::App& app) {
  auto& r = app.registry;
  auto none = [](CallContext&) { return Value(); };
  ui::registerScreenFunctions(r, app.ui, app.reader);

  r.add("APPSYS", [&app](CallContext&) {
    APPSYS(app);
    return Value();
  }, expr::Access::ProgramOnly);
  r.add("MAIN", [&app](CallContext&) { return Value(MAIN(app)); }, expr::Access::ProgramOnly);
  r.add("TOTAL_POD", [&app](CallContext&) {
    TOTAL_POD(app);
    return Value();
  }, expr::Access::ProgramOnly);
  r.add("DEF_TAB_U", [&app](CallContext&) {
    DEF_TAB_U(app);
    return Value();
  });
  r.add("SLEPA", none, expr::Access::Stored);
  // These names answer with an empty Value and do nothing, so an expression or menu naming one
  // still resolves.
  for (const char* hook : {"DO_DATY", "DO_LAT", "POK_ARCH", "WYRZUC_WEJ", "OBL_SKL", "PRZYG_WEJ", "PION_PAS",
                           "ROB_PAS", "SPRARCH", "DRUKUJ", "ROB_ARCH", "AGREG_READ"})
    r.add(hook, none);

  // app.wzRozUr() is asked at call time, not once at registration, so the conversions follow the
  // setting then in force.
  r.add("NA_GODZINY", [&app](CallContext& c) { return NA_GODZINY(c.arg(0), c.arg(1), c.arg(2), app.wzRozUr()); }, expr::Access::Stored);
  r.add("NA_MINUTY", [&app](CallContext& c) { return Value(NA_MINUTY(c.arg(0), app.wzRozUr())); }, expr::Access::Stored);
  r.add("POPR_CZAS", [&app](CallContext& c) {
    return Value(POPR_CZAS(c.arg(0), c.arg(1), c.arg(2), app.wzRozUr(),
                           [&app](std::string_view text) { app.message(text); }));
  });

  r.add("TWORZ_NIEOB", [&app](CallContext& c) {
    TWORZ_NIEOB(app, c.arg(0));
    return Value();
  }, expr::Access::ProgramOnly);

  // fn is captured by value because the registered block outlives this helper's parameters.
  auto option = [&r, &app](const char* name, void (*fn)(context::App&)) {
    r.add(name, [&app, fn](CallContext&) {
      fn(app);
      return Value();
    }, expr::Access::ProgramOnly);
  };
  option("ED_PAR2", ED_PAR2);
  option("PAR_WYD", PAR_WYD);
  option("ED_PAR1", ED_PAR1);
  option("WK_OBECNY", WK_OBECNY);
  option("ED_SLOWA", ED_SLOWA);
  option("DAJ_ETAT", DAJ_ETAT);
  option("ODL_ETAT", ODL_ETAT);
  r.add("DAJ_NIEOBEC", [&app](CallContext&) { return Value(DAJ_NIEOBEC(app)); }, expr::Access::ProgramOnly);
  r.add("WYBOR_KN", [&app](CallContext& c) {
    // An argument that isn't a logical counts as false.
    WYBOR_KN(app, c.arg(0).isLogical() && c.arg(0).logical());
    return Value();
  }, expr::Access::ProgramOnly);
  r.add("_DLEN", [&app](CallContext& c) {
    // Without a numeric position 0 is passed, which DLEN_ takes as no element to record.
    return Value(DLEN_(app, c.text(0),
                       c.arg(1).isNumber() ? static_cast<int>(c.arg(1).num()) : 0));
  }, expr::Access::Stored);
  // ED_PAR2 names this function in the text of its check on wz_pict.
  r.add("SPR_WZ_P", [&app](CallContext&) { return Value(SPR_WZ_P(app)); });

  // The library's menu functions, forwarded by name.
  r.add("MODISLOW", [&app](CallContext& c) {
    MODISLOW(app, c.arg(0).isNumber() ? static_cast<int>(c.arg(0).num()) : 3);
    return Value();
  }, expr::Access::ProgramOnly);
}

}  // namespace shell
