// Runs over employees: the range dialog ZAKRES, the walk over a range with
// its progress window and interruption, the employee-run engines GEN and
// GEN_MERVO, and the progress calls of batch runs as functions.
//
// Every run works on MAIN (it must be open) and leaves MAIN's order, record
// and scope as it found them. Between two employees the operator may stop
// the run with Esc (or the console-close key); the employee being processed
// is always finished first.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"

namespace dbf {
class Area;
}

namespace suite {

class Runtime;
class TableSet;

enum RangeKind : int { kRangeCancel = 0, kRangeAll = 1, kRangeList = 2, kRangeOne = 3, kRangeEngine = 4 };

// ZAKRES: the range of a batch run. Returns the kind (0 on Esc):
//   1 all employees (of the group chosen in the pick list, see WSKAZ_GRUPY);
//   2 a list: the operator marks employees in the pick list (chooseEmployees;
//     Esc is a cancel); their numbers go into the array variable
//     zakr_tab (created in the caller's frame), tab := "zakr_tab", indeks :=
//     "nr_prac" (a MAIN field, and its order through mainOrderFor);
//   3 one employee: tab := his number;
//   4 (offered only with offer4) the employees are chosen in GEN_MERVO.
int ZAKRES(Runtime& rt, core::Value& tab, core::Value& indeks, bool offer4 = false);

// MAIN's order for indeks: the tag of that name, else the first tag whose key
// expression is that text (case aside); 0 when none.
int mainOrderFor(dbf::Area& main, std::string_view indeks);

// Record numbers of MAIN, in run order, for a range kind 1-3 (tab and indeks
// as ZAKRES sets them). Kind 1 walks MAIN's order by name, within the group
// of kod_sw when one is chosen; kind 2 takes the keys sorted and every
// employee whose indeks value equals a key; kind 3 the employee with the
// number in tab.
std::vector<std::uint32_t> rangeRecords(Runtime& rt, int kind, const core::Value& tab, const core::Value& indeks);

struct RunSummary {
  long visited = 0;
  bool interrupted = false;  // Esc between employees
  bool stopped = false;      // the step asked to stop
  // A printout whose device failed: nothing reached the printer, or a file
  // holds only the pages of the first `printed` employees.
  bool deviceFailed = false;
  bool toFile = false;
  long printed = 0;
  // A printout to which no employee gave a line: no file was written.
  bool nothingPrinted = false;
};

// Visits the records with MAIN selected and positioned on each; `each` returns
// false to stop. With a trace label the one-line window shows each employee's
// number and name (TRACE_OPEN; tr_y and tr_x are set).
RunSummary runEmployees(Runtime& rt, const std::vector<std::uint32_t>& records, const std::function<bool()>& each,
                        std::string_view traceLabel = " Aktualnie przetwarzany pracownik: ");

// The closing summary lines of a run.
std::vector<std::string> runSummaryLines(const RunSummary& s);

// Closes a run's table sets (null ones skipped) before its summary: a set
// that cannot be written out (a full disk) is told in the standard message.
// Returns how many failed, errors of the run.
int closeRunTables(Runtime& rt, std::initializer_list<TableSet*> sets);
// The summary line of those sets.
std::string unsavedTablesLine(long n);

// GEN with its 17 arguments (see the registration): asks for the order
// (arguments 6 and 7), then the employees (all, from the first to the last
// marked, or the marked ones), evaluates the preparation block (15; false: no
// employee is visited), the per-employee block (13; "T" stops) for each
// employee, and the closing block (16) always once the preparation ran.
// Creates r_ktora_ko, r_zakr_od and r_zakr_do for the blocks. Esc before the
// start evaluates nothing.
void GEN(Runtime& rt, std::span<const core::Value> args);

// GEN_MERVO(kind, row, col, block, -, -, title): the employees (all, a list
// or one, as in ZAKRES), the block for each, then the summary. A kind whose
// name ends in "_kart" is a printout: the engine asks for the device and
// holds it open for the whole run (WYB_URZ, DEV_OPEN, DEV_CLOSE; a device
// that fails at its close makes the run interrupted). Returns the
// summary (visited 0 and nothing run when the operator gave up). A caller
// that shows a summary of its own passes summary = false.
RunSummary GEN_MERVO(Runtime& rt, std::string_view kind, const core::Value& block, std::string_view title,
                     bool summary = true);

// A batch run's walk over the range ZAKRES gave (kind 1-4, tab, indeks):
// kinds 1-3 through runEmployees, 4 through GEN_MERVO ("zus_write", `title`,
// its own summary only with engineSummary). `each` returns false to stop.
RunSummary runRange(Runtime& rt, int kind, const core::Value& tab, const core::Value& indeks,
                    const std::function<bool()>& each, std::string_view title, bool engineSummary);

// ZAKRES, GEN, GEN_MERVO, TRACE_OPEN, TRACE_CLOS, PRZERWANIE, SKONCZYLEM,
// INITPROGRES, GOPROGRES, INITDBASE and GODBASE as functions.
void registerRunFunctions(Runtime& rt);

}  // namespace suite
