// The register's period entry: after a row of the absence list was chosen
// for a day of the month calendar, the operator gives the period (that day by
// default) and whether the days' presence entries go first; the days of the
// employee are then written or cleared one by one and the vacation days of
// the working year are handed to the posting dialog. A vacation day that
// would be appended without nominal time (or without a template) refuses the
// whole period before anything is written.
//
// Reads the calendar's context (rok, miesiac, wiersz_tab, nieob, bez_kas),
// MAIN on the employee and CZAS_P open with the calendar tables. The walk
// decides each day's change and locks the entry it changes (an entry that
// cannot be locked is told, "record in use", and left); the locks are held
// to the end. When vacation balances may move, the employee's MAIN_2 record
// is held from before the walk to the end of the posting; another
// workstation holding it refuses the whole period. Nothing is written until
// the walk and the posting dialog are over: then the period's changes of the
// register, with the posting when there is one, are written as one group
// (dbf/group.hpp), all of them or (the clerk told why) none. A station that
// meets the group of an entry killed while writing it waits for it or
// settles it before it reads the register or the balances: whole when it
// was done, rolled back otherwise. A file of the days and balances that an
// earlier version left for an entry cut short (okres_<nr>.ary) is settled
// once (taken aside first, never twice) by that version's rule, as one
// group, at the employee's next entry, which tells the clerk so.
#pragma once

#include <string>

#include "core/value.hpp"
#include "context/app.hpp"

namespace vacations {

// ROBOCZY_DZIEN: the day is a working day of the employee where MAIN stands:
// status "0" of his calendar template when wzorce.dbf exists, else Monday to
// Friday.
bool ROBOCZY_DZIEN(context::App& app, core::Date day);

// The walk's counts, kept for tests.
struct PeriodCounts {
  double sumaUp = 0, sumaUn = 0, sumaDp = 0, sumaDn = 0;
  double sumaUb = 0, liczbaU = 0, sumaUbg = 0, liczbaUg = 0;
  double sumaDb = 0, liczbaD = 0, sumaDbg = 0, liczbaDg = 0;
  bool wylot = false;
};

// USTALENIE_DATY(wk, kk): the dialog for the day in row wk (1-6), column kk
// (1-7) of the calendar grid of miesiac / rok; 2 when confirmed, else 0.
int USTALENIE_DATY(context::App& app, int wk, int kk, PeriodCounts* counts = nullptr);

// What the clerk reads of a period written when something failed after its
// group was done (with the failure's sentence below).
inline constexpr const char* kPeriodWritten = "Okres nieobecnos`ci zostal` zapisany.";
inline constexpr const char* kNoFractionDictionary = "Nie zostal` podl`a`czony sl`ownik wymiaru etatu !";

}  // namespace vacations
