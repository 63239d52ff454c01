// The year grid of a calendar template: twelve month rows of weekday-aligned
// day cells in which the day statuses are set, with the nominal figures of the
// month under the cursor.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "calendars/nominal.hpp"

namespace context {
class App;
}
namespace suite {
class Runtime;
}

namespace calendars {

// The free-day marker of the grid's cells.
inline constexpr char kFreeDay = '\xfe';
// A cell outside the month: six light-shade characters.
inline const std::string kFiller(6, '\xb0');

// What the grid shares with the hours editors while it is open.
struct YearGrid : YearArrays {
  int wiersz_tab = 1;                             // month of the cursor row
  int rok = 0;                                    // the template's year
  std::array<std::string, 12> tab_pola;           // display form of zaw_pola
  std::array<std::array<int, 38>, 12> dzien_kol{};  // [m][k]: day in column k, 0 none
  std::string symb1, symb2, symb3;                // additional hour kinds
  bool headerShown = false;                       // the header pane is on screen
};

// The display form of a status string: "1" as the free-day marker, "0" as a blank.
std::string displayStatuses(std::string_view zaw);
// Sets zaw_pola of month m (1-based) and rebuilds its display form.
void setMonthStatuses(YearGrid& grid, int month, std::string zaw);
// The three additional hour kinds of symbol_obd.
void splitKinds(std::string_view symbol_obd, YearGrid& grid);

// Cell of day column k (0..37) in month wiersz_tab; notes the day in dzien_kol.
std::string ZAWART_KOL(YearGrid& grid, int k);
// Full weekday name of a day-column heading, 12 wide; blanks otherwise.
std::string DAJ_NAZWE_DNIA(std::string_view heading);
// Status text of a display character, 13 wide.
std::string DAJ_ST_DNIA(std::string_view ch);
// Writes zaw_pola into mies_1 .. mies_12 of the current WZORCE record (the
// caller holds its lock); the statuses alone, without the grid's month rows.
void ZAPISZ_STAT(suite::Runtime& rt, const YearGrid& grid);
// The status choice for day column k of the current month, or of the column in
// all months; true when a status was chosen. Recounts the nominal days.
bool ZM_STATUSU(context::App& app, suite::Runtime& rt, YearGrid& grid, int k, bool whole);
// Redraws the figures of month wiersz_tab in the grid's header pane.
void showMonthFigures(context::App& app, const YearGrid& grid);

// The year grid while it is open, for its steps called by name. The grid
// fills the program's YearGridSlot on opening and empties it on leaving.
class OpenYearGrid {
public:
  virtual ~OpenYearGrid() = default;
  // ZAWART_KOL: the cell of day column k in month wiersz_tab.
  virtual std::string cell(int k) = 0;
  // ZM_STATUSU: the status choice for day column k (of all months: whole).
  virtual bool chooseStatus(int k, bool whole) = 0;
  // OKNO_DOLNE: the lower panel's labels and values for cursor column col.
  virtual void panel(bool labels, bool values, int col) = 0;
  // MY_OBS_OBIEKT: the grid's vertical keys (Down, Up, PgDn, PgUp, Ctrl+PgDn,
  // Ctrl+PgUp, 0 to redraw); false, nothing done, for any other key.
  virtual bool verticalKey(int key) = 0;
  // ED_NOMIN: the hours editor of the grid's month.
  virtual bool editMonth(int month) = 0;
  // ZM_ST_MIES: month m's statuses from the minutes of the current WZ_GODZ row.
  virtual void monthStatuses(int month) = 0;
};
struct YearGridSlot {
  OpenYearGrid* open = nullptr;
};

// The year grid of the template where WZORCE stands (selected, its record
// locked by the caller; WZ_GODZ and WZ_GODZ2 open). isNew: start from the
// default statuses of the year. The grid holds the template's month rows
// (YearArrays::rows) and changes them there (the nominal days and hours, the
// hours of a day set free); the save writes the statuses and those rows as
// one group, all or none (a save not written is told, and the grid stays
// open with its changes). A grid left unsaved, or cut short, writes nothing
// of its own: no other station ever reads a change not saved. The hours
// editor (F4) writes what it saves at once, as a group of its own, and that
// stays whatever the grid's answer.
void EDYCJA_WZ(context::App& app, suite::Runtime& rt, bool isNew);

// EDYCJA_WZ, OK_GDZ, the nominal helpers over the grid's shared arrays, the
// grid's helpers that a caller outside the grid can use, and the steps of the
// open grid and of its open hours editor (nothing done, their default given,
// while none is open), by name; program-only but for OK_GDZ and the helpers.
void registerGridFunctions(context::App& app);

}  // namespace calendars
