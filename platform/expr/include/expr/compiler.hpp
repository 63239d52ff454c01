// Expression texts compiled once into a tree of closures and evaluated many
// times against a Context.
//
// Names: a block parameter; else a field of the selected work area; else a
// PUBLIC/PRIVATE variable. alias->name, (expr)->name (area number or alias
// text), FIELD->name and M->name / MEMVAR->name say which one is meant.
//
// Macros: &name (or &name. before letters), names with macro parts
// ("mies_&m") and &(expr) compile the text they give and evaluate it.
// Inside a code block a macro of a variable (&name, "x&name") is expanded
// when the block is built, so a block built in a loop keeps the text the
// variable held then; &(expr) inside a block is evaluated at each call.
//
// Code blocks {|a, b| e1, e2} read fields and variables when they run. An
// inner block keeps a copy of the outer block's parameters taken when the
// inner block is built.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/value.hpp"
#include "expr/context.hpp"
#include "expr/error.hpp"

namespace expr {

namespace detail {
struct Unit;
}

struct Options {
  // A text stored in a table: only functions registered as Access::Stored
  // are reachable, fields are not written. Blocks built by it inherit this.
  bool restricted = false;
};

class Expr {
public:
  Expr() = default;
  // Throws SyntaxError (with the position of the fault).
  static Expr compile(std::string_view text, Options opts = {});
  // A text read from a file (a key, filter, formula, validation text or
  // picture kept in a table, a catalogue or a memory file).
  static Expr stored(std::string_view text) { return compile(text, Options{true}); }

  bool valid() const { return unit_ != nullptr; }
  const std::string& text() const;

  core::Value eval(Context& ctx) const;
  // Writes the result into out, reusing its storage.
  void eval(Context& ctx, core::Value& out) const;
  // A condition (filter, validation): the logical result; a TypeError when
  // the text gives another type.
  bool test(Context& ctx) const;

private:
  std::shared_ptr<detail::Unit> unit_;
};

// Compiles and evaluates a text at once (the runtime's &text).
core::Value evaluate(Context& ctx, std::string_view text, Options opts = {});

// Calls a block value with arguments (EVAL()). Throws TypeError for a non-block.
core::Value evalBlock(const core::Value& block, std::span<core::Value> args = {});

// Calls a registered function by name, as a text would.
core::Value call(Context& ctx, std::string_view name, std::span<core::Value> args = {});

// TYPE(text): the type letter of the text's value, evaluated without side
// effects: "UE" when it does not compile, "UI" when it calls a function of
// the program or assigns, "U" when it cannot be evaluated.
std::string typeOf(Context& ctx, std::string_view text);

// Guarded evaluation: runs the text or block; a core::Error raised inside is
// handed to onError, whose result becomes the value. onError may throw
// (typically Break to leave the enclosing protected sequence).
using ErrorHandler = std::function<core::Value(const core::Error&)>;
core::Value guarded(Context& ctx, const Expr& e, const ErrorHandler& onError);
core::Value guarded(Context& ctx, std::string_view text, const ErrorHandler& onError,
                    Options opts = {});
core::Value guarded(const core::Value& block, std::span<core::Value> args,
                    const ErrorHandler& onError);

}  // namespace expr
