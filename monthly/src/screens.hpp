// The monthly records' screens.
#pragma once

#include <functional>
#include <string>

#include "core/value.hpp"

#include "context/app.hpp"

namespace monthly {

// The item definition editor while it runs, for the functions the program
// calls by name (DF_EW, OBSLUZ_SL, ED_GETY).
class OpenItemEditor {
public:
  virtual ~OpenItemEditor() = default;
  // DF_EW: the list's user function; mode 4 a key the list left to it, 0
  // idle. 0 ends the editor, 1 goes on, 2 goes on with the list redrawn.
  virtual int userFunction(int mode, int column) = 0;
  // OBSLUZ_SL: the word of the current item (locked by the caller).
  virtual void chooseWord() = 0;
  // ED_GETY: the entry form of the current item (locked by the caller).
  virtual void editItem() = 0;
};
struct ItemEditorSlot {
  OpenItemEditor* open = nullptr;
};

// Item definition editor (kind "M1": EW_MIES1 kept in step as well).
void ROB_EWID(context::App& app, const std::string& kind, ItemEditorSlot* slot = nullptr);
// The per-employee editor's grid while it is open, for the functions the
// program calls by name (DAJ_O_PRAC, DAJ_M, SKOK_DO, ED_POLE, ED_MINUTY,
// ODCZYT_INF, ZAPISZ_INF, ZROB_ALG, PRZEL_SUMY).
// Columns are the items' 1-based grid columns.
class OpenMonthGrid {
public:
  virtual ~OpenMonthGrid() = default;
  virtual void drawHeader(int row, int col) = 0;
  virtual std::string hoursText(int column) const = 0;
  virtual bool move(bool forward, bool byEmployee) = 0;
  virtual void editCell(int column, int typed) = 0;
  virtual void editHours(int column) = 0;
  // The shown employee's month read again (its record locked when it can be).
  virtual void reload() = 0;
  // The shown month written when it changed since its load or last save.
  virtual void store() = 0;
  // The formulas' display texts made again from the items' formulas.
  virtual void prepareTexts() = 0;
  // Every item's formula evaluated on the days and the hours row.
  virtual void recalculate() = 0;
  // ED_EW(mode, column): the grid's handler of the last key for the item of
  // the column (its panel shown first); 0 ends the grid, 1 goes on, 2 goes on
  // with the grid redrawn.
  virtual int keyHandler(int mode, int column) = 0;
};
// Where ED_EWID shows its open grid (nullptr when none is open) and, while
// its employee list runs, EDYT_PRAC: the grid of the employee where MAIN
// stands, until it is left.
struct MonthGridSlot {
  OpenMonthGrid* open = nullptr;
  std::function<void()> employee;
};

// Per-employee editor.
void ED_EWID(context::App& app, const std::string& kind, MonthGridSlot* slot = nullptr);

// The batch fill's option list while it is open: OPER_M(mode, option, row),
// the list's key handler called by name; 1 take the option, 0 end, 2 go on.
struct OptionListSlot {
  std::function<int(int mode, int option, int row)> open;
};
// Batch fill; day: the settlement day (1 or none: the working month).
void WYP_EWID(context::App& app, const std::string& kind, int day);

// WYB_SL: a dictionary of KODY_NO, then one of its words (the word list
// opened at the short name skrZas); the word's code, "" when the dictionary
// list was left with Esc. The selected area is kept.
std::string WYB_SL(context::App& app, const std::string& skrZas);

// okres_wyp: the period as two dates; false on Esc (dates unchanged).
bool okres_wyp(context::App& app, core::Date& from, core::Date& to);

}  // namespace monthly
