// The transfer run: its set-up questions, the walk over the employees and the
// summary.
#include <optional>
#include <span>

#include "core/polish.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "monthly/fill.hpp"
#include "payroll/options.hpp"
#include "suite/employee_runs.hpp"
#include "suite/payroll_values.hpp"
#include "suite/scoped.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/period.hpp"
#include "ui/read.hpp"

namespace payroll {

using core::Value;
namespace key = term::key;

bool OKRES_PRZES(context::App& app, core::Date& from, core::Date& to) {
  Value dpocz(from), dkon(to);
  // the end field refuses an end before the start; a date left empty is told
  // when the form ends, and the form is edited again
  auto ordered = [](const Value& a, const Value& b) {
    const bool both = a.isDate() && b.isDate() && !a.date().empty() && !b.date().empty();
    return !both || a.date() <= b.date();
  };
  auto complete = [&app](const Value& a, const Value& b) {
    const bool noStart = !a.isDate() || a.date().empty(), noEnd = !b.isDate() || b.date().empty();
    if (noStart || noEnd) {
      ui::KOM3(app.ui, noStart ? "Nalex`y podac` date` pocza`tkowa` !" : "Nalex`y podac` date` kon`cowa` !", 0, 0, 3);
      return false;
    }
    if (a.date() > b.date()) {
      ui::KOM3(app.ui, std::string(ui::kEndBeforeStartRefusal), 0, 0, 3);
      return false;
    }
    return true;
  };
  const ui::DatePairForm form{"DPOCZ", "DKON", 0, ordered, ui::kEndBeforeStartRefusal, complete};
  if (!ui::readDatePair(app.ui, app.reader, dpocz, dkon, form)) return false;
  from = dpocz.date();
  to = dkon.date();
  return true;
}

namespace {

// A calendar template of the year exists.
bool templateOfYear(dbf::Area& wzorce, int year) {
  dbf::KeepPlace keep(wzorce);
  wzorce.setOrder(1);
  return wzorce.seek(Value(core::STR(year, 4)));
}

}  // namespace

void WRITE_STOP(context::App& app, const Counts& counts) {
  term::CLEAR_KEYBOARD(app.ui.console());
  ui::SKONCZYLEM(app.ui, summaryLines(counts), "Komunikat");
  if (app.vars.exists("QOX_zestaw")) app.vars.assign("QOX_zestaw", Value(0));
}

RunResult GOTO_MERVO(context::App& app, std::string_view kindArg, const Value& dayArg, TransferSlot* slot) {
  RunResult out;
  const bool period = kindArg == "M1";
  const core::Date working = ui::workingDate(app.vars);
  const int day = dayArg.isNumber() ? static_cast<int>(dayArg.num()) : 0;
  auto [from, to] = monthly::settlementPeriod(working, day);
  dbf::KeepPlace keep(app.ws);
  if (app.rt.BLOKADA(2)) return out;
  vars::Store::Frame frame(app.vars);

  // set-up
  if (app.vars.exists("QOX_alfa")) app.vars.assign("lok_alfa", app.get("QOX_alfa"));
  if (core::TRIM(app.text("wz_sl")).empty()) {
    ui::KOM3(app.ui, "Nalex`y wskazac` sl`ownik kalendarzowy !", 0, 0, 3);
    return out;
  }
  const bool wykonac = ui::DECYZJA(
      app.ui, true, "Czy chcesz to zrobic` ?", 0, 0,
      {"Realizacja opcji spowoduje przepisanie wybranym pracownikom danych ",
       "z ewidencji miesie`cznej do modul`u MERVO wedl`ug tabeli przesyl`o`w.",
       "Jes`li byl`y zmiany - zostana` przepisane nowe wartos`ci w miejsce starych!",
       "Jes`li pozycje usunie`to - w module MERVO zostana` takx`e usunie`te!"});
  if (!wykonac || app.ui.console().lastKey() == key::Esc) return out;
  int year = 0, month = 0;
  if (period) {
    if (!OKRES_PRZES(app, from, to)) return out;
    year = core::YEAR(to);
    month = core::MONTH(to);
  } else {
    Value miesp(0);
    // the prompt above the month chooser; its line comes back afterwards
    const term::SavedRegion under = app.ui.screen().save(6, 39, 6, 60);
    app.ui.say(6, 39, "Wybierz miesia`c:", app.ui.color(app.ui.currentSet(), 1));
    const bool chosen = ui::WYB_OKRESU(app.reader, app.vars, 8, 37, miesp);
    app.ui.screen().restore(under);
    if (!chosen) return out;
    year = ui::ROK_(miesp, working);
    month = ui::MIESIAC_(miesp, working);
    from = core::makeDate(year, month, 1);
    to = core::EOM(from);
  }
  Value tab(""), indeks(false);
  int zakr = suite::kRangeCancel;
  {
    suite::TableSet employees(app.rt, "MAIN", "S");  // the range dialog picks from it
    if (!employees) return out;
    zakr = suite::ZAKRES(app.rt, tab, indeks, true);
  }
  if (zakr == suite::kRangeCancel) return out;

  std::optional<suite::TableSet> set;
  {
    // A table held elsewhere is told once, then tried again after each pause.
    // until it opens or the operator gives up with Esc
    ui::WaitBox wait(app.ui, "przygotowanie danych");
    std::optional<suite::Runtime::QuietOpen> quiet;
    for (;;) {
      set.emplace(app.rt, runTableNames(period), kRunTableModes);
      if (*set) break;
      set.reset();
      quiet.emplace(app.rt);
      ui::KOM2(app.ui, 0, 0, 1, true);
      if (app.ui.console().lastKey() == key::Esc) return out;
    }
  }
  suite::TableSet roles(app.rt, "KODY_NO", "S");  // the presence role of a kind
  if (!roles || !suite::PayrollValues(app.rt).DANEPLAC(1)) return out;
  dbf::Area& wzorce = *app.ws.find("WZORCE");
  for (int y : period ? std::vector<int>{core::YEAR(from), core::YEAR(to)} : std::vector<int>{year}) {
    if (!templateOfYear(wzorce, y)) {
      ui::KOM3(app.ui, "Nie ma ani jednego wzorca kalendarzowego na rok: " + std::to_string(y) + " !", 0, 0, 3);
      return out;
    }
  }
  const std::string idTab = WYB_TABELI(app, false);
  if (idTab.empty()) {
    ui::KOM3(app.ui, ui::Lines{"Przesyl` do MERVO zostal` przerwany !", "Nie wskazano tabeli przesyl`o`w."});
    return out;
  }

  // The run of the chosen employees; its steps are called by name while it lasts.
  Transfer run(app, {period, from, to, year, month, idTab});
  out.ran = true;
  struct Shown {
    TransferSlot* slot;
    Transfer* before;
    ~Shown() {
      if (slot) slot->open = before;
    }
  } shown{slot, slot ? slot->open : nullptr};
  if (slot) slot->open = &run;
  if (zakr == suite::kRangeEngine) {
    const Value block(core::makeBlock([&](std::span<Value>) {
      run.employee();
      return Value("");
    }));
    suite::GEN_MERVO(app.rt, "zus_write", block, "Przepisywanie danych o nieobecnos`ciach do modul`u MERVO");
  } else {
    suite::runEmployees(app.rt, suite::rangeRecords(app.rt, zakr, tab, indeks), [&] {
      run.employee();
      return true;
    });
  }
  // WRITE_STOP
  if (dbf::Area* main = app.ws.find("MAIN")) {
    main->commit();
    main->unlockAll();
  }
  // The tables close before the summary: one that cannot be written out is an error of the run.
  run.counts().bledy += suite::closeRunTables(app.rt, {&roles, &*set});
  WRITE_STOP(app, run.counts());
  out.counts = run.counts();
  out.calls = run.calls();
  return out;
}

}  // namespace payroll
