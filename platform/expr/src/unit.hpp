// Compiled units and evaluation frames.
#pragma once

#include <cstdint>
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
  const std::shared_ptr<const Env>* env;  // the running block's, or nullptr
  const Early* early;
  const Unit* unit;
  bool restricted;
  bool probe;  // TYPE(): no side effects
  // Layout version and selected area read once per evaluation; a call of a
  // function (which may select or open areas) makes them be read again.
  bool areasKnown = false;
  std::uint64_t layout = 0;
  int selected = 0;

  void knowAreas() {
    if (!areasKnown) {
      layout = ctx.fields->layoutVersion();
      selected = ctx.fields->selectedArea();
      areasKnown = true;
    }
  }
};

struct Node {
  virtual ~Node() = default;
  virtual void eval(Frame& f, core::Value& out) const = 0;
  // The node as a condition: a logical value, else a TypeError naming op.
  // Logical operators override it to skip making values.
  virtual bool test(Frame& f, const char* op) const;
  int height = 1;
  int testSlot = 0;  // where test() evaluates a node that is not logical by nature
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
  // Blocks and macro texts let go of the arrays and blocks left in their
  // slots after each run: such a unit may be owned, through a block, by a
  // value it holds. A unit owned by an Expr keeps them until its next run.
  bool releaseSlots = false;
  int nearly = 0;                     // early macros of a block body
  std::vector<const Node*> earlyVars;  // the macro nodes that produce them
  mutable std::vector<core::Value> cache;
  mutable bool busy = false;

  // Evaluates root. params are copied into the parameter slots.
  void run(Context& ctx, std::span<const core::Value> args, const std::shared_ptr<const Env>* env,
           const Early* early, bool restricted, bool probe, core::Value& out) const;
};

std::shared_ptr<Unit> compileUnit(std::string_view text, bool restricted, bool releaseSlots = false);

}  // namespace expr::detail
