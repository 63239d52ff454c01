/*
 * Checks, writes, shows and applies the conditions that pick records. A condition keeps its value
 * as expression text: literalOf writes a value as such text, checkStoredText vets text before use,
 * and shownValue turns it back into something readable for describe. A Selection evaluates those
 * texts once, when it is built, and holds() compares one column value with one of the results. The
 * forms written by literalOf and recognised by shownValue have to be changed together.
 */
#include "report/selection.hpp"

#include <cctype>
#include <optional>

#include "core/compare.hpp"
#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "expr/context.hpp"
#include "expr/registry.hpp"

namespace report {

bool knownRelation(std::string_view r) {
  for (const char* k : kRelations)
    if (r == k) return true;
  return false;
}

// Returns an empty string for an accepted text, otherwise the reason for the refusal. The scan
// handles quotes, macros and function names itself so that it can give a precise reason; the
// expression compiler then judges the syntax. In LEFT("a&b", 2) the & lies within quotes and is
// passed over, while LEFT is looked up in the registry.
std::string checkStoredText(const expr::Registry& reg, std::string_view text) {
  if (core::ALLTRIM(text).empty()) return "pusty tekst";
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      // A quoted piece ends at the next quote of the same kind, so the other kind may stand inside
      // it.
      const std::size_t end = text.find(c, i + 1);
      if (end == std::string_view::npos) return "niezamknie`ty tekst";
      i = end + 1;
      continue;
    }
    if (c == '&') return "makro niedozwolone";
    if (static_cast<unsigned char>(c) < 32) return "niedozwolony znak";
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t j = i;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
      const std::string_view name = text.substr(i, j - i);
      // Blanks may stand between a function's name and its bracket, so they are skipped before
      // deciding whether the name is a call.
      std::size_t k = j;
      while (k < text.size() && text[k] == ' ') ++k;
      const std::string up = core::UPPER(name);
      // IIF and IF are let through without a registry entry. A name with no bracket after it is
      // taken as a variable and left to the compiler below.
      if (k < text.size() && text[k] == '(' && up != "IIF" && up != "IF") {
        const expr::FunctionEntry* e = reg.find(name);
        if (!e) return "nieznana funkcja " + std::string(name);
        if (e->access != expr::Access::Stored) return "funkcja " + std::string(name) + " niedozwolona";
      }
      i = j;
      continue;
    }
    ++i;
  }
  try {
    // The result is dropped; only the exception matters here, and its kind selects the message.
    expr::Expr::stored(text);
  } catch (const core::Error& e) {
    switch (e.kind()) {
      case core::ErrorKind::UnknownVariable: return "nieznana zmienna w teks`cie";
      case core::ErrorKind::UnknownFunction: return "nieznana funkcja w teks`cie";
      case core::ErrorKind::Restricted: return "niedozwolona funkcja w teks`cie";
      default: return "bl`a`d w zapisie tekstu";
    }
  }
  return {};
}

// The result is expression text that gives the value back when evaluated, not text for display;
// shownValue does the latter.
std::string literalOf(const core::Value& v) {
  switch (v.type()) {
    case core::Type::Number: {
      const core::Number& n = v.numberInfo();
      // STR pads to 20 places, so the blanks are trimmed. The number's own decimals are kept: 12.5
      // with two decimals is written as 12.50.
      return core::ALLTRIM(core::STR(n.v, 20, std::max(0, static_cast<int>(n.dec))));
    }
    case core::Type::Date: {
      const core::Date d = v.date();
      // An empty date has no eight digits for STOD, so it gets a form of its own, which shownValue
      // compares literally.
      if (d.empty()) return "CTOD(\"\")";
      return "STOD(\"" + core::DTOS(d) + "\")";
    }
    case core::Type::Logical: return v.logical() ? ".T." : ".F.";
    case core::Type::Character: {
      const std::string& s = v.str();
      if (s.find('"') == std::string::npos) return "\"" + s + "\"";
      if (s.find('\'') == std::string::npos) return "'" + s + "'";
      std::string out;  // both quotes: join the pieces
      std::size_t i = 0;
      // Each double quote becomes a piece in single quotes and the text between goes in double
      // quotes. For a"b'c the pieces are "a", then '"', then "b'c", joined by plus signs without
      // blanks, just as quotedText expects.
      while (i < s.size()) {
        const std::size_t q = s.find('"', i);
        if (!out.empty()) out += "+";
        if (q == std::string::npos) {
          out += "\"" + s.substr(i) + "\"";
          break;
        }
        if (q > i) out += "\"" + s.substr(i, q - i) + "\"+";
        out += "'\"'";
        i = q + 1;
      }
      return out.empty() ? "\"\"" : out;
    }
    default: return "NIL";
  }
}

namespace {

// The text of quoted pieces joined by "+" ("a" + '"' + "b"); nullopt when
// the stored text is anything else.
std::optional<std::string> quotedText(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  for (;;) {
    // Also reached after a plus sign, so a text ending in "+" is refused, as is a blank outside
    // the quotes.
    if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) return std::nullopt;
    const std::size_t end = s.find(s[i], i + 1);
    if (end == std::string_view::npos) return std::nullopt;
    out += s.substr(i + 1, end - i - 1);
    i = end + 1;
    if (i == s.size()) return out;
    if (s[i] != '+') return std::nullopt;
    ++i;
  }
}

}  // namespace

std::string shownValue(std::string_view stored) {
  if (stored == ".T.") return "Tak";
  if (stored == ".F.") return "Nie";
  if (stored == "CTOD(\"\")") return core::DTOC(core::Date{});
  constexpr std::string_view stod = "STOD(\"";
  // Six characters of opening, eight digits and the closing quote and bracket make 16. The digits
  // must survive the trip through STOD and DTOS; otherwise the text is shown as it is stored.
  if (stored.size() == stod.size() + 10 && stored.starts_with(stod) && stored.ends_with("\")")) {
    const std::string digits(stored.substr(stod.size(), 8));
    const core::Date d = core::STOD(digits);
    if (!d.empty() && core::DTOS(d) == digits) return core::DTOC(d);
  }
  if (const auto text = quotedText(stored)) return *text;
  return std::string(stored);
}

bool holds(const core::Value& column, std::string_view relation, const core::Value& value) {
  // A nil column fails under every relation, "<>" included, so such a record is not selected by a
  // negated condition either.
  if (column.isNil()) return false;
  core::Value a = column, b = value;
  if (a.isString() && b.isString()) {
    // Fields are padded with blanks to their width, so trailing blanks are cut on both sides:
    // "Nowak     " equals "Nowak". With "$", a value left empty by this matches nothing.
    a = core::Value(core::RTRIM(a.str()));
    b = core::Value(core::RTRIM(b.str()));
    if (relation == "$") return !b.str().empty() && core::containsText(b.str(), a.str());
  }
  // Two texts have already returned above, so "$" gets here only when at least one side is not
  // text.
  if (relation == "$") throw core::TypeError("$", "relacja $ dotyczy tekstu");
  if (relation == "=") return core::EQ(a, b);
  if (relation == "<>") return !core::EQ(a, b);
  if (relation == "<") return core::LT(a, b);
  if (relation == "<=") return core::LE(a, b);
  if (relation == ">") return core::GT(a, b);
  if (relation == ">=") return core::GE(a, b);
  throw core::TypeError(std::string(relation), "nieznana relacja");
}

// The values are added in the order of the conditions, so the same index serves both lists. The
// restricted scope covers the evaluation of each stored text and ends with the constructor.
Selection::Selection(expr::Context& ctx, const std::vector<Condition>& conds) : conds_(conds) {
  expr::RestrictedScope restricted(ctx);
  for (const Condition& c : conds_) values_.push_back(expr::Expr::stored(c.value).eval(ctx));
}

std::string describe(const Condition& c, std::string_view heading, bool first) {
  // All three openings are four characters wide, so the headings line up below one another whether
  // a line is the first or is joined by "i" or "lub".
  std::string s = first ? "    " : c.orJoin ? "lub " : "i   ";
  s += core::padRightDisplay(core::ALLTRIM(heading), 20) + " " + core::PADR(c.relation, 2) + " " + shownValue(c.value);
  return s;
}

}  // namespace report
