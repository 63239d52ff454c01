// The template table WZORCE and its month rows (WZ_GODZ, WZ_GODZ2): numbers,
// locks, deletion and moves of month rows, and the day status of the current
// employee from his template.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "context/app.hpp"

namespace dbf {
class Area;
}

namespace calendars {

// The word of the template for everyone (shown as "*").
inline constexpr std::string_view kEveryone = "\x10  ";

// The name of a template's word as lists and headers show it: "*" for everyone.
std::string wordName(context::App& app, std::string_view code);

// STR(year, 4) and STR(n, 3).
std::string yearKey(int year);
std::string numberText(int n);

// _REC_LOCK and _APPE_BLAN on the selected table.
bool recLock(context::App& app);
bool appendBlank(context::App& app);

// The highest number among the templates of the year, leaving out record
// `self`, plus one, as three characters.
std::string nextNumber(dbf::Area& wzorce, int year, std::uint32_t self);

// Month rows are a template's only while a live WZORCE record has their
// year and number. A numbering, a copy, a year move and a delete each write
// the template and its rows as one group (dbf::Group): every station finds
// all of it or none of it, told done meaning all of it and told failed (a
// failure thrown) none of it; one cut short by a kill is rolled back by the
// next station that meets its tables, before anyone reads them. Once its
// group is done a change is made, whatever fails after (the group's own
// clearing, the record's lock taken again, a move): told true, with
// failedAfter (when given) set to the operator's sentence of that failure,
// empty when nothing failed. Rows left under a key that no live template
// has (by an earlier version of the system, or by a hand) go in the group
// that gives the key to a template.

// What the clerk reads of a change made when something failed after it was
// done (with the failure's sentence below).
inline constexpr const char* kTemplateNumbered = "Numer wzorca zostal` nadany.";
inline constexpr const char* kTemplateMoved = "Wzorzec zostal` przeniesiony.";
inline constexpr const char* kTemplateCopied = "Kopia wzorca zostal`a utworzona.";
inline constexpr const char* kTemplateDeleted = "Wzorzec zostal` skasowany.";
inline constexpr const char* kTemplateSaved = "Wzorzec zostal` zapisany.";

// Tells the clerk the change made (`made`) and what failed after it was
// done; nothing when nothing failed.
void tellMade(context::App& app, const char* made, const std::string& failedAfter);

// Gives the current WZORCE record the next number of its year under the
// table lock, then releases the table and locks the record again. The order
// and the selected area are kept. False when the table lock could not be had
// (its number unchanged). When another workstation took the record meanwhile
// the clerk is told it is in use, and the caller writes nothing more to it
// (the table's mayWrite is false). A failing file call is thrown with the
// number unchanged.
bool numberTemplate(context::App& app, std::string* failedAfter = nullptr);

// Moves the current WZORCE template to another year under the table lock:
// its year, its number (kept when no other template of that year has it,
// else the next) and its month rows (rows already under the new key go),
// every row locked before anything is written, all in one group. False,
// with nothing written, when the table or a row cannot be locked; a failing
// file call is thrown with the template as it was. The record is locked
// again afterwards, as in numberTemplate.
bool moveTemplate(context::App& app, int toYear, std::string* failedAfter = nullptr);

// Makes the copy where WZORCE stands whole: a record written marked deleted
// and locked, holding the copy's name, year, word and working time, gets
// the next free number of its year and its twelve WZ_GODZ month rows (the
// working days of the year's default statuses), and is recalled, in one
// group under the table lock. False when the table or a row left under the
// number cannot be locked (nothing written); a failing file call is thrown
// with no part of the copy live. The record is locked again afterwards, as
// in numberTemplate.
bool copyTemplate(context::App& app, std::string* failedAfter = nullptr);

// An earlier version of the system noted the keys of a change of a template
// in "wz_zmiana.ary" and left the rows of a change cut short to the next
// one: such a file is settled by its rule (the rows of those keys that no
// live template has go, as one group) and removed, when the template
// table's lock can be had at once or is held; WZORCE keeps its place. A file
// that cannot be settled stays, and every change of a template settles it
// first (or is told why it cannot). Every change above does the same.
void settleTemplates(context::App& app);

// Deletes the template where WZORCE stands with its month rows of both
// tables, under the table lock, as one group: false when the table or one
// of the rows is locked elsewhere (tableInUse, when given, set for the
// table); a failing file call is thrown with the template whole. WZORCE is
// left on the next template.
bool deleteTemplate(context::App& app, bool* tableInUse = nullptr, std::string* failedAfter = nullptr);

// Status character of the day for the employee where MAIN stands (MAIN,
// SLOWNIK and WZORCE open), from his word's template of the year or the
// template for everyone; one blank when none applies. Sets brak_kalen when
// it exists; message false silences the missing-template window.
std::string ZNAJDZ_ST(context::App& app, core::Date date, bool message = true);
// With WZORCE selected on a template: offers to number it when its number is
// blank; false when the operator refused.
bool SPR_NR_WZ(context::App& app);

// ZNAJDZ_ST as a public function.
void registerTemplateFunctions(context::App& app);

}  // namespace calendars
