/*
 * Reads and writes the payroll values of a data set while a guard holds the employee's MAIN
 * record. ODCZYT_DP takes the guard and fills value and readValue; after editing, ZAPIS_DP writes
 * just the input items where the two differ and gives the guard back. Both work on the employee
 * MAIN stands on, so MAIN must not move in between.
 */
#include "hrdata/payroll.hpp"

#include "core/strings.hpp"
#include "dbf/table.hpp"
#include "dbf/workspace.hpp"
#include "hrdata/work_area.hpp"
#include "suite/payroll_values.hpp"

namespace hrdata {

bool PayrollGuard::take() {
  release();
  dbf::Area* main = app_.ws.find("MAIN");
  if (!main || main->eof()) return false;
  const std::uint32_t r = main->recno();
  if (main->table().exclusive()) {
    recno_ = r;
    return true;
  }
  // A lock that was already there is noted, so release leaves it to its earlier holder.
  const bool had = main->table().isLocked(r);
  if (!main->lock(r, true)) return false;
  recno_ = r;
  lockedHere_ = !had;
  return true;
}

void PayrollGuard::release() noexcept {
  if (recno_ && lockedHere_) {
    try {
      if (dbf::Area* main = app_.ws.find("MAIN")) main->release(recno_);
    } catch (...) {
      // no work area of that name: nothing is held there
    }
  }
  recno_ = 0;
  lockedHere_ = false;
}

bool ODCZYT_DP(context::App& app, std::vector<Item>& items, PayrollGuard& guard) {
  KeepArea keep(app.ws);
  // True means the record could not be taken; the values are still read and can be shown.
  const bool blokada = !guard.take();
  dbf::Area* main = app.ws.find("MAIN");
  const std::string nr = main && !main->eof() ? main->text("nr_prac") : std::string();
  suite::PayrollValues pv(app.rt);
  std::vector<std::string> codes;
  for (Item& it : items) {
    if (!it.payroll()) continue;
    it.value = 0;
    if (it.payInput()) {
      it.readValue = 0;
      codes.push_back(it.kodPl);
    } else if (!nr.empty()) {
      const std::vector<double> arch = pv.archive(nr, it.kodPl);
      // Sums the archive from index zakresD down to zakresG: 3 and 1 add elements 3, 2 and 1.
      // Indexes past the end add nothing, and negative ones stop the loop.
      for (long m = static_cast<long>(it.zakresD); m >= static_cast<long>(it.zakresG) && m >= 0; --m)
        if (static_cast<std::size_t>(m) < arch.size()) it.value += arch[static_cast<std::size_t>(m)];
    }
  }
  if (!codes.empty() && !nr.empty()) {
    for (const suite::InputValue& v : pv.inputValues(nr, &codes))
      for (Item& it : items)
        if (it.payInput() && it.kodPl == v.kod) {
          it.value = it.readValue = v.value;
          break;
        }
  }
  return blokada;
}

int ZAPIS_DP(context::App& app, const std::vector<Item>& items, PayrollGuard& guard) {
  KeepArea keep(app.ws);
  dbf::Area* main = app.ws.find("MAIN");
  int first = 0;
  if (main && !main->eof() && guard.held()) {
    const std::string nr = main->text("nr_prac");
    suite::PayrollValues pv(app.rt);
    for (const Item& it : items) {
      if (!it.payInput() || it.value == it.readValue) continue;
      int r;
      // Going from 0 to 150 adds the component, from 150 to 0 deletes it, and from 150 to 200
      // changes it. A failure does not stop the later items; the first non-zero code is returned.
      if (it.readValue == 0) r = pv.SAV_SKL(it.kodPl, nr, it.value);
      else if (it.value == 0) r = pv.DEL_SKL(it.kodPl, nr, it.readValue);
      else r = pv.CHG_SKL(it.kodPl, nr, it.value);
      if (r != 0 && first == 0) first = r;
    }
  }
  guard.release();
  return first;
}

}  // namespace hrdata
