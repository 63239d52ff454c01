#include "cards/card_format.hpp"
#include "cards/functions.hpp"
#include "cards/month_card.hpp"
#include "shell/app.hpp"

namespace cards {

using core::Value;

// Monthly card, card formulas, time cards and the daily card.
void registerMonthCards(shell::App& app) {
  using C = expr::CallContext;
  registerCardFormats(app);
  app.registry.add("DR_G_MIES", [&app](C&) {
    DR_G_MIES(app);
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("DZ_TYG", [](C& c) {
    return Value(DZ_TYG(c.arg(0).isDate() ? c.arg(0).date() : core::Date{}));
  }, expr::Access::Stored);
}

}  // namespace cards
