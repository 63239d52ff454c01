#include "cards/functions.hpp"

namespace cards {

// Monthly-yearly and yearly cards and the attendance listing.
void registerYearCards(shell::App&) {}

}  // namespace cards
