/*
 * Builds report column values as blocks, each pairing the text a report would hold with a lambda
 * that computes the same value natively; a change to one needs the matching change to the other.
 * The lambdas copy the names they need but hold the app by reference, so it must outlive the
 * blocks. They read whichever record is current when evaluated. The catalogue builders read the
 * privates declared here, so those come first, and the scope's destructor undoes the option's
 * work.
 */
#include "option_parts.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "reports/birth_order.hpp"
#include "reports/catalogue.hpp"
#include "ui/dialogs.hpp"
#include "vars/store.hpp"

namespace reports::detail {

using core::Value;

std::string blanks(std::string s) {
  std::replace(s.begin(), s.end(), ';', ' ');
  return s;
}

Value fieldOf(dbf::Workspace& ws, const std::string& alias, const std::string& field) {
  dbf::Area* a = ws.find(alias);
  // Field positions count from 1, so 0 or less means the table has no such field.
  if (!a || a->fieldPos(field) <= 0) return Value();
  return a->get(field);
}

Value payrollBlock(context::App& app, const std::string& code, const std::string& textCode,
                   std::optional<std::pair<int, int>> months) {
  if (!months)
    return nativeBlock("{|| odczyt_dp (\"" + textCode + "\")}",
                       [&app, code] { return Value::number(ODCZYT_DP(app, code), 12, 2); });
  const int from = months->first, to = months->second;
  // STR pads each month to three characters, so code A1 with months 2 and 0 gives odczyt_dp ("A1"
  // ,  2,  0); tests find columns by this exact spelling.
  return nativeBlock("{|| odczyt_dp (\"" + textCode + "\" ," + core::STR(from, 3, 0) + "," + core::STR(to, 3, 0) + ")}",
                     [&app, code, from, to] { return Value::number(ODCZYT_DP(app, code, from, to), 12, 2); });
}

namespace {

struct Form {
  const char* before;  // the text before "table->column"
  const char* after;
  Value (*of)(context::App& app, const Value& field);
};

// In the order of FieldForm.
constexpr Form kForms[] = {
    {"{|| ", "}", [](context::App&, const Value& v) { return v; }},
    {"{|| ", " / 60 }", [](context::App&, const Value& v) { return Value(core::numberOr(v) / 60.0); }},
    {"{|| ", " / gen_etat() }", [](context::App& app, const Value& v) { return Value(core::numberOr(v) / GEN_ETAT(app)); }},
    {"{|| val ( ", " ) }",
     [](context::App&, const Value& v) {
       // atof reads the leading number and gives 0 when there is none.
       return Value(v.isString() ? std::atof(core::ALLTRIM(v.str()).c_str()) : core::numberOr(v));
     }},
    {"{|| etat_dzies( ", " ) }",
     [](context::App& app, const Value& v) { return Value::number(ETAT_DZIES(app, core::textOr(v)), 10, 2); }},
};

}  // namespace

Value fieldValue(context::App& app, FieldForm form, const std::string& table, const std::string& column) {
  // The enumerator is the index, with no range check, so a new form needs its entry at the same
  // position.
  const Form& f = kForms[static_cast<std::size_t>(form)];
  // Padding stays in the text but not in the lookup: "MAIN_2  " appears as given, while the lambda
  // searches for "MAIN_2".
  return nativeBlock(f.before + table + "->" + column + f.after,
                     [&app, of = f.of, t = core::ALLTRIM(table), c = core::ALLTRIM(column)] {
                       return of(app, fieldOf(app.ws, t, c));
                     });
}

Value dictionaryValue(context::App& app, const std::string& table, const std::string& column, const std::string& kind,
                      const std::string& width) {
  const std::string digits = core::ALLTRIM(width);
  const long w = std::atol(digits.c_str());
  return nativeBlock("{|| pom_zas_1(" + table + "->" + column + "," + kind + "," + width + ")}",
                     [&app, t = core::ALLTRIM(table), c = core::ALLTRIM(column), kind, w] {
                       return Value(POM_ZAS_1(app, core::textOr(fieldOf(app.ws, t, c)), kind, w));
                     });
}

void addSignature(Catalogue& cat) {
  cat.add(nativeBlock("{|| space(20)}", [] { return Value(std::string(20, ' ')); }), "1c20 ;", " Podpis");
}

void reportVariables(context::App& app, Value kod, Value extension) {
  auto priv = [&](const char* name, Value v = Value()) { app.vars.declarePrivate(name) = std::move(v); };
  priv("kod", std::move(kod));
  priv("T_Glob", Value::array());
  priv("extension", std::move(extension));
  priv("p_query", Value(3));
  priv("nazwa_pliku", Value(""));
  priv("kod_etat", Value(""));
  priv("wybor", Value(1));
  priv("maxfaceta", Value(0));
  priv("dplac_kod", Value::array());
  priv("dplac_kwota", Value::array());
  priv("dplac_dlug", Value::array());
  priv("parwe", Value(""));
  priv("bufor", Value::array());
}

OptionScope::~OptionScope() {
  // As a member, the box would otherwise close only after this body, still covering the screen
  // during the steps below.
  wait.close();
  if (dbf::Area* m = app.ws.find("MAIN")) m->clearRelations();
  // nothing throws out of here: a step that fails is given up (the birth
  // order's file is made again by its next user), and a table that cannot
  // be closed is told
  try {
    // Each step has its own try, so a failure here still lets the later ones run.
    if (dbf::Area* sl = app.ws.find("SL"); sl && dictionaryFilter) sl->clearFilter();
  } catch (...) {
  }
  try {
    if (birth) removeBirthOrder(app.rt);
  } catch (...) {
  }
  // Closing comes last because the steps above need MAIN and SL still open.
  if (opened) app.rt.closeAtScopeEnd("DANEPLAC");
}

}  // namespace reports::detail
