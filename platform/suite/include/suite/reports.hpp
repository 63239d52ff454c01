// The report engine GENERUJ as a function of the suite (see report/generuj.hpp
// for its arguments). Definitions are kept in the HR data directory
// (_path_kadr) under the caller's extension; the printout goes through the
// process's device layer.
#pragma once

namespace suite {

class Runtime;

void registerReportFunctions(Runtime& rt);

}  // namespace suite
