// The monthly records' registration list: the menu options ROB_EWID (item
// definitions), ED_EWID (per-employee editor) and WYP_EWID (batch fill), and
// the helpers other parts call by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "context/app.hpp"

namespace monthly {

void registerFunctions(context::App& app);

// OOPS: the handler of a failing formula. Shows the caller's __moj_kom (an
// array of lines or one text) in one message box, then leaves the innermost
// protected sequence (expr::Break).
[[noreturn]] void OOPS(context::App& app);
// A formula's failure shown through OOPS with these lines as __moj_kom.
void formulaFailed(context::App& app, const std::vector<std::string>& lines);

// CZY_FRM_OK: a card number format checked as the entry form does, with its
// message; the column it serves, when not a number, is kol_mies of EW_DEF_P's
// current record.
bool CZY_FRM_OK(context::App& app, std::string_view format, const core::Value& column = {});

// OK_DZ_DF: the current print-layout record of EW_DEF_P against its
// neighbour (the next one when which is 1, else the one before): false,
// after "Jux` wskazano taka` pozycje`", when the neighbour is of the same
// item and row. A record without a monthly-card column passes; one whose
// row is neither "T" nor "N" does not. EW_DEF_P's record and the selected
// area are kept.
bool OK_DZ_DF(context::App& app, int which);

}  // namespace monthly
