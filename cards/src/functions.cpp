#include "cards/functions.hpp"

namespace cards {

void registerFunctions(shell::App& app) {
  registerMonthCards(app);
  registerYearCards(app);
}

}  // namespace cards
