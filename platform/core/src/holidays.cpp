/*
 * Works out Polish public holidays for a day, month and year. Names come from fixed dates, some
 * with a starting year, and from offsets to Easter Sunday, which is computed from the year alone.
 * The yes/no test and the month map both go through the name lookup, so a date is a holiday
 * exactly when that lookup finds a name.
 */
#include "core/holidays.hpp"

#include "core/dates.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"

namespace core {

namespace {

// Month first, then day, two digits each: 31 March becomes "0331". An empty date gives four
// spaces, so the result is 4 characters wide either way.
std::string monthDay(core::Date d) {
  if (d.empty()) return "    ";
  core::Ymd t = core::toYmd(d);
  std::string s;
  s += static_cast<char>('0' + t.m / 10);
  s += static_cast<char>('0' + t.m % 10);
  s += static_cast<char>('0' + t.d / 10);
  s += static_cast<char>('0' + t.d % 10);
  return s;
}

struct Fixed {
  int day, month, since;  // since: first year the holiday applies
  std::string_view name;
};

// The loop over this table does not look at since, so a holiday with a starting year has to stay a
// separate constant, checked in the later loop.
constexpr Fixed kFixed[] = {
    {1, 1, 0, "Nowy Rok"},
    {1, 5, 0, "S`wie`to pracy"},
    {3, 5, 0, "S`wie`to Konstytucji 3 Maja"},
    {15, 8, 0, "Wniebowzie`cie Najs`wie`tszej Marii Panny"},
    {1, 11, 0, "Wszystkich S`wie`tych"},
    {11, 11, 0, "Narodowe S`wie`to Niepodlegl`os`ci"},
    {25, 12, 0, "Box`e Narodzenie"},
    {26, 12, 0, "Box`e Narodzenie"},
};
constexpr Fixed kEpiphany{6, 1, 2011, "S`wie`to Trzech Kro`li"};
constexpr Fixed kChristmasEve{24, 12, 2025, "Wigilia Box`ego Narodzenia"};

}  // namespace

// For 2024: a=10, h=4, l=5, m=0, so the final sum is 123; 123/31 gives month 3 and 123%31+1 gives
// day 31. A year outside 1..9999 yields an empty date.
core::Date easterSunday(int year) {
  if (year < 1 || year > 9999) return {};
  // anonymous Gregorian algorithm
  const int a = year % 19, b = year / 100, c = year % 100;
  const int d = b / 4, e = b % 4, f = (b + 8) / 25, g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4, k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int month = (h + l - 7 * m + 114) / 31;
  const int day = (h + l - 7 * m + 114) % 31 + 1;
  return core::makeDate(year, month, day);
}

std::string MDWP(int year) { return monthDay(core::addDays(easterSunday(year), 1)); }
std::string MDBC(int year) { return monthDay(core::addDays(easterSunday(year), 60)); }

std::string_view holidayName(int day, int month, int year) {
  for (const Fixed& f : kFixed)
    if (f.day == day && f.month == month) return f.name;
  const core::Date easter = easterSunday(year);
  if (!easter.empty()) {
    const core::Date d = core::makeDate(year, month, day);
    if (!d.empty()) {
      if (d == easter) return "Wielkanoc";
      if (d == core::addDays(easter, 1)) return "Poniedzial`ek Wielkanocny";
      if (d == core::addDays(easter, 60)) return "Box`e Cial`o";
    }
  }
  for (const Fixed& f : {kEpiphany, kChristmasEve})
    if (f.day == day && f.month == month && year >= f.since) return f.name;
  return {};
}

bool isHoliday(int day, int month, int year) { return !holidayName(day, month, year).empty(); }

core::Value DAJ_SWIETA(int day, int month, int year, bool name) {
  if (!name) return core::Value(isHoliday(day, month, year));
  return core::Value(core::padRightDisplay(holidayName(day, month, year), 38));
}

// One character per day, with day d at index d-1: '1' for a day off, '0' otherwise.
std::string DAJ_ZAW(int month, int year) {
  const int last = core::daysInMonth(year, month);
  std::string s;
  s.reserve(static_cast<std::size_t>(last > 0 ? last : 0));
  for (int d = 1; d <= last; ++d) {
    const int dow = core::DOW(core::makeDate(year, month, d));
    s += (dow == 1 || dow == 7 || isHoliday(d, month, year)) ? '1' : '0';
  }
  return s;
}

}  // namespace core
