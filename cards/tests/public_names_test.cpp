// The monthly card's functions reached by name: registered for the program
// only; the frame and heading texts of the printed layout columns.
#include <set>

#include "cards_fixture.hpp"
#include "expr/compiler.hpp"
#include "print/layer.hpp"
#include "suite/scoped.hpp"
#include "testkit/public_names.hpp"

namespace {

using namespace cardtest;

class PublicNames : public CardTest {
protected:
  Value call(const char* name, std::vector<Value> args = {}) { return expr::call(app().ctx, name, args); }
};

TEST_F(PublicNames, TheCardsStepsAreRegisteredForTheProgramOnly) {
  testkit::expectRegistered(app().registry, {{"GN_MIES"}, {"UZUP_LIN"}, {"UZUP_NAGL"}});
}

// Two printed columns: "99" headed "Dni", then a blank format (the width of
// the column before it) headed "G"; the other layout records not printed.
TEST_F(PublicNames, TheFramePiecesFollowThePrintedLayout) {
  suite::TableSet set(rt(), "EW_DEF | EW_DEF_P", "EE");
  dbf::Area& def = area("EW_DEF");
  dbf::Area& lay = area("EW_DEF_P");
  std::set<std::string> items;
  for (def.goTop(); !def.eof(); def.skip()) items.insert(def.text("kod"));
  // the records in the layout's order, noted first: the order follows kol_mies
  lay.setOrder(2);
  std::vector<std::uint32_t> recs;
  for (lay.goTop(); !lay.eof(); lay.skip()) recs.push_back(lay.recno());
  int printed = 0;
  for (std::uint32_t rec : recs) {
    lay.goTo(rec);
    const bool used = items.count(lay.text("kod")) && printed < 2;
    lay.put("kol_mies", Value(used ? printed + 1 : 0));
    if (used) {
      lay.put("f_mies", Value(printed == 0 ? "99" : ""));
      lay.put("n_mies", Value(printed == 0 ? "Dni" : "G"));
      ++printed;
    }
    lay.commit();
  }
  ASSERT_EQ(printed, 2);
  const std::string bar = rt().device().frame().v;
  EXPECT_EQ(core::textOr(call("UZUP_LIN", {Value("-"), Value("+"), Value("|")})), "---+---|");
  EXPECT_EQ(core::textOr(call("UZUP_NAGL")), bar + "Dni" + bar + " G " + bar);
}

TEST_F(PublicNames, WithNoCardPrintingTheEmployeesPageIsNotPrinted) {
  EXPECT_TRUE(call("GN_MIES").isNil());
  EXPECT_EQ(core::textOr(call("UZUP_LIN", {Value("-"), Value("+"), Value("|")})), "");
}

}  // namespace
