// The vacation and listing functions reached by name: registered for the
// program only; the listing's register test and the posting check.
#include "fixture.hpp"
#include "expr/compiler.hpp"
#include "testkit/public_names.hpp"

namespace {

using namespace vactest;

// Calls the registered functions by name through expr::call, as the program's own expressions
// would, and checks the Value that comes back. Inputs reach them in two ways: as arguments, and as
// private variables declared in a store frame before the call. Database state comes from the
// fixture's entries.
class PublicNames : public VacationTest {
protected:
  Value call(const char* name, std::vector<Value> args = {}) { return expr::call(app().ctx, name, args); }
};

TEST_F(PublicNames, TheStepsAreRegisteredForTheProgramOnly) {
  testkit::expectRegistered(app().registry, {{"BUMELKI_FACETA"}, {"PRZED_W"}, {"KDR_FUN"}, {"OPER_MNU"}, {"WYBOR_KD"},
                                            {"SPRAWDZ_ZAKRES"}, {"POP_LDU"}});
}

// With no listing running the marks are nieoby's, the register CZAS_P.
TEST_F(PublicNames, TheRegisterHoldsAMarkedEntryOfTheEmployee) {
  addEntry(2, day(2026, 12, 21), kSick, 480);
  const std::size_t kinds = app().get("nieob").arr()->size();
  // One character per kind in nieob, the first left N: with three kinds, all is "NTT" and none is
  // "NNN". An empty nieob would make kinds - 1 wrap around.
  const std::string all = "N" + std::string(kinds - 1, 'T'), none(kinds, 'N');
  // Employee 2 is passed both as nr(2) and as a plain number, and both forms must match; 999 must
  // fail even with the marks set.
  struct Case {
    std::string marks;
    Value numerek;
    bool expected;
  } cases[] = {
      {all, Value(nr(2)), true}, {all, Value(2), true}, {none, Value(nr(2)), false}, {all, Value(nr(999)), false},
  };
  // A known starting record, so each call can be shown to leave czas where it was, found or not.
  czas->goTop();
  const std::uint32_t place = czas->recno();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marks + " " + core::textOr(c.numerek, "number"));
    // A frame per case keeps one case's marks from reaching the next.
    vars::Store::Frame frame(app().vars);
    app().vars.declarePrivate("nieoby") = Value(c.marks);
    app().vars.declarePrivate("wz_czy_pa") = Value(false);
    EXPECT_EQ(call("SPRAWDZ_ZAKRES", {c.numerek}).logical(), c.expected);
    EXPECT_EQ(czas->recno(), place);
  }
}

// Amounts within their ceilings are accepted without a question.
TEST_F(PublicNames, ThePostingCheckAcceptsAmountsWithinTheirCeilings) {
  struct Case {
    // No count exceeds its sum: 3 of 5, then 5 of 5, so reaching the ceiling exactly still passes.
    double sumaUb, liczbaU, sumaDb, liczbaD;
  } cases[] = {{5, 3, 0, 0}, {0, 0, 5, 5}, {4, 0, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.liczbaU) + " " + std::to_string(c.liczbaD));
    const Value r = call("POP_LDU", {Value(c.sumaUb), Value(c.liczbaU), Value(c.sumaDb), Value(c.liczbaD), Value(false),
                                     Value(false), Value(false)});
    // The type is tested first, so an answer that is not a logical fails before it is read as one.
    EXPECT_TRUE(r.isLogical() && r.logical());
  }
}

TEST_F(PublicNames, WithNothingRunningTheHandlersEndAndTheStepsDoNothing) {
  EXPECT_EQ(call("KDR_FUN", {Value(4), Value(1)}).num(), 0);
  EXPECT_EQ(call("OPER_MNU", {Value(3), Value(1), Value(1)}).num(), 0);
  EXPECT_FALSE(call("PRZED_W").logical());
  EXPECT_TRUE(call("BUMELKI_FACETA").isNil());
}

}  // namespace
