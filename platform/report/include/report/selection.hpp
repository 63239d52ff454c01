// Selection conditions over report columns: a list of (column, relation,
// value) joined by "and"/"or", "and" binding tighter. The value is a stored
// text (a literal, or a call of a function registered for stored access),
// evaluated once when the run starts. Texts compare without their trailing
// blanks, with the runtime's "=" (a column text equals a value it begins with).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "expr/compiler.hpp"

namespace expr {
class Context;
class Registry;
}  // namespace expr

namespace report {

// Relations as stored and shown.
inline constexpr const char* kRelations[] = {"=", "<>", "<", "<=", ">", ">=", "$"};
// Their names in the operator's list.
inline constexpr const char* kRelationNames[] = {
    "=  ro`wne",          "<> ro`x`ne",        "<  mniejsze",         "<= mniejsze lub ro`wne",
    ">  wie`ksze",        ">= wie`ksze lub ro`wne", "$  zawiera"};
bool knownRelation(std::string_view r);

struct Condition {
  bool orJoin = false;  // joins this condition to the one before it; ignored on the first
  int column = 0;       // 1-based catalogue position
  std::string relation;
  std::string value;    // stored text
  friend bool operator==(const Condition&, const Condition&) = default;
};

// "" when a stored text may be kept and run: it compiles, uses no macro and
// calls only functions registered for stored access; else the reason.
std::string checkStoredText(const expr::Registry& reg, std::string_view text);

// The stored text of a value typed or picked by the operator.
std::string literalOf(const core::Value& v);
// A stored text as the operator typed its value: a literal literalOf makes
// reads as the value ("01.01.1899", Kowal, Tak); any other text as stored.
std::string shownValue(std::string_view stored);

// Whether a column value satisfies a relation to a value. Throws
// core::TypeError when the two cannot be compared.
bool holds(const core::Value& column, std::string_view relation, const core::Value& value);

// A selection ready to test rows: the values evaluated once.
class Selection {
public:
  Selection() = default;
  // Evaluates the values (restricted). Throws core::Error.
  Selection(expr::Context& ctx, const std::vector<Condition>& conds);
  bool empty() const { return conds_.empty(); }
  // valueOf(column) gives a column's value of the current row (1-based).
  template <class F>
  bool test(F&& valueOf) const {
    bool any = false, group = true;
    for (std::size_t i = 0; i < conds_.size(); ++i) {
      if (i > 0 && conds_[i].orJoin) {
        if (group) return true;
        group = true;
      }
      if (group) group = holds(valueOf(conds_[i].column), conds_[i].relation, values_[i]);
      any = true;
    }
    return !any || group;
  }

private:
  std::vector<Condition> conds_;
  std::vector<core::Value> values_;
};

// One line describing a condition for the screen (column heading given),
// its value shown as typed.
std::string describe(const Condition& c, std::string_view heading, bool first);

}  // namespace report
