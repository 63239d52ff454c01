#include <memory>

#include "payroll/control.hpp"
#include "payroll/editor.hpp"
#include "payroll/options.hpp"
#include "payroll/transfer.hpp"

namespace payroll {

using core::Value;

// Menu options, the grid's display helpers, the rows of the table editor's
// maintenance, the status test and the control-slot helpers;
// none is for stored texts.
void registerFunctions(context::App& app) {
  using C = expr::CallContext;
  app.registry.add("ED_PRZESYL", [&app](C&) {
    ED_PRZESYL(app);
    return Value();
  }, expr::Access::ProgramOnly);
  // the transfer run and its steps while its employees are walked; with no run going they do nothing
  auto run = std::make_shared<TransferSlot>();
  app.registry.add("GOTO_MERVO", [&app, run](C& c) {
    GOTO_MERVO(app, c.text(0), c.arg(1), run.get());
    return Value();
  }, expr::Access::ProgramOnly);
  // INI_GOTO_P(_rodzaj, @_dod, @_ddo, @id_tab): the open run's set-up, made before its walk
  app.registry.add("INI_GOTO_P", [run](C& c) {
    if (!run->open) return Value();
    const RunSpec& s = run->open->spec();
    if (c.byRef(1)) c.ref(1) = Value(s.from);
    if (c.byRef(2)) c.ref(2) = Value(s.to);
    if (c.byRef(3)) c.ref(3) = Value(s.idTab);
    return Value();
  }, expr::Access::ProgramOnly);
  // PLACUJ_FACETA and SPR_KASOWANE take (_rodzaj, _dod, _ddo, id_tab) of the open run
  app.registry.add("PLACUJ_FACETA", [run](C&) {
    if (run->open) run->open->employee();
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("SPR_KASOWANE", [run](C&) { return Value(run->open && run->open->purgeGone()); },
                   expr::Access::ProgramOnly);
  // PLACUJ_TAB(_wartosc, _kod, _nr, na_godziny, _kod2, _nr2)
  app.registry.add("PLACUJ_TAB", [run](C& c) {
    if (run->open)
      run->open->figure(c.number(0), c.text(1), c.integer(2), c.flag(3), c.text(4), c.integer(5));
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("WRITE_STOP", [&app, run](C&) {
    if (run->open) WRITE_STOP(app, run->open->counts());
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
  // The editor's steps work on TRANS_KD's current row.
  app.registry.add("OKNO_DOL", [&app](C& c) {
    OKNO_DOL(app, c.integer(0), c.integer(1), c.flag(2));
    return Value();
  }, expr::Access::ProgramOnly);
  // WSKAZ_DP(_kol, kol, il_stat): kol the grid's column headings
  app.registry.add("WSKAZ_DP", [&app](C& c) {
    const int col = c.integer(0);
    std::string heading;
    if (const Value& kol = c.arg(1); kol.isArray() && col >= 1 && static_cast<std::size_t>(col) <= kol.arr()->size())
      heading = core::textOr((*kol.arr())[static_cast<std::size_t>(col - 1)]);
    WSKAZ_DP(app, col, heading, c.integer(2));
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("WSKAZ_KIER", [&app](C& c) {
    WSKAZ_KIER(app, c.integer(0, 1));
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("WSKAZ_SUM", [&app](C& c) {
    WSKAZ_SUM(app, c.integer(0, 1));
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("KAS_WSKAZANIE", [&app](C& c) {
    KAS_WSKAZANIE(app, c.integer(0), c.integer(1));
    return Value();
  }, expr::Access::ProgramOnly);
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
