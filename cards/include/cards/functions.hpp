// The subsystem's registration list: the menu options of the working-time
// cards and listings, and the functions called by name.
#pragma once

namespace shell {
class App;
}

namespace cards {

void registerFunctions(shell::App& app);

// Each share of the subsystem registers its own names.
void registerMonthCards(shell::App& app);
void registerYearCards(shell::App& app);

}  // namespace cards
