// The data-copy run: history data (KDR_<n>) carried into current HR data
// (MAIN, MAIN_2) and payroll input items, row by row of a copy scheme, for a
// range of employees and a chosen month.
//
// Per employee the MAIN record is held (suite semaphore and record lock) for
// the whole of his rows; a MAIN_2 record is locked for one write. An
// employee whose MAIN record is held elsewhere is skipped and counted. A
// row whose change-date item is set is applied only when the change date of
// the employee's last history record lies in the chosen month. A value goes
// only into a column of its own type; a mismatch is a scheme error, named by
// its row and items in the closing summary, and nothing is written for it.
// A payroll value is replaced in one write (never deleted first). Writes
// left undone are counted by their cause (held elsewhere, a full disk, no
// write right, another failure) and reported, never passed over; a failure
// the run cannot go past (a device gone) ends it with its summary, which
// says so first.
#pragma once

#include <functional>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "service/schemes.hpp"
#include "service/unwritten.hpp"
#include "suite/scoped.hpp"

namespace context {
class App;
}

namespace service {

// Categories (kod_b) of elements 1-5 of each copy-scheme row, 0 where empty.
using RowCategories = std::array<int, 5>;
using SchemeCategories = std::vector<RowCategories>;

// Resolves the rows' items in DANE_KD (open). nullopt, with the problem
// naming the row and item, when an item is unknown.
std::optional<SchemeCategories> schemeCategories(context::App& app, const Scheme& rows, std::string& problem);

struct CopyCounts {
  long employees = 0;  // employees whose MAIN record was held and processed
  long held = 0;       // employees skipped: MAIN record held elsewhere
  long rowsSkipped = 0;  // rows left out by the month filter
  Unwritten unwritten;   // values not written: record held elsewhere or write failed, by cause
  long refused = 0;      // payroll values the item refused (each named among the problems)
  long unsavedTables = 0;  // table sets not written out at the run's end
  bool abandoned = false;
  std::string broken;    // the failure that broke the run off ("" when none)
  std::vector<std::string> problems;  // scheme errors, each once
};

// The tables of the data-copy and jubilee runs, closed with the object.
struct RunTables {
  std::optional<suite::TableSet> range, base, history, main2;
  // Closes them (last opened first) before the run's summary; a set that
  // cannot be written out is told. Returns how many.
  int close(suite::Runtime& rt);
};

// INI_KDRAKT: the range dialog (kind 4 offered with offer4), then the tables
// (DANEPLAC, MAIN, SLOWNIK, DANE_WE, BAZY_KD, DANE_KD, every history table,
// MAIN_2) with the retry pause while they cannot be opened. False when the
// range is cancelled or the operator gives up (nothing left open).
bool INI_KDRAKT(context::App& app, bool offer4, int& kind, core::Value& tab, core::Value& indeks, RunTables& tables);
// OTWORZ_KDR: opens every history table of BAZY_KD (kod_b >= 10).
bool OTWORZ_KDR(context::App& app, std::optional<suite::TableSet>& set);

enum class CopyStep { Done, Held, Abandon };

// DAJ_KDRAKT for the employee MAIN stands on. `month` is the chosen month
// (a month value). Abandon: a row's source is not in a history table (the
// message names the row); the run stops.
CopyStep DAJ_KDRAKT(context::App& app, const Scheme& staz, const Scheme& rows, const SchemeCategories& cats,
                    const core::Value& month, CopyCounts& counts);

// The closing summary lines (_KDRAKT_STOP).
std::vector<std::string> copySummary(const CopyCounts& c);

// The run's DAJ_KDRAKT (over its schemes, month and counts) while its
// employees are walked.
struct CopyStepSlot {
  std::function<CopyStep()> open;
};

// The option KDRAKT_SHOW. Rights level 2. Its step is shown in `slot`.
CopyCounts KDRAKT_SHOW(context::App& app, CopyStepSlot* slot = nullptr);

// The copy scheme file the operator chooses ("Podstawowa"/"Dodatkowa" when
// wz_dwietab is 1; the basic one otherwise and on Esc).
std::string chooseCopyScheme(context::App& app, std::string_view prompt);

}  // namespace service
