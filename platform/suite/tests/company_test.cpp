// Alignment in a width and the PESEL and NIP validators.
#include "suite/company.hpp"

#include "expr/compiler.hpp"
#include "suite_fixture.hpp"

namespace {

TEST(Company, AlignmentCountsPairsAsOneCharacter) {
  struct Case {
    const char* text;
    long width;
    const char* right;
    const char* left;
    const char* centre;
  };
  const Case cases[] = {
      {"S`r", 4, "  S`r", "S`r  ", " S`r "},
      {"Pn", 5, "   Pn", "Pn   ", " Pn  "},
      {"Poniedzial`ek", 5, "Ponie", "Ponie", "Ponie"},
      {"abcz`", 4, "abcz`", "abcz`", "abcz`"},
      {"abcz`", 3, "abc", "abc", "abc"},
      {"x", 0, "", "", ""},
      {"", 2, "  ", "  ", "  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(suite::ROWNAJ(c.text, c.width), c.right);
    EXPECT_EQ(suite::ROWNAJ_L(c.text, c.width), c.left);
    EXPECT_EQ(suite::CENTR(c.text, c.width), c.centre);
  }
}

TEST(Company, Pesel) {
  struct Case {
    const char* number;
    bool valid;
  };
  const Case cases[] = {
      {"44051401359", true},    // 1944-05-14
      {"02270803624", true},    // 2002-07-08
      {"04422901233", true},    // 2104-02-29, a leap year
      {"24622900014", true},    // 2224-02-29
      {"00922901230", true},    // 1800-12-29
      {"00813101239", true},    // 1800-01-31
      {" 44051401359  ", true}, // blanks around
      {"", true},               // nothing entered
      {"           ", true},
      {"44051401358", false},   // wrong check digit
      {"44051401350", false},
      {"01022901230", false},   // 1901-02-29
      {"00022901233", false},   // 1900-02-29, not a leap year
      {"40130100016", false},   // month 13
      {"99933101238", false},   // month 93
      {"00000000000", false},   // month 0
      {"4405140135", false},    // too short
      {"440514013590", false},  // too long
      {"4405140135A", false},
      {"440514-1359", false},
  };
  for (const auto& c : cases) EXPECT_EQ(suite::VPESEL(c.number), c.valid) << '"' << c.number << '"';
}

TEST(Company, Nip) {
  struct Case {
    const char* number;
    bool valid;
  };
  const Case cases[] = {
      {"1234563218", true},
      {"123-456-32-18", true},
      {"123-45-63-218", true},
      {"5260000005", true},
      {"1060000004", true},
      {"1234563218   ", true},
      {"", true},
      {"1234563217", false},   // wrong check digit
      {"1234563219", false},
      {"123456321", false},    // nine digits
      {"12345632180", false},  // eleven
      {"-1234563218", false},
      {"1234563218-", false},
      {"123.456.32.18", false},
  };
  for (const auto& c : cases) EXPECT_EQ(suite::VNIP(c.number), c.valid) << '"' << c.number << '"';
  // a weighted sum of remainder 10 admits no check digit
  for (char d = '0'; d <= '9'; ++d) EXPECT_FALSE(suite::VNIP(std::string("100000016") + d)) << d;
}

class CompanyCalls : public suitetest::SuiteDir {};

TEST_F(CompanyCalls, CallableFromTexts) {
  makeSuite({});
  auto rt = runtime();
  expr::Context& ctx = rt->context();
  EXPECT_EQ(expr::evaluate(ctx, "CENTR('Pn', 6)").str(), "  Pn  ");
  EXPECT_EQ(expr::evaluate(ctx, "ROWNAJ_L('Obecny', 8)").str(), "Obecny  ");
  EXPECT_EQ(expr::evaluate(ctx, "ROWNAJ('IV', 4)").str(), "  IV");
  EXPECT_EQ(expr::evaluate(ctx, "ROWNAJ(12, 4)").str(), "  12");
  EXPECT_TRUE(expr::evaluate(ctx, "VPESEL('44051401359', 2)").logical());
  EXPECT_FALSE(expr::evaluate(ctx, "VPESEL('44051401358', 2)").logical());
  EXPECT_TRUE(expr::evaluate(ctx, "VNIP('123-456-32-18', 2)").logical());
  EXPECT_FALSE(expr::evaluate(ctx, "VNIP('123-456-32-17', 2)").logical());
}

}  // namespace
