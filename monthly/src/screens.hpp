// The monthly records' screens.
#pragma once

#include <string>

#include "core/value.hpp"

#include "shell/app.hpp"

namespace monthly {

// Item definition editor (kind "M1": EW_MIES1 kept in step as well).
void ROB_EWID(shell::App& app, const std::string& kind);
// The per-employee editor's grid while it is open, for the functions the
// program calls by name (DAJ_O_PRAC, DAJ_M, SKOK_DO, ED_POLE, ED_MINUTY).
// Columns are the items' 1-based grid columns.
class OpenMonthGrid {
public:
  virtual ~OpenMonthGrid() = default;
  virtual void drawHeader(int row, int col) = 0;
  virtual std::string hoursText(int column) const = 0;
  virtual bool move(bool forward, bool byEmployee) = 0;
  virtual void editCell(int column, int typed) = 0;
  virtual void editHours(int column) = 0;
};
// Where ED_EWID shows its open grid (nullptr when none is open).
struct MonthGridSlot {
  OpenMonthGrid* open = nullptr;
};

// Per-employee editor.
void ED_EWID(shell::App& app, const std::string& kind, MonthGridSlot* slot = nullptr);
// Batch fill; day: the settlement day (1 or none: the working month).
void WYP_EWID(shell::App& app, const std::string& kind, int day);

// WYB_SL: a dictionary of KODY_NO, then one of its words (the word list
// opened at the short name skrZas); the word's code, "" when the dictionary
// list was left with Esc. The selected area is kept.
std::string WYB_SL(shell::App& app, const std::string& skrZas);

// okres_wyp: the period as two dates; false on Esc (dates unchanged).
bool okres_wyp(shell::App& app, core::Date& from, core::Date& to);

}  // namespace monthly
