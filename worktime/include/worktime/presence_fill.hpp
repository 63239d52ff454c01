// Presence of a month from the employee's calendar template, and its
// deletion. Both work on the employee where MAIN stands, over CZAS_P in
// order 1, and touch only records of his key in the month. Each write locks
// its one record and releases it; a record that cannot be locked is skipped.
#pragma once

#include "core/value.hpp"
#include "context/app.hpp"

namespace worktime {

struct FillCount {
  int days = 0;     // days that got their first shift's entry
  int entries = 0;  // entries appended
  int failed = 0;   // entries that could not be appended (a full disk)
  bool noTemplate = false;  // the employee has no template for the year: nothing written
  bool noCopy = false;      // the template copy could not be built: nothing written
};

// The fill of the month of `month`: for each day and each shift the template
// plans (ILEZMIAN), the shift's nominal minutes (DAJ_NOMIN, by the fraction
// when czyEtat). A day without entries gets one entry per shift (with the
// template's clock times and the marker "GM" when the fraction factor is 1);
// on a day with entries shift n goes to the day's n-th entry (its minutes set
// when it is basic presence, an additional kind or an absence without clock
// times and not from the time-recording system), else to the day's basic
// presence entry from there on, else to a new entry. Days outside the
// employment get entries of wz_dnizz. zeroDays: shifts of 0 minutes written
// too. Needs MAIN, SLOWNIK, CZAS_P, WZORCE and WZ_GODZ open.
FillCount fillMonth(context::App& app, core::Date month, bool zeroDays, bool czyEtat);

// KAS_FACIA's deletion: the month's presence entries of the basic or an
// additional kind, or from the time-recording system, that have no clock
// times or carry the fill's marker "GM". Returns the count deleted.
int clearMonth(context::App& app, core::Date month);

}  // namespace worktime
