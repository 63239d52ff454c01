// The function registry: built-ins and the program's public functions, found
// without regard to case.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/value.hpp"
#include "vars/store.hpp"

namespace expr {

class Context;

// What a called function sees: the evaluation context and its arguments.
// Arguments beyond those passed read as NIL. An argument passed by reference
// (@name) is the caller's variable: ref(i) is that variable, cell(i) its cell.
class CallContext {
public:
  CallContext(Context& ctx, std::string_view name, std::span<core::Value> args,
              std::span<const vars::Cell> cells = {})
      : ctx_(ctx), name_(name), args_(args), cells_(cells) {}

  Context& ctx() const { return ctx_; }
  std::string_view name() const { return name_; }
  std::size_t count() const { return args_.size(); }
  std::span<core::Value> args() const { return args_; }
  const core::Value& arg(std::size_t i) const { return i < args_.size() ? args_[i] : nil(); }
  // Argument i as a text, a number, a whole number (a number out of the int
  // range counts as missing) or a flag; the fallback when missing or of
  // another type.
  std::string text(std::size_t i, std::string_view fallback = {}) const { return core::textOr(arg(i), fallback); }
  double number(std::size_t i, double fallback = 0) const { return core::numberOr(arg(i), fallback); }
  int integer(std::size_t i, int fallback = 0) const {
    const core::Value& v = arg(i);
    return v.isNumber() && v.num() > -2147483648.0 && v.num() < 2147483648.0 ? static_cast<int>(v.num()) : fallback;
  }
  bool flag(std::size_t i, bool fallback = false) const { return core::flagOr(arg(i), fallback); }
  bool byRef(std::size_t i) const { return i < cells_.size() && cells_[i]; }
  // The variable passed by reference, else the local copy of the argument.
  core::Value& ref(std::size_t i);
  vars::Cell cell(std::size_t i) const { return byRef(i) ? cells_[i] : vars::Cell{}; }

private:
  Context& ctx_;
  std::string_view name_;
  std::span<core::Value> args_;
  std::span<const vars::Cell> cells_;
  static const core::Value& nil() {
    static const core::Value n;
    return n;
  }
};

using Function = std::function<core::Value(CallContext&)>;
using PlainFunction = core::Value (*)(CallContext&);

// Stored: callable from texts read from files (keys, filters, formulas,
// validation texts, report definitions): pure functions of their values and
// functions that only read. ProgramOnly: everything else (writes, erases,
// opens, locks, screens, settings); a stored text that calls it fails with a
// Restricted error. A public function is program-only unless its registration
// says Stored.
enum class Access : std::uint8_t { Stored, ProgramOnly };

struct FunctionEntry {
  std::string name;  // as registered
  Function fn;
  Access access = Access::ProgramOnly;
  bool builtin = false;
  PlainFunction plain = nullptr;  // the same function, called without std::function

  core::Value operator()(CallContext& cc) const { return plain ? plain(cc) : fn(cc); }
};

class Registry {
public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // A public function of the program. Throws core::Error (Other) when the
  // name is registered already, built-in or not.
  void add(std::string_view name, Function fn, Access access = Access::ProgramOnly);
  // A run-time built-in (TYPE() tells it from a program function).
  void addBuiltin(std::string_view name, Function fn, Access access = Access::ProgramOnly);
  void addBuiltin(std::string_view name, PlainFunction fn, Access access = Access::ProgramOnly);

  // Without regard to case; nullptr when unknown. Entries never move.
  const FunctionEntry* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  std::vector<std::string> names() const;
  // Lives as long as the registry: lets caches of entries check it.
  const std::shared_ptr<const void>& token() const { return token_; }

private:
  std::shared_ptr<const void> token_ = std::make_shared<int>(0);
  FunctionEntry& put(std::string_view name, Function fn, Access access, bool builtin);
  std::unordered_map<std::string, std::unique_ptr<FunctionEntry>> map_;
};

}  // namespace expr
