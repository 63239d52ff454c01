/*
 * Checks how a report's conditions are evaluated, stored and shown. Relations are tried on single
 * values, then joined into a selection that asks a callback for column values. Values are turned
 * into literal texts, checked against the registry as stored expressions and evaluated back. The
 * last tests cover the readable form of a condition in the list.
 */
#include <gtest/gtest.h>

#include "core/dates.hpp"
#include "core/polish.hpp"
#include "expr/builtins.hpp"
#include "expr/compiler.hpp"
#include "report/selection.hpp"
#include "vars/store.hpp"

namespace {

using core::Value;

class Selections : public ::testing::Test {
protected:
  Selections() {
    expr::registerBuiltins(reg);
    reg.add("PISZ_PLIK", [](expr::CallContext&) { return Value(); });
    // The explicit access level is what lets stored texts call this function; the one above lacks
    // it and must be refused.
    reg.add("CZYTAJ", [](expr::CallContext&) { return Value("abc"); }, expr::Access::Stored);
  }
  vars::Store vars;
  expr::Registry reg;
  // Declared after the store and the registry because it is built from both, and members are
  // initialised in order of declaration.
  expr::Context ctx{vars, reg};
};

TEST_F(Selections, RelationsCompareAsTheOperatorMeansThem) {
  struct Case {
    Value column;
    const char* rel;
    Value value;
    bool holds;
  };
  // Equality on text means that the column begins with the value, so "Kow" matches "Kowalski" but
  // not the reverse, and trailing padding does not count. The $ relation asks whether the column
  // contains the value, and an empty value is contained in nothing.
  const Case cases[] = {
      {Value("Kowalski            "), "=", Value("Kowalski"), true},
      {Value("Kowalski            "), "=", Value("Kow"), true},
      {Value("Kow                 "), "=", Value("Kowalski"), false},
      {Value("Kowalski"), "<>", Value("Nowak"), true},
      {Value("Kowalski"), "$", Value("wal"), true},
      {Value("Kowalski"), "$", Value(""), false},
      {Value("Adamski"), "<", Value("Kowalski"), true},
      {Value(12.5), ">=", Value(12.5), true},
      {Value(12.5), ">", Value(12.5), false},
      {Value(core::makeDate(1980, 5, 1)), "<=", Value(core::makeDate(1980, 5, 1)), true},
      {Value(), "=", Value("x"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column.debugString() + " " + c.rel + " " + c.value.debugString());
    EXPECT_EQ(report::holds(c.column, c.rel, c.value), c.holds);
  }
  // A relation that does not fit the type is an error, not a quiet false.
  EXPECT_THROW(report::holds(Value(1), "$", Value(1)), core::Error);
}

TEST_F(Selections, AndBindsTighterThanOr) {
  // a AND b OR c
  const std::vector<report::Condition> conds = {
      {false, 1, "=", "1"}, {false, 2, "=", "1"}, {true, 3, "=", "1"}};
  const report::Selection sel(ctx, conds);
  struct Case {
    int a, b, c;
    bool pass;
  };
  // The case 0, 0, 1 tells the groupings apart: (a AND b) OR c passes, while a AND (b OR c) would
  // fail.
  for (const Case& k : {Case{1, 1, 0, true}, Case{1, 0, 0, false}, Case{0, 0, 1, true}, Case{0, 1, 0, false}}) {
    const Value v[] = {Value(k.a), Value(k.b), Value(k.c)};
    // Columns are numbered from 1, hence the shift into the array.
    EXPECT_EQ(sel.test([&](int col) { return v[col - 1]; }), k.pass) << k.a << k.b << k.c;
  }
  // With no conditions, every row passes.
  EXPECT_TRUE(report::Selection(ctx, {}).test([](int) { return Value(); }));
}

TEST_F(Selections, LiteralsGiveBackTheirValue) {
  // The text holding both kinds of quote cannot simply be wrapped in either one, and the already
  // quoted text must keep its own quotes.
  for (const Value& v : {Value("Kowalski"), Value("a\"b'c"), Value("\"x\""), Value(""), Value::number(1234.5, 10, 2),
                         Value(core::makeDate(2024, 2, 29)), Value(core::Date{}), Value(true)}) {
    SCOPED_TRACE(v.debugString());
    const std::string lit = report::literalOf(v);
    EXPECT_EQ(report::checkStoredText(reg, lit), "") << lit;
    const Value back = expr::Expr::stored(lit).eval(ctx);
    // Numbers are compared by value alone, so their width and decimals are not checked here.
    if (v.isNumber()) EXPECT_DOUBLE_EQ(back.num(), v.num());
    else EXPECT_EQ(back, v) << lit;
  }
}

TEST_F(Selections, StoredTextsMayCallOnlyStoredFunctions) {
  struct Case {
    const char* text;
    bool ok;
  };
  // A function name inside quotes is plain text and passes. Outside them it is recognised in small
  // letters and with a space before the bracket.
  const Case cases[] = {
      {"\"Kowalski\"", true},      {"CZYTAJ()", true},          {"UPPER(CZYTAJ ( ))", true},
      {"IIF(.T., 1, 2)", true},    {"\"PISZ_PLIK()\"", true},   {"PISZ_PLIK()", false},
      {"pisz_plik ()", false},     {"NIEZNANA(1)", false},      {"&x", false},
      {"\"a\" + (", false},        {"", false},                 {"'niezamkniety", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(report::checkStoredText(reg, c.text).empty(), c.ok) << report::checkStoredText(reg, c.text);
  }
}

}  // namespace

namespace {

// A condition's line in the list: the value stands in one column whatever
// Polish letters the heading holds.
TEST(SelectionLines, TheHeadingTakesTwentyPlacesAsShown) {
  report::Condition c;
  c.relation = "=";
  c.value = "'X'";
  const char* headings[] = {"Nazwisko", "Imie` pracownika", "Z`ro`dl`o s`wiadczen`", "Ka`t", "Data zwolnienia"};
  for (const char* h : headings) {
    // Counted in characters, not bytes: 4 places before the heading, 20 for it and 1 space put the
    // relation at position 25. The third heading takes 21 bytes with its accent marks but shows as
    // 16 letters.
    const std::u32string line = core::toCodePoints(report::describe(c, h, true));
    EXPECT_EQ(line.find(U"=  X"), 4u + 20u + 1u) << h;
  }
}

// A value reads as the clerk typed it; what is not a literal the list makes
// stays as stored.
TEST(SelectionLines, AValueReadsAsTyped) {
  const std::pair<Value, std::string> typed[] = {
      {Value("Kowal"), "Kowal"},
      {Value("a\"b'c"), "a\"b'c"},
      {Value(""), ""},
      {Value(core::makeDate(1950, 1, 1)), "01.01.1950"},
      {Value(core::Date{}), "  .  .    "},
      {Value(true), "Tak"},
      {Value(false), "Nie"},
      {Value::number(1234.5, 10, 2), "1234.50"},
  };
  for (const auto& [v, shown] : typed) EXPECT_EQ(report::shownValue(report::literalOf(v)), shown) << v.debugString();
  // None of these is a literal the list would make: a call, a date with month 13, a longer
  // expression and an unclosed quote.
  for (const char* stored : {"CZYTAJ()", "STOD(\"19501301\")", "\"a\" + b", "'x"})
    EXPECT_EQ(report::shownValue(stored), stored);
}

}  // namespace
