/*
 * Checks how a report column goes from text to printed cell. Descriptor strings are parsed into
 * flag, type, width, decimals, picture and call; catalogue building pairs them with values,
 * headings and table numbers; cell formatting then fits a value into the width chosen for the
 * layout, and completing a definition supplies widths left open. The tests need no open table or
 * screen: each builds its own columns, and unreadable input must end in CatalogueError.
 */
#include <gtest/gtest.h>

#include "core/dates.hpp"
#include "report/columns.hpp"
#include "report/engine.hpp"

namespace {

using report::Descriptor;

TEST(Descriptor, ReadsEveryPositionAsTheCallersWriteThem) {
  struct Case {
    const char* text;
    bool flag;
    char type;
    bool lower;
    int width, list, dec;
    const char* picture;
    const char* call;
    bool dollar;
  };
  // After the flag digit and type letter, the width takes two places and the decimals the third:
  // "0N102" is 10 and 2, "0N8 2" is 8 and 2, and "0n 62;" is 6 and 2. For S the digit is a list
  // number instead, and the width stays 0. A quoted picture may follow, then a call after the
  // semicolon; a closing "$" sets its own flag and is not part of the call, while blanks alone
  // after the semicolon leave the call empty.
  const Case cases[] = {
      {"0N102", false, 'N', false, 10, 0, 2, "", "", false},
      {"0N8 2", false, 'N', false, 8, 0, 2, "", "", false},
      {"0C5 ;", false, 'C', false, 5, 0, 0, "", "", false},
      {"1C35 ;sel_skarbowy ( 1 )", true, 'C', false, 35, 0, 0, "", "sel_skarbowy ( 1 )", false},
      {"1c20 ;", true, 'C', true, 20, 0, 0, "", "", false},
      {"0D", false, 'D', false, 0, 0, 0, "", "", false},
      {"0L", false, 'L', false, 0, 0, 0, "", "", false},
      {"0S1", false, 'S', false, 0, 1, 0, "", "", false},
      {"0N5 0 \"99999\"; wyb_prac_1 ( ) $", false, 'N', false, 5, 0, 0, "99999", "wyb_prac_1 ( )", true},
      {"0n9 2;  ", false, 'N', true, 9, 0, 2, "", "", false},
      {"1n 62;", true, 'N', true, 6, 0, 2, "", "", false},
      {"0c 6 ;", false, 'C', true, 6, 0, 0, "", "", false},
      {"1c7    ;naz_zas ( 1 )", true, 'C', true, 7, 0, 0, "", "naz_zas ( 1 )", false},
      {"0C24 ;naz_zas ( pobslowo ( 5, 37, 10, _daj_kodek(), .f. ), .t. )", false, 'C', false, 24, 0, 0, "",
       "naz_zas ( pobslowo ( 5, 37, 10, _daj_kodek(), .f. ), .t. )", false},
      {"0n 62;", false, 'N', true, 6, 0, 2, "", "", false},
      {"0c 7  ;naz_zas ( pobslowo ( 5, 37, 10, kod_obec, .f. ), .t. )", false, 'C', true, 7, 0, 0, "",
       "naz_zas ( pobslowo ( 5, 37, 10, kod_obec, .f. ), .t. )", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Descriptor d = report::parseDescriptor(c.text);
    EXPECT_EQ(d.flag, c.flag);
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.lowerCase, c.lower);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.listIndex, c.list);
    EXPECT_EQ(d.decimals, c.dec);
    EXPECT_EQ(d.picture, c.picture);
    EXPECT_EQ(d.call, c.call);
    EXPECT_EQ(d.dollar, c.dollar);
  }
}

TEST(Descriptor, RefusesWhatCannotBeRead) {
  // In order: nothing at all, no type, a flag other than 0 or 1, an unknown type, S without its
  // list number, a picture with no closing quote, text not introduced by a semicolon, and 3
  // decimals in a width of 2.
  for (const char* bad : {"", "0", "2C10", "0X10", "0S", "0N10 \"999", "0C10 xyz", "0N2 3"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(report::parseDescriptor(bad), report::CatalogueError);
  }
}

TEST(Catalogue, NamesTheColumnThatCannotBeUsed) {
  using core::Value;
  auto arr = [](std::initializer_list<Value> v) { return Value::array(core::Array(v)); };
  const Value pola = arr({Value("nr_prac"), Value("nazwisko")});
  const Value naglowki = arr({Value("Numer"), Value("Nazwisko")});
  const auto cat = report::buildCatalogue(pola, arr({Value("0C5"), Value("0C25")}), naglowki, arr({Value(" 0|"), Value(" 2|")}));
  ASSERT_EQ(cat.size(), 2u);
  // The text " 2|" is read as table number 2.
  EXPECT_EQ(cat[1].table, 2);
  try {
    // Only the second descriptor is bad, its flag being 9. The message counts columns from one, so
    // index 1 is reported as "kolumna 2".
    report::buildCatalogue(pola, arr({Value("0C5"), Value("9C25")}), naglowki, {});
    FAIL();
  } catch (const report::CatalogueError& e) {
    EXPECT_NE(std::string(e.what()).find("kolumna 2"), std::string::npos) << e.what();
  }
  // Two values with one descriptor: lists of unequal length are refused.
  EXPECT_THROW(report::buildCatalogue(pola, arr({Value("0C5")}), naglowki, {}), report::CatalogueError);
  // The lengths agree here, so the unreadable table number "x" alone causes the refusal.
  EXPECT_THROW(report::buildCatalogue(pola, arr({Value("0C5"), Value("0C5")}), naglowki, arr({Value("x|"), Value(" 0|")})),
               report::CatalogueError);
}

// A number or a date is shown whole or as asterisks, never cut to a
// narrower column.
TEST(Cell, ANumberOrADateIsShownWholeOrAsAsterisks) {
  using core::Value;
  struct Case {
    const char* desc;
    double value;
    int width;
    const char* text;
  };
  // The width passed to the cell decides, not the descriptor's. 1234.56 under the picture needs 8
  // places without its leading blank, so 8 still shows it and 6 gives six asterisks. Without a
  // picture 1234.50 needs 7.
  const Case cases[] = {
      {"0N9 2 \"99 999.99\"", 1234.56, 12, "    1 234.56"},
      {"0N9 2 \"99 999.99\"", 1234.56, 9, " 1 234.56"},
      {"0N9 2 \"99 999.99\"", 1234.56, 8, "1 234.56"},  // the picture's leading blanks give way
      {"0N9 2 \"99 999.99\"", 1234.56, 6, "******"},
      {"0N9 2 \"99 999.99\"", 0, 5, " 0.00"},
      {"0N102", 1234.5, 10, "   1234.50"},
      {"0N102", 1234.5, 7, "1234.50"},
      {"0N102", 1234.5, 6, "******"},
      {"0N102", -0.5, 6, " -0.50"},
  };
  for (const Case& c : cases) {
    // Descriptors repeat in the table, so the width is needed to tell a failing case.
    SCOPED_TRACE(std::string(c.desc) + " " + std::to_string(c.width));
    report::Column col;
    col.desc = report::parseDescriptor(c.desc);
    EXPECT_EQ(report::cell(Value(c.value), col, c.width, Value()), c.text);
  }
  report::Column date;
  date.desc = report::parseDescriptor("0D");
  const Value day(core::makeDate(2026, 3, 15));
  // A date takes 10 places: it is padded on the right at 12 and replaced by asterisks at 8. A
  // default-constructed date has no figure to lose, so it gives no asterisks even at 8.
  EXPECT_EQ(report::cell(day, date, 12, Value()), "15.03.2026  ");
  EXPECT_EQ(report::cell(day, date, 8, Value()), "********");
  EXPECT_EQ(report::cell(Value(core::Date{}), date, 8, Value()).find('*'), std::string::npos);
}

// A figure held as text (hours, numbers, dates) loses only blanks in a
// narrowed column, else it is shown as asterisks; other texts are cut.
TEST(Cell, AFigureInATextIsNeverCut) {
  using core::Value;
  report::Column col;
  col.desc = report::parseDescriptor("1c 6 ;");
  // "015:30" at 5 becomes asterisks because even a leading zero counts as part of the figure,
  // whereas "    12" at 3 gives up blanks only. "A1000:00" starts with a letter, so it is cut like
  // a name.
  const struct {
    const char* text;
    int width;
    const char* shown;
  } cases[] = {
      {"1000:00", 6, "******"},
      {"100:00", 6, "100:00"},
      {"015:30", 5, "*****"},
      {"    12", 3, " 12"},
      {"12.03.2026", 8, "********"},
      {"Kowalski", 5, "Kowal"},
      {"A1000:00", 6, "A1000:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(report::cell(Value(c.text), col, c.width, Value()), c.shown);
  }
}

// A column of a value list prints the list's element: the one at a number's
// position, or the one whose code (its first three characters) a text gives.
TEST(Cell, AListColumnPrintsTheElementOfItsValue) {
  using core::Value;
  report::Column col;
  col.desc = report::parseDescriptor("0S1");
  // The outer array holds the lists and "0S1" picks the first, counting from one. The code "-1"
  // matches the second element through its first three characters, "-1 ".
  const Value lists = Value::array(core::Array{Value::array(core::Array{Value("1  Zatrudniony"), Value("-1 Zwolniony")})});
  const struct {
    Value v;
    const char* text;
  } cases[] = {
      {Value(1), "1  Zatrudniony  "},
      {Value("1"), "1  Zatrudniony  "},
      {Value("-1"), "-1 Zwolniony    "},
      {Value("7"), "7               "},  // no element: the value itself
  };
  for (const auto& c : cases) EXPECT_EQ(report::cell(c.v, col, 16, lists), c.text);
}

}  // namespace

namespace {

// A column takes its data's width (never less than its heading's widest
// word); the heading goes over as many lines as that needs.
TEST(Heading, ColumnsFitTheirDataAndHeadingsWrap) {
  using report::wrapHeading;
  // Width counts printed places: a backtick only marks the Polish letter before it, so
  // "(dziesie`tnie)" fits 13 and "ecnos`" fits 5. Lines break at blanks, and a word is split only
  // when it is wider than the column. An empty heading still gives one empty line.
  const struct {
    const char* heading;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"Liczba wszystkich godzin (dziesie`tnie)", 13, {"Liczba", "wszystkich", "godzin", "(dziesie`tnie)"}},
      {"Nazwisko", 25, {"Nazwisko"}},
      {"Data urodzenia", 10, {"Data", "urodzenia"}},
      {"Dni pracy", 9, {"Dni pracy"}},
      {"Nieobecnos`ci", 5, {"Nieob", "ecnos`", "ci"}},
      {"", 4, {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrapHeading(c.heading, c.width), c.lines) << c.heading;

  report::Column hours;
  hours.value = core::Value("l_godz/60");
  hours.desc = report::parseDescriptor("0n 62;");
  hours.heading = "Liczba wszystkich godzin (dziesie`tnie)";
  report::Column date;
  date.value = core::Value("data");
  date.desc = report::parseDescriptor("0D 8");
  date.heading = "Data urodzenia";
  report::Definition d;
  // Columns are numbered from one in the catalogue, and the same one may be chosen twice. Width 0
  // asks for a computed width: the date gets 10, more than the 9 of "urodzenia" and despite the 8
  // in its descriptor, while its second use keeps the given 22.
  d.columns = {{1, 0, false, {}}, {2, 0, false, {}}, {2, 22, false, {}}};
  const report::Definition full = report::completed(d, {hours, date}, core::Value());
  EXPECT_EQ(full.columns[0].width, 13);  // the widest word, more than the data's 6
  EXPECT_EQ(full.columns[1].width, 10);  // a date
  EXPECT_EQ(full.columns[2].width, 22);  // a width the clerk gave stands
}

}  // namespace
