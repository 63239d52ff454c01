#include "monthly/formula.hpp"

#include <cctype>
#include <cmath>

#include "core/strings.hpp"

namespace monthly {

namespace {

struct Fail {
  std::string why;
};

class Parser {
public:
  Parser(std::string_view s, const ItemLookup& lookup) : s_(s), lookup_(lookup) {}

  double all() {
    const double v = sum();
    blanks();
    if (p_ < s_.size()) throw Fail{"unexpected '" + std::string(1, s_[p_]) + "'"};
    return v;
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
  double sum() {
    double v = product();
    for (;;) {
      if (take('+'))
        v += product();
      else if (take('-'))
        v -= product();
      else
        return v;
    }
  }
  double product() {
    double v = unary();
    for (;;) {
      if (take('*')) {
        v *= unary();
      } else if (take('/')) {
        const double d = unary();
        if (d == 0) throw Fail{"division by zero"};
        v /= d;
      } else {
        return v;
      }
    }
  }
  double unary() {
    if (take('-')) return -unary();
    if (take('+')) return unary();
    return primary();
  }
  double primary() {
    blanks();
    if (p_ >= s_.size()) throw Fail{"unexpected end"};
    const char c = s_[p_];
    if (c == '(') {
      ++p_;
      const double v = sum();
      if (!take(')')) throw Fail{"missing ')'"};
      return v;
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
      return std::stod(num);
    }
    if (c == 'X') {
      if (p_ + 3 > s_.size()) throw Fail{"incomplete reference"};
      const std::string code(s_.substr(p_, 3));
      p_ += 3;
      const std::optional<double> v = lookup_(code);
      if (!v) throw Fail{"unknown item " + code};
      return *v;
    }
    throw Fail{"unexpected '" + std::string(1, c) + "'"};
  }

  std::string_view s_;
  const ItemLookup& lookup_;
  std::size_t p_ = 0;
};

}  // namespace

FormulaResult evaluateFormula(std::string_view formula, const ItemLookup& lookup) {
  FormulaResult r;
  if (core::TRIM(formula).empty()) {
    r.error = "empty formula";
    return r;
  }
  try {
    r.value = Parser(formula, lookup).all();
    if (!std::isfinite(r.value)) throw Fail{"value out of range"};
    r.ok = true;
  } catch (const Fail& f) {
    r.error = f.why;
    r.value = 0;
  } catch (const std::exception& e) {
    r.error = e.what();
    r.value = 0;
  }
  return r;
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
    p = std::min(formula.size(), x + 3);
  }
  out += formula.substr(p);
  return out;
}

std::vector<std::string> formulaErrorText(std::string_view kod, std::string_view nazwa) {
  const std::string digits(kod.substr(std::min<std::size_t>(1, kod.size())));
  return {"Bl`e`dnie zdefiniowany algorytm dla danej: X" + digits, "(" + core::ALLTRIM(nazwa) + ")"};
}

}  // namespace monthly
