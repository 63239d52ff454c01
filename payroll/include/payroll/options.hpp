// The payroll link's menu options and registration list: ED_PRZESYL (the
// transfer-table editor), GOTO_MERVO (the transfer run), the table list
// WYB_TABELI and the helpers other code calls by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "payroll/transfer.hpp"
#include "context/app.hpp"

namespace payroll {

// WYB_TABELI: the row symbol of the chosen transfer table, "" when none.
// edycja: the maintenance list (F4 name, Ins new, Del delete); otherwise a
// plain choice that takes a single table at once. TRANS_KD must be open.
std::string WYB_TABELI(context::App& app, bool edycja = true);

// The transfer-table editor (rights level 3).
void ED_PRZESYL(context::App& app);

// What a transfer run did (ran false when it ended in its set-up).
struct RunResult {
  bool ran = false;
  Counts counts;
  std::vector<PayCall> calls;
};
// GOTO_MERVO: kind "M1" the period kind, anything else the monthly kind;
// day 2..31 moves the default period (see monthly::settlementPeriod).
// The run is shown in `slot` while its employees are walked.
RunResult GOTO_MERVO(context::App& app, std::string_view kind, const core::Value& day = {},
                     TransferSlot* slot = nullptr);
// WRITE_STOP: the closing summary of the run's counts (the keyboard emptied
// first); QOX_zestaw then 0.
void WRITE_STOP(context::App& app, const Counts& counts);

// OKRES_PRZES: the period dialog; false on Esc (dates unchanged).
bool OKRES_PRZES(context::App& app, core::Date& from, core::Date& to);

void registerFunctions(context::App& app);

}  // namespace payroll
