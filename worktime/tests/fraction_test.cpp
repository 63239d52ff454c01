// The employment fraction: thirds by the ZUS code, thousandths otherwise,
// and the cases where no fraction applies.
#include "fixture.hpp"
#include "upgrade/demo.hpp"
#include "worktime/fraction.hpp"

namespace {

using namespace wttest;

// Checks how an employee's fraction word scales a number of minutes and reads as a decimal,
// against a real register. Setup points employee 1's SL_ETAT at one dictionary word, and the tests
// then rewrite that word's code and value or break the link to it. The calls get only the app and
// a number, so the tests put MAIN on the employee first.
class Fraction : public RegisterTest {
protected:
  void SetUp() override {
    RegisterTest::SetUp();
    employee(1);
    word = std::string(1, upgrade::demo::fractionDict) + "01";
    put(*main, "SL_ETAT", Value(word));
  }
  // The word's code and value.
  void setWord(const std::string& kedu, std::int32_t wart) {
    dbf::Area& sl = area("SL");
    sl.setOrder(1);
    // The seek must succeed first, since put writes to whichever record SL stands on.
    ASSERT_TRUE(sl.seek(Value(word)));
    put(sl, "kod_kedu", Value(kedu));
    put(sl, "wart", Value(upgrade::demo::wartBytes(wart)));
  }
  std::string word;
};

TEST_F(Fraction, ThirdsByCodeOtherwiseThousandths) {
  struct Case {
    const char* kedu;
    std::int32_t wart;
    // The code matters only for scaling: 002003 with 667 turns 480 into exactly 320, where
    // thousandths would give 320.16, yet the fraction stays 0.667.
    double zwrot, scaled, fraction;
  } cases[] = {
      {"002003", 667, 480, 320, 0.667},  {"001003", 333, 480, 160, 0.333},   {"xx2xx3", 1000, 600, 400, 1},
      {"001002", 500, 480, 240, 0.5},    {"001001", 1000, 480, 480, 1},      {"", 875, 480, 420, 0.875},
      {"", 333, 480, 159.84, 0.333},     {"", 0, 480, 0, 0},                 {"003002", 0, 480, 0, 0},
  };
  for (const Case& c : cases) {
    setWord(c.kedu, c.wart);
    employee(1);
    EXPECT_NEAR(worktime::PRZEL_ETAT(app(), c.zwrot), c.scaled, 1e-9) << c.kedu << " " << c.wart;
    EXPECT_NEAR(worktime::DZIES_ETAT(app()), c.fraction, 1e-9) << c.kedu << " " << c.wart;
    EXPECT_NEAR(eval("PRZEL_ETAT(" + std::to_string(c.zwrot) + ")").num(), c.scaled, 1e-9);
  }
}

TEST_F(Fraction, NoFractionLeavesTheNumberAndThePlace) {
  setWord("001002", 500);
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"no dictionary role", [&] { app().var("symbol_eta") = Value(""); }},
      {"no word", [&] { put(*main, "SL_ETAT", Value("   ")); }},
      {"unknown word", [&] { put(*main, "SL_ETAT", Value(std::string(1, upgrade::demo::fractionDict) + "99")); }},
      {"no such column", [&] { app().var("symbol_eta") = Value("NIEMA"); }},
  };
  // Each pass restores the word and the role, so only one link is broken at a time.
  for (const Case& c : cases) {
    employee(1);
    put(*main, "SL_ETAT", Value(word));
    app().var("symbol_eta") = Value("ETAT   ");
    c.make();
    dbf::Area& sl = area("SL");
    // An order and record set by hand, with a third area selected, reveal a lookup that fails to
    // restore its place.
    sl.setOrder(2);
    sl.goTo(3);
    app().ws.select(czas->number());
    EXPECT_EQ(worktime::PRZEL_ETAT(app(), 480), 480) << c.what;
    EXPECT_EQ(worktime::DZIES_ETAT(app()), 0) << c.what;
    EXPECT_EQ(app().ws.selected(), czas->number()) << c.what;
    EXPECT_EQ(sl.order(), 2) << c.what;
    EXPECT_EQ(sl.recno(), 3u) << c.what;
  }
}

// A day length of zero gives 0 days, while 960 minutes at 480 give 2.
TEST(FractionDays, NoDivisionByZero) {
  EXPECT_EQ(worktime::minutesToDays(960, 480), 2);
  EXPECT_EQ(worktime::minutesToDays(960, 0), 0);
  EXPECT_EQ(worktime::minutesToDays(0, 0), 0);
}

}  // namespace
