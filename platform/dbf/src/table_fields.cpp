// Field coding: values read from and put into a record's bytes, numbers
// and dates in their stored text form, and memo fields through the memo file.
#include "dbf/table.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error.hpp"
#include "memo.hpp"
#include "table_internal.hpp"

namespace dbf {

// The year is counted from March, so the leap day falls at its end and (153 * mm + 2) / 5 gives
// the days before a month; January and February go to the year before (a = 1). For 2000-01-01, yy
// is 6799, mm is 10, 306 days precede the month, and the result is 2451545.
std::int32_t julianDay(int y, int m, int d) {
  long a = (14 - m) / 12;
  long yy = y + 4800 - a;
  long mm = m + 12 * a - 3;
  return static_cast<std::int32_t>(d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045);
}

// Undoes julianDay by taking off centuries (b), years (dd) and months from March (mm). mm / 10 is
// 1 for January and February, which moves them back into the next calendar year: 2451545 gives b =
// 67, dd = 99, e = 306, mm = 10, hence 2000-01-01.
void civilDate(std::int32_t jd, int& y, int& m, int& d) {
  long a = jd + 32044;
  long b = (4 * a + 3) / 146097;
  long c = a - 146097 * b / 4;
  long dd = (4 * c + 3) / 1461;
  long e = c - 1461 * dd / 4;
  long mm = (5 * e + 2) / 153;
  d = static_cast<int>(e - (153 * mm + 2) / 5 + 1);
  m = static_cast<int>(mm + 3 - 12 * (mm / 10));
  y = static_cast<int>(100 * b + dd - 4800 + mm / 10);
}

// ---------------------------------------------------------------- fields

namespace {

// Fills exactly len bytes, right-aligned and with no terminating zero. The value is scaled to a
// whole count of its last decimal place, rounded, and the point is put back among the digits. A
// result too long for the field, or a value that is not finite, becomes asterisks, which
// parseNumber reads as 0.
void formatNumber(double v, int len, int dec, char* out) {
  auto stars = [&] { std::memset(out, '*', static_cast<std::size_t>(len)); };
  if (!std::isfinite(v)) return stars();
  double p = 1;  // exact powers of ten up to 1e22
  if (dec <= 22)
    for (int i = 0; i < dec; ++i) p *= 10;
  else
    p = std::pow(10.0, dec);
  double a = std::fabs(v) * p;
  double r = std::floor(a);
  // The tolerance makes up for binary error in the scaled value: 1.005 with two decimals scales to
  // slightly less than 100.5, yet still rounds up to 101 and is stored as 1.01.
  if (a - r >= 0.5 - std::max(a, 1.0) * 4 * DBL_EPSILON) r += 1;
  if (r < 1e15 && dec <= 32) {
    // right to left: decimals, the point, the whole part (one digit at least), the sign
    char buf[56];
    char* q = buf + sizeof buf;
    std::uint64_t u = static_cast<std::uint64_t>(r);
    if (dec > 0) {
      for (int i = 0; i < dec; ++i) {
        *--q = static_cast<char>('0' + u % 10);
        u /= 10;
      }
      *--q = '.';
    }
    do {
      *--q = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u > 0);
    // A negative value that rounds to zero gets no sign: -0.001 with two decimals gives 0.00.
    if (v < 0 && r != 0) *--q = '-';
    const std::size_t n = static_cast<std::size_t>(buf + sizeof buf - q);
    if (n > static_cast<std::size_t>(len)) return stars();
    const std::size_t pad = static_cast<std::size_t>(len) - n;
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, q, n);
    return;
  }
  // Reached when r is 1e15 or more, or dec is above 32. The largest double has 309 digits before
  // the point, so the buffer has room for it.
  char digits[400];
  const int nd = std::snprintf(digits, sizeof digits, "%.0f", r);
  if (nd <= 0 || nd >= static_cast<int>(sizeof digits)) return stars();
  std::string s(digits, static_cast<std::size_t>(nd));
  if (dec > 0) {
    // Leading zeros guarantee at least one digit before the point inserted next.
    if (s.size() < static_cast<std::size_t>(dec) + 1) s.insert(0, static_cast<std::size_t>(dec) + 1 - s.size(), '0');
    s.insert(s.size() - static_cast<std::size_t>(dec), 1, '.');
  }
  if (v < 0 && r != 0) s.insert(0, 1, '-');
  if (s.size() > static_cast<std::size_t>(len)) return stars();
  std::size_t pad = static_cast<std::size_t>(len) - s.size();
  std::memset(out, ' ', pad);
  std::memcpy(out + pad, s.data(), s.size());
}

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Text that doesn't fit the fast path goes to strtod; a blank field or one with no leading number
// gives 0.
double parseNumber(const char* p, int len) {
  // Fast path: [blanks][-]digits[.digits][blanks] with at most 15 digits.
  {
    int i = 0;
    while (i < len && p[i] == ' ') ++i;
    bool neg = false;
    if (i < len && p[i] == '-') {
      neg = true;
      ++i;
    }
    std::int64_t mant = 0;
    int digits = 0, decs = 0;
    bool dot = false, ok = i < len;
    for (; i < len && p[i] != ' '; ++i) {
      char c = p[i];
      if (c >= '0' && c <= '9') {
        mant = mant * 10 + (c - '0');
        ++digits;
        if (dot) ++decs;
      } else if (c == '.' && !dot) {
        dot = true;
      } else {
        ok = false;
        break;
      }
    }
    // Once a blank ends the number, only blanks may follow; "1 2" leaves the fast path here.
    for (; ok && i < len; ++i)
      if (p[i] != ' ') ok = false;
    // Up to 15 digits fit a double exactly, as does the power of ten, so one division gives the
    // correctly rounded value: "-12.50" is 1250 / 100, negated. The limit also keeps decs inside
    // kPow10.
    if (ok && digits > 0 && digits <= 15) {
      double v = static_cast<double>(mant) / kPow10[decs];
      return neg ? -v : v;
    }
  }
  char buf[72];
  int n = 0;
  // Blanks are dropped wherever they stand, so "1 2" is read as 12. The copy also supplies the
  // terminating zero strtod needs, which the record's bytes lack.
  for (int i = 0; i < len && n < 70; ++i)
    if (p[i] != ' ') buf[n++] = p[i];
  buf[n] = 0;
  if (n == 0) return 0.0;
  char* end = nullptr;
  double v = std::strtod(buf, &end);
  if (end == buf || !std::isfinite(v)) return 0.0;
  return v;
}

}  // namespace

void writeYmd(char* p, int y, int m, int d) {
  for (int i = 3; i >= 0; --i, y /= 10) p[i] = static_cast<char>('0' + y % 10);
  p[4] = static_cast<char>('0' + m / 10);
  p[5] = static_cast<char>('0' + m % 10);
  p[6] = static_cast<char>('0' + d / 10);
  p[7] = static_cast<char>('0' + d % 10);
}

void Table::getField(const char* rec, int index, core::Value& out) {
  const Field& f = fields_.at(static_cast<std::size_t>(index));
  const char* p = rec + f.offset;
  switch (f.type) {
    case 'C':
      // The value keeps the full field width, trailing blanks included.
      out.setString(std::string_view(p, static_cast<std::size_t>(f.len)));
      return;
    case 'N':
    case 'F':
      out.setNumber(parseNumber(p, f.len), f.len, f.dec);
      return;
    case 'D': {
      int y = 0, m = 0, d = 0;
      bool ok = true;
      for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9') {
          ok = false;
          break;
        }
        int dig = p[i] - '0';
        if (i < 4) y = y * 10 + dig;
        else if (i < 6) m = m * 10 + dig;
        else d = d * 10 + dig;
      }
      // Blank or malformed dates come back as Date{0} instead of raising an error.
      if (!ok || m < 1 || m > 12 || d < 1 || d > 31 || y < 1) {
        out = core::Value(core::Date{0});
        return;
      }
      out = core::Value(core::Date{julianDay(y, m, d)});
      return;
    }
    case 'L':
      out = core::Value(p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y');
      return;
    case 'M': {
      double b = parseNumber(p, f.len);
      // A blank memo field parses as 0 and so reads as an empty string, matching what putField
      // stores for one.
      if (!(b >= 1) || !memo_) {
        out.setString("");
        return;
      }
      // Ten digits can exceed 32 bits, and converting such a double to uint32_t would be
      // undefined, so this check must stay ahead of the cast.
      if (b >= 4294967296.0)
        throw core::FormatError("read memo", memoPath_ + ": field " + f.name + " of " + path_ + " points at memo block " +
                                                 std::string(p, static_cast<std::size_t>(f.len)) +
                                                 ", beyond any memo file");
      out = core::Value(memo_->read(static_cast<std::uint32_t>(b)));
      return;
    }
  }
}

// Changes only the bytes of rec that belong to the field; the one write to a file from here is
// that of a memo's text. The type check comes first in each case, so a mismatch throws with rec
// untouched.
void Table::putField(char* rec, int index, const core::Value& v) {
  const Field& f = fields_.at(static_cast<std::size_t>(index));
  char* p = rec + f.offset;
  const std::size_t len = static_cast<std::size_t>(f.len);
  auto mismatch = [&] {
    throw core::TypeError("assign field",
                          path_ + ": field " + f.name + " is " + f.type + ", value is " + v.letter());
  };
  switch (f.type) {
    case 'C': {
      if (!v.isString()) mismatch();
      const std::string& s = v.str();
      // Longer text is cut to the field without an error, shorter text is padded with blanks.
      std::size_t n = std::min(s.size(), len);
      std::memcpy(p, s.data(), n);
      std::memset(p + n, ' ', len - n);
      return;
    }
    case 'N':
    case 'F':
      if (!v.isNumber()) mismatch();
      formatNumber(v.num(), f.len, f.dec, p);
      return;
    case 'D': {
      if (!v.isDate()) mismatch();
      core::Date d = v.date();
      if (d.empty()) {
        std::memset(p, ' ', 8);
        return;
      }
      int y, m, dd;
      civilDate(d.jd, y, m, dd);
      // writeYmd has four places for the year and would drop higher digits.
      if (y < 0 || y > 9999) throw core::ArgumentError("assign field", path_ + ": date out of range for " + f.name);
      writeYmd(p, y, m, dd);
      return;
    }
    case 'L':
      if (!v.isLogical()) mismatch();
      p[0] = v.logical() ? 'T' : 'F';
      return;
    case 'M': {
      if (!v.isString()) mismatch();
      if (!memo_) throw core::IoError("assign field", path_ + ": no memo file");
      const std::string& s = v.str();
      if (s.empty()) {
        std::memset(p, ' ', 10);
        return;
      }
      // The text is written first because its block number is what the record stores. The largest
      // 32-bit number has ten digits, so "%10u" exactly fills the field.
      std::uint32_t b = memo_->write(s);
      char t[16];
      std::snprintf(t, sizeof t, "%10u", b);
      std::memcpy(p, t, 10);
      return;
    }
  }
}

}  // namespace dbf
