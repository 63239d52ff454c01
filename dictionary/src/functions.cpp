/*
 * Registers the dictionary routines by name in the app's registry, so that expressions can call
 * them. Each wrapper turns call arguments into plain C++ values, runs the routine and returns its
 * result or an empty Value. Most wrappers hold a reference to app, which must therefore outlive
 * the registry entries.
 */
#include "dictionary/functions.hpp"

#include "dictionary/categories.hpp"
#include "dictionary/data_sets.hpp"
#include "dictionary/item_list.hpp"
#include "dictionary/items.hpp"

namespace dictionary {

using core::Value;
using expr::CallContext;

void registerFunctions(context::App& app) {
  auto& r = app.registry;
  r.add("INST_BAZ", [&app](CallContext&) {
    INST_BAZ(app);
    return Value();
  }, expr::Access::ProgramOnly);
  r.add("ZESTAW_D", [&app](CallContext& c) {
    const Value& mode = c.arg(0);
    // A mode that is not a number counts as 1; a fraction is dropped, so 2.9 becomes 2.
    return ZESTAW_D(app, mode.isNumber() ? static_cast<int>(mode.num()) : 1);
  }, expr::Access::ProgramOnly);
  auto option = [&r, &app](const char* name, void (*fn)(context::App&)) {
    r.add(name, [&app, fn](CallContext&) {
      fn(app);
      return Value();
    }, expr::Access::ProgramOnly);
  };
  option("INST_DANYCH", INST_DANYCH);
  option("SPROWADZ_S", SPROWADZ_S);
  // the code a new item would get (DANE_KD open)
  r.add("SZUKAJ_KODU", [&app](CallContext&) { return Value(SZUKAJ_KODU(app.ws)); }, expr::Access::ProgramOnly);
  r.add("ILE_WYSTAPIEN", [](CallContext& c) {
    const Value a = c.arg(0), b = c.arg(1);
    return Value(ILE_WYSTAPIEN(core::textOr(a), core::textOr(b)));
  }, expr::Access::Stored);
}

}  // namespace dictionary
