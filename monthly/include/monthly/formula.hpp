// Formulas of monthly-record items. A formula is a stored text and is never
// handed to the program's expression language: it may hold numbers,
// + - * / and brackets, blanks, and item references, a capital X and the two
// characters after it naming the item of that code. Anything else (a name,
// a function call, a lower-case x01) is an error, as is a reference to an
// item that does not exist and a division by zero. The keyword NOM (a text
// beginning with it) is the batch fill's request for the calendar's nominal
// time and is not a formula.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace monthly {

struct FormulaResult {
  bool ok = false;
  double value = 0;
  std::string error;  // why it failed (for tests and traces)
};

// Value of an item reference ("X01"); nullopt when no such item exists.
using ItemLookup = std::function<std::optional<double>(std::string_view code)>;

FormulaResult evaluateFormula(std::string_view formula, const ItemLookup& lookup);

// A formula read once and evaluated many times (a run over many records).
// A text that does not read fails at every evaluation.
class Formula {
public:
  explicit Formula(std::string_view text);
  // The item codes it refers to, each once, in order of first use.
  const std::vector<std::string>& references() const { return refs_; }
  // values[i]: the value of references()[i], nullopt when no such item.
  FormulaResult evaluate(const std::vector<std::optional<double>>& values) const;
  FormulaResult evaluate(const ItemLookup& lookup) const;

private:
  friend class FormulaReader;
  struct Step {
    enum Op : unsigned char { Number, Ref, Neg, Add, Sub, Mul, Div } op;
    double number = 0;  // Number: the value; Ref: the reference's index
  };
  std::vector<Step> code_;  // postfix
  std::vector<std::string> refs_;
  std::string error_;  // why the text does not read
};

// The formula's text begins with NOM.
bool isNominal(std::string_view formula);

// ZROB_ALG's display text: each reference replaced by the trimmed heading of
// its item, "????" when heading gives nullopt (no such item).
std::string displayText(std::string_view formula,
                        const std::function<std::optional<std::string>(std::string_view code)>& heading);

// The two lines a failing formula shows (the message of OOPS).
std::vector<std::string> formulaErrorText(std::string_view kod, std::string_view nazwa);

}  // namespace monthly
