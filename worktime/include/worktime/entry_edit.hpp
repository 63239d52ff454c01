// New entries and cell edits of the day entry list, and the time texts the
// register's lists show.
#pragma once

#include <string>
#include <functional>
#include <string_view>

#include "context/app.hpp"
#include "worktime/register.hpp"

namespace worktime {

// PODAJ_CZAS: " h:mm" (hour right-aligned in two); with a typed digit the
// hour part becomes "0d" for 3..9, else "d0".
std::string timeText(int hour, int minute, std::string_view digit = {});
// WART_CZAS: minutes from the start to the end (end first), over midnight
// when the end lies before the start.
int WART_CZAS(int gZak, int mZak, int gRoz, int mRoz);
// A "hh:mm" text with hours 0-23 and minutes 0-59 (blanks read as zeros).
bool validTime(std::string_view text);
// What a refused time says.
inline constexpr const char* kTimeRefusal = "Dozwolony czas: godziny od 00 do 23, minuty od 00 do 59 !";

// DAJ_INS: a new entry of the employee where MAIN stands, of a kind of the
// attendance dictionary; dayOnly: on the day of the highlighted entry, else
// on a date of the calendar's month asked first. True when added; false on
// Esc, no kind, or a refused append ("record in use" told). The entry is
// written and released.
bool DAJ_INS(context::App& app, bool dayOnly);
// ED_UWAG: edits cell `column` (4 start, 5 end, 6 duration, 7 remarks) of
// the register's current record at the screen place row/col; digit starts a
// time with that digit. Holds the record's lock from the start of the edit to
// the store, keeping the duration by the duration rule; false (with "record in
// use", no field opened) when the record is held elsewhere. The entry is read
// under the lock: deleted elsewhere, the clerk is told and nothing opens;
// different from `seen` (the entry as the list showed it), the clerk is told,
// `showCurrent` (when given) draws the caller's row and totals from the
// current record, and the clerk edits the current values. Read again at the
// store, an entry gone or changed is told and not written. True only when
// stored.
bool ED_UWAG(context::App& app, int column, std::string_view digit, int row, int col, const Entry* seen = nullptr,
             const std::function<void()>& showCurrent = {});

}  // namespace worktime
