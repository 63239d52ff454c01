// Value texts, Roman months and the month rows of the monthly-yearly card
// over the demo's register: summed entries, formulas and their messages.
#include "year_fixture.hpp"

namespace {

using namespace ctest;

TEST(YearTexts, ValueTextsAndMonths) {
  struct Case {
    double v;
    const char* format;
    int min;
    const char* want;
  } cases[] = {
      {450, "99:99", 0, " 7:30"}, {450, "99.99", 0, " 7.50"}, {455, "99.99", 0, " 7.58"}, {425, "99.99", 0, " 7.08"},
      {0, "99:99", 0, " 0:00"},   {450, "99:99", 7, "   7:30"}, {7.5, "99", 0, " 8"},      {3, "9", 0, " 3"},
      {10080, "999:99", 0, "168:00"}, {21, "99:99", 0, " 0:21"}, {60000, "99:99", 0, "1000:00"},
      // a formula's fraction of a minute: whole minutes first, never ":60" or ".100"
      {119.6, "99:99", 0, " 2:00"}, {59.8, "99.99", 0, " 1.00"}, {90.4, "99:99", 0, " 1:30"},
  };
  for (const Case& c : cases) EXPECT_EQ(cards::WG_FORMY(c.v, c.format, c.min), c.want) << c.v << " " << c.format;
  EXPECT_EQ(cards::RZYMSKIE(4), "IV");
  EXPECT_EQ(cards::RZYMSKIE(9), "IX");
  EXPECT_EQ(cards::RZYMSKIE(12), "XII");
  EXPECT_EQ(cards::RZYMSKIE(13), "");
}

class MonthRow : public YearCardTest {
protected:
  cards::RowModel model(const std::string& pict) {
    cards::RowModel m;
    m.pict = pict;
    m.lenKomor = std::max<int>(2, static_cast<int>(pict.size()));
    m.graphic = false;
    m.cols = {{"X01T", "", kPresence, ""},     {"X01N", "Pr", kPresence, ""}, {"X02T", "", kOvertime, ""},
              {"X02N", "Nd", kOvertime, ""},   {"X04N", "Ch", kSick, ""},     {"X06T", "", "   ", ""},
              {"X06N", "Ra", "   ", "X01-X02"}};
    return m;
  }
  // The cell of day d (1-31) of a line.
  static std::string cell(const std::string& line, const cards::RowModel& m, int d) {
    const std::size_t at = static_cast<std::size_t>(1 + m.kol1 + 1 + (d - 1) * (m.lenKomor + 1));
    return line.substr(at, static_cast<std::size_t>(m.lenKomor));
  }
};

TEST_F(MonthRow, EntriesOfOneKindOnADayAreSummedAndFormulasReadTheDay) {
  open();
  employee(7);
  // March 2027: nothing in the demo; day 2 two presence entries and overtime
  addEntry(7, core::makeDate(2027, 3, 2), kPresence, 240);
  addEntry(7, core::makeDate(2027, 3, 2), kPresence, 270);
  addEntry(7, core::makeDate(2027, 3, 2), kOvertime, 600);
  addEntry(7, core::makeDate(2027, 3, 3), kOvertime, 90);
  addEntry(7, core::makeDate(2027, 3, 31), kSick, 480);
  addEntry(7, core::makeDate(2027, 4, 1), kSick, 480);
  for (const char* pict : {"99:99", "99.99", "99"}) {
    SCOPED_TRACE(pict);
    cards::RowModel m = model(pict);
    m.cols[6].shortName = "";  // the sum column not shown
    const auto l = cards::monthRow(app(), m, 2027, 3);
    EXPECT_EQ(l[0].size(), l[1].size());
    EXPECT_EQ(l[0].size(), static_cast<std::size_t>(1 + m.kol1 + 1 + 31 * (m.lenKomor + 1)));
    EXPECT_EQ(l[0].substr(0, 6), "| III|");
    const std::string two = std::string(pict) == "99:99" ? " 8:30" : std::string(pict) == "99.99" ? " 8.50" : " 9";
    EXPECT_EQ(cell(l[1], m, 2), two);
    EXPECT_EQ(core::ALLTRIM(cell(l[0], m, 2)), "Pr");
    // day 3: overtime only, shown under its own name
    EXPECT_EQ(core::ALLTRIM(cell(l[0], m, 3)), "Nd");
    EXPECT_EQ(core::ALLTRIM(cell(l[0], m, 31)), "Ch");
    EXPECT_EQ(core::ALLTRIM(cell(l[1], m, 1)), "");
  }
  // February has no day 30 or 31; April 1 is not in March
  cards::RowModel m = model("99:99");
  const auto feb = cards::monthRow(app(), m, 2027, 2);
  EXPECT_EQ(feb[1].find_first_not_of(" |"), std::string::npos);
  // the formula X01-X02 on day 2 is 510-600: a negative value is never shown,
  // and on day 3 (0-90) neither; shown first when the hours items have no name
  m.cols[1].shortName = "";
  m.cols[3].shortName = "";
  const auto l = cards::monthRow(app(), m, 2027, 3);
  EXPECT_EQ(core::ALLTRIM(cell(l[0], m, 2)), "");
  m.cols[6].formula = "X02-X01";
  const auto r = cards::monthRow(app(), m, 2027, 3);
  EXPECT_EQ(core::ALLTRIM(cell(r[0], m, 2)), "Ra");
  EXPECT_EQ(cell(r[1], m, 2), " 1:30");
  EXPECT_EQ(cell(r[1], m, 3), " 1:30");
}

TEST_F(MonthRow, AFailingFormulaIsToldOnceAndLeavesZero) {
  open();
  employee(7);
  addEntry(7, core::makeDate(2027, 3, 2), kPresence, 240);
  addEntry(7, core::makeDate(2027, 3, 3), kPresence, 240);
  struct Case {
    const char* formula;
    const char* line;
  } cases[] = {
      {"X01/(X02)", "Wynikowy algorytm: \"(240)/((0))\""},  // division by zero
      {"x01+1", "Wynikowy algorytm: \"x01+1\""},             // lower case is no reference
      {"X09+1", "\"X09T\""},                                  // no such column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    cards::RowModel m = model("99:99");
    m.cols[1].shortName = "";
    m.cols[5].formula = c.formula;  // both rows of the item
    m.cols[6].formula = c.formula;
    // one key for one message: a second message would find no key
    keys->script("Enter");
    std::string shown;
    const auto l = cards::monthRow(app(), m, 2027, 3);
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_EQ(m.reported, std::set<std::string>{"X06"});
    EXPECT_EQ(core::ALLTRIM(cell(l[0], m, 2)), "");
    // the next month row tells nothing more
    cards::monthRow(app(), m, 2027, 3);
  }
}

TEST_F(MonthRow, EntriesInARangeOfMonths) {
  open();
  employee(7);
  addEntry(7, core::makeDate(2027, 3, 2), kPresence, 240);
  EXPECT_TRUE(cards::hasEntries(app(), "CZAS_P", 2027, 1, 3));
  EXPECT_TRUE(cards::hasEntries(app(), "CZAS_P", 2027, 3, 3));
  EXPECT_FALSE(cards::hasEntries(app(), "CZAS_P", 2027, 4, 12));
  EXPECT_FALSE(cards::hasEntries(app(), "CZAS_P", 2027, 11, 2));
  EXPECT_FALSE(cards::hasEntries(app(), "CZAS_PA", 2027, 1, 12));
}

}  // namespace
