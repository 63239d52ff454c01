/*
 * Turns a formula's text into postfix steps once, then runs them on a value stack as often as
 * needed. The reader descends the grammar by precedence level and fills the step and reference
 * lists that the Formula owns. Trouble met while reading is kept as the formula's error, which
 * evaluation returns before it looks at a step. A reference step holds an index into the reference
 * list, so the values passed to evaluate must stand in that order. The remaining helpers work on
 * plain text without parsing it.
 */
#include "monthly/formula.hpp"

#include <cctype>
#include <cmath>

#include "core/error.hpp"
#include "core/strings.hpp"

namespace monthly {

namespace {

struct Fail {
  std::string why;
};

}  // namespace

// Reads the text into postfix steps; the grammar: sum = product {(+|-)
// product}, product = unary {(*|/) unary}, unary = (-|+) unary | primary,
// primary = number | X.. | ( sum ).
class FormulaReader {
public:
  using Step = Formula::Step;
  FormulaReader(std::string_view s, std::vector<Step>& code, std::vector<std::string>& refs)
      : s_(s), code_(code), refs_(refs) {}

  // A sum that stops before the text does is an error: in "1.2.3" the number ends after 1.2 and
  // the second dot is reported here.
  void all() {
    sum();
    blanks();
    if (p_ < s_.size()) throw Fail{"unexpected '" + std::string(1, s_[p_]) + "'"};
  }

private:
  void blanks() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
  }
  bool take(char c) {
    blanks();
    if (p_ < s_.size() && s_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  void emit(Step::Op op, double number = 0) { code_.push_back({op, number}); }
  // Looping makes equal operators group from the left: 10-4-3 becomes 10 4 Sub 3 Sub, which is 3;
  // recursion on the right side would give 9.
  void sum() {
    product();
    for (;;) {
      if (take('+')) {
        product();
        emit(Step::Add);
      } else if (take('-')) {
        product();
        emit(Step::Sub);
      } else {
        return;
      }
    }
  }
  void product() {
    unary();
    for (;;) {
      if (take('*')) {
        unary();
        emit(Step::Mul);
      } else if (take('/')) {
        unary();
        emit(Step::Div);
      } else {
        return;
      }
    }
  }
  // Signs bind tighter than * and /, so 2*-3 is accepted, and --2 emits Neg twice.
  void unary() {
    if (take('-')) {
      unary();
      emit(Step::Neg);
    } else if (take('+')) {
      unary();
    } else {
      primary();
    }
  }
  void primary() {
    blanks();
    if (p_ >= s_.size()) throw Fail{"unexpected end"};
    const char c = s_[p_];
    if (c == '(') {
      ++p_;
      sum();
      if (!take(')')) throw Fail{"missing ')'"};
      return;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      const std::size_t start = p_;
      bool dot = false;
      while (p_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[p_])) || (s_[p_] == '.' && !dot))) {
        dot = dot || s_[p_] == '.';
        ++p_;
      }
      const std::string num(s_.substr(start, p_ - start));
      if (num == ".") throw Fail{"bad number"};
      emit(Step::Number, std::stod(num));
      return;
    }
    if (c == 'X') {
      if (p_ + 3 > s_.size()) throw Fail{"incomplete reference"};
      const std::string code(s_.substr(p_, 3));
      p_ += 3;
      // Equal codes share one index: X12+X12*2 keeps a single reference and emits Ref 0, Ref 0,
      // Number 2, Mul, Add.
      std::size_t i = 0;
      while (i < refs_.size() && refs_[i] != code) ++i;
      if (i == refs_.size()) refs_.push_back(code);
      emit(Step::Ref, static_cast<double>(i));
      return;
    }
    throw Fail{"unexpected '" + std::string(1, c) + "'"};
  }

  std::string_view s_;
  std::vector<Step>& code_;
  std::vector<std::string>& refs_;
  std::size_t p_ = 0;
};

Formula::Formula(std::string_view text) {
  if (core::TRIM(text).empty()) {
    error_ = "empty formula";
    return;
  }
  try {
    FormulaReader(text, code_, refs_).all();
  } catch (const Fail& f) {
    error_ = f.why;
  } catch (const std::exception& e) {
    error_ = core::errorText(e);
  }
  // The fault may come after some steps were emitted, as in "1+"; they are dropped so that no
  // half-read formula is kept.
  if (!error_.empty()) code_.clear();
}

FormulaResult Formula::evaluate(const std::vector<std::optional<double>>& values) const {
  FormulaResult r;
  if (!error_.empty()) {
    r.error = error_;
    return r;
  }
  double stack[64];
  std::vector<double> deep;  // a formula nested deeper than the stack above
  // A step pushes at most one value, so the stack never needs more places than there are steps.
  const bool small = code_.size() <= 64;
  if (!small) deep.resize(code_.size());
  double* st = small ? stack : deep.data();
  std::size_t n = 0;
  for (const Step& s : code_) {
    switch (s.op) {
      case Step::Number: st[n++] = s.number; break;
      case Step::Ref: {
        const std::size_t i = static_cast<std::size_t>(s.number);
        if (i >= values.size() || !values[i]) {
          r.error = "unknown item " + refs_[i];
          return r;
        }
        st[n++] = *values[i];
        break;
      }
      case Step::Neg: st[n - 1] = -st[n - 1]; break;
      case Step::Add: --n; st[n - 1] += st[n]; break;
      // The right operand is on top: for 10 4 Sub, n falls from 2 to 1 and st[0] becomes 10 -
      // st[1].
      case Step::Sub: --n; st[n - 1] -= st[n]; break;
      case Step::Mul: --n; st[n - 1] *= st[n]; break;
      case Step::Div:
        --n;
        if (st[n] == 0) {
          r.error = "division by zero";
          return r;
        }
        st[n - 1] /= st[n];
        break;
    }
  }
  // A fully read formula leaves one value, at the bottom. Overflow to infinity, or a NaN that
  // follows from it, is turned into an error here.
  if (!std::isfinite(st[0])) {
    r.error = "value out of range";
    return r;
  }
  r.value = st[0];
  r.ok = true;
  return r;
}

FormulaResult Formula::evaluate(const ItemLookup& lookup) const {
  std::vector<std::optional<double>> values;
  values.reserve(refs_.size());
  for (const std::string& code : refs_) values.push_back(lookup(code));
  return evaluate(values);
}

FormulaResult evaluateFormula(std::string_view formula, const ItemLookup& lookup) {
  return Formula(formula).evaluate(lookup);
}

bool isNominal(std::string_view formula) { return formula.substr(0, 3) == "NOM"; }

std::string displayText(std::string_view formula,
                        const std::function<std::optional<std::string>(std::string_view code)>& heading) {
  std::string out;
  std::size_t p = 0;
  for (;;) {
    const std::size_t x = formula.find('X', p);
    if (x == std::string_view::npos) break;
    out += formula.substr(p, x - p);
    const std::string_view code = formula.substr(x, 3);
    const std::optional<std::string> h = heading(code);
    out += h ? core::ALLTRIM(*h) : std::string("????");
    // At the end of the text fewer than three characters may be left; p must not pass the size,
    // because substr throws beyond it.
    p = std::min(formula.size(), x + 3);
  }
  out += formula.substr(p);
  return out;
}

std::vector<std::string> formulaErrorText(std::string_view kod, std::string_view nazwa) {
  // The first character gives way to X, so "A07" is shown as X07; an empty kod yields no digits
  // instead of throwing.
  const std::string digits(kod.substr(std::min<std::size_t>(1, kod.size())));
  return {"Bl`e`dnie zdefiniowany algorytm dla danej: X" + digits, "(" + core::ALLTRIM(nazwa) + ")"};
}

}  // namespace monthly
