// Values of the runtime: NIL, logical, number, character, date, array, code block.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace core {

class Value;

// A calendar date as its Julian day number; 0 is the empty date.
struct Date {
  std::int32_t jd = 0;
  constexpr bool empty() const { return jd == 0; }
  friend constexpr bool operator==(Date a, Date b) { return a.jd == b.jd; }
  friend constexpr auto operator<=>(Date a, Date b) { return a.jd <=> b.jd; }
};

// A number with the display width and decimals that STR() and pictures use.
// width < 0 means "not known": formatting then uses the runtime's defaults
// (10 for whole numbers, and the decimals of the number where known).
struct Number {
  double v = 0.0;
  std::int16_t width = -1;
  std::int16_t dec = -1;
};

using Array = std::vector<Value>;
using ArrayPtr = std::shared_ptr<Array>;

// A code block. Implemented by the expression compiler and by C++ lambdas.
class Block {
public:
  virtual ~Block() = default;
  virtual Value call(std::span<Value> args) = 0;
  // The source text where the block came from text; empty for C++ blocks.
  virtual std::string text() const { return {}; }
};
using BlockPtr = std::shared_ptr<Block>;

enum class Type : std::uint8_t { Nil, Logical, Number, Character, Date, Array, Block };

// One-letter type as VALTYPE() gives it: U L N C D A B.
char typeLetter(Type t);

class Value {
public:
  Value() = default;
  Value(bool b) : v_(b) {}
  Value(int n) : v_(Number{static_cast<double>(n), -1, 0}) {}
  Value(long n) : v_(Number{static_cast<double>(n), -1, 0}) {}
  Value(long long n) : v_(Number{static_cast<double>(n), -1, 0}) {}
  Value(double d) : v_(Number{d, -1, -1}) {}
  Value(Number n) : v_(n) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Date d) : v_(d) {}
  Value(ArrayPtr a) : v_(std::move(a)) {}
  Value(BlockPtr b) : v_(std::move(b)) {}

  static Value nil() { return Value(); }
  static Value array(std::size_t n = 0) { return Value(std::make_shared<Array>(n)); }
  static Value array(Array items) { return Value(std::make_shared<Array>(std::move(items))); }
  static Value number(double d, int width, int dec) {
    return Value(Number{d, static_cast<std::int16_t>(width), static_cast<std::int16_t>(dec)});
  }

  Type type() const { return static_cast<Type>(v_.index()); }
  char letter() const { return typeLetter(type()); }
  bool isNil() const { return type() == Type::Nil; }
  bool isLogical() const { return type() == Type::Logical; }
  bool isNumber() const { return type() == Type::Number; }
  bool isString() const { return type() == Type::Character; }
  bool isDate() const { return type() == Type::Date; }
  bool isArray() const { return type() == Type::Array; }
  bool isBlock() const { return type() == Type::Block; }

  // Accessors throw core::TypeError when the value holds another type.
  bool logical() const;
  double num() const;
  const Number& numberInfo() const;
  const std::string& str() const;
  std::string& strRef();
  Date date() const;
  const ArrayPtr& arr() const;
  const BlockPtr& block() const;

  // Assign in place, reusing the string's storage (no allocation when it fits).
  void setString(std::string_view s) {
    if (auto* p = std::get_if<std::string>(&v_)) p->assign(s.data(), s.size());
    else v_ = std::string(s);
  }
  void setNumber(double d, int width = -1, int dec = -1) {
    v_ = Number{d, static_cast<std::int16_t>(width), static_cast<std::int16_t>(dec)};
  }

  // Exact structural equality (== on strings compares whole texts; arrays and
  // blocks by identity). For the runtime's comparison operators see compare.hpp.
  friend bool operator==(const Value& a, const Value& b);

  // Short description for messages: type letter and a preview of the value.
  std::string debugString() const;

private:
  std::variant<std::monostate, bool, Number, std::string, Date, ArrayPtr, BlockPtr> v_;
};

// A block made from a C++ callable taking the arguments.
template <class F>
BlockPtr makeBlock(F f) {
  struct Impl : Block {
    F f;
    explicit Impl(F g) : f(std::move(g)) {}
    Value call(std::span<Value> args) override { return f(args); }
  };
  return std::make_shared<Impl>(std::move(f));
}

// A value's text, number or flag; the fallback when it holds another type.
inline std::string textOr(const Value& v, std::string_view fallback = {}) {
  return v.isString() ? v.str() : std::string(fallback);
}
inline double numberOr(const Value& v, double fallback = 0) { return v.isNumber() ? v.num() : fallback; }
inline bool flagOr(const Value& v, bool fallback = false) { return v.isLogical() ? v.logical() : fallback; }

}  // namespace core
