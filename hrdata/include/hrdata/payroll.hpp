// Payroll-linked items of the HR data editor: payroll input items (the
// employee's input values of DANE_WE) and payroll archive items (sums over a
// range of closed months of ARCHIW), read into the item rows when the editor
// arrives on an employee and written back through the payroll values
// service when it leaves him.
//
// The guard: while an employee's payroll items are on the screen, his MAIN
// record is held by a PayrollGuard. It is a record lock of its own, taken
// with the other locks of MAIN kept (never waiting) and released only by the
// guard, so the short locks of the other writes of MAIN (status, names,
// birth date) neither drop it nor are dropped by it. A second workstation
// that arrives on the same employee cannot take the guard and is refused
// the payroll input items (blokada).
#pragma once

#include <cstdint>
#include <vector>

#include "hrdata/items.hpp"
#include "context/app.hpp"

namespace hrdata {

class PayrollGuard {
public:
  explicit PayrollGuard(context::App& app) : app_(app) {}
  ~PayrollGuard() { release(); }
  PayrollGuard(const PayrollGuard&) = delete;
  PayrollGuard& operator=(const PayrollGuard&) = delete;
  // Takes the guard of the employee MAIN stands on (the previous one is
  // released first); false when another workstation holds it.
  bool take();
  // Gives the record back; writes nothing (a change of it not written is given up).
  void release() noexcept;
  bool held() const { return recno_ != 0; }

private:
  context::App& app_;
  std::uint32_t recno_ = 0;
  // The guard took the employee's lock (not held before): only then it gives it back.
  bool lockedHere_ = false;
};

// ODCZYT_DP: takes the guard and fills the current employee's values into
// the payroll rows (input items: value and value as read; archive items:
// the sum of relative months zakresD down to zakresG). Returns blokada:
// true when another workstation holds the employee's payroll data; the
// values are read and shown all the same.
bool ODCZYT_DP(context::App& app, std::vector<Item>& items, PayrollGuard& guard);

// ZAPIS_DP: sends each changed input value (SAV_SKL for a new one, DEL_SKL
// when set to 0, CHG_SKL otherwise) and releases the guard. Returns 0 or
// the first non-zero result code of the writes.
int ZAPIS_DP(context::App& app, const std::vector<Item>& items, PayrollGuard& guard);

}  // namespace hrdata
