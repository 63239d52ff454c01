// Errors raised by expression compilation and evaluation, and BREAK.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

#include "core/error.hpp"
#include "core/value.hpp"

namespace expr {

// The text does not compile; position is the 0-based offset of the fault.
class SyntaxError : public core::Error {
public:
  SyntaxError(const std::string& text, std::size_t pos, const std::string& what);
  std::size_t position() const { return pos_; }

private:
  std::size_t pos_;
};

struct UnknownVariableError : core::Error {
  explicit UnknownVariableError(const std::string& name, const std::string& where = {});
};
struct UnknownFunctionError : core::Error {
  explicit UnknownFunctionError(const std::string& name, const std::string& where = {});
};
struct RestrictedError : core::Error {
  explicit RestrictedError(const std::string& name, const std::string& where = {});
};

// BREAK [value]: leaves the innermost protected sequence. Deliberately not a
// core::Error, so that error handlers do not swallow it.
class Break : public std::exception {
public:
  explicit Break(core::Value v = {}) : value_(std::move(v)) {}
  const core::Value& value() const { return value_; }
  const char* what() const noexcept override { return "BREAK"; }

private:
  core::Value value_;
};

// BEGIN SEQUENCE body RECOVER USING v: runs body; a Break raised inside ends
// it and recover(value) runs. Returns true when body ran to its end.
template <class Body, class Recover>
bool sequence(Body&& body, Recover&& recover) {
  try {
    body();
    return true;
  } catch (const Break& b) {
    recover(b.value());
    return false;
  }
}

template <class Body>
bool sequence(Body&& body) {
  return sequence(std::forward<Body>(body), [](const core::Value&) {});
}

}  // namespace expr
