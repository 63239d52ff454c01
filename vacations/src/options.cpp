/*
 * Binds the vacation functions to names in the application's registry, so that they can be called
 * with positional arguments. Each entry is a small lambda that unpacks the call context, takes
 * what is not passed from application variables, calls the typed function and wraps its result in
 * a Value. State that has to outlive one call, the open picker and the running listing, sits in
 * shared slots captured by the lambdas that use it. Lambdas that need the application hold it by
 * reference, so it must outlive the registered entries.
 */
#include "vacations/options.hpp"

#include <memory>

#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "print/layer.hpp"
#include "term/console.hpp"
#include "expr/registry.hpp"
#include "vacations/absence_summary.hpp"
#include "vacations/balances.hpp"
#include "vacations/carry_over.hpp"
#include "vacations/listing.hpp"
#include "vacations/period_entry.hpp"
#include "vacations/posting.hpp"
#include "vacations/screens.hpp"
#include "vacations/types.hpp"

namespace vacations {

using core::Value;
using expr::Access;
using expr::CallContext;

namespace {

// The position of a name is its index in Mapping::kinds, and each name is also the stem of a width
// variable: "zm_nom" gives "zm_nom_dl". There must be a name for each of the kKinds places, since
// both helpers build a std::string from every element.
const char* const kMapNames[kKinds] = {"zm_nom", "zm_zdp", "zm_zp", "zm_bdp", "zm_bp"};

// The caller's mapping variables (zm_*), when they exist.
Mapping mappingFromVars(context::App& app) {
  Mapping m;
  for (int i = 0; i < kKinds; ++i) {
    Link& l = m.kinds[static_cast<std::size_t>(i)];
    // Blank padding around the field name is dropped, and the width is cut to a whole number.
    l.field = core::ALLTRIM(app.text(kMapNames[i]));
    l.width = static_cast<int>(app.num(std::string(kMapNames[i]) + "_dl"));
  }
  m.stala = app.num("zm_stala");
  m.kontrola = app.flag("zm_kontrola");
  return m;
}

// Sets the caller's mapping variables that exist.
void mappingToVars(context::App& app, const Mapping& m) {
  auto set = [&](const std::string& name, Value v) {
    if (Value* p = app.vars.find(name)) *p = std::move(v);
  };
  for (int i = 0; i < kKinds; ++i) {
    const Link& l = m.kinds[static_cast<std::size_t>(i)];
    set(kMapNames[i], Value(l.field));
    set(std::string(kMapNames[i]) + "_dl", Value(l.width));
  }
  set("zm_stala", Value(m.stala));
  set("zm_kontrola", Value(m.kontrola));
}

// A value that is not a number reads as 0, and a fraction is cut, so 3.7 gives 3.
int intVar(context::App& app, const char* name) {
  const Value v = app.get(name);
  return v.isNumber() ? static_cast<int>(v.num()) : 0;
}

}  // namespace

namespace {

// The vacation link editor and its item picker.
void registerLinkEditor(context::App& app) {
  auto& r = app.registry;
  // the link editor's item picker while it runs
  auto picker = std::make_shared<PickerSlot>();
  // The lambdas hold copies of the shared pointer, so the slot lives as long as the functions
  // registered with it. ED_URLOPY, EDYC_URL and WYBOR_KD are handed a plain pointer, KDR_FUN looks
  // into the slot itself.
  r.add("ED_URLOPY", [&app, picker](CallContext& c) { return Value(ED_URLOPY(app, c.integer(0, 1), picker.get())); });
  r.add("DAJ_O_SL", [&app](CallContext& c) { return Value(DAJ_O_SL(app, c.text(0), c.integer(1, 2))); });
  r.add("O_RODZ", [](CallContext& c) { return Value(O_RODZ(c.text(0))); }, Access::Stored);
  r.add("O_TYP", [](CallContext& c) { return Value(O_TYP(c.text(0))); }, Access::Stored);
  r.add("DODAJ_URL", [&app](CallContext&) { return Value(DODAJ_URL(app)); });
  // The default row is looked up at each call, so it follows the wiersz_tab of that moment.
  r.add("USUN_URL", [&app](CallContext& c) { return Value(USUN_URL(app, c.integer(0, intVar(app, "wiersz_tab")))); });
  r.add("DOD_POZ", [&app](CallContext& c) {
    DOD_POZ(app, c.text(0));
    return Value();
  });
  r.add("WYP_POZ", [&app](CallContext& c) {
    WYP_POZ(app, c.text(0));
    return Value();
  });
  r.add("ZAPISZ_POZ", [&app](CallContext& c) {
    ZAPISZ_POZ(app, c.text(0), c.text(1), c.text(2));
    return Value();
  });
  r.add("EDYC_URL", [&app, picker](CallContext& c) {
    EDYC_URL(app, c.text(0), picker.get());
    return Value();
  });
  r.add("WYBOR_KD", [&app, picker](CallContext&) { return Value(WYBOR_KD(app, picker.get())); });
  // KDR_FUN(mode, num_pol): 0 ends the picker, 1 goes on; 0 with no picker open
  r.add("KDR_FUN", [picker](CallContext& c) { return Value(picker->open ? picker->open(c.integer(0)) : 0); });
}

// Posting a vacation and the amounts' checks.
void registerPosting(context::App& app) {
  auto& r = app.registry;
  // posting: 12 arguments from the period entry, 5 from the single entry editor
  r.add("OKR_URL", [&app](CallContext& c) {
    PostingRequest q;
    // Arguments go by position: the row at 0, sums and counts at 1 to 8, flags at 9 to 11. A call
    // that leaves the row out gets 11.
    q.wiersz = c.integer(0, 11);
    q.sumaUb = c.number(1);
    q.liczbaU = c.number(2);
    q.sumaDb = c.number(3);
    q.liczbaD = c.number(4);
    q.sumaUbg = c.number(5);
    q.liczbaUg = c.number(6);
    q.sumaDbg = c.number(7);
    q.liczbaDg = c.number(8);
    q.urWypocz = c.flag(9);
    q.popUrl = c.flag(10);
    q.urlop = c.flag(11);
    // The type numbers come from variables and have to be set before the call. With nr_biez 3 and
    // nr_ascan 0, both end up as 3.
    q.nrBiez = intVar(app, "nr_biez");
    q.nrAscan = intVar(app, "nr_ascan");
    // a caller without nr_ascan names the type of both directions in nr_biez
    if (q.nrAscan == 0) q.nrAscan = q.nrBiez;
    OKR_URL(app, q);
    return Value();
  });
  // POP_LDU(suma_ub, @liczba_u, suma_db, @liczba_d, ur_wypocz, pop_url, urlop): the amount
  // passed by reference is the one edited (the taken one when neither is and suma_db is above 0)
  r.add("POP_LDU", [&app](CallContext& c) {
    Amounts a;
    a.ceilReturned = c.number(0);
    a.returned = c.arg(1);
    a.ceilTaken = c.number(2);
    a.taken = c.arg(3);
    // A reference in position 3 settles the choice, even when position 1 is a reference too. With
    // neither, the ceilings decide: 5 and 0 pick the returned amount, 0 and 3 the taken one.
    const bool taken = c.byRef(3) || (!c.byRef(1) && a.ceilTaken > 0);
    const CheckResult r = POP_LDU(app, a, taken, c.flag(4), c.flag(5), c.flag(6));
    if (c.byRef(3)) c.ref(3) = a.taken;
    return Value(r.result == Verdict::Accepted);
  });
  r.add("MOD_URL_N", [&app](CallContext& c) {
    // nr_ascan goes in before nr_biez, and unlike in OKR_URL a zero in one is not filled from the
    // other.
    MOD_URL_N(app, c.number(0), c.number(1), intVar(app, "nr_ascan"), intVar(app, "nr_biez"));
    return Value();
  });
  r.add("MOD_URL", [&app](CallContext& c) {
    MOD_URL(app, c.number(0), c.number(1));
    return Value();
  });
  r.add("LADUJ_ZM", [&app](CallContext& c) {
    // The mapping goes back through the zm_ variables, from which WYP_MAIN_2, UR0_MAIN_2 and
    // WYP_LUDZI take theirs. The caller must have declared them, or the loaded mapping is lost.
    mappingToVars(app, LADUJ_ZM(app, c.integer(0)));
    return Value();
  });
  r.add("ROZMIAR_POLA", [](CallContext& c) { return Value(ROZMIAR_POLA(c.number(0), c.integer(1))); }, Access::Stored);
}

// The carry-over of balances and the mapping runs.
void registerCarryOver(context::App& app) {
  auto& r = app.registry;
  r.add("URLOPY", [&app](CallContext&) {
    URLOPY(app);
    return Value();
  });
  r.add("URLOPY_NEW", [&app](CallContext&) {
    URLOPY_NEW(app);
    return Value();
  });
  r.add("WYP_MAIN_2", [&app](CallContext& c) {
    // The caller's number goes in first; done starts at 0 and becomes the return value.
    RunCount n{c.integer(0), 0};
    // The type is tested before the value is read, so an _nadpisuj that is not logical counts as
    // false.
    const Value over = app.get("_nadpisuj");
    WYP_MAIN_2(app, mappingFromVars(app), n, c.flag(1), over.isLogical() && over.logical());
    return Value(n.done);
  });
  r.add("UR0_MAIN_2", [&app](CallContext& c) {
    RunCount n{c.integer(0), 0};
    // This run does not look at _nadpisuj; its last argument is 9 when left out.
    UR0_MAIN_2(app, mappingFromVars(app), n, c.flag(1), c.integer(2, 9));
    return Value(n.done);
  });

  r.add("WYP_LUDZI", [&app](CallContext& c) {
    const Value over = app.get("_nadpisuj");
    WYP_LUDZI(app, mappingFromVars(app), over.isLogical() && over.logical(), c.integer(0, 2));
    return Value();
  });
  r.add("ZAKRES_PRZEL", [&app](CallContext&) {
    Zakres_przel(app);
    return Value();
  });
  // SPRAWDZ_ETAT(@cDict, @lBound)
  r.add("SPRAWDZ_ETAT", [&app](CallContext& c) {
    // The check works on locals, which are copied back only to arguments passed by reference.
    // bound starts as true whatever the caller passed in.
    std::string dict = c.text(0);
    bool bound = true;
    const bool ok = SPRAWDZ_ETAT(app, dict, bound);
    if (c.byRef(0)) c.ref(0) = Value(dict);
    if (c.byRef(1)) c.ref(1) = Value(bound);
    return Value(ok);
  });
}

// Vacation-type tests.
void registerTypeTests(context::App& app) {
  auto& r = app.registry;
  r.add("CZY_URLOP", [&app](CallContext& c) { return Value(CZY_URLOP(app, c.text(0))); }, Access::Stored);
  r.add("CZY_UR_WYPOCZ", [&app](CallContext& c) { return Value(CZY_UR_WYPOCZ(app, c.text(0))); }, Access::Stored);
}

// The absence listing and summary.
void registerListing(context::App& app) {
  auto& r = app.registry;
  registerSummaryFunctions(app);
  // OPER_MNU, BUMELKI_FACETA and SPRAWDZ_ZAKRES test the slot's members before use, so they can
  // also be called while no listing runs.
  auto listing = std::make_shared<ListingSlot>();
  r.add("ZEST_NIEOBEC", [&app, listing](CallContext& c) {
    ZEST_NIEOBEC(app, c.flag(0), listing.get());
    return Value();
  });
  r.add("WSKAZ_NIEOBY", [&app, listing](CallContext&) { return Value(WSKAZ_NIEOBY(app, listing.get())); });
  // OPER_MNU(tryb, nr_opcji, nr_pozycji): the checklist's command for the last key; 0 with no checklist open
  r.add("OPER_MNU", [&app, listing](CallContext&) {
    return Value(listing->checklistKey ? listing->checklistKey(app.ui.console().lastKey()) : 0);
  });
  // the employee MAIN stands on, printed while the listing runs
  r.add("BUMELKI_FACETA", [&app, listing](CallContext&) {
    if (listing->run) printListing(app, BUMELKI_FACETA(app, *listing->run));
    return Value();
  });
  // SPRAWDZ_ZAKRES(numerek): the listing's marks and register, else nieoby and the register of wz_czy_pa
  r.add("SPRAWDZ_ZAKRES", [&app, listing](CallContext& c) {
    const std::string marks = listing->run ? listing->run->marks : app.text("nieoby");
    const std::string alias = listing->run ? listing->run->registerAlias
                                           : std::string(app.flag("wz_czy_pa") ? "CZAS_PA" : "CZAS_P");
    // A number becomes text five places wide, padded on the left: 42 gives "   42". Text is passed
    // on with its own padding.
    const Value& n = c.arg(0);
    const std::string nr = n.isNumber() ? core::STR(n.num(), 5) : c.text(0);
    return Value(SPRAWDZ_ZAKRES(app, marks, alias, nr));
  });
  // The marks come from nieoby even while a listing runs, unlike in SPRAWDZ_ZAKRES.
  r.add("CZY_ZAZNACZONY", [&app](CallContext& c) { return Value(CZY_ZAZNACZONY(app, app.text("nieoby"), c.text(0))); });
  r.add("_ROB_TYTUL", [&app](CallContext&) {
    ROB_TYTUL_(app);
    return Value();
  });
}

// The register's period entry.
void registerPeriodEntry(context::App& app) {
  auto& r = app.registry;
  r.add("USTALENIE_DATY", [&app](CallContext& c) { return Value(USTALENIE_DATY(app, c.integer(0), c.integer(1))); });
  r.add("ROBOCZY_DZIEN", [&app](CallContext& c) {
    // The type test comes first, so an argument that is not a date answers false and date() is not
    // reached.
    return Value(c.arg(0).isDate() && ROBOCZY_DZIEN(app, c.arg(0).date()));
  });
}

}  // namespace

// Each call makes new picker and listing slots, so entries registered by one call share no state
// with those of another.
void registerOptions(context::App& app) {
  registerLinkEditor(app);
  registerPosting(app);
  registerCarryOver(app);
  registerTypeTests(app);
  registerListing(app);
  registerPeriodEntry(app);
}

}  // namespace vacations
