// Evaluation of the closure tree.
#include <cctype>
#include <cmath>

#include "expr/compiler.hpp"
#include "expr/error.hpp"
#include "core/compare.hpp"
#include "nodes.hpp"

namespace expr::detail {

using core::Value;

namespace {

// Above any work area a program opens.
constexpr double kMaxAreaNumber = 65535;

// Marker thrown by TYPE()'s evaluation at a call of a program function or an
// assignment: the text is not evaluated further.
struct ProbeStop {
  bool udf;
};

const std::string& where(const Frame& f) { return f.unit->text; }

bool truth(const Frame& f, const Value& v, const char* op) {
  if (!v.isLogical())
    throw core::TypeError(op, std::string("needs a logical value, not ") + v.letter() + " in \"" + where(f) + "\"");
  return v.logical();
}

// A compiled block: the unit, the parameters of enclosing blocks and the
// macros expanded when it was built.
class CompiledBlock : public core::Block {
public:
  CompiledBlock(Context& ctx, std::shared_ptr<const Unit> u, std::shared_ptr<const Env> env, Early early,
                bool restricted)
      : ctx_(ctx), unit_(std::move(u)), env_(std::move(env)), early_(std::move(early)), restricted_(restricted) {}

  Value call(std::span<Value> args) override {
    Value out;
    unit_->run(ctx_, args, &env_, &early_, restricted_ || ctx_.restricted, false, out);
    return out;
  }
  std::string text() const override { return unit_->text; }

private:
  Context& ctx_;
  std::shared_ptr<const Unit> unit_;
  std::shared_ptr<const Env> env_;
  Early early_;
  bool restricted_;
};

// Leaves a run: releases the scratch slots and the depth. Arrays and blocks
// are let go, so that no reference cycle runs through a slot (a block kept in
// a variable that it reads); texts keep their storage for the next run.
struct RunExit {
  const Unit& u;
  Context& ctx;
  Value* slots;
  bool owner;
  ~RunExit() {
    if (u.releaseSlots || !owner)
      for (int i = 0; i < u.nslots; ++i)
        if (slots[i].type() >= core::Type::Array) slots[i] = Value();
    if (owner) u.busy = false;
    --ctx.depth;
  }
};

}  // namespace

void Unit::run(Context& ctx, std::span<const Value> args, const std::shared_ptr<const Env>* env, const Early* early,
               bool restrictedNow, bool probe, Value& out) const {
  if (ctx.depth >= Context::maxDepth)
    throw core::Error(core::ErrorKind::Other, "eval", "evaluation nested too deeply in \"" + text + "\"");
  // A unit evaluated again while it runs (recursion) gets fresh slots.
  std::vector<Value> local;
  Value* slots = cache.data();
  if (busy) {
    local.resize(static_cast<std::size_t>(nslots));
    slots = local.data();
  }
  ++ctx.depth;
  RunExit exit{*this, ctx, slots, !busy};
  busy = true;
  for (int i = 0; i < nparams; ++i) slots[i] = i < static_cast<int>(args.size()) ? args[i] : Value();
  Frame f{ctx, slots, env, early, this, restrictedNow || restricted, probe};
  root->eval(f, out);
}

void Const::eval(Frame&, Value& out) const { out = value; }

void ArrayLit::eval(Frame& f, Value& out) const {
  auto a = std::make_shared<core::Array>(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) items[i]->eval(f, (*a)[i]);
  out = Value(std::move(a));
}

void BlockLit::eval(Frame& f, Value& out) const {
  std::shared_ptr<const Env> env;
  if (nested) {
    auto e = std::make_shared<Env>();
    e->vals.assign(f.slots, f.slots + f.unit->nparams);
    if (f.env) e->parent = *f.env;
    env = std::move(e);
  }
  Early early;
  early.texts.reserve(static_cast<std::size_t>(body->nearly));
  for (const Node* n : body->earlyVars) early.texts.push_back(static_cast<const Macro*>(n)->expand(f));
  early.units.resize(early.texts.size());
  out = Value(core::BlockPtr(
      std::make_shared<CompiledBlock>(f.ctx, body, std::move(env), std::move(early), f.restricted)));
}

void List::eval(Frame& f, Value& out) const {
  for (std::size_t i = 0; i + 1 < items.size(); ++i) items[i]->eval(f, f.slots[slot]);
  items.back()->eval(f, out);
}

Value& Param::ref(Frame& f) const {
  if (depth == 0) return f.slots[index];  // parameters are the first slots
  const Env* e = f.env ? f.env->get() : nullptr;
  for (int d = 1; d < depth && e; ++d) e = e->parent.get();
  if (!e || static_cast<std::size_t>(index) >= e->vals.size()) throw UnknownVariableError(name, where(f));
  return const_cast<Value&>(e->vals[static_cast<std::size_t>(index)]);
}

void Param::eval(Frame& f, Value& out) const { out = ref(f); }

void Param::store(Frame& f, const Value& v) const {
  if (f.probe) throw ProbeStop{false};
  ref(f) = v;
}

Value* VarCache::find(Context& ctx, const std::string& name) {
  if (store != &ctx.vars || gen != ctx.vars.generation() || weak.expired()) {
    vars::Cell c = ctx.vars.findCell(name);
    raw = c.get();
    weak = c;
    store = &ctx.vars;
    gen = ctx.vars.generation();
  }
  return raw;
}

namespace {

// Resolves a field name in an area, cached against the layout of the areas.
bool resolveField(Frame& f, FieldCache& fc, int area, const std::string& name) {
  FieldProvider* fp = f.ctx.fields;
  if (fc.prov != fp || fc.layout != f.layout || fc.key != area) {
    fc.prov = fp;
    fc.layout = f.layout;
    fc.key = area;
    fc.area = area;
    fc.pos = area > 0 ? fp->fieldPos(area, name) : 0;
  }
  return fc.pos > 0;
}

void checkWrite(Frame& f, const std::string& name) {
  if (f.probe) throw ProbeStop{false};
  if (f.restricted) throw RestrictedError(name + " :=", where(f));
}

}  // namespace

bool Name::field(Frame& f) const {
  if (!f.ctx.fields) return false;
  f.knowAreas();
  return resolveField(f, fc, f.selected, name);
}

void Name::eval(Frame& f, Value& out) const {
  FieldProvider* fp = f.ctx.fields;
  if (f.areasKnown && fp == fc.prov && f.layout == fc.layout && f.selected == fc.key && fc.pos > 0) {
    fp->getField(fc.area, fc.pos, out);
    return;
  }
  if (field(f)) {
    f.ctx.fields->getField(fc.area, fc.pos, out);
    return;
  }
  Value* v = vc.find(f.ctx, name);
  if (!v) throw UnknownVariableError(name, where(f));
  out = *v;
}

void Name::store(Frame& f, const Value& v) const {
  if (field(f)) {
    checkWrite(f, name);
    f.ctx.fields->putField(fc.area, fc.pos, v);
    return;
  }
  if (f.probe) throw ProbeStop{false};
  if (Value* cell = vc.find(f.ctx, name)) *cell = v;
  else f.ctx.vars.assign(name, v);
}

void Memvar::eval(Frame& f, Value& out) const {
  Value* v = vc.find(f.ctx, name);
  if (!v) throw UnknownVariableError(name, where(f));
  out = *v;
}

void Memvar::store(Frame& f, const Value& v) const {
  if (f.probe) throw ProbeStop{false};
  if (Value* cell = vc.find(f.ctx, name)) *cell = v;
  else f.ctx.vars.assign(name, v);
}

bool FieldOf::locate(Frame& f) const {
  FieldProvider* fp = f.ctx.fields;
  if (!fp) return false;
  f.knowAreas();
  if (fc.prov != fp || fc.layout != f.layout) {
    fc.prov = fp;
    fc.layout = f.layout;
    fc.area = fp->areaOf(alias);
    fc.pos = fc.area > 0 ? fp->fieldPos(fc.area, name) : 0;
  }
  return fc.pos > 0;
}

void FieldOf::missing(Frame& f) const {
  if (f.ctx.fields && fc.area <= 0)
    throw core::Error(core::ErrorKind::UnknownVariable, alias + "->" + name,
                      "alias does not exist in \"" + where(f) + "\"");
  throw UnknownVariableError(alias + "->" + name, where(f));
}

void FieldOf::eval(Frame& f, Value& out) const {
  FieldProvider* fp = f.ctx.fields;
  if (fp) {
    f.knowAreas();
    if (fp == fc.prov && f.layout == fc.layout && fc.pos > 0) {
      fp->getField(fc.area, fc.pos, out);
      return;
    }
  }
  if (!locate(f)) missing(f);
  fp->getField(fc.area, fc.pos, out);
}

void FieldOf::store(Frame& f, const Value& v) const {
  if (!locate(f)) missing(f);
  checkWrite(f, alias + "->" + name);
  f.ctx.fields->putField(fc.area, fc.pos, v);
}

void AliasField::locate(Frame& f, int& area, int& pos) const {
  FieldProvider* fp = f.ctx.fields;
  auto shown = [&](const std::string& a) {
    return (a.empty() ? std::string("FIELD") : a) + "->" + (nameExpr ? "&" : name);
  };
  if (!fp) throw UnknownVariableError(shown(alias), where(f));
  int a = 0;
  std::string dyn;  // alias given by (expr)->
  if (areaExpr) {
    Value& v = f.slots[slot];
    if (auto* m = dynamic_cast<const Macro*>(areaExpr.get())) v = Value(m->text(f));
    else areaExpr->eval(f, v);
    if (v.isNumber()) {
      // a work area's number; anything no area can have is no alias
      const double n = v.num();
      a = n >= 1 && n <= kMaxAreaNumber ? static_cast<int>(n) : 0;
    } else if (v.isString()) {
      a = fp->areaOf(v.str());
      dyn = v.str();
    } else {
      throw core::TypeError("->", std::string("an alias must be a number or a text, not ") + v.letter());
    }
  } else if (alias.empty()) {
    f.knowAreas();
    a = f.selected;
  } else {
    f.knowAreas();
    if (fc.prov != fp || fc.layout != f.layout) {
      fc.prov = fp;
      fc.layout = f.layout;
      fc.area = fp->areaOf(alias);
      fc.pos = fc.area > 0 && !nameExpr ? fp->fieldPos(fc.area, name) : 0;
    }
    a = fc.area;
  }
  if (a <= 0)
    throw core::Error(core::ErrorKind::UnknownVariable, shown(areaExpr ? dyn : alias),
                      "alias does not exist in \"" + where(f) + "\"");
  if (nameExpr) {
    std::string n = static_cast<const Macro*>(nameExpr.get())->text(f);
    pos = fp->fieldPos(a, n);
    if (pos <= 0) throw UnknownVariableError((areaExpr ? dyn : alias) + "->" + n, where(f));
  } else if (!areaExpr && !alias.empty()) {
    pos = fc.pos;
  } else {
    pos = fp->fieldPos(a, name);
  }
  if (pos <= 0) throw UnknownVariableError(shown(areaExpr ? dyn : alias), where(f));
  area = a;
}

void AliasField::eval(Frame& f, Value& out) const {
  int a, p;
  locate(f, a, p);
  f.ctx.fields->getField(a, p, out);
}

void AliasField::store(Frame& f, const Value& v) const {
  int a, p;
  locate(f, a, p);
  checkWrite(f, alias + "->" + name);
  f.ctx.fields->putField(a, p, v);
}

std::string Macro::expand(Frame& f) const {
  std::string r;
  for (const auto& part : parts) {
    if (!part.macro) {
      r += part.text;
      continue;
    }
    Value* v = partCache.find(f.ctx, part.text);
    if (!v && f.ctx.fields) {
      // a field may hold the text as well
      FieldProvider* fp = f.ctx.fields;
      int a = fp->selectedArea();
      int p = a > 0 ? fp->fieldPos(a, part.text) : 0;
      if (p > 0) {
        Value tmp;
        fp->getField(a, p, tmp);
        if (!tmp.isString()) throw core::TypeError("&" + part.text, "macro needs a text");
        r += tmp.str();
        continue;
      }
    }
    if (!v) throw UnknownVariableError(part.text, where(f));
    if (!v->isString()) throw core::TypeError("&" + part.text, std::string("macro needs a text, not ") + v->letter());
    r += v->str();
  }
  return r;
}

std::string Macro::text(Frame& f) const {
  if (earlyId >= 0 && f.early && static_cast<std::size_t>(earlyId) < f.early->texts.size())
    return f.early->texts[static_cast<std::size_t>(earlyId)];
  if (textExpr) {
    Value& v = f.slots[slot];
    textExpr->eval(f, v);
    if (!v.isString()) throw core::TypeError("&()", std::string("macro needs a text, not ") + v.letter());
    return v.str();
  }
  return expand(f);
}

std::shared_ptr<Unit> Macro::unitFor(Frame& f) const {
  if (earlyId >= 0 && f.early && static_cast<std::size_t>(earlyId) < f.early->texts.size()) {
    auto& u = f.early->units[static_cast<std::size_t>(earlyId)];
    if (!u) u = compileUnit(f.early->texts[static_cast<std::size_t>(earlyId)], f.restricted, true);
    return u;
  }
  std::string t = text(f);
  if (!lastUnit || t != lastText || lastUnit->restricted != f.restricted) {
    lastUnit = compileUnit(t, f.restricted, true);
    lastText = std::move(t);
  }
  return lastUnit;
}

void Macro::eval(Frame& f, Value& out) const {
  std::shared_ptr<Unit> u = unitFor(f);
  f.areasKnown = false;
  u->run(f.ctx, {}, nullptr, nullptr, f.restricted, f.probe, out);
  f.areasKnown = false;
}

void Macro::store(Frame& f, const Value& v) const {
  std::shared_ptr<Unit> u = unitFor(f);
  auto* target = dynamic_cast<const LNode*>(u->root.get());
  if (!target) throw core::Error(core::ErrorKind::Syntax, "&", "cannot assign to \"" + u->text + "\"");
  Frame inner{f.ctx, u->cache.data(), nullptr, nullptr, u.get(), f.restricted, f.probe};
  std::vector<Value> local;
  if (u->busy) {
    local.resize(static_cast<std::size_t>(u->nslots));
    inner.slots = local.data();
  }
  target->store(inner, v);
  f.areasKnown = false;
}

const FunctionEntry& Call::resolve(Frame& f) const {
  if (regAddr != &f.ctx.registry || !entry || reg.expired()) {
    regAddr = &f.ctx.registry;
    reg = f.ctx.registry.token();
    entry = f.ctx.registry.find(name);
    if (!entry) throw UnknownFunctionError(name, where(f));
  }
  if ((f.restricted && entry->access == Access::ProgramOnly) || (f.probe && !entry->builtin)) {
    if (f.probe && !entry->builtin) throw ProbeStop{true};
    throw RestrictedError(entry->name + "()", where(f));
  }
  return *entry;
}

namespace {

// A function called from a stored text runs restricted too: whatever text it
// compiles or block it evaluates cannot reach what the stored text cannot.
Value callFrom(Frame& f, const FunctionEntry& e, CallContext& cc) {
  if (!f.restricted || f.ctx.restricted) return e(cc);
  RestrictedScope scope(f.ctx);
  return e(cc);
}

}  // namespace

Value Call::invoke(Frame& f) const {
  const FunctionEntry& e = resolve(f);
  Value* a = f.slots + base;
  const std::size_t n = args.size();
  for (std::size_t i = 0; i < n; ++i) args[i]->eval(f, a[i]);
  CallContext cc(f.ctx, e.name, std::span<Value>(a, n));
  f.areasKnown = false;
  Value r = callFrom(f, e, cc);
  f.areasKnown = false;
  return r;
}

void Call::eval(Frame& f, Value& out) const {
  if (!refNames.empty()) {
    callByRef(f, f.slots + base, out);
    return;
  }
  out = invoke(f);
}

bool Call::test(Frame& f, const char* op) const {
  if (!refNames.empty()) return Node::test(f, op);
  Value r = invoke(f);
  return truth(f, r, op);
}

void Call::callByRef(Frame& f, Value* a, Value& out) const {
  resolve(f);
  std::vector<vars::Cell> cells(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (refNames[i].empty()) continue;
    cells[i] = f.ctx.vars.findCell(refNames[i]);
    if (!cells[i]) throw UnknownVariableError(refNames[i], where(f));
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (cells[i]) a[i] = *cells[i];
    else args[i]->eval(f, a[i]);
  }
  CallContext cc(f.ctx, entry->name, std::span<Value>(a, args.size()), cells);
  f.areasKnown = false;
  out = callFrom(f, *entry, cc);
  f.areasKnown = false;
}

bool Node::test(Frame& f, const char* op) const {
  Value& x = f.slots[testSlot];
  eval(f, x);
  return truth(f, x, op);
}

void IIf::eval(Frame& f, Value& out) const {
  if (c->test(f, "IIF")) a->eval(f, out);
  else b->eval(f, out);
}

void Binary::eval(Frame& f, Value& out) const {
  const Value& x = operand(f, l, lc, sl);
  const Value& y = operand(f, r, rc, sr);
  switch (op) {
    case '+': ops::add(x, y, out); break;
    case '-': ops::sub(x, y, out); break;
    case '*': ops::mul(x, y, out); break;
    case '/': ops::div(x, y, out); break;
    case '%': ops::mod(x, y, out); break;
    default: ops::pow(x, y, out); break;
  }
}

bool Relation::test(Frame& f, const char*) const {
  const Value& x = operand(f, l, lc, sl);
  const Value& y = operand(f, r, rc, sr);
  if (rel == ops::Rel::Contains) return core::contains(x, y);
  return core::compare(x, y, cmp);
}

void Relation::eval(Frame& f, Value& out) const { out = Value(test(f, nullptr)); }

bool Logic::test(Frame& f, const char*) const {
  const char* op = isAnd ? ".AND." : ".OR.";
  bool lv = l->test(f, op);
  if (isAnd ? !lv : lv) return lv;
  return r->test(f, op);
}

void Logic::eval(Frame& f, Value& out) const { out = Value(test(f, nullptr)); }

bool Not::test(Frame& f, const char*) const { return !e->test(f, ".NOT."); }

void Not::eval(Frame& f, Value& out) const { out = Value(test(f, nullptr)); }

void Neg::eval(Frame& f, Value& out) const {
  Value& x = f.slots[slot];
  e->eval(f, x);
  ops::neg(x, out);
}

Value& Index::element(Frame& f) const {
  Value& b = f.slots[sb];
  Value& i = f.slots[si];
  base->eval(f, b);
  index->eval(f, i);
  if (!b.isArray()) throw core::TypeError("[]", std::string("subscript on ") + b.letter() + " in \"" + where(f) + "\"");
  if (!i.isNumber()) throw core::TypeError("[]", std::string("subscript must be a number, not ") + i.letter());
  double d = i.num();
  auto& arr = *b.arr();
  if (!(d >= 1 && d < static_cast<double>(arr.size()) + 1))
    throw core::ArgumentError("[]", "subscript " + core::Value(d).debugString() + " out of bounds 1.." +
                                        std::to_string(arr.size()) + " in \"" + where(f) + "\"");
  return arr[static_cast<std::size_t>(d) - 1];
}

void Index::eval(Frame& f, Value& out) const { out = element(f); }

void Index::store(Frame& f, const Value& v) const {
  if (f.probe) throw ProbeStop{false};
  Value& e = element(f);
  e = v;
}

void Assign::eval(Frame& f, Value& out) const {
  Value& v = f.slots[sv];
  value->eval(f, v);
  if (op == '=') {
    target->store(f, v);
    out = v;
    return;
  }
  Value& t = f.slots[st];
  target->eval(f, t);
  switch (op) {
    case '+': ops::add(t, v, out); break;
    case '-': ops::sub(t, v, out); break;
    case '*': ops::mul(t, v, out); break;
    case '/': ops::div(t, v, out); break;
    case '%': ops::mod(t, v, out); break;
    default: ops::pow(t, v, out); break;
  }
  target->store(f, out);
}

void IncDec::eval(Frame& f, Value& out) const {
  Value& old = f.slots[slot];
  target->eval(f, old);
  Value d(delta);
  Value nv;
  if (old.isNumber() || old.isDate()) ops::add(old, d, nv);
  else throw core::TypeError(delta > 0 ? "++" : "--", std::string("needs a number or date, not ") + old.letter());
  target->store(f, nv);
  out = prefix ? nv : old;
}

}  // namespace expr::detail

namespace expr {

using core::Value;
using detail::Unit;

namespace {

// Names the text in an error raised below, when it names none yet; the
// error keeps its type, kind, cause and file.
[[noreturn]] void rethrowWithText(core::Error& e, const std::string& text) {
  if (e.expression().empty()) e.setExpression(text);
  throw;
}

}  // namespace

Expr Expr::compile(std::string_view text, Options opts) {
  Expr e;
  e.unit_ = detail::compileUnit(text, opts.restricted);
  return e;
}

const std::string& Expr::text() const {
  static const std::string empty;
  return unit_ ? unit_->text : empty;
}

namespace {

// Runs the unit's root: on the unit's own slots in the usual case, else
// (the unit is running already) through Unit::run on fresh ones.
template <class Fn>
auto runTop(const Unit& u, Context& ctx, Fn&& fn) {
  try {
    if (u.busy || ctx.depth >= Context::maxDepth) {
      Value out;
      u.run(ctx, {}, nullptr, nullptr, ctx.restricted, false, out);
      return fn(nullptr, &out);
    }
    struct Exit {
      const Unit& u;
      Context& ctx;
      ~Exit() {
        u.busy = false;
        --ctx.depth;
      }
    } exit{u, ctx};
    u.busy = true;
    ++ctx.depth;
    detail::Frame f{ctx, u.cache.data(), nullptr, nullptr, &u, ctx.restricted || u.restricted, false};
    return fn(&f, nullptr);
  } catch (const SyntaxError&) {
    throw;
  } catch (core::Error& e) {
    rethrowWithText(e, u.text);
  }
}

const Unit& unitOf(const std::shared_ptr<Unit>& u) {
  if (!u) throw core::Error(core::ErrorKind::Other, "eval", "no expression compiled");
  return *u;
}

}  // namespace

void Expr::eval(Context& ctx, Value& out) const {
  const Unit& u = unitOf(unit_);
  runTop(u, ctx, [&](detail::Frame* f, const Value* done) {
    if (f) u.root->eval(*f, out);
    else out = *done;
  });
}

bool Expr::test(Context& ctx) const {
  const Unit& u = unitOf(unit_);
  return runTop(u, ctx, [&](detail::Frame* f, const Value* done) {
    if (f) return u.root->test(*f, "condition");
    if (!done->isLogical())
      throw core::TypeError("condition", std::string("needs a logical value, not ") + done->letter());
    return done->logical();
  });
}

Value Expr::eval(Context& ctx) const {
  Value out;
  eval(ctx, out);
  return out;
}

Value evaluate(Context& ctx, std::string_view text, Options opts) { return Expr::compile(text, opts).eval(ctx); }

Value evalBlock(const Value& block, std::span<Value> args) {
  if (!block.isBlock())
    throw core::TypeError("EVAL", std::string("needs a code block, not ") + block.letter());
  return block.block()->call(args);
}

Value call(Context& ctx, std::string_view name, std::span<Value> args) {
  const FunctionEntry* e = ctx.registry.find(name);
  if (!e) throw UnknownFunctionError(std::string(name));
  if (ctx.restricted && e->access == Access::ProgramOnly) throw RestrictedError(e->name + "()");
  CallContext cc(ctx, e->name, args);
  return (*e)(cc);
}

std::string typeOf(Context& ctx, std::string_view text) {
  std::shared_ptr<Unit> u;
  try {
    u = detail::compileUnit(text, ctx.restricted);
  } catch (const core::Error&) {
    return "UE";
  }
  try {
    Value out;
    u->run(ctx, {}, nullptr, nullptr, ctx.restricted, true, out);
    return std::string(1, out.letter());
  } catch (const detail::ProbeStop& s) {
    return s.udf ? "UI" : "U";
  } catch (const core::Error&) {
    return "U";
  }
}

Value guarded(Context& ctx, const Expr& e, const ErrorHandler& onError) {
  try {
    return e.eval(ctx);
  } catch (const core::Error& err) {
    return onError(err);
  }
}

Value guarded(Context& ctx, std::string_view text, const ErrorHandler& onError, Options opts) {
  try {
    return Expr::compile(text, opts).eval(ctx);
  } catch (const core::Error& err) {
    return onError(err);
  }
}

Value guarded(const Value& block, std::span<Value> args, const ErrorHandler& onError) {
  try {
    return evalBlock(block, args);
  } catch (const core::Error& err) {
    return onError(err);
  }
}

}  // namespace expr
