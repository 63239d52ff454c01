// The register's screens. Each works on the tables the working-time entry
// opened (MAIN on the employee, SLOWNIK, CZAS_P or, in review, CZAS_PA, the
// calendar tables) and leaves windows, colour sets, status line and row 23
// as it found them on every way out.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "core/value.hpp"
#include "context/app.hpp"
#include "worktime/day_panel.hpp"

namespace worktime {

inline constexpr const char* kNoRights = "Operator nie posiada uprawnien` do wykonania edycji czasu pracy !";
inline constexpr const char* kNoEntries = "Brak pozycji na wskazany dzien` !";

// The weeks of a month, Monday first: day numbers, 0 outside the month.
using MonthGrid = std::array<std::array<int, 7>, 6>;
MonthGrid monthGrid(int year, int month);
// WYPELNIENIE_KALENDARZA: kalendarz := the weeks of monthGrid for the
// variables rok and miesiac, each day as two characters ("  " outside the
// month, " 1" .. "31"); the grid itself.
MonthGrid WYPELNIENIE_KALENDARZA(context::App& app);

// WAR_KAL's cell text for a day of the month (0: eight blanks): the day
// number, a blank and the mark of the day's first entry of the employee
// where MAIN stands, read from the register area (its pointer is moved).
std::string calendarCell(context::App& app, dbf::Area& reg, int year, int month, int day);

// NAZWA_DNIA: "Pn" .. "Nd"; two blanks for an empty date.
std::string dayName(core::Date d);

// The tables of the register's screens, all shared: MAIN, SLOWNIK, WZ_GODZ
// (and WZ_GODZ2 with secondHours), the register table, DANE_KD, WZORCE,
// TRANS_KD and URLOPY where their files exist, MAIN_2.
bool openRegisterSet(context::App& app, const std::string& registerTable, bool secondHours);
// The date dialog of the register's options; atMonth: the cursor starts on
// the month. False on Esc.
bool askRegisterDate(context::App& app, const std::string& prompt, const std::string& field, core::Date& day,
                     bool atMonth);

// CZAS_PRACY: day prompt, employee pick list with the panel, month calendar.
void CZAS_PRACY(context::App& app, DayPanel& panel);
// EDYCJA_KAL: the month calendar of the employee where MAIN stands, for
// miesiac / rok of the caller, cursor on data_p.
void EDYCJA_KAL(context::App& app, DayPanel& panel, bool review);
// W_UWAG: the employee's entries of the month (opened on `day`) or of one
// day; review: browse only.
void W_UWAG(context::App& app, DayPanel& panel, int day, bool dayOnly, bool review);

// WYP_FACIA's questions (zero-hour days; the employment fraction when the
// employee's is not full time), the fill of the month and its counts.
void WYP_FACIA(context::App& app, core::Date month);

// _EDYCJA_CP: the day's first entry (where the register stands; a new one
// when the employee has none on data_p) edited in the panel at wiersz /
// kolumna: start, end, kind from the absence list (WYBOR_KODU), remarks.
// The entry is locked from the start of the edit to its save ("record in
// use" otherwise); entries of the time-recording system or of the benefits
// module are refused; a kind the list does not hold is kept unless another
// is chosen; the duration follows the clock times.
void EDYCJA_CP_(context::App& app, DayPanel& panel, int wiersz, int kolumna);
// WYBOR_KODU: the kind chooser over nieob, run on leaving the kind field;
// row and text change on Enter.
bool WYBOR_KODU(context::App& app, std::string& text, int& row, bool onEntry);
// The position of a code among the vacation types (symb_ua), 0 for none.
int vacationType(context::App& app, const std::string& kod);

// The options and screen functions as public functions.
void registerScreenFunctions(context::App& app, std::shared_ptr<DayPanel> panel);
void registerEditorFunctions(context::App& app, std::shared_ptr<DayPanel> panel);

}  // namespace worktime
