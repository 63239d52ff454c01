#include "cards/attendance.hpp"
#include "cards/card_format.hpp"
#include "cards/functions.hpp"
#include "cards/year_cards.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/registry.hpp"
#include "shell/app.hpp"

namespace cards {

using core::Value;

// Monthly-yearly and yearly cards and the attendance listing.
void registerYearCards(shell::App& app) {
  using C = expr::CallContext;
  constexpr auto P = expr::Access::ProgramOnly;
  auto num = [](C& c, std::size_t i) { return c.arg(i).isNumber() ? c.arg(i).num() : 0.0; };
  app.registry.add("DR_G_RM", [&app](C&) { DR_G_RM(app); return Value(); }, P);
  app.registry.add("GN_RM", [&app](C&) { GN_RM(app); return Value(); }, P);
  app.registry.add("DR_G_ROK", [&app](C&) { DR_G_ROK(app); return Value(); }, P);
  app.registry.add("GN_ROK", [&app](C&) { GN_ROK(app); return Value(); }, P);
  app.registry.add("UZUP_RLIN", [&app](C& c) {
    return Value(yearFrame(yearColumns(app), c.text(0), c.text(1), c.text(2)));
  }, P);
  app.registry.add("UZUP_RNAGL", [&app](C&) {
    const Value g = app.get("p_graf");
    return Value(yearHeading(yearColumns(app), !g.isLogical() || g.logical() ? "\xB3" : "|"));
  }, P);
  app.registry.add("WG_RFORMATU", [&app, num](C& c) {
    dbf::Area* p = app.ws.find("EW_DEF_P");
    return Value(WG_FORMATU(num(c, 0), core::ALLTRIM(c.text(1)), p && !p->eof() ? p->text("n_mies") : std::string()));
  }, P);
  app.registry.add("GEN_OBEC", [&app](C&) { GEN_OBEC(app); return Value(); }, P);
  app.registry.add("MY_F_OB", [&app](C&) { return MY_F_OB(app) ? Value(false) : Value("T"); }, P);
  app.registry.add("MY_DZ_OB", [](C&) { return Value(false); }, P);
  app.registry.add("_RZYMSKIE", [num](C& c) { return Value(RZYMSKIE(static_cast<int>(num(c, 0)))); }, P);
  app.registry.add("WG_FORMY", [num](C& c) {
    return Value(WG_FORMY(num(c, 0), c.text(1), static_cast<int>(num(c, 2))));
  }, P);
}

}  // namespace cards
