// The transfer-table editor's logic: the rows of a table kept in step with
// the absence and attendance dictionaries (KODY_NO, SLOWNIK) and the monthly
// record's items with a formula (EW_DEF), and the texts of the grid.
//
// The maintenance works on the open areas TRANS_KD (order 1), SL, KODY_NO and
// EW_DEF, keeps the selected area and their places, and stays within the
// rows of the table named (row symbol idTab). A row is appended only after
// a seek of its symbol and code failed, and the whole maintenance runs under
// the library semaphore, so two workstations opening one table never give a
// code two rows; when the semaphore cannot be had nothing is changed now.
// Every change is made under the row's lock, released at once; a row held
// elsewhere is left for the next opening.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "context/app.hpp"

namespace payroll {

// Z_KODY_NO: rows for every word of the dictionary of letter `kod` (of every
// dictionary of KODY_NO when empty), without looking for existing rows.
void Z_KODY_NO(context::App& app, std::string_view kod, std::string_view idTab);
// Z_KODY_EW: rows for the items with a formula that lack one; the rows of
// items without a formula (or gone) deleted.
void Z_KODY_EW(context::App& app, std::string_view idTab);

// Asked once per dictionary that has rows but is no longer in KODY_NO: true
// deletes all its rows. The letter and its short name are given.
using AskDropDictionary = std::function<bool(char letter, const std::string& skrot)>;
// Brings the table's rows in line; false when the semaphore was held
// elsewhere (nothing was done).
bool bringInLine(context::App& app, std::string_view idTab, const AskDropDictionary& ask);

// Display helpers of the grid (DANEPLAC(1) loaded).
// DAJ_DP: the short name of the payroll item whose code is the two
// characters of kod at position nr, in 11 columns; 11 blanks when none.
std::string DAJ_DP(context::App& app, std::string_view kod, int nr = 1);
// DAJ_KIER: "Do ZUNTA" for "K", else "Do MERVO".
std::string DAJ_KIER(std::string_view kierunek);
// DAJ_SUM: "Tak" when the flag is false and TRANS_KD's row is not a formula row.
std::string DAJ_SUM(context::App& app, bool czyNiesum);

// The editor's steps on TRANS_KD's current row, which the caller has locked
// (they neither lock nor unlock; nothing is done at the end of the table).
// Grid columns: 1 the kind, 2 days, 3 .. ilStat + 2 the statuses' days,
// ilStat + 3 hours, ilStat + 4 overdue hours.
// OKNO_DOL: the lower pane at origin x, y; labels: its labels first.
void OKNO_DOL(context::App& app, int x, int y, bool labels);
// WSKAZ_DP: the payroll item of column col picked from the payroll list;
// heading: the column's heading (";" between its lines).
void WSKAZ_DP(context::App& app, int col, const std::string& heading, int ilStat);
// WSKAZ_KIER / WSKAZ_SUM: the direction / the summing flag; tryb 1 asks with
// a menu, 2 toggles.
void WSKAZ_KIER(context::App& app, int tryb);
void WSKAZ_SUM(context::App& app, int tryb);
// KAS_WSKAZANIE: the payroll item of column col cleared.
void KAS_WSKAZANIE(context::App& app, int col, int ilStat);

}  // namespace payroll
