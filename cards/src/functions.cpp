/*
 * Registers the month card and year card functions in one call.
 */
#include "cards/functions.hpp"

namespace cards {

void registerFunctions(context::App& app) {
  registerMonthCards(app);
  registerYearCards(app);
}

}  // namespace cards
