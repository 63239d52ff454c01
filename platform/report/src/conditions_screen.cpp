/*
 * Edits the row conditions of a definition: the operator picks a column, a relation, a value and,
 * after the first condition, how it joins the one before. The value comes from the column's own
 * selection call or is typed in a form suited to its type, and is then kept as a stored text.
 * Answers are gathered in a local Condition and put into the definition only at the end, so giving
 * up at any step leaves it unchanged.
 */
#include <algorithm>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "expr/compiler.hpp"
#include "expr/context.hpp"
#include "screens.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/lists.hpp"
#include "ui/ui.hpp"
#include "vars/store.hpp"

namespace report {

namespace k = term::key;
using core::Value;

// The value of a condition on a column: through the column's selection call
// when it has one (the column's number visible as ___nr_k), else typed.
std::optional<Value> ConditionsScreen::valueFor(int column) {
  const Column& c = req_.catalogue[static_cast<std::size_t>(column - 1)];
  if (!c.desc.call.empty()) {
    // The frame limits ___nr_k to this block, so the variable is gone again on each way out: a
    // value, Esc, an error or the fall to typing.
    vars::Store::Frame frame(host_.ctx.vars);
    host_.ctx.vars.declarePrivate("___nr_k") = Value(column);
    try {
      // the call is the calling program's own text, not one read from a file
      const Value v = expr::Expr::compile(c.desc.call).eval(host_.ctx);
      // Esc as the last key counts as giving up, whatever value the call returned.
      if (host_.ui->console().lastKey() == k::Esc) return std::nullopt;
      // NIL or a blank text is not taken as an answer. The operator is then asked to type the
      // value below.
      if (!v.isNil() && !(v.isString() && core::ALLTRIM(v.str()).empty())) return v;
    } catch (const core::Error& e) {
      ui::KOM3(*host_.ui, ui::Lines{"Wybo`r wartos`ci nie powio`dl` sie`:", core::errorText(e)}, 0, 0, 5);
      return std::nullopt;
    }
  }
  const int width = std::min(60, std::max(1, naturalWidth(c, req_.source.lists)));
  switch (c.desc.type) {
    case 'N': {
      // At least 10 places are offered even for a narrow column, so totals or limits larger than
      // its usual values fit. Width 8 with 2 decimals gives w 10 and the picture "9999999.99":
      // seven digits, the point and two decimals.
      const int w = std::min(18, std::max(c.desc.width, 10));
      std::string pic(static_cast<std::size_t>(w - (c.desc.decimals ? c.desc.decimals + 1 : 0)), '9');
      if (c.desc.decimals) pic += "." + std::string(static_cast<std::size_t>(c.desc.decimals), '9');
      return askValue(*host_.ui, "Warunek", "Wartos`c`:", Value::number(0, w, c.desc.decimals), pic);
    }
    case 'D': return askValue(*host_.ui, "Warunek", "Wartos`c`:", Value(core::Date{}));
    case 'L': {
      ui::MenuOptions o;
      o.title = "Wartos`c`";
      const int a = choose(*host_.ui, {"Tak", "Nie"}, o);
      // 0 is giving up and must be told apart from "Nie", which is 2.
      if (a == 0) return std::nullopt;
      return Value(a == 1);
    }
    default: {
      const auto v = askValue(*host_.ui, "Warunek", "Wartos`c`:", Value(std::string(static_cast<std::size_t>(width), ' ')));
      if (!v) return std::nullopt;
      return Value(core::RTRIM(v->str()));
    }
  }
}

// Inserts behind condition number `after` (0 for an empty list). As "and" binds tighter, the place
// matters: putting "and c" behind a in "a or b" gives "(a and c) or b". Returns false when the
// operator gave up.
bool ConditionsScreen::add(int after) {
  ui::Ui& ui = *host_.ui;
  const int column = pickColumn(ui, req_, "Warunek: kolumna", kTop, kBottom, kRight);
  if (column == 0) return false;
  std::vector<std::string> names(std::begin(kRelationNames), std::end(kRelationNames));
  ui::MenuOptions mo;
  mo.title = "Relacja";
  mo.row = 6;
  mo.col = 30;
  const int rel = choose(ui, names, mo);
  if (rel == 0) return false;
  const auto v = valueFor(column);
  if (!v) return false;
  Condition c;
  c.column = column;
  // The menu shows kRelationNames, so both arrays must keep the same order for the choice to name
  // the right relation.
  c.relation = kRelations[rel - 1];
  c.value = literalOf(*v);
  const std::size_t at = def_.conditions.empty() ? 0 : static_cast<std::size_t>(after);
  if (at > 0) {
    ui::MenuOptions jo;
    jo.title = "Pol`a`czenie";
    jo.row = 8;
    jo.col = 30;
    const int j = choose(ui, {"i  (oba warunki)", "lub (jeden z warunko`w)"}, jo);
    if (j == 0) return false;
    c.orJoin = j == 2;
  }
  def_.conditions.insert(def_.conditions.begin() + static_cast<long>(at), std::move(c));
  return true;
}

void ConditionsScreen::run() {
  auto lines = [this] {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < def_.conditions.size(); ++i) {
      const Condition& c = def_.conditions[i];
      items.push_back(" " + describe(c, req_.catalogue[static_cast<std::size_t>(c.column - 1)].heading, i == 0));
    }
    if (items.empty()) items.push_back(" (wszystkie wiersze - Ins dodaje warunek)");
    return items;
  };
  const std::vector<ListKey> keys = {
      {{k::Ins}, "Ins", "dodaj warunek",
       [this](int, int& current) {
         if (!add(def_.conditions.empty() ? 0 : current)) return false;
         // A list of one was empty before, so the cursor goes to 1. Otherwise it moves on to the
         // new condition, from 2 to 3.
         current = def_.conditions.size() == 1 ? 1 : current + 1;
         return true;
       }},
      {{k::Del}, "Del", "usun` warunek",
       [this](int, int& current) {
         // With no conditions the cursor is on the placeholder row, where there is nothing to
         // delete.
         if (current > static_cast<int>(def_.conditions.size())) return false;
         // When the first condition goes, the next may keep its "or" mark. Selection ignores the
         // mark on the first one.
         def_.conditions.erase(def_.conditions.begin() + (current - 1));
         current = std::max(1, std::min(current, static_cast<int>(def_.conditions.size())));
         return true;
       }},
  };
  runList(*host_.ui, {kTop, kLeft, kBottom, kRight, "Warunki wyboru", ""}, lines, keys);
}

}  // namespace report
