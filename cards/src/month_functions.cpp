#include <memory>

#include "cards/card_format.hpp"
#include "cards/functions.hpp"
#include "cards/lookups.hpp"
#include "cards/daily_card.hpp"
#include "cards/month_card.hpp"
#include "cards/time_cards.hpp"
#include "core/strings.hpp"
#include "print/layer.hpp"
#include "context/app.hpp"
#include "suite/runtime.hpp"

namespace cards {

using core::Value;

// Monthly card, card formulas, time cards and the daily card.
void registerMonthCards(context::App& app) {
  using C = expr::CallContext;
  registerCardFormats(app);
  // the monthly card, the page of one employee while it prints, and its frame texts
  auto card = std::make_shared<MonthCardSlot>();
  app.registry.add("DR_G_MIES", [&app, card](C&) {
    DR_G_MIES(app, card.get());
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("GN_MIES", [card](C&) { return card->open ? card->open() : Value(); }, expr::Access::ProgramOnly);
  // UZUP_LIN(_tekst1, _tekst2, _tekst3)
  app.registry.add("UZUP_LIN", [&app](C& c) {
    return Value(UZUP_LIN(monthColumns(app), c.text(0), c.text(1), c.text(2)));
  }, expr::Access::ProgramOnly);
  app.registry.add("UZUP_NAGL", [&app](C&) {
    return Value(UZUP_NAGL(monthColumns(app), app.rt.device().frame().v));
  }, expr::Access::ProgramOnly);
  app.registry.add("DZ_TYG", [](C& c) {
    return Value(DZ_TYG(c.arg(0).isDate() ? c.arg(0).date() : core::Date{}));
  }, expr::Access::ProgramOnly);
  // the time card, and its per-employee and per-child tests while the engine works
  auto run = std::make_shared<TimeCardRun*>(nullptr);
  app.registry.add("GEN_CZAS", [&app, run](C& c) {
    GEN_CZAS(app, c.text(0, "1"), c.text(1), run.get());
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("MY_FUN", [&app, run](C&) { return *run ? MY_FUN(app, **run) : Value("T"); },
                   expr::Access::ProgramOnly);
  app.registry.add("MY_DZIECIE", [](C&) { return Value(false); }, expr::Access::ProgramOnly);
  // the lookup text of a dictionary column: the column whose value is asked
  // for is in ___nr_k
  app.registry.add("_DAJ_KODEK", [&app](C&) {
    const Value n = app.get("___nr_k");
    return Value(DAJ_KODEK_(app, app.get("naglowki"), n.isNumber() ? static_cast<int>(n.num()) : 0));
  }, expr::Access::ProgramOnly);
  // the lookups of the surname and status columns
  app.registry.add("MY_WYB_PRAC", [&app](C&) { return my_wyb_prac(app); }, expr::Access::ProgramOnly);
  app.registry.add("DAJ_ST", [&app](C&) { return daj_st(app); }, expr::Access::ProgramOnly);
  app.registry.add("GEN_DZIENNA", [&app](C& c) {
    GEN_DZIENNA(app, c.arg(0).isDate() ? c.arg(0).date() : core::Date{}, c.flag(1));
    return Value();
  }, expr::Access::ProgramOnly);
  // the register is the one named by _czas
  app.registry.add("SZUK_DANE", [&app](C& c) {
    return SZUK_DANE(app, c.integer(0, 1), core::UPPER(app.text("_czas")) == "CZAS_PA" ? "CZAS_PA" : "CZAS_P");
  }, expr::Access::ProgramOnly);
}

}  // namespace cards
