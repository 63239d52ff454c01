// The subsystem's registration list. The menu options and the pickers of
// selection calls are program-only; the value functions that report
// columns name read only and may be called from a stored text.
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "reports/catalogue.hpp"
#include "reports/forms.hpp"
#include "suite/employees.hpp"

namespace reports {

using core::Value;

namespace {

// A picker of the employee list: the chosen employee's field (NIL on Esc);
// MAIN is put back where it stood.
Value pickEmployee(context::App& app, const char* field) {
  // With no MAIN area open the answer is NIL and the picker is not shown.
  dbf::Area* main = app.ws.find("MAIN");
  if (!main) return Value();
  // Taken before the picker runs, because the choice is read from MAIN's current record. The
  // return value is built before this object's destructor puts MAIN back.
  dbf::KeepPlace keep(app.ws, *main);
  const std::string nr = suite::WYB_PRAC(app.rt);
  // The number itself is used just as a sign that something was chosen; the field comes from the
  // record MAIN then stands on.
  if (nr.empty() || main->eof()) return Value();
  return main->get(field);
}

}  // namespace

void registerFunctions(context::App& app) {
  using C = expr::CallContext;
  using expr::Access;
  // A string passes untouched, a number becomes its digits without padding, and anything else
  // counts as "". So a kind may be given as 2 or as "2".
  auto text = [](C& c, std::size_t i) {
    const Value& v = c.arg(i);
    return v.isString() ? v.str() : v.isNumber() ? core::ALLTRIM(core::STR(v.num())) : std::string();
  };
  // A value that is not a number gives def; digits held in a string are not parsed.
  auto number = [](C& c, std::size_t i, double def = 0) { return c.arg(i).isNumber() ? c.arg(i).num() : def; };
  expr::Registry& r = app.registry;
  // The lambdas hold app by reference, so it must outlive these entries. The helpers text and
  // number are locals of this function and are therefore captured by copy.
  r.add("FORMULARZE", [&app](C&) { FORMULARZE(app); return Value(); }, Access::ProgramOnly);
  r.add("GEN_ZEST", [&app](C&) { GEN_ZEST(app); return Value(); }, Access::ProgramOnly);
  r.add("GEN_ZEST2", [&app](C&) { GEN_ZEST2(app); return Value(); }, Access::ProgramOnly);
  r.add("SLPOLE", [&app](C&) { return Value(SLPOLE(app)); }, Access::ProgramOnly);
  r.add("SEL_SKARBOWY", [&app, number](C& c) { return Value(SEL_SKARBOWY(app, static_cast<int>(number(c, 0)))); },
        Access::ProgramOnly);
  r.add("GET_ZAS", [&app, text](C& c) { return Value(GET_ZAS(app, text(c, 0))); }, Access::ProgramOnly);
  r.add("GET_ZAS_1", [&app, text, number](C& c) {
    return Value(GET_ZAS_1(app, text(c, 0), text(c, 1), static_cast<long>(number(c, 2))));
  }, Access::ProgramOnly);
  r.add("WYB_PRAC_1", [&app](C&) {
    const Value v = pickEmployee(app, "nr_prac");
    // The number is kept as text in the field and returned as a number, so "  123" gives 123; a
    // NIL from the picker passes through.
    return v.isString() ? Value(std::atof(core::ALLTRIM(v.str()).c_str())) : v;
  }, Access::ProgramOnly);
  r.add("WYB_PRAC_2", [&app](C&) { return pickEmployee(app, "nazwisko"); }, Access::ProgramOnly);
  r.add("WYB_NR_PS", [&app](C&) { return pickEmployee(app, "nr_pseudo"); }, Access::ProgramOnly);

  r.add("DAJ_US_SKARBOWY", [&app, text, number](C& c) {
    return Value(DAJ_US_SKARBOWY(app, text(c, 0), static_cast<int>(number(c, 1))));
  }, Access::Stored);
  r.add("POM_ZAS", [&app, text](C& c) { return Value(POM_ZAS(app, text(c, 0), core::flagOr(c.arg(1)))); },
        Access::Stored);
  r.add("POM_ZAS_1", [&app, text, number](C& c) {
    return Value(POM_ZAS_1(app, text(c, 0), text(c, 1), static_cast<long>(number(c, 2))));
  }, Access::Stored);
  r.add("ODCZYT_DP", [&app, text, number](C& c) {
    // The second argument's type chooses the overload. In the longer form a third argument that is
    // not a number counts as 0.
    if (c.arg(1).isNumber())
      return Value(ODCZYT_DP(app, text(c, 0), static_cast<int>(number(c, 1)), static_cast<int>(number(c, 2))));
    return Value(ODCZYT_DP(app, text(c, 0)));
  }, Access::Stored);
  r.add("ETAT_DZIES", [&app, text](C& c) { return Value(ETAT_DZIES(app, text(c, 0))); }, Access::Stored);
  r.add("GEN_ETAT", [&app](C&) { return Value(GEN_ETAT(app)); }, Access::Stored);
}

}  // namespace reports
