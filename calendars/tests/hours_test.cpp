#include <gtest/gtest.h>

#include "calendars/hours.hpp"

namespace {

TEST(Hours, SplitMinutes) {
  struct Case {
    double minutes, hours, rest;
  } cases[] = {{90, 1, 30}, {-90, -1, -30}, {59, 0, 59}, {0, 0, 0}, {1499, 24, 59}, {1440, 24, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(calendars::IL_GDZ(c.minutes), c.hours) << c.minutes;
    EXPECT_EQ(calendars::IL_MIN(c.minutes), c.rest) << c.minutes;
  }
}

TEST(Hours, ReadHoursAndMinutes) {
  struct Case {
    const char* text;
    double minutes;
  } cases[] = {{"08:30", 510}, {"24:00", 1440}, {"00:75", 75}, {"", 0}, {" 7:05", 425}, {"  :  ", 0}};
  for (const auto& c : cases) EXPECT_EQ(calendars::ZAM_MIN(c.text), c.minutes) << c.text;
}

}  // namespace
