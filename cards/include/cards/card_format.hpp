// Printed values of the working-time cards and the helpers every card uses:
// the text of a value by a layout record's number format, the rewriting of
// an item formula for one day, and the benefits module's settings file.
//
// A number format is made of "9", blanks and at most one "." or ":". With
// ":" the value is a number of minutes printed as hours, a colon and minutes
// (the characters before the colon give the width of the hours, those after
// it the width of the minutes; hours that do not fit print as asterisks of
// that width). Without ":" the format is a picture.
#pragma once

#include <string>
#include <string_view>

namespace context {
class App;
}

namespace cards {

// WG_FORMATU: the printed text of `value` by the trimmed format, right-aligned
// to the larger of its own length and the length of the trimmed heading of
// the value's layout record.
std::string WG_FORMATU(double value, std::string_view format, std::string_view heading);

// The width of a printed column: the larger of the lengths of the trimmed
// format and the trimmed heading.
std::size_t columnWidth(std::string_view format, std::string_view heading);

// The cell of a value: WG_FORMATU when the value is above 0, else blanks of
// the column's width.
std::string cellText(double value, std::string_view format, std::string_view heading);

// PODMIEN_ALG: the formula rewritten for one day: every capital X and the
// (up to) two characters after it followed by the variant letter and
// "[day]" ("X01+X02", 5, "T" gives "X01T[5]+X02T[5]"). "" for an empty formula.
std::string PODMIEN_ALG(std::string_view formula, int day, std::string_view variant);

// ZCZYT_ZSX: the benefits module's settings file "zas.zus" in the special-files
// directory (_path_spec). The variables of the file that already exist take
// the stored values; the file's other variables are not kept. The file may be
// in the old memory-file format or in the program's own; a damaged file is
// reported to the operator and changes nothing.
enum class Settings { Missing, Restored, Damaged };
Settings ZCZYT_ZSX(context::App& app);

// The message shown for a damaged settings file.
std::string damagedSettingsText(std::string_view file);

// WYK_SUMY: the day array named by `_naz` filled with the printed texts of
// the formula of EW_DEF's item (EW_DEF_P on its layout record) for days 1 to
// 31 and their total (element 32), over the day arrays the formula names.
// True when the formula failed (its message shown, the array incomplete).
bool WYK_SUMY(context::App& app);

// WG_FORMATU, PODMIEN_ALG, WYK_SUMY and ZCZYT_ZSX by name.
void registerCardFormats(context::App& app);

}  // namespace cards
