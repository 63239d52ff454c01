// Argument helpers of the built-ins.
#pragma once

#include <string>

#include "core/error.hpp"
#include "expr/registry.hpp"

namespace expr::builtin_util {

inline std::string argWhat(CallContext& cc, std::size_t i, const char* type) {
  return "argument " + std::to_string(i + 1) + " must be " + type + ", not " + cc.arg(i).letter();
}
inline double num(CallContext& cc, std::size_t i) {
  if (!cc.arg(i).isNumber()) throw core::ArgumentError(std::string(cc.name()), argWhat(cc, i, "a number"));
  return cc.arg(i).num();
}
inline long lng(CallContext& cc, std::size_t i) {
  double d = num(cc, i);
  if (d > 1e15) return 1000000000000000L;
  if (d < -1e15) return -1000000000000000L;
  return static_cast<long>(d);
}
// A work area's or a field's number as given; -1 (none) for what no area or
// field can have.
inline int position(double d) { return d >= -65535 && d <= 65535 ? static_cast<int>(d) : -1; }
inline const std::string& str(CallContext& cc, std::size_t i) {
  if (!cc.arg(i).isString()) throw core::ArgumentError(std::string(cc.name()), argWhat(cc, i, "a text"));
  return cc.arg(i).str();
}
inline core::Date date(CallContext& cc, std::size_t i) {
  if (!cc.arg(i).isDate()) throw core::ArgumentError(std::string(cc.name()), argWhat(cc, i, "a date"));
  return cc.arg(i).date();
}
inline core::Array& arr(CallContext& cc, std::size_t i) {
  if (!cc.arg(i).isArray()) throw core::ArgumentError(std::string(cc.name()), argWhat(cc, i, "an array"));
  return *cc.arg(i).arr();
}

}  // namespace expr::builtin_util
