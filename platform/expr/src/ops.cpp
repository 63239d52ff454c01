#include "ops.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/compare.hpp"
#include "core/error.hpp"
#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"

namespace expr::ops {

using core::Value;

namespace {

[[noreturn]] void mismatch(std::string_view op, const Value& a, const Value& b) {
  throw core::TypeError(std::string(op), std::string("cannot apply to ") + a.letter() + " and " + b.letter());
}

int decOf(const Value& v) {
  const auto& n = v.numberInfo();
  if (n.dec >= 0) return n.dec;
  double ip;
  return std::modf(n.v, &ip) == 0.0 ? 0 : -1;
}

void setNum(Value& out, double d, int dec) { out.setNumber(d, -1, dec); }

core::Date shift(core::Date d, double n) {
  if (!(n > -1e7 && n < 1e7)) throw core::ArgumentError("+", "day count out of range");
  return core::addDays(d, static_cast<long>(std::trunc(n)));
}

}  // namespace

void add(const Value& a, const Value& b, Value& out) {
  if (a.isNumber() && b.isNumber()) {
    int da = decOf(a), db = decOf(b);
    setNum(out, a.num() + b.num(), da < 0 || db < 0 ? -1 : std::max(da, db));
  } else if (a.isString() && b.isString()) {
    if (out.isString()) {
      std::string& s = out.strRef();
      s.assign(a.str());
      s.append(b.str());
    } else {
      out = Value(a.str() + b.str());
    }
  } else if (a.isDate() && b.isNumber()) {
    out = Value(shift(a.date(), b.num()));
  } else if (a.isNumber() && b.isDate()) {
    out = Value(shift(b.date(), a.num()));
  } else {
    mismatch("+", a, b);
  }
}

void sub(const Value& a, const Value& b, Value& out) {
  if (a.isNumber() && b.isNumber()) {
    int da = decOf(a), db = decOf(b);
    setNum(out, a.num() - b.num(), da < 0 || db < 0 ? -1 : std::max(da, db));
  } else if (a.isString() && b.isString()) {
    out = Value(core::concatMinus(a.str(), b.str()));
  } else if (a.isDate() && b.isDate()) {
    setNum(out, static_cast<double>(core::diffDays(a.date(), b.date())), 0);
  } else if (a.isDate() && b.isNumber()) {
    out = Value(shift(a.date(), -b.num()));
  } else {
    mismatch("-", a, b);
  }
}

void mul(const Value& a, const Value& b, Value& out) {
  if (!a.isNumber() || !b.isNumber()) mismatch("*", a, b);
  int da = decOf(a), db = decOf(b);
  setNum(out, a.num() * b.num(), da < 0 || db < 0 ? -1 : da + db);
}

void div(const Value& a, const Value& b, Value& out) {
  if (!a.isNumber() || !b.isNumber()) mismatch("/", a, b);
  if (b.num() == 0.0) throw core::DivisionByZeroError("/", "division by zero");
  double r = a.num() / b.num();
  double ip;
  setNum(out, r, std::modf(r, &ip) == 0.0 ? std::max(0, std::max(decOf(a), decOf(b))) : -1);
}

void mod(const Value& a, const Value& b, Value& out) {
  if (!a.isNumber() || !b.isNumber()) mismatch("%", a, b);
  int da = decOf(a), db = decOf(b);
  setNum(out, core::modulo(a.num(), b.num()), da < 0 || db < 0 ? -1 : std::max(da, db));
}

void pow(const Value& a, const Value& b, Value& out) {
  if (!a.isNumber() || !b.isNumber()) mismatch("**", a, b);
  double r = std::pow(a.num(), b.num());
  double ip;
  setNum(out, r, std::isfinite(r) && std::modf(r, &ip) == 0.0 ? 0 : -1);
}

void neg(const Value& a, Value& out) {
  if (!a.isNumber()) throw core::TypeError("-", std::string("cannot negate ") + a.letter());
  const auto& n = a.numberInfo();
  out.setNumber(-n.v, n.width, n.dec);
}

std::string_view relName(Rel r) {
  switch (r) {
    case Rel::Eq: return "=";
    case Rel::ExactEq: return "==";
    case Rel::Ne: return "!=";
    case Rel::Lt: return "<";
    case Rel::Le: return "<=";
    case Rel::Gt: return ">";
    case Rel::Ge: return ">=";
    case Rel::Contains: return "$";
  }
  return "?";
}

bool relation(Rel r, const Value& a, const Value& b) {
  switch (r) {
    case Rel::Contains: return core::contains(a, b);
    case Rel::Eq: return core::compare(a, b, core::CmpOp::Eq);
    case Rel::ExactEq: return core::compare(a, b, core::CmpOp::ExactEq);
    case Rel::Ne: return core::compare(a, b, core::CmpOp::Ne);
    case Rel::Lt: return core::compare(a, b, core::CmpOp::Lt);
    case Rel::Le: return core::compare(a, b, core::CmpOp::Le);
    case Rel::Gt: return core::compare(a, b, core::CmpOp::Gt);
    case Rel::Ge: return core::compare(a, b, core::CmpOp::Ge);
  }
  return false;
}

}  // namespace expr::ops
