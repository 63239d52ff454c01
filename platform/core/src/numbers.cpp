/*
 * Converts between numbers and text and supplies rounding, remainder and min/max functions.
 * Formatting and ROUND share one decimal conversion that rounds on 15 significant digits instead
 * of the binary value, so both agree on halves. Whole numbers below 1e15 skip that conversion when
 * no digits before the point are to be rounded off.
 */
#include "core/numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/error.hpp"

namespace core {

namespace {

// |v| as decimal digits: int part and dec fraction digits, rounded half away
// from zero after taking v to 15 significant digits.
struct Decimal {
  bool neg = false;
  std::string ip;  // no leading zeros; "0" when zero
  std::string fp;  // exactly max(dec, 0) digits
};

// A negative dec rounds before the point: 1250 with dec -2 keeps 2 digits, "12", rounds up to "13"
// and is padded back to 1300.
Decimal toDecimal(double v, int dec) {
  if (dec > 64) dec = 64;
  if (dec < -400) dec = -400;
  Decimal r;
  bool neg = v < 0;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
  // buf: d.dddddddddddddde[+-]xx
  std::string digits;
  digits += buf[0];
  // Skips the point at buf[1]; the 14 fraction digits end at index 15, 'e' is at 16 and the
  // exponent starts at 17.
  digits.append(buf + 2, 14);
  int exp = std::atoi(buf + 17);
  int intLen = exp + 1;  // digits before the point (may be <= 0)
  // 2.675 with dec 2 keeps 1+2=3 digits; the next one is '5', so the result is 2.68 even though
  // the stored double lies slightly below 2.675.
  int keep = intLen + dec;  // significant digits kept
  // The value is under a tenth of the last kept place, so it becomes zero: 0.004 with dec 1 has
  // keep = -1.
  if (keep < 0) {
    digits.clear();
  } else if (keep < static_cast<int>(digits.size())) {
    bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
      int i = keep - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        // The carry ran off the front, so the point moves right: 9.99 with dec 1 turns "99" into
        // "100" with two integer digits, giving 10.0.
        digits.insert(digits.begin(), '1');
        ++intLen;
        ++keep;
      }
    }
  }
  // lay the digits out around the point
  std::string ip, fp;
  for (int pos = 0; pos < intLen; ++pos)
    ip += pos < static_cast<int>(digits.size()) ? digits[pos] : '0';
  for (int k = 0; k < dec; ++k) {
    int pos = intLen + k;
    fp += (pos >= 0 && pos < static_cast<int>(digits.size())) ? digits[pos] : '0';
  }
  std::size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? "0" : ip.substr(nz);
  r.ip = ip;
  r.fp = fp;
  // A value that rounds to zero loses its sign: -0.001 with dec 2 prints "0.00".
  r.neg = neg && (ip != "0" || fp.find_first_not_of('0') != std::string::npos);
  return r;
}

std::string fixedText(const Decimal& d) {
  std::string s;
  if (d.neg) s += '-';
  s += d.ip;
  if (!d.fp.empty()) {
    s += '.';
    s += d.fp;
  }
  return s;
}

bool isWhole(double v) { return std::isfinite(v) && v == std::trunc(v); }

}  // namespace

int defaultDecimals(const Number& n) {
  if (n.dec >= 0) return n.dec;
  return isWhole(n.v) ? 0 : kDefaultDecimals;
}

int defaultWidth(const Number& n) {
  if (n.width >= 0) return n.width;
  int dec = defaultDecimals(n);
  return dec > 0 ? kDefaultWidth + 1 + dec : kDefaultWidth;
}

std::string formatFixed(double v, int dec) {
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf");
  // The upper limit on dec also keeps the text inside buf: at most 20 characters, a point and 64
  // zeros.
  if (v == std::trunc(v) && std::fabs(v) < 1e15 && dec >= 0 && dec <= 64) {
    // whole numbers of up to 15 digits are exact: no rounding to do
    char buf[96];
    auto [end, ec] = std::to_chars(buf, buf + 20, static_cast<long long>(v));
    if (dec > 0) {
      *end++ = '.';
      end = std::fill_n(end, dec, '0');
    }
    return std::string(buf, end);
  }
  return fixedText(toDecimal(v, dec));
}

// Text longer than the width is returned whole here, whereas the overload taking width and dec
// replaces it with asterisks.
std::string STR(const Number& n) {
  int dec = defaultDecimals(n);
  int width = defaultWidth(n);
  if (!std::isfinite(n.v)) return std::string(width, '*');
  std::string s = formatFixed(n.v, dec);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string STR(double v) { return STR(Number{v, -1, -1}); }

std::string STR(double v, int width, int dec) {
  if (width <= 0) return STR(v);
  if (dec < 0) dec = 0;
  if (!std::isfinite(v)) return std::string(width, '*');
  std::string s = formatFixed(v, dec);
  if (static_cast<int>(s.size()) > width) return std::string(width, '*');
  s.insert(0, width - s.size(), ' ');
  return s;
}

// Reads a leading number and ignores what follows: " -12.50abc" gives -12.5 with dec 2. Exponents
// are not accepted, so "1e5" gives 1, and text without digits gives 0.
Number VAL(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  std::string t;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) t += s[i++];
  bool digits = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    t += s[i++];
    digits = true;
  }
  int dec = 0;
  if (i < s.size() && s[i] == '.') {
    t += s[i++];
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      t += s[i++];
      ++dec;
      digits = true;
    }
  }
  double v = digits ? std::strtod(t.c_str(), nullptr) : 0.0;
  if (v == 0) v = 0;  // no negative zero
  return Number{v, -1, static_cast<std::int16_t>(dec)};
}

double INT(double v) { return std::trunc(v); }

double ROUND(double v, int dec) {
  if (!std::isfinite(v)) return v;
  if (dec > 15) dec = 15;
  if (dec < -300) return 0.0;
  if (dec >= 0 && v == std::trunc(v) && std::fabs(v) < 1e15) return v == 0 ? 0.0 : v;  // nothing to round
  Decimal d = toDecimal(v, dec);
  // Going back through text yields the double nearest to the rounded decimal, avoiding the error
  // of scaling by a power of ten.
  double r = std::strtod(fixedText(d).c_str(), nullptr);
  return r == 0 ? 0.0 : r;
}

double ABS(double v) { return std::fabs(v); }

// The result takes the sign of b: MOD(-7, 3) is -1 + 3 = 2, while modulo(-7, 3) stays -1. A zero b
// returns a here but throws in modulo.
double MOD(double a, double b) {
  if (b == 0) return a;
  double r = std::fmod(a, b);
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

double modulo(double a, double b) {
  if (b == 0) throw DivisionByZeroError("%", "division by zero");
  double r = std::fmod(a, b);
  return r == 0 ? 0.0 : r;
}

namespace {
// On a tie aBigger is false, so MIN returns a and MAX returns b. Mixed types throw.
Value pick(const Value& a, const Value& b, bool wantMax, const char* op) {
  if (a.isNumber() && b.isNumber()) {
    bool aBigger = a.num() > b.num();
    return (aBigger == wantMax) ? a : b;
  }
  if (a.isDate() && b.isDate()) {
    bool aBigger = a.date() > b.date();
    return (aBigger == wantMax) ? a : b;
  }
  throw TypeError(op, std::string("arguments of types ") + a.letter() + " and " + b.letter());
}
}  // namespace

// The parentheses around the name keep a function-like macro called MIN or MAX from expanding
// here.
Value(MIN)(const Value& a, const Value& b) { return pick(a, b, false, "MIN"); }
Value(MAX)(const Value& a, const Value& b) { return pick(a, b, true, "MAX"); }

}  // namespace core
