// The monthly records' screens.
#pragma once

#include <string>

#include "core/value.hpp"

#include "shell/app.hpp"

namespace monthly {

// Item definition editor (kind "M1": EW_MIES1 kept in step as well).
void ROB_EWID(shell::App& app, const std::string& kind);
// Per-employee editor.
void ED_EWID(shell::App& app, const std::string& kind);
// Batch fill; day: the settlement day (1 or none: the working month).
void WYP_EWID(shell::App& app, const std::string& kind, int day);

// WYB_SL: a dictionary of KODY_NO, then one of its words (the word list
// opened at the short name skrZas); the word's code, "" when the dictionary
// list was left with Esc. The selected area is kept.
std::string WYB_SL(shell::App& app, const std::string& skrZas);

// okres_wyp: the period as two dates; false on Esc (dates unchanged).
bool okres_wyp(shell::App& app, core::Date& from, core::Date& to);

}  // namespace monthly
