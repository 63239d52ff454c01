// Month values and the period chooser.
//
// A month value is the number year * 100 + month (202603 for March 2026).
// _ROK and _MIESIAC read it; a date gives its month, a number 1 to 12 that
// month of the working year; anything else (0 before a choice, NIL) stands
// for the month of the working date QOX_data (today when there is none).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/dates.hpp"
#include "core/value.hpp"

namespace vars {
class Store;
}

namespace ui {

class Reader;
class Ui;

core::Value monthValue(int year, int month);
// The name of month m (1-12) as tab_mies holds it; nothing when the list has
// no text for it.
std::optional<std::string> monthName(vars::Store& vars, int m);
// The working date: QOX_data, else today.
core::Date workingDate(vars::Store& vars);
int ROK_(const core::Value& m, core::Date working);
int MIESIAC_(const core::Value& m, core::Date working);

// WYB_OKRESU: asks for a month (the first month alone) or for a period (first
// and last month) in a dialog at row, col: each month as its number (its name
// from tab_mies shown beside it) and four-digit year. The months shown at
// first are those of m and m2 (see above). Enter on the last field takes the
// values; a last month before the first is refused with a message and the
// form asked again. Esc gives false and leaves m and m2 as they were (the
// console's close too, raising term::ConsoleClosed).
bool WYB_OKRESU(Reader& r, vars::Store& vars, int row, int col, core::Value& m, core::Value* m2 = nullptr);

// The dialog "Wprowadz` daty" (rows 10-13, columns 10-70): "Data pocza`tkowa: "
// and "Data kon`cowa: " on row 12, each date field `gap` columns after its
// label. The end field is checked by endValid (refused with `refusal`); after a
// read not ended by Esc, `accept` (when given) decides whether the values are
// taken or the form read again. False on Esc; start and end hold what was
// typed (the console's close raises term::ConsoleClosed).
struct DatePairForm {
  std::string startName, endName;
  int gap = 0;
  std::function<bool(const core::Value& start, const core::Value& end)> endValid;
  std::string refusal;
  std::function<bool(const core::Value& start, const core::Value& end)> accept;
};
bool readDatePair(Ui& ui, Reader& r, core::Value& start, core::Value& end, const DatePairForm& form);

}  // namespace ui
