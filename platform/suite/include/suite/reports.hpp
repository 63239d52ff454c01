// The report engine GENERUJ as a function of the suite (see report/generuj.hpp
// for its arguments). Definitions are kept in the HR data directory
// (_path_kadr) under the caller's extension; the printout goes through the
// process's device layer.
#pragma once

#include "report/generuj.hpp"

namespace suite {

class Runtime;

// The engine's view of the runtime: context, tables, screen, device, the
// directory of definitions and the runtime's message.
report::Host reportHost(Runtime& rt);

void registerReportFunctions(Runtime& rt);

}  // namespace suite
