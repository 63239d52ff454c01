#include "core/dates.hpp"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace core {

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

Date makeDate(int y, int m, int d) {
  if (y < 1 || y > 9999 || d < 1 || d > daysInMonth(y, m)) return Date{};
  // Fliegel & Van Flandern
  long a = (14 - m) / 12;
  long yy = y + 4800 - a;
  long mm = m + 12 * a - 3;
  long jd = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  return Date{static_cast<std::int32_t>(jd)};
}

Ymd toYmd(Date dt) {
  if (dt.empty()) return {};
  long a = dt.jd + 32044L;
  long b = (4 * a + 3) / 146097;
  long c = a - 146097 * b / 4;
  long d = (4 * c + 3) / 1461;
  long e = c - 1461 * d / 4;
  long m = (5 * e + 2) / 153;
  Ymd r;
  r.d = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  r.m = static_cast<int>(m + 3 - 12 * (m / 10));
  r.y = static_cast<int>(100 * b + d - 4800 + m / 10);
  return r;
}

std::string DTOS(Date d) {
  if (d.empty()) return std::string(8, ' ');
  Ymd t = toYmd(d);
  if (t.y >= 0 && t.y <= 9999) {  // the usual case, without snprintf (index keys)
    std::string s(8, '0');
    int v = t.y * 10000 + t.m * 100 + t.d;
    for (int i = 7; i >= 0; --i, v /= 10) s[static_cast<std::size_t>(i)] = static_cast<char>('0' + v % 10);
    return s;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.y, t.m, t.d);
  return buf;
}

namespace {
bool allDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}
int toInt(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}
}  // namespace

Date STOD(std::string_view s) {
  if (s.size() < 8 || !allDigits(s.substr(0, 8))) return Date{};
  return makeDate(toInt(s.substr(0, 4)), toInt(s.substr(4, 2)), toInt(s.substr(6, 2)));
}

std::string DTOC(Date d) {
  if (d.empty()) return "  .  .    ";
  Ymd t = toYmd(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", t.d, t.m, t.y);
  return buf;
}

Date CTOD(std::string_view s) {
  int part[3] = {0, 0, 0};
  int len[3] = {0, 0, 0};
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      // one separator (not a digit), then optional blanks
      if (i >= s.size() || std::isdigit(static_cast<unsigned char>(s[i]))) return Date{};
      ++i;
      while (i < s.size() && s[i] == ' ') ++i;
    }
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && len[k] < 4) {
      part[k] = part[k] * 10 + (s[i] - '0');
      ++len[k];
      ++i;
    }
    if (len[k] == 0) return Date{};
  }
  int y = part[2];
  if (len[2] <= 2) y += 1900;
  return makeDate(y, part[1], part[0]);
}

int YEAR(Date d) { return toYmd(d).y; }
int MONTH(Date d) { return toYmd(d).m; }
int DAY(Date d) { return toYmd(d).d; }

int DOW(Date d) {
  if (d.empty()) return 0;
  // jd 0 mod 7 == 0 is a Monday; Sunday = 1
  return static_cast<int>((d.jd + 1) % 7) + 1;
}

Date EOM(Date d) {
  if (d.empty()) return d;
  Ymd t = toYmd(d);
  return makeDate(t.y, t.m, daysInMonth(t.y, t.m));
}

Date BOM(Date d) {
  if (d.empty()) return d;
  Ymd t = toYmd(d);
  return makeDate(t.y, t.m, 1);
}

Date DATE() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return makeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

Date addDays(Date d, long days) {
  if (d.empty()) return d;
  long jd = d.jd + days;
  return jd > 0 ? Date{static_cast<std::int32_t>(jd)} : Date{};
}

long diffDays(Date a, Date b) { return static_cast<long>(a.jd) - b.jd; }

}  // namespace core
