// Compiled units and evaluation frames.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "expr/context.hpp"

namespace expr::detail {

struct Unit;

// Parameters of enclosing blocks, copied when an inner block was built.
struct Env {
  std::vector<core::Value> vals;
  std::shared_ptr<const Env> parent;
};

// What a block's early macros expanded to when the block was built.
struct Early {
  std::vector<std::string> texts;
  mutable std::vector<std::shared_ptr<Unit>> units;  // compiled on first use
};

struct Frame {
  Context& ctx;
  core::Value* slots;
  std::span<core::Value> params;
  std::shared_ptr<const Env> env;
  const Early* early;
  const Unit* unit;
  bool restricted;
  bool probe;  // TYPE(): no side effects
};

struct Node {
  virtual ~Node() = default;
  virtual void eval(Frame& f, core::Value& out) const = 0;
  int height = 1;
};

struct LNode : Node {
  virtual void store(Frame& f, const core::Value& v) const = 0;
};

using NodePtr = std::unique_ptr<Node>;

struct Unit {
  std::string text;
  NodePtr root;
  int nparams = 0;  // blocks: the first slots hold the parameters
  int nslots = 0;
  bool restricted = false;
  bool isBlock = false;
  int nearly = 0;                     // early macros of a block body
  std::vector<const Node*> earlyVars;  // the macro nodes that produce them
  mutable std::vector<core::Value> cache;
  mutable bool busy = false;

  // Evaluates root. params are copied into the parameter slots.
  void run(Context& ctx, std::span<const core::Value> args, std::shared_ptr<const Env> env,
           const Early* early, bool restricted, bool probe, core::Value& out) const;
};

std::shared_ptr<Unit> compileUnit(std::string_view text, bool restricted);

}  // namespace expr::detail
