// The closure tree of compiled expressions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/compare.hpp"
#include "lexer.hpp"
#include "ops.hpp"
#include "unit.hpp"

namespace expr::detail {

struct Const : Node {
  core::Value value;
  void eval(Frame&, core::Value& out) const override;
};

inline const core::Value* constOf(const NodePtr& n) {
  auto* c = dynamic_cast<const Const*>(n.get());
  return c ? &c->value : nullptr;
}

// An operand: a constant in place, else evaluated into its slot.
inline const core::Value& operand(Frame& f, const NodePtr& n, const core::Value* c, int slot) {
  if (c) return *c;
  n->eval(f, f.slots[slot]);
  return f.slots[slot];
}

struct ArrayLit : Node {
  std::vector<NodePtr> items;
  void eval(Frame& f, core::Value& out) const override;
};

struct BlockLit : Node {
  std::shared_ptr<Unit> body;
  bool nested = false;  // inside another block: copies its parameters
  void eval(Frame& f, core::Value& out) const override;
};

struct List : Node {
  std::vector<NodePtr> items;
  int slot = 0;
  void eval(Frame& f, core::Value& out) const override;
};

struct Param : LNode {
  int depth = 0, index = 0;
  std::string name;
  core::Value& ref(Frame& f) const;
  void eval(Frame& f, core::Value& out) const override;
  void store(Frame& f, const core::Value& v) const override;
};

// Cached resolution of a variable name in a store. The cell is held weakly:
// a block kept in the variable it reads must not keep itself alive.
struct VarCache {
  const vars::Store* store = nullptr;
  std::uint64_t gen = 0;
  std::weak_ptr<core::Value> weak;
  core::Value* raw = nullptr;
  core::Value* find(Context& ctx, const std::string& name);
};

// Cached resolution of a field name in an area.
struct FieldCache {
  const FieldProvider* prov = nullptr;
  std::uint64_t layout = 0;
  int key = -1;  // selected area, or the area number for (expr)->
  int area = 0, pos = 0;
};

// Unaliased name: field of the selected area, else variable.
struct Name : LNode {
  std::string name;
  mutable FieldCache fc;
  mutable VarCache vc;
  bool field(Frame& f) const;  // resolves; true when a field of the selected area
  void eval(Frame& f, core::Value& out) const override;
  void store(Frame& f, const core::Value& v) const override;
};

// M->name, MEMVAR->name
struct Memvar : LNode {
  std::string name;
  mutable VarCache vc;
  void eval(Frame& f, core::Value& out) const override;
  void store(Frame& f, const core::Value& v) const override;
};

// alias->name with both names in the text: the common case, kept lean.
struct FieldOf : LNode {
  std::string alias, name;
  mutable FieldCache fc;
  bool locate(Frame& f) const;  // false: no provider, alias or field
  [[noreturn]] void missing(Frame& f) const;
  void eval(Frame& f, core::Value& out) const override;
  void store(Frame& f, const core::Value& v) const override;
};

// alias->name, FIELD->name, (expr)->name, alias->&macro
struct AliasField : LNode {
  std::string alias;  // empty: FIELD-> (selected area) or areaExpr
  NodePtr areaExpr;   // (expr)->
  std::string name;   // empty: nameExpr gives the name
  NodePtr nameExpr;
  int slot = 0;
  mutable FieldCache fc;
  void locate(Frame& f, int& area, int& pos) const;
  void eval(Frame& f, core::Value& out) const override;
  void store(Frame& f, const core::Value& v) const override;
};

// &name, name&part., &(expr): the text is compiled and evaluated.
struct Macro : LNode {
  std::vector<NamePart> parts;  // empty: textExpr gives the text
  NodePtr textExpr;
  int earlyId = -1;  // >= 0: expanded when the enclosing block is built
  int slot = 0;
  mutable VarCache partCache;
  mutable std::string lastText;
  mutable std::shared_ptr<Unit> lastUnit;
  std::string text(Frame& f) const;             // the text now
  std::string expand(Frame& f) const;           // the text from the variables
  std::shared_ptr<Unit> unitFor(Frame& f) const;
  void eval(Frame& f, core::Value& out) const override;
  void store(Frame& f, const core::Value& v) const override;
};

struct Call : Node {
  std::string name;
  std::vector<NodePtr> args;
  std::vector<std::string> refNames;  // non-empty entry: argument passed as @name
  int base = 0;
  mutable std::weak_ptr<const void> reg;  // the registry's token
  mutable const Registry* regAddr = nullptr;
  mutable const FunctionEntry* entry = nullptr;
  void eval(Frame& f, core::Value& out) const override;
  void callByRef(Frame& f, core::Value* a, core::Value& out) const;
  const FunctionEntry& resolve(Frame& f) const;
  core::Value invoke(Frame& f) const;
  bool test(Frame& f, const char* op) const override;
};

struct IIf : Node {
  NodePtr c, a, b;
  int slot = 0;
  void eval(Frame& f, core::Value& out) const override;
};

struct Binary : Node {
  char op = '+';  // + - * / % ^
  NodePtr l, r;
  const core::Value *lc = nullptr, *rc = nullptr;  // constant operands, read in place
  int sl = 0, sr = 0;
  void eval(Frame& f, core::Value& out) const override;
};

struct Relation : Node {
  bool test(Frame& f, const char* op) const override;
  ops::Rel rel = ops::Rel::Eq;
  core::CmpOp cmp = core::CmpOp::Eq;  // the same, for core::compare
  NodePtr l, r;
  const core::Value *lc = nullptr, *rc = nullptr;
  int sl = 0, sr = 0;
  void eval(Frame& f, core::Value& out) const override;
};

struct Logic : Node {
  bool test(Frame& f, const char* op) const override;
  bool isAnd = true;
  NodePtr l, r;
  int slot = 0;
  void eval(Frame& f, core::Value& out) const override;
};

struct Not : Node {
  bool test(Frame& f, const char* op) const override;
  NodePtr e;
  int slot = 0;
  void eval(Frame& f, core::Value& out) const override;
};

struct Neg : Node {
  NodePtr e;
  int slot = 0;
  void eval(Frame& f, core::Value& out) const override;
};

struct Index : LNode {
  NodePtr base, index;
  int sb = 0, si = 0;
  core::Value& element(Frame& f) const;
  void eval(Frame& f, core::Value& out) const override;
  void store(Frame& f, const core::Value& v) const override;
};

// := and the compound assignments (op '=' for plain :=)
struct Assign : Node {
  char op = '=';
  const LNode* target = nullptr;
  NodePtr targetOwner;
  NodePtr value;
  int sv = 0, st = 0;
  void eval(Frame& f, core::Value& out) const override;
};

struct IncDec : Node {
  const LNode* target = nullptr;
  NodePtr targetOwner;
  bool prefix = true;
  double delta = 1;
  int slot = 0;
  void eval(Frame& f, core::Value& out) const override;
};

}  // namespace expr::detail
