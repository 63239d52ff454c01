#include "payroll/control.hpp"
#include "payroll/editor.hpp"
#include "payroll/options.hpp"

namespace payroll {

using core::Value;

// Menu options, the grid's display helpers and the control-slot helpers;
// none is for stored texts.
void registerFunctions(shell::App& app) {
  using C = expr::CallContext;
  app.registry.add("ED_PRZESYL", [&app](C&) {
    ED_PRZESYL(app);
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("GOTO_MERVO", [&app](C& c) {
    GOTO_MERVO(app, c.text(0), c.arg(1));
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("WYB_TABELI", [&app](C& c) {
    return Value(WYB_TABELI(app, c.flag(0, true)));
  }, expr::Access::ProgramOnly);
  app.registry.add("DAJ_DP", [&app](C& c) {
    return Value(DAJ_DP(app, c.text(0), static_cast<int>(c.number(1, 1))));
  }, expr::Access::ProgramOnly);
  app.registry.add("DAJ_KIER", [](C& c) { return Value(DAJ_KIER(c.text(0))); }, expr::Access::ProgramOnly);
  app.registry.add("DAJ_SUM", [&app](C& c) { return Value(DAJ_SUM(app, c.flag(0))); }, expr::Access::ProgramOnly);
  app.registry.add("LAD_STR", [](C& c) {
    const std::string s = c.text(0);
    const auto r = LAD_STR(s, static_cast<int>(c.number(1)), static_cast<long>(c.number(2)));
    return Value(r ? *r : s);
  }, expr::Access::ProgramOnly);
  app.registry.add("WART_LICZB", [](C& c) {
    return Value(static_cast<double>(WART_LICZB(c.text(0), static_cast<int>(c.number(1)))));
  }, expr::Access::ProgramOnly);
}

}  // namespace payroll
