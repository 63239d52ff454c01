// Expression text to closure tree.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "expr/error.hpp"
#include "lexer.hpp"
#include "nodes.hpp"

namespace expr::detail {

namespace {

constexpr int kMaxHeight = 120;  // nesting of the tree; deeper texts are refused

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

struct Scope {
  std::vector<std::string> params;  // upper case
  Unit* unit;
  Scope* outer;
};

class Parser {
public:
  Parser(std::string_view text, bool restricted) : text_(text), restricted_(restricted) { toks_ = lex(text); }

  std::shared_ptr<Unit> parseTop() {
    auto u = std::make_shared<Unit>();
    u->text = std::string(text_);
    u->restricted = restricted_;
    Scope sc{{}, u.get(), nullptr};
    scope_ = &sc;
    if (peek().kind == Tok::End) fail(peek().pos, "empty expression");
    u->root = cond(parseList(Tok::End, ""));
    if (peek().kind != Tok::End) fail(peek().pos, "unexpected '" + show(peek()) + "'");
    finishUnit(*u);
    return u;
  }

private:
  std::string_view text_;
  bool restricted_;
  std::vector<Token> toks_;
  std::size_t p_ = 0;
  Scope* scope_ = nullptr;
  int depth_ = 0;

  [[noreturn]] void fail(std::size_t pos, const std::string& what) { throw SyntaxError(std::string(text_), pos, what); }

  static std::string show(const Token& t) {
    switch (t.kind) {
      case Tok::End: return "end of text";
      case Tok::String: return "\"" + t.text + "\"";
      case Tok::Logical: return "." + t.text + ".";
      case Tok::MacroName: return "&";
      default: return t.text;
    }
  }

  const Token& peek(std::size_t k = 0) const { return toks_[std::min(p_ + k, toks_.size() - 1)]; }
  const Token& next() {
    const Token& t = toks_[p_];
    if (p_ + 1 < toks_.size()) ++p_;
    return t;
  }
  bool isOp(const char* op, std::size_t k = 0) const { return peek(k).kind == Tok::Op && peek(k).text == op; }
  bool accept(const char* op) {
    if (!isOp(op)) return false;
    next();
    return true;
  }
  void expect(const char* op) {
    if (!accept(op)) fail(peek().pos, std::string("expected '") + op + "' but found '" + show(peek()) + "'");
  }

  int slot() { return scope_->unit->nslots++; }

  // Enters one level of nesting; refuses texts nested too deeply.
  struct Deeper {
    Parser& p;
    explicit Deeper(Parser& q, std::size_t pos) : p(q) {
      if (++p.depth_ > kMaxHeight) p.fail(pos, "expression nested too deeply");
    }
    ~Deeper() { --p.depth_; }
  };

  template <class N>
  N* height(N* n, std::initializer_list<const Node*> kids, std::size_t pos) {
    int h = 0;
    for (const Node* k : kids)
      if (k) h = std::max(h, k->height);
    n->height = h + 1;
    if (n->height > kMaxHeight) fail(pos, "expression nested too deeply");
    return n;
  }

  // Operands of logical operators and IIF get a slot for test().
  NodePtr cond(NodePtr n) {
    n->testSlot = slot();
    return n;
  }

  void finishUnit(Unit& u) { u.cache.assign(static_cast<std::size_t>(u.nslots), core::Value()); }

  // e1, e2, ... up to the closing token (not consumed)
  NodePtr parseList(Tok endKind, const char* endOp) {
    auto isEnd = [&] { return endKind == Tok::End ? peek().kind == Tok::End : isOp(endOp); };
    std::vector<NodePtr> items;
    std::size_t pos = peek().pos;
    items.push_back(parseExpr());
    while (!isEnd() && accept(",")) items.push_back(parseExpr());
    if (items.size() == 1) return std::move(items[0]);
    auto l = std::make_unique<List>();
    l->slot = slot();
    int h = 0;
    for (auto& i : items) h = std::max(h, i->height);
    l->height = h + 1;
    if (l->height > kMaxHeight) fail(pos, "expression nested too deeply");
    l->items = std::move(items);
    return l;
  }

  NodePtr parseExpr() { return parseAssign(); }

  static const LNode* asLValue(const NodePtr& n) { return dynamic_cast<const LNode*>(n.get()); }

  NodePtr parseAssign() {
    std::size_t pos = peek().pos;
    NodePtr lhs = parseOr();
    static const char* const aops[] = {":=", "+=", "-=", "*=", "/=", "%=", "^=", "**="};
    for (const char* op : aops) {
      if (isOp(op)) {
        const Token& t = next();
        const LNode* target = asLValue(lhs);
        if (!target) fail(t.pos, std::string("cannot assign with '") + op + "' to this");
        Deeper d(*this, t.pos);
        auto a = std::make_unique<Assign>();
        a->op = std::string(op) == ":=" ? '=' : (std::string(op) == "**=" ? '^' : op[0]);
        a->value = parseAssign();
        a->target = target;
        a->targetOwner = std::move(lhs);
        a->sv = slot();
        a->st = slot();
        height(a.get(), {a->targetOwner.get(), a->value.get()}, pos);
        return a;
      }
    }
    return lhs;
  }

  NodePtr parseOr() {
    std::size_t pos = peek().pos;
    NodePtr l = parseAnd();
    while (isOp(".OR.")) {
      next();
      auto n = std::make_unique<Logic>();
      n->isAnd = false;
      n->l = cond(std::move(l));
      n->r = cond(parseAnd());
      n->slot = slot();
      height(n.get(), {n->l.get(), n->r.get()}, pos);
      l = std::move(n);
    }
    return l;
  }

  NodePtr parseAnd() {
    std::size_t pos = peek().pos;
    NodePtr l = parseNot();
    while (isOp(".AND.")) {
      next();
      auto n = std::make_unique<Logic>();
      n->isAnd = true;
      n->l = cond(std::move(l));
      n->r = cond(parseNot());
      n->slot = slot();
      height(n.get(), {n->l.get(), n->r.get()}, pos);
      l = std::move(n);
    }
    return l;
  }

  NodePtr parseNot() {
    if (isOp(".NOT.") || isOp("!")) {
      const Token& t = next();
      Deeper d(*this, t.pos);
      auto n = std::make_unique<Not>();
      n->e = cond(parseNot());
      n->slot = slot();
      height(n.get(), {n->e.get()}, t.pos);
      return n;
    }
    return parseRel();
  }

  NodePtr parseRel() {
    std::size_t pos = peek().pos;
    NodePtr l = parseAdd();
    while (true) {
      ops::Rel r;
      if (isOp("=")) r = ops::Rel::Eq;
      else if (isOp("==")) r = ops::Rel::ExactEq;
      else if (isOp("!=") || isOp("<>") || isOp("#")) r = ops::Rel::Ne;
      else if (isOp("<")) r = ops::Rel::Lt;
      else if (isOp("<=")) r = ops::Rel::Le;
      else if (isOp(">")) r = ops::Rel::Gt;
      else if (isOp(">=")) r = ops::Rel::Ge;
      else if (isOp("$")) r = ops::Rel::Contains;
      else return l;
      next();
      auto n = std::make_unique<Relation>();
      n->rel = r;
      n->cmp = r == ops::Rel::Eq        ? core::CmpOp::Eq
               : r == ops::Rel::ExactEq ? core::CmpOp::ExactEq
               : r == ops::Rel::Ne      ? core::CmpOp::Ne
               : r == ops::Rel::Lt      ? core::CmpOp::Lt
               : r == ops::Rel::Le      ? core::CmpOp::Le
               : r == ops::Rel::Gt      ? core::CmpOp::Gt
                                        : core::CmpOp::Ge;
      n->l = std::move(l);
      n->r = parseAdd();
      n->sl = slot();
      n->sr = slot();
      n->lc = constOf(n->l);
      n->rc = constOf(n->r);
      height(n.get(), {n->l.get(), n->r.get()}, pos);
      l = std::move(n);
    }
  }

  NodePtr binary(char op, NodePtr l, NodePtr r, std::size_t pos) {
    auto n = std::make_unique<Binary>();
    n->op = op;
    n->l = std::move(l);
    n->r = std::move(r);
    n->sl = slot();
    n->sr = slot();
    n->lc = constOf(n->l);
    n->rc = constOf(n->r);
    height(n.get(), {n->l.get(), n->r.get()}, pos);
    return n;
  }

  NodePtr parseAdd() {
    std::size_t pos = peek().pos;
    NodePtr l = parseMul();
    while (isOp("+") || isOp("-")) {
      char op = next().text[0];
      l = binary(op, std::move(l), parseMul(), pos);
    }
    return l;
  }

  NodePtr parseMul() {
    std::size_t pos = peek().pos;
    NodePtr l = parsePow();
    while (isOp("*") || isOp("/") || isOp("%")) {
      char op = next().text[0];
      l = binary(op, std::move(l), parsePow(), pos);
    }
    return l;
  }

  NodePtr parsePow() {
    std::size_t pos = peek().pos;
    NodePtr l = parseUnary();
    while (isOp("**") || isOp("^")) {
      next();
      l = binary('^', std::move(l), parseUnary(), pos);
    }
    return l;
  }

  NodePtr parseUnary() {
    std::size_t pos = peek().pos;
    if (isOp("-") || isOp("+")) {
      bool minus = next().text == "-";
      Deeper d(*this, pos);
      NodePtr e = parseUnary();
      if (!minus) return e;
      auto n = std::make_unique<Neg>();
      n->e = std::move(e);
      n->slot = slot();
      height(n.get(), {n->e.get()}, pos);
      return n;
    }
    if (isOp("!") || isOp(".NOT.")) return parseNot();
    if (isOp("++") || isOp("--")) {
      bool inc = next().text == "++";
      Deeper d(*this, pos);
      NodePtr e = parseUnary();
      return incDec(std::move(e), true, inc, pos);
    }
    return parsePostfix();
  }

  NodePtr incDec(NodePtr e, bool prefix, bool inc, std::size_t pos) {
    const LNode* target = asLValue(e);
    if (!target) fail(pos, std::string("cannot apply '") + (inc ? "++" : "--") + "' to this");
    auto n = std::make_unique<IncDec>();
    n->target = target;
    n->targetOwner = std::move(e);
    n->prefix = prefix;
    n->delta = inc ? 1 : -1;
    n->slot = slot();
    height(n.get(), {n->targetOwner.get()}, pos);
    return n;
  }

  NodePtr parsePostfix() {
    std::size_t pos = peek().pos;
    NodePtr e = parsePrimary();
    while (true) {
      if (isOp("[")) {
        const Token& t = next();
        Deeper d(*this, t.pos);
        // a[i, j] is a[i][j]
        do {
          auto n = std::make_unique<Index>();
          n->base = std::move(e);
          n->index = parseExpr();
          n->sb = slot();
          n->si = slot();
          height(n.get(), {n->base.get(), n->index.get()}, pos);
          e = std::move(n);
        } while (accept(","));
        expect("]");
      } else if (isOp("++") || isOp("--")) {
        bool inc = next().text == "++";
        e = incDec(std::move(e), false, inc, pos);
      } else if (isOp("->")) {
        const Token& t = next();
        // (expr)->name
        auto n = std::make_unique<AliasField>();
        n->areaExpr = std::move(e);
        n->slot = slot();
        fieldName(*n, t.pos);
        height(n.get(), {n->areaExpr.get(), n->nameExpr.get()}, pos);
        e = std::move(n);
      } else {
        return e;
      }
    }
  }

  // The name after "->": a plain name or a macro.
  void fieldName(AliasField& n, std::size_t pos) {
    const Token& t = peek();
    if (t.kind == Tok::Name) {
      n.name = next().text;
    } else if (t.kind == Tok::MacroName) {
      n.nameExpr = macroName(next());
    } else {
      fail(pos, "expected a field name after '->'");
    }
  }

  NodePtr macroName(const Token& t) {
    auto m = std::make_unique<Macro>();
    m->parts = t.parts;
    m->slot = slot();
    // Inside a block a macro of variables is expanded when the block is built,
    // unless it names one of the block's parameters.
    if (scope_->unit->isBlock) {
      bool param = false;
      for (const auto& part : m->parts)
        if (part.macro && findParam(upper(part.text)).first >= 0) param = true;
      if (!param) {
        m->earlyId = scope_->unit->nearly++;
        scope_->unit->earlyVars.push_back(m.get());
      }
    }
    return m;
  }

  std::pair<int, int> findParam(const std::string& up) const {
    int depth = 0;
    for (Scope* s = scope_; s; s = s->outer, ++depth) {
      auto it = std::find(s->params.begin(), s->params.end(), up);
      if (it != s->params.end()) return {depth, static_cast<int>(it - s->params.begin())};
    }
    return {-1, -1};
  }

  NodePtr parsePrimary() {
    const Token& t = peek();
    std::size_t pos = t.pos;
    switch (t.kind) {
      case Tok::End: fail(pos, "unexpected end of text");
      case Tok::Number: {
        next();
        auto c = std::make_unique<Const>();
        double v = std::strtod(t.text.c_str(), nullptr);
        auto dot = t.text.find('.');
        int dec = dot == std::string::npos ? 0 : static_cast<int>(t.text.size() - dot - 1);
        c->value = core::Value::number(v, -1, dec);
        return c;
      }
      case Tok::String: {
        next();
        auto c = std::make_unique<Const>();
        c->value = core::Value(t.text);
        return c;
      }
      case Tok::Logical: {
        next();
        auto c = std::make_unique<Const>();
        c->value = core::Value(t.text == "T");
        return c;
      }
      case Tok::MacroName: {
        next();
        NodePtr m = macroName(t);
        if (isOp("->")) {
          // &alias->field: the macro gives the alias
          const Token& a = next();
          auto n = std::make_unique<AliasField>();
          n->areaExpr = std::move(m);
          n->slot = slot();
          fieldName(*n, a.pos);
          height(n.get(), {n->areaExpr.get(), n->nameExpr.get()}, pos);
          return n;
        }
        return m;
      }
      case Tok::MacroExpr: {
        next();
        Deeper d(*this, pos);
        auto m = std::make_unique<Macro>();
        m->textExpr = parseExpr();
        m->slot = slot();
        expect(")");
        height(m.get(), {m->textExpr.get()}, pos);
        return m;
      }
      case Tok::Name: return parseName();
      case Tok::Op: break;
    }
    if (isOp("(")) {
      next();
      Deeper d(*this, pos);
      NodePtr e = parseList(Tok::Op, ")");
      expect(")");
      return e;
    }
    if (isOp("{")) {
      next();
      Deeper d(*this, pos);
      if (isOp("|")) return parseBlock(pos);
      auto a = std::make_unique<ArrayLit>();
      if (!isOp("}")) {
        do {
          a->items.push_back(parseExpr());
        } while (accept(","));
      }
      expect("}");
      int h = 0;
      for (auto& i : a->items) h = std::max(h, i->height);
      a->height = h + 1;
      return a;
    }
    fail(pos, "unexpected '" + show(t) + "'");
  }

  NodePtr parseBlock(std::size_t pos) {
    expect("|");
    auto body = std::make_shared<Unit>();
    body->restricted = restricted_;
    body->isBlock = true;
    body->releaseSlots = true;
    Scope sc{{}, body.get(), scope_};
    if (!isOp("|")) {
      do {
        if (peek().kind != Tok::Name) fail(peek().pos, "expected a parameter name");
        std::string up = upper(next().text);
        if (std::find(sc.params.begin(), sc.params.end(), up) != sc.params.end())
          fail(pos, "parameter " + up + " given twice");
        sc.params.push_back(up);
      } while (accept(","));
    }
    expect("|");
    body->nparams = static_cast<int>(sc.params.size());
    body->nslots = body->nparams;
    Scope* outer = scope_;
    scope_ = &sc;
    NodePtr root;
    if (isOp("}")) {
      root = std::make_unique<Const>();  // {|| } gives NIL
    } else {
      root = parseList(Tok::Op, "}");
    }
    scope_ = outer;
    std::size_t end = peek().pos;
    expect("}");
    body->text = std::string(text_.substr(pos, end + 1 - pos));
    body->root = std::move(root);
    finishUnit(*body);
    auto b = std::make_unique<BlockLit>();
    b->nested = outer->unit->isBlock;
    b->height = body->root->height + 1;
    if (b->height > kMaxHeight) fail(pos, "expression nested too deeply");
    b->body = std::move(body);
    return b;
  }

  NodePtr parseName() {
    const Token& t = next();
    std::size_t pos = t.pos;
    std::string up = upper(t.text);

    if (isOp("(")) return parseCall(t.text, up, pos);

    if (isOp("->")) {
      next();
      if (up == "M" || up == "MEMVAR") {
        if (peek().kind != Tok::Name) fail(peek().pos, "expected a variable name after '->'");
        auto m = std::make_unique<Memvar>();
        m->name = next().text;
        return m;
      }
      if (up != "FIELD" && up != "_FIELD" && peek().kind == Tok::Name) {
        auto n = std::make_unique<FieldOf>();
        n->alias = t.text;
        n->name = next().text;
        return n;
      }
      auto n = std::make_unique<AliasField>();
      if (up != "FIELD" && up != "_FIELD") n->alias = t.text;
      n->slot = slot();
      fieldName(*n, pos);
      height(n.get(), {n->nameExpr.get()}, pos);
      return n;
    }

    if (up == "NIL") return std::make_unique<Const>();

    auto [depth, index] = findParam(up);
    if (depth >= 0) {
      auto p = std::make_unique<Param>();
      p->depth = depth;
      p->index = index;
      p->name = t.text;
      return p;
    }
    auto n = std::make_unique<Name>();
    n->name = t.text;
    return n;
  }

  NodePtr parseCall(const std::string& name, const std::string& up, std::size_t pos) {
    expect("(");
    Deeper d(*this, pos);
    std::vector<NodePtr> args;
    std::vector<std::string> refs;
    // f(a, , b): an empty argument is NIL
    if (!isOp(")")) {
      while (true) {
        if (isOp(",") || isOp(")")) {
          args.push_back(std::make_unique<Const>());
          refs.emplace_back();
        } else if (isOp("@")) {
          next();
          if (peek().kind != Tok::Name) fail(peek().pos, "expected a variable name after '@'");
          const Token& v = next();
          auto n = std::make_unique<Name>();
          n->name = v.text;
          args.push_back(std::move(n));
          refs.push_back(v.text);
        } else {
          args.push_back(parseExpr());
          refs.emplace_back();
        }
        if (!accept(",")) break;
        if (isOp(")")) {
          args.push_back(std::make_unique<Const>());
          refs.emplace_back();
        }
      }
    }
    expect(")");
    int h = 0;
    for (auto& a : args) h = std::max(h, a->height);

    if ((up == "IIF" || up == "IF") && args.size() == 3) {
      auto n = std::make_unique<IIf>();
      n->c = cond(std::move(args[0]));
      n->a = std::move(args[1]);
      n->b = std::move(args[2]);
      n->slot = slot();
      n->height = h + 1;
      return n;
    }
    if (up == "IIF" || up == "IF") fail(pos, name + "() needs three arguments");

    auto c = std::make_unique<Call>();
    c->name = name;
    c->base = scope_->unit->nslots;
    scope_->unit->nslots += static_cast<int>(args.size());
    c->args = std::move(args);
    bool anyRef = std::any_of(refs.begin(), refs.end(), [](const std::string& s) { return !s.empty(); });
    if (anyRef) c->refNames = std::move(refs);
    c->height = h + 1;
    if (c->height > kMaxHeight) fail(pos, "expression nested too deeply");
    return c;
  }
};

}  // namespace

std::shared_ptr<Unit> compileUnit(std::string_view text, bool restricted, bool releaseSlots) {
  Parser p(text, restricted);
  auto u = p.parseTop();
  u->releaseSlots = releaseSlots;
  return u;
}

}  // namespace expr::detail
