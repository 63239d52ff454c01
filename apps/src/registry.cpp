/*
 * Wires the program's subsystems into one application context. Where one subsystem needs another's
 * work, it gets a struct of callbacks instead of calling across directly: hrdata reaches worktime
 * this way, and worktime reaches vacations and cards. The hook builders run during registration,
 * and their lambdas do their work only when a subsystem calls them.
 */
#include "zunta/registry.hpp"

#include "calendars/options.hpp"
#include "cards/daily_card.hpp"
#include "cards/functions.hpp"
#include "dictionary/functions.hpp"
#include "hrdata/editor.hpp"
#include "service/functions.hpp"
#include "monthly/options.hpp"
#include "payroll/options.hpp"
#include "reports/catalogue.hpp"
#include "shell/registry.hpp"
#include "worktime/options.hpp"
#include "vacations/options.hpp"
#include "vacations/period_entry.hpp"
#include "vacations/posting.hpp"
#include "worktime/absence_choice.hpp"
#include "worktime/fraction.hpp"

namespace zunta {

// Both lambdas hold app by reference, so the context must outlive every copy of the returned
// hooks.
hrdata::Hooks hrdataHooks(context::App& app) {
  hrdata::Hooks h;
  h.fractionOfDay = [&app](double minutes) { return worktime::PRZEL_ETAT(app, minutes); };
  h.absenceList = [&app](int wk, int kk, bool selectionOnly) {
    return worktime::EDYCJA_DNIA(app, wk, kk, selectionOnly);
  };
  return h;
}

worktime::Hooks worktimeHooks(context::App& app) {
  worktime::Hooks h;
  h.postVacation = [&app](const worktime::VacationPosting& p) {
    vacations::PostingRequest q;
    q.sumaUb = p.sumaUb;
    q.liczbaU = p.liczbaU;
    q.sumaDb = p.sumaDb;
    q.liczbaD = p.liczbaD;
    q.nrBiez = p.type;
    // nr_ascan when the caller's caller set it, else the entry's type both ways
    const core::Value ascan = app.get("nr_ascan");
    // Read at each posting, not when the hooks are built. The cast drops fractions, so 0.5 becomes
    // 0 and counts as unset below.
    q.nrAscan = ascan.isNumber() ? static_cast<int>(ascan.num()) : 0;
    // With type 3, an nr_ascan of 7 gives nrBiez 3 and nrAscan 7; a missing, non-numeric or zero
    // one gives 3 and 3.
    if (q.nrAscan == 0) q.nrAscan = q.nrBiez;
    vacations::OKR_URL(app, q);
  };
  h.periodEntry = [&app](int wk, int kk) { return vacations::USTALENIE_DATY(app, wk, kk); };
  h.dailyCard = [&app](core::Date day, bool archive) { cards::GEN_DZIENNA(app, day, archive); };
  return h;
}

// Building the worktime hooks only captures app, so they can name vacations and cards before those
// are registered.
void registerSubsystems(context::App& app) {
  dictionary::registerFunctions(app);
  calendars::registerOptions(app);
  hrdata::registerFunctions(app, hrdataHooks(app));
  worktime::registerOptions(app, worktimeHooks(app));
  vacations::registerOptions(app);
  service::registerFunctions(app);
  monthly::registerFunctions(app);
  reports::registerFunctions(app);
  cards::registerFunctions(app);
  payroll::registerFunctions(app);
}

void registerAll(context::App& app) {
  shell::registerFunctions(app);
  registerSubsystems(app);
}

}  // namespace zunta
