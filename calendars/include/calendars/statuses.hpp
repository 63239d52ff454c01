// The list of day statuses of the calendar templates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace calendars {

struct StatusList {
  std::vector<std::string> names;
  std::vector<std::string> codes;  // one character each
};

// From the setting wz_stat ("name,code;name,code;..."): at most five entries;
// an empty or blank setting gives "Roboczy" "0" and "Wolny" "1".
StatusList ZCZYT_STAT(std::string_view wz_stat);

}  // namespace calendars
