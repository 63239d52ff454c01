#include "core/value.hpp"

#include <cstdio>

#include "core/error.hpp"

namespace core {

char typeLetter(Type t) {
  switch (t) {
    case Type::Nil: return 'U';
    case Type::Logical: return 'L';
    case Type::Number: return 'N';
    case Type::Character: return 'C';
    case Type::Date: return 'D';
    case Type::Array: return 'A';
    case Type::Block: return 'B';
  }
  return 'U';
}

namespace {
[[noreturn]] void wrongType(const Value& v, char want) {
  throw TypeError("value", std::string("expected type ") + want + ", got " + v.letter());
}
}  // namespace

bool Value::logical() const {
  if (auto* p = std::get_if<bool>(&v_)) return *p;
  wrongType(*this, 'L');
}
double Value::num() const {
  if (auto* p = std::get_if<Number>(&v_)) return p->v;
  wrongType(*this, 'N');
}
const Number& Value::numberInfo() const {
  if (auto* p = std::get_if<Number>(&v_)) return *p;
  wrongType(*this, 'N');
}
const std::string& Value::str() const {
  if (auto* p = std::get_if<std::string>(&v_)) return *p;
  wrongType(*this, 'C');
}
std::string& Value::strRef() {
  if (auto* p = std::get_if<std::string>(&v_)) return *p;
  wrongType(*this, 'C');
}
Date Value::date() const {
  if (auto* p = std::get_if<Date>(&v_)) return *p;
  wrongType(*this, 'D');
}
const ArrayPtr& Value::arr() const {
  if (auto* p = std::get_if<ArrayPtr>(&v_)) return *p;
  wrongType(*this, 'A');
}
const BlockPtr& Value::block() const {
  if (auto* p = std::get_if<BlockPtr>(&v_)) return *p;
  wrongType(*this, 'B');
}

bool operator==(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Type::Nil: return true;
    case Type::Logical: return a.logical() == b.logical();
    case Type::Number: return a.num() == b.num();
    case Type::Character: return a.str() == b.str();
    case Type::Date: return a.date() == b.date();
    case Type::Array: return a.arr() == b.arr();
    case Type::Block: return a.block() == b.block();
  }
  return false;
}

std::string Value::debugString() const {
  char buf[64];
  switch (type()) {
    case Type::Nil: return "NIL";
    case Type::Logical: return logical() ? ".T." : ".F.";
    case Type::Number: std::snprintf(buf, sizeof buf, "%g", num()); return buf;
    case Type::Character: return "\"" + str().substr(0, 40) + "\"";
    case Type::Date: std::snprintf(buf, sizeof buf, "date(%d)", date().jd); return buf;
    case Type::Array: std::snprintf(buf, sizeof buf, "array[%zu]", arr() ? arr()->size() : 0); return buf;
    case Type::Block: return "block";
  }
  return "?";
}

}  // namespace core
