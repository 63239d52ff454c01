// Nominal working days and hours of the twelve months of a template, from the
// year grid's arrays and the month rows of WZ_GODZ and WZ_GODZ2.
#pragma once

#include <array>
#include <string>

namespace suite {
class Runtime;
}

namespace calendars {

class MonthRows;

// The year grid's arrays that the nominal helpers read and fill.
struct YearArrays {
  std::array<std::string, 12> zaw_pola;  // month status strings being edited
  std::array<double, 12> dni_nomin{};    // "0" days of each month
  std::array<double, 12> tab_nomin{};    // minutes of both positions
  std::array<double, 12> tab_nomin2{};   // minutes of the additional position
  // The month rows an open grid holds until it is saved; none: the helpers
  // read the tables and write what they change at once.
  MonthRows* rows = nullptr;
};

// Each works on the month rows the arrays hold (an open grid's, written with
// its save), or else on those of the template where WZORCE stands (its rok
// and nr_wz), with WZ_GODZ and WZ_GODZ2 open, written at once as one group:
// a failure is thrown with none of it written. The selected area is kept. A
// row that cannot be locked is not written; the arrays are filled all the same.

// dni_nomin from zaw_pola; makes missing WZ_GODZ month rows and stores nom_dni.
void DNI_NOM(suite::Runtime& rt, YearArrays& a);
// tab_nomin2 from the WZ_GODZ2 rows; stores their nom_godz.
void WYP_NOMIN2(suite::Runtime& rt, YearArrays& a);
// tab_nomin: the WZ_GODZ rows plus tab_nomin2 (run WYP_NOMIN2 first); stores
// the WZ_GODZ nom_godz. A month without a WZ_GODZ row stays 0.
void WYP_NOMIN(suite::Runtime& rt, YearArrays& a);

}  // namespace calendars
