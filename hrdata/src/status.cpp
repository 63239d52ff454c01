/*
 * Reads the STATUS dictionary as a list sorted by name and changes the status of the employee MAIN
 * stands on. A change first passes the checks that need no lock, then takes the record lock, then
 * tests the closed month, and after that touches fields. Dismissal, status 0, also stamps the date
 * the caller passes in. Callers learn the outcome from StatusChange, which carries the refusal
 * text when the month is not closed.
 */
#include "hrdata/status.hpp"

#include <algorithm>

#include "core/dates.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "hrdata/work_area.hpp"
#include "suite/record_lock.hpp"
#include "suite/runtime.hpp"
#include "ui/period.hpp"

namespace hrdata {

using core::Value;

namespace {

const char* kMonths[] = {"Styczen`", "Luty", "Marzec", "Kwiecien`", "Maj", "Czerwiec",
                         "Lipiec",   "Sierpien`", "Wrzesien`", "Paz`dziernik", "Listopad", "Grudzien`"};

std::string monthName(context::App& app, int m) {
  if (const auto name = ui::monthName(app.vars, m)) return core::ALLTRIM(*name);
  return kMonths[(m - 1) % 12];
}

std::string dateKey(core::Date d) { return d.empty() ? std::string(8, ' ') : core::DTOS(d); }

}  // namespace

std::vector<StatusName> statusList(context::App& app) {
  std::vector<StatusName> out;
  KeepArea keep(app.ws);
  dbf::Area* st = app.ws.find("STATUS");
  bool opened = false;
  if (!st) {
    suite::Runtime::QuietOpen quiet(app.rt);
    // A failed open gives an empty list, not an error. The opened flag makes sure that an area the
    // caller already had open stays open.
    if (!app.rt.OPEN_SET_("STATUS", "S")) return out;
    st = app.ws.find("STATUS");
    opened = true;
  }
  {
    // This inner scope ends before CLOSE_ONLY_, so the guard is gone while its area is still open.
    KeepPlace place(*st);
    st->setOrder(0);
    for (st->goTop(); !st->eof(); st->skip())
      out.push_back({static_cast<int>(st->number("kod_stat")), core::ALLTRIM(st->text("nazwa_stat"))});
  }
  if (opened) app.rt.CLOSE_ONLY_("STATUS");
  // Names are compared through PL_, and equal names keep their record order.
  std::stable_sort(out.begin(), out.end(),
                   [](const StatusName& a, const StatusName& b) { return core::PL_(a.name) < core::PL_(b.name); });
  return out;
}

std::string statusName(const std::vector<StatusName>& list, int code) {
  for (const auto& s : list)
    if (s.code == code) return s.name;
  return {};
}

StatusChange changeStatus(context::App& app, int newStatus, const std::string& newName, core::Date dataBiez) {
  StatusChange out;
  dbf::Area* main = app.ws.find("MAIN");
  if (!main || main->eof()) {
    out.result = StatusResult::Locked;
    return out;
  }
  // Choosing the status already stored returns the default result without a lock, a write or a
  // report.
  if (static_cast<int>(main->number("status")) == newStatus) return out;
  KeepArea keep(app.ws);
  app.ws.select(main->number());
  suite::RecordLock lock(*main, main->recno());
  if (!lock.held()) {
    out.result = StatusResult::Locked;
    return out;
  }
  // Tested under the lock and before the first put, so a refusal leaves the record as it was.
  if (newStatus == 0 && static_cast<int>(main->number("stat_obl")) != 1) {
    const int m = static_cast<int>(main->number("mies_arc"));
    const int y = static_cast<int>(main->number("rok_arc"));
    // The month named is the one after the archived one: 12 of 2023 gives 1 of 2024, 5 of 2023
    // gives 6 of 2023.
    const int nm = m == 12 ? 1 : m + 1;
    const int ny = m == 12 ? y + 1 : y;
    out.result = StatusResult::NotClosed;
    out.refusal = {"Nie mox`na zwolnic` pracownika nr " + core::ALLTRIM(main->text("nr_prac")),
                   "Pracownik nie ma zamknie`tego miesia`ca obliczonego: " + monthName(app, nm) + " " +
                       core::PADL(std::to_string(ny), 4, '0'),
                   "Prosze` wykonac` opcje` >Aktualizacja< w module MERVO dla pracownika."};
    return out;
  }
  main->put("status", Value(newStatus));
  core::Date oldDate;
  if (newStatus == 0) {
    const Value old = main->get("data_zwol");
    oldDate = old.isDate() ? old.date() : core::Date{};
    main->put("data_zwol", Value(dataBiez));
    // Stays unset when the stored date already equals dataBiez, and then report 332 is skipped.
    out.dateChanged = oldDate != dataBiez;
  }
  main->save();
  // reported once written
  app.rt.RAPORT(302, "nr" + main->text("nr_prac") + "status: " + newName);
  if (out.dateChanged) app.rt.RAPORT(332, " " + dateKey(oldDate) + " -> " + dateKey(dataBiez));
  out.result = StatusResult::Changed;
  return out;
}

}  // namespace hrdata
