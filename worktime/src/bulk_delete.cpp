/*
 * Deletes one month's work-time entries for a chosen range of employees and reports the counts.
 * KAS_EWID drives the run: INI_KAS gets the confirmation, the month, the open tables and the
 * range, then KAS_EW_DZ handles the employee MAIN stands on and adds to one shared BulkCount. The
 * tables are closed before the summary is shown, so that a failed close can still be counted in
 * it.
 */
#include "worktime/bulk_delete.hpp"

#include <optional>

#include "core/dates.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "suite/employee_runs.hpp"
#include "suite/record_lock.hpp"
#include "suite/runtime.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/period.hpp"
#include "ui/read.hpp"
#include "vars/store.hpp"
#include "worktime/presence_fill.hpp"

namespace worktime {

using core::Value;
namespace key = term::key;

// Works on MAIN's current record, so the caller must have positioned it; with no MAIN or at its
// end nothing is counted.
void KAS_EW_DZ(context::App& app, core::Date month, BulkCount& count) {
  dbf::Area* main = app.ws.find("MAIN");
  if (!main || main->eof()) return;
  const int selected = app.ws.selected();
  // Puts the caller's area back on every return below, the early ones included.
  struct Back {
    context::App& app;
    int area;
    ~Back() { app.ws.setSelected(area); }
  } back{app, selected};
  app.ws.select(main->number());
  // An employee whose record cannot be locked is counted and passed over; the function returns
  // normally, so the run can go on.
  if (!main->lock(main->recno(), true)) {
    ++count.locked;
    return;
  }
  if (main->number("status") <= 0) return;
  const int n = clearMonth(app, month);
  count.entries += n;
  // An employee with nothing to delete is not counted: months of 5, 0 and 2 entries give 2
  // employees and 7 entries.
  if (n > 0) ++count.employees;
}

std::vector<std::string> bulkSummary(const BulkCount& c) {
  std::vector<std::string> lines{"Operacja zostal`a zakon`czona.",
                                 "Liczba przetworzonych pracowniko`w: " + std::to_string(c.employees),
                                 "Liczba wykasowanych danych: " + std::to_string(c.entries),
                                 "Liczba pracowniko`w o niedoste`pnych danych: " + std::to_string(c.locked)};
  if (c.unsavedTables > 0) lines.push_back(suite::unsavedTablesLine(c.unsavedTables));
  return lines;
}

namespace {

// INI_KAS: the question, the month, the tables and the range; false gives up
// (with the tables closed).
bool INI_KAS(context::App& app, Value& miesp, int& range, Value& tab, Value& indeks) {
  // Esc is checked besides the answer; either way out comes before any table is opened.
  if (!ui::DECYZJA(app.ui, true, "Czy chcesz wykonac` te` opcje`?", 0, 0,
                   {"Realizacja opcji spowoduje wykasowanie zapiso`w ewidencji ", "dziennej za wybrany okres."}) ||
      app.ui.console().lastKey() == key::Esc)
    return false;
  if (!ui::WYB_OKRESU(app.reader, app.vars, 8, 37, miesp)) return false;
  // the range is chosen from MAIN: the tables first
  // a table held elsewhere: told once, then tried again after each pause
  // until it opens or the operator gives up with Esc
  ui::WaitBox wait(app.ui, "przygotowanie danych");
  bool open = false;
  // Empty during the first attempt, filled after a failure, and then kept until this function
  // returns.
  std::optional<suite::Runtime::QuietOpen> quiet;
  for (;;) {
    if (app.rt.OPEN_SET_("MAIN | SLOWNIK | CZAS_P | STATUS", "SSSS")) {
      open = true;
      break;
    }
    quiet.emplace(app.rt);
    ui::KOM2(app.ui, 0, 0, 1, true);
    if (app.ui.console().lastKey() == key::Esc) break;
  }
  wait.close();
  if (!open) return false;
  range = suite::ZAKRES(app.rt, tab, indeks, true);
  // A cancelled range closes the tables here, because the caller sets up its closing guard only
  // after this function has returned true.
  if (range != suite::kRangeCancel) return true;
  app.rt.CLOSE_SET_("MAIN");
  return false;
}

}  // namespace

void KAS_EWID(context::App& app) {
  const int selected = app.ws.selected();
  if (app.rt.BLOKADA(2)) return;
  vars::Store::Frame frame(app.vars);
  Value miesp(0), tab(""), indeks(false);
  int range = suite::kRangeCancel;
  if (!INI_KAS(app, miesp, range, tab, indeks)) return;
  // Covers the ways out by exception too. After a normal run MAIN may already be closed, hence the
  // test before its locks are released.
  struct Close {
    context::App& app;
    int area;
    ~Close() {
      // a guard releases and never writes: the tables' close tells its own failure
      if (dbf::Area* m = app.ws.find("MAIN")) suite::releaseAll(*m);
      app.rt.closeAtScopeEnd("MAIN");
      app.ws.setSelected(area);
    }
  } close{app, selected};
  const core::Date working = ui::workingDate(app.vars);
  const core::Date month = core::makeDate(ui::ROK_(miesp, working), ui::MIESIAC_(miesp, working), 1);
  BulkCount count;
  if (range == suite::kRangeEngine) {
    // The block holds app, month and count by reference, so it must not be called after this
    // function has ended.
    const Value block(core::makeBlock([&](std::span<Value>) {
      KAS_EW_DZ(app, month, count);
      return Value();
    }));
    suite::GEN_MERVO(app.rt, "zus_write", block, "Zbiorcze kasowanie ewidencji dziennej czasu pracy");
  } else {
    suite::runEmployees(app.rt, suite::rangeRecords(app.rt, range, tab, indeks), [&] {
      KAS_EW_DZ(app, month, count);
      return true;
    });
  }
  // STOP_KAS, the tables closed first: one that cannot be written out is an
  // error of the run
  try {
    if (dbf::Area* m = app.ws.find("MAIN")) m->unlockAll();
    app.rt.CLOSE_SET_("MAIN");
  } catch (const std::exception& e) {
    app.rt.message({suite::ioFailureText(e)});
    ++count.unsavedTables;
  }
  app.ui.console().clearKeyboard();
  ui::SKONCZYLEM(app.ui, bulkSummary(count), "Komunikat");
  // Reached only by a completed run: giving up in INI_KAS leaves the variable as it was.
  if (app.vars.exists("QOX_zestaw")) app.vars.assign("QOX_zestaw", Value(0));
}

void registerBulkDeleteFunctions(context::App& app) {
  app.registry.add("KAS_EWID", [&app](expr::CallContext&) {
    KAS_EWID(app);
    return Value();
  });
}

}  // namespace worktime
