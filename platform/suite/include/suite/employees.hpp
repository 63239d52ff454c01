// The employee pick list over MAIN.
#pragma once

#include <string>
#include <string_view>

namespace suite {

class Runtime;

// Employee pick list over MAIN: by name (the _PL key of surname and first
// name) when QOX_alfa is true, else by number; only employed people (status
// above 0) when p_status is true. Opened at the first employee whose number
// or name begins with `start`, in a framed window from screen row `row`.
// Typed letters search incrementally (Backspace takes the last one back).
// Enter returns the employee's number and leaves MAIN on him (LASTKEY 13);
// Esc returns "" and leaves MAIN as it was (LASTKEY 27).
std::string WYB_PRAC(Runtime& rt, std::string_view start = {}, int row = 5);

// WYB_PRAC as a function of texts.
void registerEmployeeFunctions(Runtime& rt);

}  // namespace suite
