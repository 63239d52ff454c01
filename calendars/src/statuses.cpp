#include "calendars/statuses.hpp"

namespace calendars {

namespace {

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

StatusList ZCZYT_STAT(std::string_view wz_stat) {
  StatusList list;
  if (blank(wz_stat)) {
    list.names = {"Roboczy", "Wolny"};
    list.codes = {"0", "1"};
    return list;
  }
  std::string_view rest = wz_stat;
  for (int i = 0; i < 5; ++i) {
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) {
      list.names.emplace_back();
      list.codes.emplace_back(rest.substr(0, 1));
    } else {
      list.names.emplace_back(rest.substr(0, comma));
      list.codes.emplace_back(rest.substr(comma + 1, 1));
    }
    const std::size_t semi = rest.find(';');
    if (semi == std::string_view::npos) break;
    rest = rest.substr(semi + 1);
    if (blank(rest)) break;
  }
  return list;
}

}  // namespace calendars
