// Dates of the runtime. A Date is a Julian day number (proleptic Gregorian
// calendar, 2000-01-01 = 2451545); jd 0 is the empty date.
#pragma once

#include <string>
#include <string_view>

#include "core/value.hpp"

namespace core {

struct Ymd {
  int y = 0, m = 0, d = 0;  // all 0 for the empty date
};

// Julian day number of a calendar day; the empty date when the day does not
// exist or the year is outside 1..9999.
Date makeDate(int y, int m, int d);
Ymd toYmd(Date d);
bool isLeapYear(int y);
int daysInMonth(int y, int m);  // 0 for a month outside 1..12

// DTOS: "yyyymmdd"; the empty date gives 8 blanks.
std::string DTOS(Date d);
// STOD: "yyyymmdd" to a date; blank or invalid text gives the empty date.
Date STOD(std::string_view s);
// DTOC: "dd.mm.yyyy"; the empty date gives "  .  .    ".
std::string DTOC(Date d);
// CTOD: "dd.mm.yyyy" (any non-digit separators, leading blanks allowed; a one-
// or two-digit year means 19yy). Blank or invalid text gives the empty date.
Date CTOD(std::string_view s);

int YEAR(Date d);   // 0 for the empty date
int MONTH(Date d);  // 0 for the empty date
int DAY(Date d);    // 0 for the empty date
int DOW(Date d);    // 1 = Sunday .. 7 = Saturday; 0 for the empty date
Date EOM(Date d);   // last day of the date's month; empty stays empty
Date BOM(Date d);   // first day of the date's month; empty stays empty

// Today's date from the system clock (local time).
Date DATE();

// date + days and date - days; the empty date stays empty.
Date addDays(Date d, long days);
// a - b in days (an empty date counts as day 0).
long diffDays(Date a, Date b);

}  // namespace core
