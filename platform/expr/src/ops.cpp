#include "ops.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "expr/error.hpp"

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
  // An empty date stays empty, as the runtime does.
  if (d.empty()) return d;
  return core::Date{d.jd + static_cast<std::int32_t>(std::trunc(n))};
}

bool blankTail(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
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
    // "-" joins with the trailing blanks of the left text moved to the end.
    const std::string& l = a.str();
    std::size_t keep = l.find_last_not_of(' ');
    keep = keep == std::string::npos ? 0 : keep + 1;
    std::string r;
    r.reserve(l.size() + b.str().size());
    r.append(l, 0, keep);
    r.append(b.str());
    r.append(l.size() - keep, ' ');
    out = Value(std::move(r));
  } else if (a.isDate() && b.isDate()) {
    setNum(out, static_cast<double>(a.date().jd) - b.date().jd, 0);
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
  if (b.num() == 0.0) throw DivisionByZeroError("/");
  double r = a.num() / b.num();
  double ip;
  setNum(out, r, std::modf(r, &ip) == 0.0 ? std::max(0, std::max(decOf(a), decOf(b))) : -1);
}

void mod(const Value& a, const Value& b, Value& out) {
  if (!a.isNumber() || !b.isNumber()) mismatch("%", a, b);
  if (b.num() == 0.0) throw DivisionByZeroError("%");
  int da = decOf(a), db = decOf(b);
  setNum(out, std::fmod(a.num(), b.num()), da < 0 || db < 0 ? -1 : std::max(da, db));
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

namespace {

// Three-way comparison of texts with SET EXACT OFF: the left text is compared
// over the length of the right one; a right text that is empty or a shorter
// left text followed by blanks only compares equal.
int compareText(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (b.size() <= a.size()) return 0;
  return blankTail(b.substr(n)) ? 0 : -1;
}

}  // namespace

bool relation(Rel r, const Value& a, const Value& b) {
  if (r == Rel::Contains) {
    if (!a.isString() || !b.isString()) mismatch("$", a, b);
    return b.str().find(a.str()) != std::string::npos;
  }
  bool eqOnly = r == Rel::Eq || r == Rel::ExactEq || r == Rel::Ne;
  if (a.isNil() || b.isNil()) {
    if (!eqOnly) mismatch(relName(r), a, b);
    bool eq = a.isNil() && b.isNil();
    return r == Rel::Ne ? !eq : eq;
  }
  if (a.type() != b.type()) mismatch(relName(r), a, b);
  int c = 0;
  switch (a.type()) {
    case core::Type::Number: {
      double x = a.num(), y = b.num();
      c = x < y ? -1 : x > y ? 1 : 0;
      break;
    }
    case core::Type::Character:
      if (r == Rel::ExactEq) return a.str() == b.str();
      c = compareText(a.str(), b.str());
      break;
    case core::Type::Date:
      c = a.date().jd < b.date().jd ? -1 : a.date().jd > b.date().jd ? 1 : 0;
      break;
    case core::Type::Logical:
      c = static_cast<int>(a.logical()) - static_cast<int>(b.logical());
      break;
    case core::Type::Array:
    case core::Type::Block:
      if (r != Rel::ExactEq) mismatch(relName(r), a, b);
      return a == b;
    default:
      mismatch(relName(r), a, b);
  }
  switch (r) {
    case Rel::Eq:
    case Rel::ExactEq: return c == 0;
    case Rel::Ne: return c != 0;
    case Rel::Lt: return c < 0;
    case Rel::Le: return c <= 0;
    case Rel::Gt: return c > 0;
    case Rel::Ge: return c >= 0;
    default: return false;
  }
}

}  // namespace expr::ops
