#include "cards/card_format.hpp"
#include "cards/functions.hpp"

namespace cards {

// Monthly card, card formulas, time cards and the daily card.
void registerMonthCards(shell::App& app) { registerCardFormats(app); }

}  // namespace cards
