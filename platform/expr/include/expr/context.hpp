// The state an evaluation works against: variables, functions, fields, table
// functions and the few hooks of the console and the clock.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include "core/value.hpp"
#include "expr/fields.hpp"
#include "expr/registry.hpp"
#include "expr/table_functions.hpp"
#include "vars/store.hpp"

namespace expr {

class Context {
public:
  Context(vars::Store& vars, Registry& registry, FieldProvider* fields = nullptr,
          TableFunctions* tables = nullptr)
      : vars(vars), registry(registry), fields(fields), tables(tables) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  vars::Store& vars;
  Registry& registry;
  FieldProvider* fields;
  TableFunctions* tables;

  // DATE(), TIME() and SECONDS() read this clock; unset means the system clock.
  std::function<std::chrono::system_clock::time_point()> clock;
  // LASTKEY(); unset gives 0.
  std::function<int()> lastKey;
  // The directory FILE() and other relative names start from; empty means
  // the process's current directory.
  std::filesystem::path directory;

  // Whole texts and blocks evaluated while this is set run restricted, as
  // texts stored in tables do (see RestrictedScope).
  bool restricted = false;

  // Current nesting of evaluations (macros, blocks); bounded by maxDepth.
  int depth = 0;
  static constexpr int maxDepth = 200;

  std::chrono::system_clock::time_point now() const {
    return clock ? clock() : std::chrono::system_clock::now();
  }
};

// Evaluations inside the scope are restricted.
class RestrictedScope {
public:
  explicit RestrictedScope(Context& c) : c_(c), old_(c.restricted) { c.restricted = true; }
  ~RestrictedScope() { c_.restricted = old_; }
  RestrictedScope(const RestrictedScope&) = delete;
  RestrictedScope& operator=(const RestrictedScope&) = delete;

private:
  Context& c_;
  bool old_;
};

}  // namespace expr
