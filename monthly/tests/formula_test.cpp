// Formulas as stored texts, their display texts, the editor's recalculation
// and the hours texts.
#include "core/picture.hpp"
#include "fixture.hpp"
#include "monthly/formula.hpp"
#include "monthly/sheet.hpp"

namespace {

using namespace mtest;

// Stands in for a record's values. X03 is zero so that a division by it can be tested, and any
// other code, such as X77, is unknown and gives nullopt.
std::optional<double> refs(std::string_view code) {
  if (code == "X01") return 10;
  if (code == "X02") return 3;
  if (code == "X03") return 0;
  return std::nullopt;
}

// The valid cases cover precedence (10+3*2 is 16, with parentheses 26), the leading minus and
// blanks around the text. The others must fail: division by zero, unknown or lower-case codes,
// function calls, and incomplete or empty texts.
TEST(Formula, EvaluatesStoredTextsOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"X01+X02*2", true, 16},     {"(X01+X02)*2", true, 26},  {" X01 - X02 ", true, 7},
      {"-X02+1", true, -2},        {"X01/4", true, 2.5},       {"7.5", true, 7.5},
      {"X01/X03", false, 0},       {"X01+X77", false, 0},      {"x01+1", false, 0},
      {"MAX(X01,1)", false, 0},    {"X01+", false, 0},         {"(X01", false, 0},
      {"FERASE('a')", false, 0},   {"X01 X02", false, 0},      {"", false, 0},
      {"X0", false, 0},            {"1..2", false, 0},
  };
  for (const Case& c : cases) {
    const monthly::FormulaResult r = monthly::evaluateFormula(c.text, refs);
    EXPECT_EQ(r.ok, c.ok) << c.text << ": " << r.error;
    // Checked for failures too, so a failed evaluation has to leave the value at 0.
    EXPECT_DOUBLE_EQ(r.value, c.value) << c.text;
  }
  // read once, evaluated with each record's values
  const monthly::Formula f("X02*X01 + X02");
  // Each code is listed once, in order of first appearance, and evaluate takes its values in that
  // same order: X02=4 and X01=5 give 4*5+4 = 24.
  EXPECT_EQ(f.references(), (std::vector<std::string>{"X02", "X01"}));
  EXPECT_DOUBLE_EQ(f.evaluate(std::vector<std::optional<double>>{4.0, 5.0}).value, 24);
  EXPECT_DOUBLE_EQ(f.evaluate(std::vector<std::optional<double>>{1.0, 0.0}).value, 1);
  // One missing value fails the whole formula; it is not taken as 0.
  EXPECT_FALSE(f.evaluate(std::vector<std::optional<double>>{4.0, std::nullopt}).ok);
  EXPECT_FALSE(monthly::Formula("X01/").evaluate(refs).ok);
  EXPECT_TRUE(monthly::isNominal("NOM"));
  EXPECT_TRUE(monthly::isNominal("NOMINAL"));
  // The word must start the text: unlike a formula, it may not have a blank in front.
  EXPECT_FALSE(monthly::isNominal(" NOM"));
}

TEST(Formula, DisplayTextNamesTheItems) {
  auto heading = [](std::string_view code) -> std::optional<std::string> {
    if (code == "X01") return std::string("Praca ");
    if (code == "X02") return std::string("SUMA1");
    return std::nullopt;
  };
  // The heading's trailing blank is trimmed before it goes into the text.
  EXPECT_EQ(monthly::displayText("X01+X02*2", heading), "Praca+SUMA1*2");
  EXPECT_EQ(monthly::displayText("X01+X77", heading), "Praca+????");
  EXPECT_EQ(monthly::displayText("x01+1", heading), "x01+1");
  EXPECT_EQ(monthly::formulaErrorText("X03", " Suma  ")[0], "Bl`e`dnie zdefiniowany algorytm dla danej: X03");
  EXPECT_EQ(monthly::formulaErrorText("X03", " Suma  ")[1], "(Suma)");
}

TEST(HoursText, MinutesAndTexts) {
  struct Case {
    double minutes;
    const char* text;
  } cases[] = {{0, "000:00"}, {59, "000:59"}, {60, "001:00"}, {450, "007:30"}, {9630, "160:30"},
               {60000, "1000:00"}, {-90, "-001:30"}, {469.8, "007:50"}};
  // Minutes are rounded to whole ones first, so 469.8 gives 7:50. Hours have at least three digits
  // and grow when needed, as in 1000:00.
  for (const Case& c : cases) EXPECT_EQ(monthly::W_MIN(c.minutes), c.text) << c.minutes;
  EXPECT_EQ(monthly::DZ_MIN(128.5), "128:30");
  // Takes decimal hours: 7.83*60 is 469.8, which rounds back to the 470 minutes that decimalHours
  // turns into 7.83.
  EXPECT_EQ(monthly::DZ_MIN(7.83), "007:50");
  struct Back {
    const char* text;
    std::optional<double> minutes;
  } back[] = {{"007:30", 450}, {"  7:5 ", 470}, {"1000:00", 60000}, {"-001:30", -90}, {"007:60", std::nullopt},
              {"0a7:30", std::nullopt}, {"   :  ", 0},
              {"7  :5 ", 470}, {"7 5:  ", 420}, {" 75:  ", 4500}, {"  7: 5", 425}};
  // Blanks count by position in the minutes: "5 " is 50 and " 5" is 5. In the hours, digits after
  // an inner blank are dropped, so "7 5" is 7 hours. Minutes of 60 or a letter give nullopt, and
  // an all-blank text gives 0.
  for (const Back& b : back) EXPECT_EQ(monthly::textMinutes(b.text), b.minutes) << b.text;
  EXPECT_EQ(monthly::decimalHours(470), 7.83);
  EXPECT_EQ(monthly::decimalHours(450), 7.5);
}

class Sheet : public MonthlyTest {};

// Positions in the sheet count from 0, so X01 is row 0 and X07 row 6. X05 refers to the later X06
// on purpose, to show that one recalculation is a single pass in item order.
TEST_F(Sheet, RecalculationInEditingOrder) {
  defineItems({{"X01", "Praca", kPresence, "", 1},
               {"X02", "Inne", "   ", "", 2},
               {"X03", "Suma", "   ", "X01+X02*2", 3},
               {"X04", "Zla", "   ", "X01+X77", 4},
               {"X05", "Dalej", "   ", "X06+1", 5},
               {"X06", "Stala", "   ", "5", 6},
               {"X07", "Zero", "   ", "X01/0", 7}});
  suite::TableSet set(rt(), "EW_DEF | EW_MIES", "SS");
  const auto items = monthly::readItems(area("EW_DEF"), monthly::kByPosition);
  EXPECT_NE(monthly::itemHeadings(app(), items)[0].find_first_not_of(' '), std::string::npos);
  EXPECT_NE(monthly::itemHeadings(app(), items)[0], "SUMA1");
  // X02 has a blank symbol and gets the SUMA1 heading, while X01 gets one through its dictionary
  // symbol.
  EXPECT_EQ(monthly::itemHeadings(app(), items)[1], "SUMA1");
  monthly::MonthSheet s(area("EW_MIES"), items);
  // The value tables were emptied, so no record exists; the sheet can still be filled in and
  // recalculated.
  EXPECT_EQ(s.load(nr(1), 2026, 12), monthly::MonthSheet::Load::NoRecord);
  s.setDays(0, 10);
  s.setHours(0, 80.5);
  s.setDays(1, 3);
  s.setHours(1, 24);
  // A value set beforehand on X04, whose formula fails, so that the check below can tell an
  // untouched row from a zeroed one.
  s.setHours(3, 7);
  std::vector<std::vector<std::string>> errors;
  s.recalc([&](const std::vector<std::string>& l) { errors.push_back(l); });
  // Days and hours are calculated separately with the same formula: 10+3*2 = 16 days and 80.5+24*2
  // = 128.5 hours.
  EXPECT_EQ(s.cells()[2].days, 16);
  EXPECT_EQ(s.hours(2), 128.5);
  EXPECT_EQ(monthly::W_MIN(s.cells()[2].minutes), "128:30");
  // a failing days row: 0 days, the hours row untouched
  EXPECT_EQ(s.cells()[3].days, 0);
  EXPECT_EQ(s.hours(3), 7);
  // X05 saw the old X06
  EXPECT_EQ(s.cells()[4].days, 1);
  EXPECT_EQ(s.cells()[5].days, 5);
  // One message for each failing item, X04 for the unknown X77 and X07 for the division by zero,
  // although each has a days and an hours row.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0][0], "Bl`e`dnie zdefiniowany algorytm dla danej: X04");
  EXPECT_EQ(errors[1][1], "(Zero)");
  s.recalc([](const std::vector<std::string>&) {});
  // The second pass finds the 5 that the first one left in X06, so X05 becomes 6.
  EXPECT_EQ(s.cells()[4].days, 6);
}

// Days are written rounded to the hundredth as the grid shows them: 1.005
// gives 1.01, not the 1.00 of its binary value.
TEST_F(Sheet, AFormulasDaysAreSavedRoundedAsShown) {
  defineItems({{"X01", "Praca", kPresence, "", 1}, {"X02", "Pol", "   ", "X01/2", 2}});
  suite::TableSet set(rt(), "EW_DEF | EW_MIES", "SS");
  const auto items = monthly::readItems(area("EW_DEF"), monthly::kByPosition);
  // Each half ends exactly on a 5 in the third decimal, and negative values round away from zero:
  // -1.15/2 is -0.575 and gives -0.58.
  const struct {
    double days, half;
  } cases[] = {{2.01, 1.01}, {1.15, 0.58}, {-1.15, -0.58}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    monthly::MonthSheet s(area("EW_MIES"), items);
    // The first pass finds no record and its save has to create one; the later passes load what
    // the pass before saved.
    s.load(nr(1), 2026, 12);
    s.setDays(0, c.days);
    s.recalc([](const std::vector<std::string>&) {});
    EXPECT_EQ(core::TRANSFORM(Value(s.cells()[1].days), "9999.99"), core::TRANSFORM(Value(c.half), "9999.99"));
    ASSERT_EQ(s.save(), monthly::MonthSheet::Save::Saved);
    const auto r = monthly::readMonth(area("EW_MIES"), items, nr(1), 2026, 12);
    ASSERT_TRUE(r);
    // Read back from the table, so this checks the stored number itself and not only its display
    // through the picture.
    EXPECT_EQ(r->value("X02").days, c.half);
  }
}

}  // namespace
