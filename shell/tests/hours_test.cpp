#include "shell/hours.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using core::Value;
using shell::NA_GODZINY;
using shell::NA_MINUTY;
using shell::POPR_CZAS;

namespace {

struct HoursCase {
  double minutes;
  Value picture;
  Value poPrzec;
  int rozUr;
  Value expected;
};

TEST(Hours, NaGodzinyWorkedExamples) {
  const std::vector<HoursCase> cases = {
      {150, Value(), Value(), 1, Value(2)},
      {150, Value(), Value(), 2, Value(230)},
      {150, Value(), Value(false), 2, Value(2)},
      {150, Value(), Value(true), 1, Value(230)},
      {-150, Value(), Value(false), 1, Value(-2)},
      {-150, Value(), Value(true), 1, Value(-230)},
      {90, Value("99:99"), Value(true), 1, Value(" 1:30")},
      {30, Value("99:99"), Value(true), 1, Value(" 0:30")},
      {0, Value("99:99"), Value(true), 1, Value(" 0:00")},
      {1005, Value("99:99"), Value(true), 1, Value("16:45")},
      {600, Value("99999"), Value(false), 2, Value("   10")},
      {0, Value("99999"), Value(false), 2, Value("    0")},
      {150, Value(""), Value(true), 1, Value(230)},
      {150, Value(5), Value(), 2, Value(230)},
  };
  for (const auto& c : cases) {
    Value got = NA_GODZINY(Value(c.minutes), c.picture, c.poPrzec, c.rozUr);
    SCOPED_TRACE(std::to_string(c.minutes) + " " + c.picture.debugString() + " -> " + got.debugString());
    ASSERT_EQ(got.type(), c.expected.type());
    if (got.isNumber()) EXPECT_EQ(got.num(), c.expected.num());
    else EXPECT_EQ(got.str(), c.expected.str());
  }
}

TEST(Hours, NaGodzinyNegativeTextStopsAtSign) {
  Value got = NA_GODZINY(Value(-150), Value("99:99"), Value(true), 1);
  ASSERT_TRUE(got.isString());
  EXPECT_EQ(got.str().find('-'), got.str().find_first_not_of(' '));
  EXPECT_EQ(got.str().substr(got.str().size() - 3), ":30");
}

TEST(Hours, NaMinutyWorkedExamples) {
  struct Case {
    Value in;
    int rozUr;
    double expected;
  };
  const std::vector<Case> cases = {
      {Value("  7:30"), 2, 450}, {Value("12: 5"), 2, 725}, {Value(730), 2, 450}, {Value(""), 2, 0},
      {Value("  8"), 1, 480},    {Value(8), 1, 480},       {Value("08:00"), 1, 48000},
      {Value(" 7:60"), 2, 480},  {Value(" 1:30"), 2, 90},  {Value(" 0:00"), 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.debugString() + " rozUr " + std::to_string(c.rozUr));
    EXPECT_EQ(NA_MINUTY(c.in, c.rozUr), c.expected);
  }
}

TEST(Hours, RoundTripOfHoursAndMinutes) {
  for (int m : {0, 1, 59, 60, 61, 479, 480, 1439, 6000}) {
    Value text = NA_GODZINY(Value(m), Value("99999:99"), Value(true), 2);
    EXPECT_EQ(NA_MINUTY(text, 2), m) << text.str();
  }
}

TEST(Hours, PoprCzas) {
  struct Case {
    Value value;
    Value picture;
    Value wymus;
    int rozUr;
    bool ok;
  };
  const std::vector<Case> cases = {
      {Value("  7:61"), Value("99:99"), Value(), 2, false},
      {Value("  7:60"), Value("99:99"), Value(), 2, true},
      {Value("  7:59"), Value("99:99"), Value(), 2, true},
      {Value("  7:61"), Value("99:99"), Value(), 1, true},
      {Value("  7:61"), Value("99:99"), Value(true), 1, false},
      {Value("  7:61"), Value("99:99"), Value("x"), 1, true},
      {Value("  761"), Value("99999"), Value(true), 2, true},
      {Value(761), Value("99:99"), Value(), 2, true},
      {Value("  7: 9"), Value("99:99"), Value(), 2, true},
      {Value("  7:61"), Value(), Value(), 2, true},
  };
  for (const auto& c : cases) {
    int shown = 0;
    std::string text;
    bool ok = POPR_CZAS(c.value, c.picture, c.wymus, c.rozUr, [&](std::string_view t) {
      ++shown;
      text = t;
    });
    SCOPED_TRACE(c.value.debugString() + " " + c.picture.debugString());
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(shown, c.ok ? 0 : 1);
    if (!c.ok) {
      EXPECT_EQ(text, "Z`le wprowadzona wartos`c` dla minut !");
    }
  }
}

}  // namespace
