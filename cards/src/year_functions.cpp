/*
 * Registers the year cards, the attendance listing and their formatting helpers by name, all with
 * program-only access. A printing function and its companion share one slot: the run is given the
 * slot, and the companion works through it. The closures hold the slots by shared pointer, so a
 * slot lives as long as the registered functions that use it.
 */
#include <memory>

#include "cards/attendance.hpp"
#include "cards/card_format.hpp"
#include "cards/functions.hpp"
#include "cards/year_cards.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/registry.hpp"
#include "context/app.hpp"

namespace cards {

using core::Value;

// Monthly-yearly and yearly cards and the attendance listing.
void registerYearCards(context::App& app) {
  using C = expr::CallContext;
  constexpr auto P = expr::Access::ProgramOnly;
  // An argument that is missing as a number counts as 0, so _RZYMSKIE gives an empty label for a
  // text argument.
  auto num = [](C& c, std::size_t i) { return c.arg(i).isNumber() ? c.arg(i).num() : 0.0; };
  // the cards, and the card of one employee while a run prints
  auto monthYear = std::make_shared<YearCardSlot>();
  app.registry.add("DR_G_RM", [&app, monthYear](C&) { DR_G_RM(app, monthYear.get()); return Value(); }, P);
  app.registry.add("GN_RM", [monthYear](C&) { GN_RM(*monthYear); return Value(); }, P);
  auto year = std::make_shared<YearCardSlot>();
  app.registry.add("DR_G_ROK", [&app, year](C&) { DR_G_ROK(app, year.get()); return Value(); }, P);
  app.registry.add("GN_ROK", [year](C&) { GN_ROK(*year); return Value(); }, P);
  app.registry.add("UZUP_RLIN", [&app](C& c) {
    return Value(yearFrame(yearColumns(app), c.text(0), c.text(1), c.text(2)));
  }, P);
  app.registry.add("UZUP_RNAGL", [&app](C&) {
    // Only a logical false selects the plain bar; an unset or non-logical p_graf gives the graphic
    // one.
    const Value g = app.get("p_graf");
    return Value(yearHeading(yearColumns(app), !g.isLogical() || g.logical() ? "\xB3" : "|"));
  }, P);
  app.registry.add("WG_RFORMATU", [&app, num](C& c) {
    // The month format comes from the record EW_DEF_P stands on. With the table closed or at its
    // end an empty text is passed instead.
    dbf::Area* p = app.ws.find("EW_DEF_P");
    return Value(WG_FORMATU(num(c, 0), core::ALLTRIM(c.text(1)), p && !p->eof() ? p->text("n_mies") : std::string()));
  }, P);
  // the attendance listing, and its employee filter while it runs
  auto listing = std::make_shared<AttendanceSlot>();
  app.registry.add("GEN_OBEC", [&app, listing](C&) { GEN_OBEC(app, listing.get()); return Value(); }, P);
  // The filter's answer is turned round: true becomes false, and false becomes "T".
  app.registry.add("MY_F_OB", [listing](C&) { return MY_F_OB(*listing) ? Value(false) : Value("T"); }, P);
  app.registry.add("MY_DZ_OB", [](C&) { return Value(false); }, P);
  app.registry.add("_RZYMSKIE", [num](C& c) { return Value(RZYMSKIE(static_cast<int>(num(c, 0)))); }, P);
  app.registry.add("WG_FORMY", [num](C& c) {
    return Value(WG_FORMY(num(c, 0), c.text(1), static_cast<int>(num(c, 2))));
  }, P);
}

}  // namespace cards
