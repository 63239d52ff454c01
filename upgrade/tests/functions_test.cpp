/*
 * Runs the upgrade functions the way an expression text calls them, through one registry that
 * holds the builtins and the upgrade functions together. eval runs a text against ctx, which ties
 * that registry to the variable store and the workspace. Effects are then read from the areas open
 * in the workspace and from the messages collected in c.
 */
#include <gtest/gtest.h>

#include "expr/builtins.hpp"
#include "expr/compiler.hpp"
#include "expr/context.hpp"
#include "upgrade/functions.hpp"
#include "upgrade_testutil.hpp"
#include "vars/store.hpp"

namespace {

namespace fs = std::filesystem;

class Functions : public treetest::TempDir {
protected:
  void SetUp() override {
    TempDir::SetUp();
    // c must exist before registerFunctions takes it by reference, and ctx is built last, on the
    // filled registry.
    c = std::make_unique<upgrade::UpgradeContext>(dir_, ws);
    c->catalogue.dbp = {"MERVO\\"};
    c->catalogue.dbn = {{"MAIN", 2, "MAIN", 10}, {"KEDUDANE", 1, "KEDUDANE", 20}};
    expr::registerBuiltins(reg);
    upgrade::registerFunctions(reg, *c);
    ctx = std::make_unique<expr::Context>(store, reg, &ws);
  }
  void TearDown() override {
    ws.closeAll();
    TempDir::TearDown();
  }
  core::Value eval(const std::string& t) { return expr::evaluate(*ctx, t); }
  dbf::Workspace ws;
  vars::Store store;
  expr::Registry reg;
  std::unique_ptr<upgrade::UpgradeContext> c;
  std::unique_ptr<expr::Context> ctx;
};

TEST_F(Functions, TableAccessByName) {
  upgradetest::makeTable(dir_ / "MERVO" / "PRZEDS.DBF", {{"PRZEDS", 'C', 4, 0}},
                         {{{"PRZEDS", "0001"}}, {{"PRZEDS", "    "}}, {{"PRZEDS", "0002"}}});
  EXPECT_EQ(eval("_PATH_TO_DBF('main')").str(), "MERVO\\");
  EXPECT_EQ(eval("_PATH_TO_DBF('KEDUDANE')").str(), "");
  // Three rows, but the one with a blank code is not counted, so the length is 2.
  EXPECT_EQ(eval("LEN(_DAJ_PRZEDSIEBIORSTWA('MERVO\\'))").num(), 2);
  EXPECT_TRUE(eval("_DB_OPEN('MERVO\\PRZEDS', .F., 'P')").logical());
  EXPECT_NE(ws.find("P"), nullptr);
  eval("_DB_CLOSE('NOT_OPEN')");
  EXPECT_NE(ws.find("P"), nullptr);
  eval("_DB_CLOSE('P')");
  EXPECT_EQ(ws.find("P"), nullptr);
  EXPECT_FALSE(eval("_DB_OPEN('MERVO\\MISSING', .F., 'M')").logical());
  EXPECT_FALSE(c->messages.empty());
}

TEST_F(Functions, StoredTextsReachOnlyTheReader) {
  EXPECT_NO_THROW(expr::Expr::stored("_PATH_TO_DBF('MAIN')"));
  for (const char* t : {"_DB_OPEN('x')", "_DB_CLOSE('x')", "_DAJ_PRZEDSIEBIORSTWA('')", "UZUP_BAZY()",
                        "MOD_VALDRIMMEM('P')", "SPR_DOK_TRIV()", "MODYFIK()"}) {
    // The name, cut off at the bracket, must be registered, so the throw below comes from the
    // stored form and not from an unknown name.
    EXPECT_TRUE(reg.contains(std::string(t).substr(0, std::string(t).find('(')))) << t;
    EXPECT_ANY_THROW(expr::Expr::stored(t).eval(*ctx)) << t;
  }
}

TEST_F(Functions, UpdateStepWithoutArchiveIsTrue) {
  store.declarePublic("_rob") = core::Value(std::string("ROB\\"));
  EXPECT_TRUE(eval("UZUP_BAZY()").logical());
}

}  // namespace
