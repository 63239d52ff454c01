// Numbers of the runtime: formatting (STR), parsing (VAL) and arithmetic
// helpers. Rounding is decimal: a value is first taken to 15 significant
// digits, then rounded half away from zero, so ROUND(2.675, 2) == 2.68.
#pragma once

#include <string>
#include <string_view>

#include "core/value.hpp"

namespace core {

// Decimals shown for a non-whole number whose decimals are not known.
inline constexpr int kDefaultDecimals = 2;
// Width of a number whose width is not known (before the decimals).
inline constexpr int kDefaultWidth = 10;

// Decimals and width that STR(n) uses: the number's own when known, else
// 0 decimals for a whole number (kDefaultDecimals otherwise) and width 10
// (10 + 1 + decimals with decimals).
int defaultDecimals(const Number& n);
int defaultWidth(const Number& n);

// STR(n): the number in its own width and decimals; widened when it does not fit.
std::string STR(const Number& n);
std::string STR(double v);
// STR(n, width[, decimals]): right-aligned in width, rounded half away from
// zero to decimals (0 when left out); all "*" when it does not fit.
std::string STR(double v, int width, int dec = 0);

// The decimal text of v rounded to dec decimals ("-" sign, no padding);
// dec < 0 rounds to tens, hundreds...
std::string formatFixed(double v, int dec);

// VAL: leading blanks, an optional sign, digits, an optional "." and digits;
// stops at the first other character. The result carries the decimals seen.
Number VAL(std::string_view s);

double INT(double v);              // toward zero
double ROUND(double v, int dec);   // half away from zero; dec < 0 rounds left of the point
double ABS(double v);
// MOD(a, b): remainder with the sign of b; MOD(a, 0) == a.
double MOD(double a, double b);
// a % b: remainder with the sign of a; throws DivisionByZeroError when b == 0.
double modulo(double a, double b);

// MIN/MAX of two numbers or two dates; TypeError on other or mixed types.
Value(MIN)(const Value& a, const Value& b);  // parenthesised: <sys/param.h> has MIN/MAX macros
Value(MAX)(const Value& a, const Value& b);

}  // namespace core
