// The per-day hours editors of a template month: the basic position (WZ_GODZ)
// and, with two positions on one day, the additional one (WZ_GODZ2).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calendars/year_grid.hpp"

namespace calendars {

// The text form of a day's minutes: "hh:mm".
std::string hoursText(double minutes);

// Validity of an "hh:mm" entry: minutes below 60 and, when hours are checked,
// at most 24:00 in all.
bool OK_GDZ(std::string_view text, bool checkHours = true);
// With kinds, inside an open hours editor: also the kind of the day of the
// field being edited (zero minutes clear it; minutes need one where two
// positions are kept), with its message. Outside an editor as above.
// `open`: the editor's check while one is open (the program's slot).
// The other members: the open editor's steps called by name (empty while
// no editor is open).
struct HoursEditorSlot {
  std::function<bool(const std::string& text, bool checkHours)> open;
  std::function<bool()> extra;  // ED_NOM_DOD
  // KOD_OK(day, basic kinds, additional kinds or none: the stored ones)
  std::function<bool(int day, const std::vector<std::string>& basic, const std::vector<std::string>* extra)> kindsDiffer;
  std::function<std::string(const std::string&, const std::string&, const std::string&)> chooseKind;  // WSKAZ_K_G
  std::function<void(int day, const std::string& kind)> showKind;                                   // AKT_KD_GDZ
  std::function<void()> dayKind;                                                                     // WYP_KD
  std::function<void()> fillByWeekday;                                                               // WYP_KL
};
bool OK_GDZ(std::string_view text, bool checkHours, bool withKinds, const HoursEditorSlot& editor);

// The basic hours editor of month wiersz_tab of the grid's template (the
// current WZORCE record); shown in app's HoursEditorSlot while it is open.
// False only when the month row cannot be made (its table not open). A form
// saved (the basic one, or the additional one opened from it) writes its
// month row with the nominal hours that follow, as one group of its own, at
// once: the grid's answer on leaving does not take it back. A save not
// written is told and the form stays open with what was typed. The grid's
// month rows (g.rows) then hold the saved row as stored; on request the
// month's statuses follow the hours there, kept for the grid's save. With no
// grid rows the editor holds them itself and writes the nominal days the
// statuses change when it closes.
bool ED_NOMIN(context::App& app, suite::Runtime& rt, YearGrid& g, int month);

// Statuses of month m from the minutes of its WZ_GODZ row (the grid's held
// row; without a grid, the current WZ_GODZ row): "0" on a day with minutes,
// "1" on a day without; recounts the nominal days.
void ZM_ST_MIES(suite::Runtime& rt, YearGrid& g, int month);

}  // namespace calendars
