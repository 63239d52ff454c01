// Year-end carry-over and zeroing of vacation balances.
//
// The per-employee rules work on one type's mapping with MAIN and MAIN_2
// open (MAIN_2 exclusive in the menu runs; a record lock otherwise). An
// employee of status 0 or below is skipped and not counted. An employee's new
// values are written all together or, when one does not fit its column, not
// at all (he is then not counted and is reported apart).
//
// The menu runs record the working year they carried over in the parameter
// memory file (wz_rok_url) and refuse a second run in that year.
#pragma once

#include <string>

#include "shell/app.hpp"
#include "vacations/balances.hpp"

namespace vacations {

struct RunCount {
  int done = 0;     // employees (or employee and type pairs) processed
  int skipped = 0;  // left unchanged: a value did not fit or the record was in use
};

// WYP_MAIN_2: carries over one type for every employee (one = false, MAIN
// walked from the top) or for the employee where MAIN stands. `nadpisuj`:
// the type's constant becomes the nominal value first.
void WYP_MAIN_2(shell::App& app, const Mapping& m, RunCount& count, bool one, bool nadpisuj);
// UR0_MAIN_2: zeroes the current-year (nCoZero 0: NOM, BDP, BP) or the
// overdue (1: ZDP, ZP) counters; any other value shows the parameter message
// for each employee and changes nothing.
void UR0_MAIN_2(shell::App& app, const Mapping& m, RunCount& count, bool one, int nCoZero);

// The menu option URLOPY: URLOPY_NEW when urlopy.dbf exists, else the run
// over the fixed counters of the first type.
void URLOPY(shell::App& app);
void URLOPY_NEW(shell::App& app);

inline constexpr const char* kYearVariable = "wz_rok_url";
inline constexpr const char* kRepeatRefused = "Urlopy zostal`y jux` przeniesione w roku ";
inline constexpr const char* kBadZeroParameter = "Parametr nCoZero ma wartos`c` rozna` od 0 i 1!";

}  // namespace vacations
