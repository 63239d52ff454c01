#include "calendars/hours.hpp"

#include "core/numbers.hpp"

namespace calendars {

double IL_GDZ(double minutes) { return core::INT(minutes / 60); }

double IL_MIN(double minutes) { return minutes - 60 * IL_GDZ(minutes); }

double ZAM_MIN(std::string_view text) {
  const std::string_view last = text.size() > 2 ? text.substr(text.size() - 2) : text;
  return core::VAL(text).v * 60 + core::VAL(last).v;
}

}  // namespace calendars
