// Built-ins of the expression layer itself: types, arrays, blocks, the clock,
// the keyboard hook and the table functions. The text, number and date
// functions are in builtins_core.cpp.
#include "expr/builtins.hpp"

#include <algorithm>
#include <ctime>

#include "builtins_util.hpp"
#include "expr/compiler.hpp"
#include "expr/context.hpp"
#include "ops.hpp"

namespace expr {

using core::Value;
using namespace builtin_util;

namespace {

constexpr double kMaxArray = 1 << 20;  // elements made by one ARRAY()/ASIZE()

Value makeArray(CallContext& cc, std::size_t dim) {
  double n = num(cc, dim);
  if (n < 0 || n > kMaxArray) throw core::ArgumentError("ARRAY", "size out of range");
  Value a = Value::array(static_cast<std::size_t>(n));
  if (dim + 1 < cc.count()) {
    double total = n;
    for (std::size_t k = dim + 1; k < cc.count(); ++k) total *= num(cc, k);
    if (total > kMaxArray) throw core::ArgumentError("ARRAY", "size out of range");
    for (auto& e : *a.arr()) e = makeArray(cc, dim + 1);
  }
  return a;
}

Value deepCopy(const Value& v, int depth = 0) {
  if (!v.isArray()) return v;
  if (depth > 64) throw core::ArgumentError("ACLONE", "array nested too deeply");
  core::Array out;
  out.reserve(v.arr()->size());
  for (const auto& e : *v.arr()) out.push_back(deepCopy(e, depth + 1));
  return Value::array(std::move(out));
}

// Range [start, start+count) of an array from optional 1-based arguments.
std::pair<std::size_t, std::size_t> range(CallContext& cc, std::size_t len, std::size_t iStart, std::size_t iCount) {
  double s = cc.arg(iStart).isNumber() ? cc.arg(iStart).num() : 1;
  if (s < 1) s = 1;
  std::size_t b = s > static_cast<double>(len) ? len : static_cast<std::size_t>(s) - 1;
  std::size_t e = len;
  if (cc.arg(iCount).isNumber()) {
    double c = cc.arg(iCount).num();
    if (c < 0) c = 0;
    if (static_cast<double>(b) + c < static_cast<double>(len)) e = b + static_cast<std::size_t>(c);
  }
  return {b, e};
}

// Ascending order of ASORT without a block: by type, then by value.
bool lessValue(const Value& a, const Value& b) {
  if (a.type() != b.type()) return a.type() < b.type();
  switch (a.type()) {
    case core::Type::Number:
    case core::Type::Date:
    case core::Type::Logical: return ops::relation(ops::Rel::Lt, a, b);
    case core::Type::Character: return a.str() < b.str();
    default: return false;
  }
}

bool matches(const Value& e, const Value& v) {
  if (e.type() != v.type()) return false;
  if (e.isArray() || e.isBlock()) return e == v;
  return ops::relation(ops::Rel::Eq, e, v);
}

TableFunctions& tables(CallContext& cc) {
  if (!cc.ctx().tables)
    throw core::Error(core::ErrorKind::Other, std::string(cc.name()) + "()", "no table engine in this context");
  return *cc.ctx().tables;
}

std::tm localNow(CallContext& cc) {
  std::time_t t = std::chrono::system_clock::to_time_t(cc.ctx().now());
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

void registerBuiltinsCore(Registry& reg);

namespace {

// Built-ins only compute from their values: stored texts may call them.

// Types
void registerTypes(Registry& reg) {
  auto add = [&](const char* name, PlainFunction fn) { reg.addBuiltin(name, fn, Access::Stored); };
  add("TYPE", [](CallContext& cc) { return Value(typeOf(cc.ctx(), str(cc, 0))); });
  add("VALTYPE", [](CallContext& cc) { return Value(std::string(1, cc.arg(0).letter())); });
  add("LEN", [](CallContext& cc) {
    const Value& v = cc.arg(0);
    if (v.isString()) return Value(static_cast<long>(v.str().size()));
    if (v.isArray()) return Value(static_cast<long>(v.arr()->size()));
    throw core::ArgumentError("LEN", std::string("needs a text or an array, not ") + v.letter());
  });
}

// Blocks and sequences
void registerBlocks(Registry& reg) {
  auto add = [&](const char* name, PlainFunction fn) { reg.addBuiltin(name, fn, Access::Stored); };
  add("EVAL", [](CallContext& cc) {
    if (!cc.arg(0).isBlock()) throw core::ArgumentError("EVAL", std::string("needs a block, not ") + cc.arg(0).letter());
    return evalBlock(cc.arg(0), cc.args().subspan(1));
  });
  add("BREAK", [](CallContext& cc) -> Value { throw Break(cc.arg(0)); });
}

// Arrays
void registerArrays(Registry& reg) {
  auto add = [&](const char* name, PlainFunction fn) { reg.addBuiltin(name, fn, Access::Stored); };
  add("ARRAY", [](CallContext& cc) {
    if (cc.count() == 0) throw core::ArgumentError("ARRAY", "needs a size");
    return makeArray(cc, 0);
  });
  add("AADD", [](CallContext& cc) {
    arr(cc, 0).push_back(cc.arg(1));
    return cc.arg(1);
  });
  add("ASIZE", [](CallContext& cc) {
    double n = num(cc, 1);
    if (n < 0 || n > kMaxArray) throw core::ArgumentError("ASIZE", "size out of range");
    arr(cc, 0).resize(static_cast<std::size_t>(n));
    return cc.arg(0);
  });
  add("ADEL", [](CallContext& cc) {
    auto& a = arr(cc, 0);
    double n = num(cc, 1);
    if (n >= 1 && n <= static_cast<double>(a.size())) {
      a.erase(a.begin() + static_cast<long>(n) - 1);
      a.emplace_back();
    }
    return cc.arg(0);
  });
  add("AINS", [](CallContext& cc) {
    auto& a = arr(cc, 0);
    double n = num(cc, 1);
    if (n >= 1 && n <= static_cast<double>(a.size())) {
      a.insert(a.begin() + static_cast<long>(n) - 1, Value());
      a.pop_back();
    }
    return cc.arg(0);
  });
  add("ACLONE", [](CallContext& cc) {
    arr(cc, 0);
    return deepCopy(cc.arg(0));
  });
  add("ACOPY", [](CallContext& cc) {
    auto& src = arr(cc, 0);
    auto& dst = arr(cc, 1);
    auto [b, e] = range(cc, src.size(), 2, 3);
    double t = cc.arg(4).isNumber() ? cc.arg(4).num() : 1;
    if (t < 1) t = 1;
    for (std::size_t i = b, j = static_cast<std::size_t>(std::min(t, kMaxArray)) - 1; i < e && j < dst.size(); ++i, ++j)
      dst[j] = src[i];
    return cc.arg(1);
  });
  add("AFILL", [](CallContext& cc) {
    auto& a = arr(cc, 0);
    auto [b, e] = range(cc, a.size(), 2, 3);
    for (std::size_t i = b; i < e; ++i) a[i] = cc.arg(1);
    return cc.arg(0);
  });
  add("ASCAN", [](CallContext& cc) {
    auto a = cc.arg(0).isArray() ? cc.arg(0).arr() : nullptr;
    if (!a) throw core::ArgumentError("ASCAN", "needs an array");
    auto [b, e] = range(cc, a->size(), 2, 3);
    Value probe = cc.arg(1);
    for (std::size_t i = b; i < e && i < a->size(); ++i) {
      if (probe.isBlock()) {
        Value elem = (*a)[i];
        Value r = probe.block()->call(std::span<Value>(&elem, 1));
        if (r.isLogical() && r.logical()) return Value(static_cast<long>(i + 1));
      } else if (matches((*a)[i], probe)) {
        return Value(static_cast<long>(i + 1));
      }
    }
    return Value(0);
  });
  add("ASORT", [](CallContext& cc) {
    auto a = cc.arg(0).isArray() ? cc.arg(0).arr() : nullptr;
    if (!a) throw core::ArgumentError("ASORT", "needs an array");
    auto [b, e] = range(cc, a->size(), 1, 2);
    // Sorted on a copy, so that a failing or inconsistent comparison leaves
    // the array whole.
    std::vector<Value> part(a->begin() + static_cast<long>(b), a->begin() + static_cast<long>(e));
    Value blk = cc.arg(3);
    if (blk.isBlock()) {
      std::stable_sort(part.begin(), part.end(), [&](const Value& x, const Value& y) {
        Value args[2] = {x, y};
        Value r = blk.block()->call(args);
        return r.isLogical() && r.logical();
      });
    } else {
      std::stable_sort(part.begin(), part.end(), lessValue);
    }
    if (a->size() >= e) std::move(part.begin(), part.end(), a->begin() + static_cast<long>(b));
    return cc.arg(0);
  });
  add("ATAIL", [](CallContext& cc) {
    auto& a = arr(cc, 0);
    return a.empty() ? Value() : a.back();
  });
  add("AEVAL", [](CallContext& cc) {
    auto a = cc.arg(0).isArray() ? cc.arg(0).arr() : nullptr;
    if (!a || !cc.arg(1).isBlock()) throw core::ArgumentError("AEVAL", "needs an array and a block");
    auto [b, e] = range(cc, a->size(), 2, 3);
    Value blk = cc.arg(1);
    for (std::size_t i = b; i < e && i < a->size(); ++i) {
      Value args[2] = {(*a)[i], Value(static_cast<long>(i + 1))};
      blk.block()->call(args);
    }
    return cc.arg(0);
  });
}

// Clock and keyboard
void registerClock(Registry& reg) {
  auto add = [&](const char* name, PlainFunction fn) { reg.addBuiltin(name, fn, Access::Stored); };
  add("TIME", [](CallContext& cc) {
    std::tm tm = localNow(cc);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return Value(std::string(buf));
  });
  add("SECONDS", [](CallContext& cc) {
    auto now = cc.ctx().now();
    std::tm tm = localNow(cc);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    double s = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + static_cast<double>(ms) / 1000.0;
    return Value::number(s, -1, 2);
  });
  add("LASTKEY", [](CallContext& cc) { return Value(cc.ctx().lastKey ? cc.ctx().lastKey() : 0); });
}

// Table functions, on the context's tables
void registerTables(Registry& reg) {
  auto add = [&](const char* name, PlainFunction fn) { reg.addBuiltin(name, fn, Access::Stored); };
  add("DELETED", [](CallContext& cc) { return Value(tables(cc).deleted()); });
  add("RECNO", [](CallContext& cc) { return Value(tables(cc).recno()); });
  add("EOF", [](CallContext& cc) { return Value(tables(cc).eof()); });
  add("BOF", [](CallContext& cc) { return Value(tables(cc).bof()); });
  add("FOUND", [](CallContext& cc) { return Value(tables(cc).found()); });
  add("SELECT", [](CallContext& cc) {
    if (cc.arg(0).isString()) return Value(tables(cc).select(cc.arg(0).str()));
    return Value(tables(cc).select());
  });
  add("ALIAS", [](CallContext& cc) {
    return Value(tables(cc).alias(cc.arg(0).isNumber() ? position(cc.arg(0).num()) : 0));
  });
  add("FIELDGET", [](CallContext& cc) {
    Value out;
    tables(cc).fieldGet(position(num(cc, 0)), out);
    return out;
  });
  add("FIELDPOS", [](CallContext& cc) { return Value(tables(cc).fieldPos(str(cc, 0))); });
  add("FCOUNT", [](CallContext& cc) { return Value(tables(cc).fcount()); });
  add("FIELDNAME", [](CallContext& cc) { return Value(tables(cc).fieldName(position(num(cc, 0)))); });
  add("FIELD", [](CallContext& cc) { return Value(tables(cc).fieldName(position(num(cc, 0)))); });
  add("RECCOUNT", [](CallContext& cc) { return Value(tables(cc).recCount()); });
  add("LASTREC", [](CallContext& cc) { return Value(tables(cc).recCount()); });
}

}  // namespace

void registerBuiltins(Registry& reg) {
  registerTypes(reg);
  registerBlocks(reg);
  registerArrays(reg);
  registerClock(reg);
  registerTables(reg);
  registerBuiltinsCore(reg);
}

}  // namespace expr
