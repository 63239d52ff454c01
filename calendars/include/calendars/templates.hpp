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

// Gives the current WZORCE record the next number of its year under the
// table lock, then releases the table and locks the record again. The order
// and the selected area are kept. False when the table lock could not be had
// (its number unchanged). When another workstation took the record meanwhile
// the clerk is told it is in use, and the caller writes nothing more to it
// (the table's mayWrite is false).
bool numberTemplate(context::App& app);
// Moves the current WZORCE template to another year under the table lock:
// its year, its number (kept when no other template of that year has it,
// else the next) and its month rows (rows already under the new key go
// first), every row locked before anything is written. False, with nothing
// written, when the table or a row cannot be locked. The record is locked
// again afterwards, as in numberTemplate.
bool moveTemplate(context::App& app, int toYear);

// Deletes the template where WZORCE stands with its month rows of both
// tables, all or nothing: false when one of them is locked elsewhere. WZORCE
// is left on the next template.
bool deleteTemplate(context::App& app);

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
