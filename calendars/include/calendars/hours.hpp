// Minutes shown as hours and minutes, and read back.
#pragma once

#include <string_view>

namespace calendars {

// Whole hours of a number of minutes, truncated toward zero.
double IL_GDZ(double minutes);
// The minutes left over: minutes - 60 * IL_GDZ(minutes).
double IL_MIN(double minutes);
// Minutes of an "hh:mm" text: the number up to the colon times 60 plus the
// number formed by the last two characters.
double ZAM_MIN(std::string_view text);

}  // namespace calendars
