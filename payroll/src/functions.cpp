#include "payroll/control.hpp"
#include "payroll/editor.hpp"
#include "payroll/options.hpp"
#include "payroll/transfer.hpp"

namespace payroll {

using core::Value;

// Menu options, the grid's display helpers, the rows of the table editor's
// maintenance, the status test and the control-slot helpers;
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
  app.registry.add("Z_KODY_NO", [&app](C& c) {
    Z_KODY_NO(app, c.text(0), c.text(1));
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("Z_KODY_EW", [&app](C& c) {
    Z_KODY_EW(app, c.text(0));
    return Value();
  }, expr::Access::ProgramOnly);
  // CZY_ZLICZYC(status, nr, tab_st): tab_st holds the names and the codes
  app.registry.add("CZY_ZLICZYC", [](C& c) {
    calendars::StatusList list;
    const Value& t = c.arg(2);
    auto texts = [](const Value& a, std::vector<std::string>& out) {
      if (a.isArray())
        for (const Value& v : *a.arr()) out.push_back(core::textOr(v));
    };
    if (t.isArray() && t.arr()->size() >= 2) {
      texts((*t.arr())[0], list.names);
      texts((*t.arr())[1], list.codes);
    }
    return Value(CZY_ZLICZYC(c.text(0), c.integer(1), list));
  }, expr::Access::ProgramOnly);
  app.registry.add("WART_LICZB", [](C& c) {
    return Value(static_cast<double>(WART_LICZB(c.text(0), static_cast<int>(c.number(1)))));
  }, expr::Access::ProgramOnly);
}

}  // namespace payroll
