// The subsystem's registration list: the menu options of the working-time
// cards and listings, and the functions called by name.
#pragma once

namespace context {
class App;
}

namespace cards {

void registerFunctions(context::App& app);

// Each share of the subsystem registers its own names.
void registerMonthCards(context::App& app);
void registerYearCards(context::App& app);

}  // namespace cards
