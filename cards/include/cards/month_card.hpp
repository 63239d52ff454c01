// The monthly working-time card: one page per employee with a row for each
// day 1..31 and a row of month totals. Its columns are the print-layout
// records of EW_DEF_P that have a column number (kol_mies), in column order,
// each in its own number format (see card_format.hpp). A column of an item
// without a formula takes, each day, the day's first register entry of the
// item's kind; a column of an item with a formula is computed day by day
// from the numbers of the other columns (never from their printed texts).
//
// The card reads only: EW_DEF, EW_DEF_P and the register (CZAS_P, or CZAS_PA
// with the archive setting) must be open; it writes and locks nothing.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.hpp"
#include "core/value.hpp"
#include "print/device.hpp"
#include "print/paged.hpp"
#include "suite/employees.hpp"

namespace context {
class App;
}

namespace cards {

struct MonthCardSettings {
  int year = 0, month = 0;
  std::string benefits = "   ";         // zsx_slow1: its first letter is the benefits dictionary
  std::string registerAlias = "CZAS_P";
  int separation = 2;                   // _p_rozdz: 1 none, 2 a separator line, 3 underlined rows
  print::FrameChars frame = print::FrameChars::of(true);
  std::string underlineOn, underlineOff;  // dev_u_on, dev_u_off
};

// One printed column.
struct CardColumn {
  std::string format, heading;  // f_mies, n_mies as stored
};

// UZUP_LIN: the item part of a frame line: per column `fill` repeated to its
// width, then `joint`, or `last` after the last column. A column whose format
// is blank takes the width of the column before it (5 before the first).
std::string UZUP_LIN(const std::vector<CardColumn>& columns, std::string_view fill, std::string_view joint,
                     std::string_view last);
// UZUP_NAGL: the item part of the heading line: `bar`, then each heading
// centred in its column's width followed by `bar`.
std::string UZUP_NAGL(const std::vector<CardColumn>& columns, std::string_view bar);
// The printed columns of the layout (EW_DEF and EW_DEF_P open; none else).
std::vector<CardColumn> monthColumns(context::App& app);
// DZ_TYG: "Nd", "Pn", "Wt", "S`r", "Cz", "Pt", "Sb"; two blanks for no date.
std::string DZ_TYG(core::Date d);

// The card of the employee where MAIN stands.
struct MonthPage {
  bool entries = false;              // the register holds an entry of the month
  // The card's frame top, heading and rule; a row for each day; the totals
  // row and the bottom line as its closing lines.
  print::PagedBlock card;
  std::vector<std::string> error;    // a failing formula's message (its rows left out)
  // The card's lines (stored text) as one run, without page ends.
  std::vector<std::string> lines() const { return card.lines(); }
};
MonthPage monthPage(context::App& app, const MonthCardSettings& s);

// Prints the card after the header document's lines `head`, over pages as
// print::printPaged prints a block (each page opened by `head` and the
// card's heading, closed by its bottom line).
void printMonthPage(context::App& app, const std::vector<std::string>& head, const MonthPage& page);

// GN_MIES: the page of the employee where MAIN stands on the open device,
// after the header document `document` (none when empty), then the page's
// end; nothing for an employee the operator may not see. "T" when the run
// must stop (the header document could not be printed), else false.
core::Value GN_MIES(context::App& app, const MonthCardSettings& s, const std::string& document,
                    suite::DivisionRights& rights);

// The messages of the option.
inline constexpr const char* kNoBenefits = "Nalex`y wskazac` sl`ownik dla zasil`ko`w w module LUMEKA";
inline constexpr const char* kNoLayout = "Konieczne uzupel`nienie danych w opcji Ewidencja miesie`czna\\Definicja bazy ewidencji miesie`cznej";

// DR_G_MIES: the option. Asks for the month, then the employees and the
// device through the employee run; prints each employee whom the operator
// may see.
// GN_MIES of the run is shown in `slot` while the employees are printed.
struct MonthCardSlot {
  std::function<core::Value()> open;
};
void DR_G_MIES(context::App& app, MonthCardSlot* slot = nullptr);

}  // namespace cards
