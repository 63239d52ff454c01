// Public holidays and the default day statuses of a month: date rules that
// every part of the suite may use.
#pragma once

#include <string>
#include <string_view>

#include "core/value.hpp"

namespace core {

// Easter Sunday of a Gregorian year; the empty date outside 1..9999.
Date easterSunday(int year);
// Easter Monday and Corpus Christi as "MMDD".
std::string MDWP(int year);
std::string MDBC(int year);

// The stored name of the holiday on that day, or an empty view.
std::string_view holidayName(int day, int month, int year);
// name true: the holiday's name padded to 38 displayed columns (38 blanks on an
// ordinary day); name false: true on a public holiday.
Value DAJ_SWIETA(int day, int month, int year, bool name);
bool isHoliday(int day, int month, int year);

// One character a day: "1" on Saturdays, Sundays and holidays, else "0".
std::string DAJ_ZAW(int month, int year);

}  // namespace core
