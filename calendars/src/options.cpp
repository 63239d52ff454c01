#include "calendars/options.hpp"

#include "calendars/functions.hpp"

namespace calendars {

void registerOptions(shell::App& app) {
  registerFunctions(app.registry);
}

}  // namespace calendars
