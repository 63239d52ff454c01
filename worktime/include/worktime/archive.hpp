// The register's archive: entries of past years moved from CZAS_P to
// CZAS_PA (with the payroll control records of their months removed from
// KONTR_KD), and the review of archived months in the month calendar.
//
// A move is all or nothing per employee. Its copies are appended to the
// archive marked deleted, each in one write (read by nobody); then one group
// (dbf/group.hpp) recalls the copies and deletes the control records and the
// register entries: told done, every entry is in the archive; told failed,
// or killed, every entry stays in the register, and whoever next meets the
// tables settles a group left behind before reading them. The move journal
// an earlier version kept beside the archive (czas_pa.jrn) is settled once
// by that version's rule by the next move or run (recoverArchive), so that
// every entry ends either in the register or in the archive.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "context/app.hpp"
#include "worktime/day_panel.hpp"
#include "worktime/run_engine.hpp"

namespace worktime {

enum class MoveResult { Nothing, Moved, Failed };

// Moves the entries of the employee dated in lastYear or earlier. Needs
// CZAS_P, CZAS_PA and KONTR_KD open exclusive (open shared, each is held by
// its file lock for the move: a table locked elsewhere fails it, nothing
// changed). `step`, when given, is called after each durable change (tests
// stop the process there). On Failed, `why` (when given) gets the
// operator's message of the failure, none of the move written; on Moved, the
// message of what failed after its group was done (the move stands), empty
// when nothing did.
MoveResult archiveEmployee(context::App& app, std::string_view nrPrac, int lastYear,
                           const std::function<void()>& step = {}, std::string* why = nullptr);

// Finishes or takes back, as one group, a move an earlier version left half
// done in its move journal, taken aside first (suite::EarlierFile: never
// applied twice); true when there was one, with what failed after the
// group was done in failedAfter (when given; empty when nothing did).
// Needs the same tables open exclusive. Throws when the journal cannot be
// read (a damaged one named) or the tables cannot be written: nothing of it
// applied, the journal put back.
bool recoverArchive(context::App& app, std::string* failedAfter = nullptr);

// That journal's path (beside CZAS_PA, which must be open).
std::string archiveJournalPath(context::App& app);

// CP_DO_ARCH: the archive option (employees chosen in GEN, then the year).
// Its steps are shown in `slot` while the engine runs (PRZED_WYK, WEWN, PO_WYK).
void CP_DO_ARCH(context::App& app, RunStepsSlot* slot = nullptr);
// PRZEGLAD_A: an employee's archived month in the calendar's review mode.
void PRZEGLAD_A(context::App& app, DayPanel& panel);

void registerArchiveFunctions(context::App& app, std::shared_ptr<DayPanel> panel);

inline constexpr const char* kArchiveFailed = "Nie przeniesiono do archiwum danych pracowniko`w: ";
// Told when something failed after a move was done (with its sentence).
inline constexpr const char* kArchiveMoved = "Przeniesiono do archiwum dane pracowniko`w: ";
// Told when a failure left the tables unreadable: the run stops there.
inline constexpr const char* kArchiveHalted = "Archiwizacje` przerwano - dane dalszych pracowniko`w pozostal`y w bazie czasu pracy.";

}  // namespace worktime
