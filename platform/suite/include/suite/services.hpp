// The suite's smaller services as the programs call them: the print device's
// calls, the period chooser and month values, and the text, number, date and
// array helpers of the screen and payroll libraries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"

namespace suite {

class Runtime;

// STRZER: n as a text of `width` digits with leading zeros; a number that
// does not fit, or a negative one, gives `width` asterisks.
std::string STRZER(double n, int width);

// ASCAN_EXACT: position (1-based) of the first element from `start` on that
// equals v exactly (texts of equal length and bytes, no SET EXACT rules), or
// for which the block v yields true; 0 when none.
long ASCAN_EXACT(const core::Value& array, const core::Value& v, long start = 1);

// NTOC: n in base 2..36 (digits 0-9, A-Z), left-padded with `pad` to `width`
// when given; n is taken as a whole non-negative number.
std::string NTOC(double n, int base = 10, int width = 0, char pad = ' ');

// CHARREPL: every character of `chars` in `text` replaced by the character at
// the same position of `with` (the last one when `with` is shorter).
std::string CHARREPL(std::string_view chars, std::string_view text, std::string_view with);
// NUMAT: how many times `what` occurs in `text` (not overlapping).
long NUMAT(std::string_view what, std::string_view text);
// BEFORATNUM / AFTERATNUM: the part of `text` before / after the n-th
// occurrence of `what` (n 0 or missing: the last). Not found: BEFORATNUM the
// whole text, AFTERATNUM "".
std::string BEFORATNUM(std::string_view what, std::string_view text, long n = 0);
std::string AFTERATNUM(std::string_view what, std::string_view text, long n = 0);

// LATA_DNI: the time from `from` to `to` as {full years, remaining days}.
// The end day counts: 1 January to 31 December is one full year, {1, 0};
// 1 January to 1 January a year later is {1, 1}; a day alone is {0, 1}. A
// year is complete on the day before its anniversary; the anniversary of 29
// February in a year without one is 1 March, so 29.02.2024 - 28.02.2025 is
// {1, 0} and 29.02.2024 - 27.02.2025 is {0, 365}. An end before the start,
// or an empty date, gives {0, 0}.
struct YearsDays {
  int years = 0;
  int days = 0;
};
YearsDays LATA_DNI(core::Date from, core::Date to);

// Array files (ARYWRITE / ARYREAD): nested arrays of texts, numbers, dates,
// logicals and NIL, kept exactly. The file starts with a signature and ends
// with a checksum of everything before it; a file that is truncated, altered
// or not an array file is refused (ARYREAD then throws core::FormatError, or
// core::IoError when it cannot be read, each naming the file). ARYWRITE writes a file of its own
// beside the target, flushes it and renames it over the target, so that
// workstations saving at once never share one; core::IoError on failure.
void ARYWRITE(const std::string& path, const core::Value& array);
core::Value ARYREAD(const std::string& path);
// The same on bytes (used by the reader's fuzz target).
std::string arrayFileBytes(const core::Value& array);
core::Value arrayFromBytes(std::string_view bytes);

// FMEMORXPF: a memory-file name with the extension of the format in use
// (".xpf"): "x.mem" -> "x.xpf", a name without extension gets it.
std::string FMEMORXPF(std::string_view name);
// COPYFILE: copies a file (names found without regard to case, relative to
// the current directory); an existing target is replaced only with
// overwrite. False when nothing was copied.
bool COPYFILE(std::string_view from, std::string_view to, bool overwrite);

// WEEK: the ISO 8601 week number of a date (weeks begin on Monday; week 1
// holds the year's first Thursday); 0 for the empty date.
int WEEK(core::Date d);
// DELSTRUCT: removes everything inside a directory (relative to the current
// one) and keeps the directory itself. Refuses the file system's root, the
// current directory and every directory above it. False when something
// could not be removed.
bool DELSTRUCT(std::string_view dir);
// E_DIRNAME: the current directory, without a separator at its end.
std::string E_DIRNAME();

// NAME_ST: the name of an employee status (STATUS by kod_stat); "" when
// unknown. The table is opened for the call when it is not open.
std::string NAME_ST(Runtime& rt, double status);
// CZY_U_WYPOCZ(code): the absence kind (URLOPY.kod_sl) is annual leave;
// CZY_U_WYPOCZ(table, field): the balance kept in that table's field
// (URLOPY.n_bazy, n_pola) is one of annual leave. URLOPY is opened for the
// call when it is not open; the selected area and URLOPY's place are kept.
bool CZY_U_WYPOCZ(Runtime& rt, std::string_view code);
bool CZY_U_WYPOCZ(Runtime& rt, std::string_view table, std::string_view field);
// WYK_R_SELEKCJI: whether the operator's selection condition (expression
// text, evaluated as a stored text) holds for the current records; an empty
// condition holds, one that cannot be evaluated does not.
bool WYK_R_SELEKCJI(Runtime& rt, std::string_view condition);

// Registers the calls above, the print device's calls, WYB_OKRESU, _ROK and
// _MIESIAC under their names.
void registerServiceFunctions(Runtime& rt);

}  // namespace suite
