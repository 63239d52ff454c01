/*
 * Tells the operator of failing formulas and checks the card formats and print-layout rows of
 * EW_DEF_P. formulaFailed passes its lines to OOPS through the variable __moj_kom, and the Break
 * that OOPS throws ends the sequence around the call.
 */
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/error.hpp"
#include "monthly/options.hpp"
#include "monthly/records.hpp"
#include "vars/store.hpp"

namespace monthly {

using core::Value;

void OOPS(context::App& app) {
  const Value kom = app.get("__moj_kom");
  std::vector<std::string> lines;
  if (kom.isArray()) {
    for (const Value& v : *kom.arr()) lines.push_back(core::textOr(v));
  } else if (kom.isString()) {
    lines.push_back(kom.str());
  }
  app.message(lines);
  throw expr::Break();
}

void formulaFailed(context::App& app, const std::vector<std::string>& lines) {
  // The frame confines __moj_kom to this call, so a caller's own variable of that name is not
  // overwritten.
  vars::Store::Frame frame(app.vars);
  core::Array kom;
  for (const std::string& l : lines) kom.push_back(Value(l));
  app.vars.declarePrivate("__moj_kom") = Value::array(std::move(kom));
  // The sequence absorbs the Break, so a caller with several failures goes on to the next one.
  expr::sequence([&] { OOPS(app); });
}

bool CZY_FRM_OK(context::App& app, std::string_view format, const Value& column) {
  // Stays 0 when there is no current record, and column 0 is the one that accepts a blank format.
  double col = 0;
  if (column.isNumber()) {
    col = column.num();
  } else if (dbf::Area* p = app.ws.find("EW_DEF_P"); p && !p->eof()) {
    col = p->number("kol_mies");
  }
  const auto problem = formatProblem(format, col);
  if (problem) app.message(*problem, 4);
  return !problem;
}

bool OK_DZ_DF(context::App& app, int which) {
  dbf::Area* p = app.ws.find("EW_DEF_P");
  if (!p || p->eof()) return false;
  if (p->number("kol_mies") == 0) return true;
  const std::string row = p->text("czy_dzien");
  if (row != "T" && row != "N") return false;
  dbf::KeepPlace keep(app.ws, *p);
  // Read before the skip, since afterwards the area's fields are the neighbour's.
  const std::string kod = p->text("kod");
  p->skip(which == 1 ? 1 : -1);
  // at either end there is no neighbour (a step back from the first record stays on it)
  if (p->eof() || p->bof()) return true;
  if (p->text("kod") == kod && p->text("czy_dzien") == row) {
    app.message("Jux` wskazano taka` pozycje`", 4);
    return false;
  }
  return true;
}

}  // namespace monthly
