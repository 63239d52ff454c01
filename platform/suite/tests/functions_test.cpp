// The suite's calls from texts and the screen side of the start-up.
#include "expr/compiler.hpp"
#include "suite_fixture.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "ui/ui.hpp"

namespace {

using suitetest::SuiteDir;
namespace fs = std::filesystem;

class Functions : public SuiteDir {
protected:
  void SetUp() override {
    SuiteDir::SetUp();
    makeSuite({"STATUS", "UPR_OPER", "RAPORT"});
    auto rt = runtime();
    ASSERT_TRUE(rt->OPEN_SET_("STATUS|UPR_OPER", "EE"));
    dbf::Area& st = *rt->workspace().find("STATUS");
    for (int k : {1, 2, 3}) {
      st.appendBlank();
      st.put("kod_stat", k);
      st.commit();
    }
    dbf::Area& op = *rt->workspace().find("UPR_OPER");
    op.appendBlank();
    op.put("operator", "ANNA");
    op.put("poziom", 2);
    op.commit();
  }
};

TEST_F(Functions, CallableFromTextsAndFilters) {
  auto rt = runtime();
  ASSERT_TRUE(rt->login("anna", ""));
  expr::Context& ctx = rt->context();
  EXPECT_EQ(expr::evaluate(ctx, "QOXUPRAWN()").num(), 2);
  EXPECT_TRUE(expr::evaluate(ctx, "_OPEN_SET('STATUS', 'S')").logical());
  EXPECT_TRUE(expr::evaluate(ctx, "_TEST_OPEN('status')").logical());
  EXPECT_EQ(expr::evaluate(ctx, "_INDEX_NAME('STATUS', 1)").str(), "STATUS");
  // a filter text naming the rights level
  ASSERT_TRUE(rt->CMFILTER("kod_stat <= QOXUPRAWN()"));
  dbf::Area& st = *rt->workspace().current();
  int n = 0;
  for (st.goTop(); !st.eof(); st.skip()) ++n;
  EXPECT_EQ(n, 2);
  // area state by reference
  rt->vars().declarePrivate("stan");
  st.goTop();
  expr::evaluate(ctx, "ZAP_OBSZAR(@stan, 'STATUS', 4)");
  st.goBottom();
  expr::evaluate(ctx, "ODTW_OBSZAR(stan)");
  EXPECT_EQ(st.recno(), 1u);
  EXPECT_EQ(expr::evaluate(ctx, "CMXKEYCOUNT()").num(), 3);
  EXPECT_TRUE(expr::evaluate(ctx, "NAZWA_PROCESU() == NAZWA_PROCESU()").logical());
  expr::evaluate(ctx, "_CLOSE_SET('STATUS')");
  EXPECT_FALSE(rt->TEST_OPEN_("STATUS"));
}

TEST_F(Functions, StoredTextsCannotOpenLockOrEnd) {
  auto rt = runtime();
  expr::Options stored;
  stored.restricted = true;
  for (const char* t : {"_OPEN_SET('STATUS', 'S')", "SEMAF_T(.T.)", "_DEL_DBF('STATUS')", "MFKONIEC()"})
    EXPECT_THROW(expr::evaluate(rt->context(), t, stored), core::Error) << t;
  EXPECT_FALSE(rt->TEST_OPEN_("STATUS"));
  EXPECT_FALSE(rt->semaphoreHeld());
  EXPECT_TRUE(rt->BASE_EXIST_("STATUS"));
  EXPECT_NO_THROW(expr::evaluate(rt->context(), "QOXUPRAWN()", stored));
}

TEST_F(Functions, GateMessageOnTheScreen) {
  auto* keys = new term::HeadlessBackend;
  term::Console con{std::unique_ptr<term::Backend>(keys)};
  ui::Ui screen{con};
  auto o = options();
  o.message = nullptr;
  o.ui = &screen;
  suite::Runtime rt(o);
  ASSERT_TRUE(rt.login("ANNA", ""));
  bool shown = false;
  keys->then([&] { shown = con.screen().dump().find("Tylko administrator") != std::string::npos; }).key(13);
  EXPECT_TRUE(rt.BLOKADA(3, std::string("Tylko administrator")));
  EXPECT_TRUE(shown);
  EXPECT_FALSE(rt.BLOKADA(2, std::string("Tylko administrator")));

  rt.MAIN_SCR(true);
  const int h = rt.LAD_SCR();
  EXPECT_NE(h, 0);
  EXPECT_TRUE(screen.isOpen(h));
  ui::ZWIN(screen, h);
}

}  // namespace
