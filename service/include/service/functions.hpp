// The subsystem's registration list: the menu options of length of service,
// copy schemes and jubilees, and the functions called by name.
#pragma once

namespace shell {
class App;
}

namespace service {

void registerFunctions(shell::App& app);

}  // namespace service
