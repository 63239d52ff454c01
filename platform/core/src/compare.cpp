#include "core/compare.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/error.hpp"

namespace core {

const char* cmpOpText(CmpOp op) {
  switch (op) {
    case CmpOp::Eq: return "=";
    case CmpOp::ExactEq: return "==";
    case CmpOp::Ne: return "!=";
    case CmpOp::Lt: return "<";
    case CmpOp::Le: return "<=";
    case CmpOp::Gt: return ">";
    case CmpOp::Ge: return ">=";
  }
  return "?";
}

int compareText(std::string_view a, std::string_view b, bool exact) {
  if (!exact && b.empty()) return 0;
  std::size_t n = std::min(a.size(), b.size());
  if (n > 0) {
    int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  if (a.size() < b.size()) return -1;
  return exact ? 1 : 0;
}

namespace {

int compareNumbers(double a, double b) {
  if (a == b) return 0;
  double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
  if (std::fabs(a - b) <= 1e-12 * scale) return 0;
  return a < b ? -1 : 1;
}

bool fromOrder(int c, CmpOp op) {
  switch (op) {
    case CmpOp::Eq:
    case CmpOp::ExactEq: return c == 0;
    case CmpOp::Ne: return c != 0;
    case CmpOp::Lt: return c < 0;
    case CmpOp::Le: return c <= 0;
    case CmpOp::Gt: return c > 0;
    case CmpOp::Ge: return c >= 0;
  }
  return false;
}

[[noreturn]] void mismatch(const Value& a, const Value& b, CmpOp op) {
  throw TypeError(cmpOpText(op), std::string("cannot compare ") + a.letter() + " with " + b.letter());
}

}  // namespace

bool compare(const Value& a, const Value& b, CmpOp op) {
  bool equality = op == CmpOp::Eq || op == CmpOp::ExactEq || op == CmpOp::Ne;
  if (a.isNil() || b.isNil()) {
    if (!equality) mismatch(a, b, op);
    bool same = a.isNil() && b.isNil();
    return op == CmpOp::Ne ? !same : same;
  }
  if (a.type() != b.type()) mismatch(a, b, op);
  switch (a.type()) {
    case Type::Character:
      return fromOrder(compareText(a.str(), b.str(), op == CmpOp::ExactEq), op);
    case Type::Number: return fromOrder(compareNumbers(a.num(), b.num()), op);
    case Type::Date: return fromOrder(a.date().jd < b.date().jd ? -1 : a.date().jd > b.date().jd, op);
    case Type::Logical: return fromOrder(int(a.logical()) - int(b.logical()), op);
    case Type::Array:
      if (op != CmpOp::ExactEq) mismatch(a, b, op);
      return a.arr() == b.arr();
    case Type::Block:
      if (op != CmpOp::ExactEq) mismatch(a, b, op);
      return a.block() == b.block();
    case Type::Nil: break;
  }
  return false;
}

bool containsText(std::string_view a, std::string_view b) {
  return !a.empty() && b.find(a) != std::string_view::npos;
}

bool contains(const Value& a, const Value& b) {
  if (!a.isString() || !b.isString())
    throw TypeError("$", std::string("cannot search ") + a.letter() + " in " + b.letter());
  return containsText(a.str(), b.str());
}

}  // namespace core
