// The subsystem's registration list: the menu options of length of service,
// copy schemes and jubilees, and the functions called by name.
#pragma once

namespace context {
class App;
}

namespace service {

void registerFunctions(context::App& app);

}  // namespace service
