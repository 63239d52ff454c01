// Year-end carry-over and zeroing of vacation balances.
//
// The per-employee rules work on one type's mapping with MAIN and MAIN_2
// open (MAIN_2 exclusive in the menu runs; a record lock otherwise). The
// type-driven runs skip an employee of status 0 and do not count him; the
// run over the fixed counters of the first type takes every employee,
// whatever his status. An employee's new values are written all together
// or, when one does not fit its column, not at all (he is then not counted
// and is reported apart).
//
// The menu runs record the working year they carried over in a table of
// their own beside MAIN_2 (przen_url.dbf in the HR data directory, made by
// the first run) and refuse a second run in that year (or in the year an
// earlier version recorded in the parameter memory file, wz_rok_url). A run
// writes every employee's new values and its year as one group
// (dbf/group.hpp): told done, all of it stays; told failed (the message
// says why), or killed, none of it does, and the next run carries over
// once. A station that meets the group of a killed run settles it before it
// reads the balances. The copy of the counters an earlier version kept
// while it ran (przen_url.ary) is settled once by that version's rule at
// the next run.
#pragma once

#include <string>

#include "context/app.hpp"
#include "vacations/balances.hpp"

namespace vacations {

struct RunCount {
  int done = 0;     // employees (or employee and type pairs) processed
  int skipped = 0;  // left unchanged: a value did not fit or the record was in use
};

// WYP_MAIN_2: carries over one type for every employee (one = false, MAIN
// walked from the top) or for the employee where MAIN stands. `nadpisuj`:
// the type's constant becomes the nominal value first.
void WYP_MAIN_2(context::App& app, const Mapping& m, RunCount& count, bool one, bool nadpisuj);
// UR0_MAIN_2: zeroes the current-year (nCoZero 0: NOM, BDP, BP) or the
// overdue (1: ZDP, ZP) counters; any other value shows the parameter message
// for each employee and changes nothing.
void UR0_MAIN_2(context::App& app, const Mapping& m, RunCount& count, bool one, int nCoZero);

// WYP_LUDZI: the fill (nZeruj 2) or the zeroing (0 current, 1 overdue) of
// one type's counters for the employees the operator chooses (all, a list,
// one, or through the employee-run engine), with the progress window and Esc
// between employees; ends with the count (not after the engine's choice).
void WYP_LUDZI(context::App& app, const Mapping& m, bool nadpisuj, int nZeruj);
// The choice between the current (0) and the overdue (1) vacation; 9 on Esc.
int wyb_typ_ur(context::App& app);

// Zakres_przel: converts the first type's counters of the chosen employees
// from days to minutes (a full-time day times the employee's employment
// fraction, or the full-time day for all), once per employee (czy_prz_ur);
// dismissed employees are zeroed. The question before the range and the
// range dialog are the ways out; Esc in the full-time day keeps the value
// shown. Ends with the count of employees taken up.
void Zakres_przel(context::App& app);
// One counter: 0 below 0, kept above 200, else times the factor.
double popr(double value, double factor);
// The full-time day in minutes: 0 to 480, else the message and false.
bool czy_poprawnie(context::App& app, double minutes);
// wprow_mnoznik: the full-time day edited as hh:mm, in minutes; Esc gives
// the value as it was shown.
double wprow_mnoznik(context::App& app, double minutes);
// SPRAWDZ_ETAT: the operator chooses the employment-fraction dictionary; true
// (and dict its short name) when a dictionary function is defined for it;
// `bound` false when one was chosen without.
bool SPRAWDZ_ETAT(context::App& app, std::string& dict, bool& bound);

// The state of one conversion run.
struct Conversion {
  double fullDay = 480;
  std::string dict;  // short name of the employment-fraction dictionary
  int mode = 0;      // above 0: everybody at the full-time rate
  bool all = false;  // went on past an employee converted before
  bool stop = false;
};
// What PrzelDniNaMin did with the employee. Converted, NoEntry (his entry
// of the fraction dictionary is missing) and InUse (his record is held
// elsewhere) are employees taken up: counted, the last two left unchanged
// and unmarked for a later run.
enum class Converted { NoRecord, Converted, NoEntry, InUse, Zeroed, AlreadyDone, Refused };
inline bool takenUp(Converted r) {
  return r == Converted::Converted || r == Converted::NoEntry || r == Converted::InUse;
}
// PrzelDniNaMin: the employee where MAIN stands. Employed and not converted
// yet: each counter by popr with the day's worth, and marked; dismissed
// (status 0 or below): zeroed and marked; converted before: the question,
// once per run.
Converted PrzelDniNaMin(context::App& app, Conversion& c);

// The menu option URLOPY: URLOPY_NEW when urlopy.dbf exists, else the run
// over the fixed counters of the first type.
void URLOPY(context::App& app);
void URLOPY_NEW(context::App& app);

inline constexpr const char* kYearVariable = "wz_rok_url";
inline constexpr const char* kRepeatRefused = "Urlopy zostal`y jux` przeniesione w roku ";
inline constexpr const char* kBadZeroParameter = "Parametr nCoZero ma wartos`c` rozna` od 0 i 1!";

}  // namespace vacations
