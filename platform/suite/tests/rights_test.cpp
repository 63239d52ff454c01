/*
 * Checks operator login, the level gate and per-object rights of suite::Runtime on the tables and
 * settings files of a test suite folder. Rows are put into UPR_OPER through one runtime and the
 * login goes through another, so the two share their state only by way of the files. A login sets
 * the level that QOXUPRAWN reports and BLOKADA compares with, and BLOKADA answers true when it
 * refuses. The last test follows one runtime from its start variables to its end by MFKONIEC.
 */
#include "suite_fixture.hpp"

namespace {

using suitetest::SuiteDir;
namespace fs = std::filesystem;

class Rights : public SuiteDir {
protected:
  void SetUp() override {
    SuiteDir::SetUp();
    makeSuite({"UPR_OPER", "RAPORT"});
  }
  // Works through a runtime of its own, gone when the helper returns. An ASSERT that fails here
  // leaves only this helper, so the test goes on without the row.
  void addOperator(const std::string& name, int level, const std::string& haslo = "") {
    auto rt = runtime();
    ASSERT_TRUE(rt->OPEN_SET_("UPR_OPER", "E"));
    dbf::Area& a = *rt->workspace().current();
    a.appendBlank();
    a.put("operator", name);
    a.put("poziom", level);
    a.put("haslo", haslo);
    a.commit();
  }
};

TEST_F(Rights, GateRefusesLowerLevelsAndShowsTheMessage) {
  addOperator("ANNA", 2);
  addOperator("Szef", 3);
  auto rt = runtime();
  // The row says ANNA, and below SZEF finds Szef: names are looked up without regard to case.
  ASSERT_TRUE(rt->login("anna", ""));
  EXPECT_EQ(rt->QOXUPRAWN(), 2);
  EXPECT_TRUE(rt->BLOKADA(3, std::string("Brak uprawnien`")));
  EXPECT_EQ(messages_, std::vector<std::string>{"Brak uprawnien`"});
  // A level equal to the one asked for passes, 2 against 2, so the text is not shown and the count
  // stays at 1.
  EXPECT_FALSE(rt->BLOKADA(2, std::string("x")));
  EXPECT_FALSE(rt->BLOKADA(1));
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(rt->BLOKADA(3));  // a message of its own
  EXPECT_EQ(messages_.size(), 2u);

  ASSERT_TRUE(rt->login("SZEF", ""));
  EXPECT_FALSE(rt->BLOKADA(3, std::string("nie")));
  EXPECT_EQ(messages_.size(), 2u);

  EXPECT_FALSE(rt->login("NIKT", ""));
  // The refused login also takes away level 3 left by SZEF; at 0 even BLOKADA(1) refuses.
  EXPECT_EQ(rt->QOXUPRAWN(), 0);
  EXPECT_TRUE(rt->BLOKADA(1));
  EXPECT_FALSE(rt->TEST_OPEN_("UPR_OPER"));
}

TEST_F(Rights, EmptyOperatorTableAdmitsEveryone) {
  auto rt = runtime();
  EXPECT_TRUE(rt->login("ktokolwiek", ""));
  // With no rows in UPR_OPER, any name gets in, and at level 3.
  EXPECT_EQ(rt->QOXUPRAWN(), 3);
}

TEST_F(Rights, PasswordsAreKeptAsSaltedHashes) {
  addOperator("ANNA", 2);
  auto rt = runtime();
  rt->setPassword("anna", "tajne1");
  {
    ASSERT_TRUE(rt->OPEN_SET_("UPR_OPER", "S"));
    const std::string stored = core::ALLTRIM(rt->workspace().current()->get("haslo").str());
    EXPECT_EQ(stored.find("tajne1"), std::string::npos);
    EXPECT_EQ(stored[0], '$');
    // Hashing the same password again gives another text, so a stored hash is compared by
    // verifyPassword and not by equality.
    EXPECT_NE(suite::hashPassword("tajne1"), stored);  // salted
    rt->CLOSE_SET_("UPR_OPER");
  }
  EXPECT_FALSE(rt->login("ANNA", "zle"));
  EXPECT_FALSE(rt->login("ANNA", ""));
  EXPECT_TRUE(rt->login("ANNA", "tajne1"));
  EXPECT_EQ(rt->QOXUPRAWN(), 2);
}

TEST_F(Rights, ClearPasswordOfAnOlderReleaseIsReplacedByItsHash) {
  addOperator("OLA", 1, "stare");
  auto rt = runtime();
  EXPECT_FALSE(rt->login("OLA", "inne"));
  // The first good login rewrites the field as a hash; the login at the end of the test then has
  // to pass against that hash.
  EXPECT_TRUE(rt->login("OLA", "stare"));
  ASSERT_TRUE(rt->OPEN_SET_("UPR_OPER", "S"));
  const std::string stored = core::ALLTRIM(rt->workspace().current()->get("haslo").str());
  EXPECT_TRUE(suite::verifyPassword("stare", stored));
  rt->CLOSE_SET_("UPR_OPER");
  EXPECT_TRUE(rt->login("OLA", "stare"));
}

TEST_F(Rights, ObjectRightsComeFromTheProvider) {
  auto o = options();
  o.objectRights = [](const std::string& op, const std::string& object, const std::string& kind) {
    // False refuses: only ANNA, object 3e and kind z together are turned down.
    return !(op == "ANNA" && object == "3e" && kind == "z");
  };
  suite::Runtime rt(o);
  rt.login("ANNA", "");
  EXPECT_TRUE(rt.SPR_UPRAW("3", "z"));
  EXPECT_FALSE(rt.SPR_UPRAW("3e", "z"));
  auto plain = runtime();
  EXPECT_TRUE(plain->SPR_UPRAW("3e", "z"));
}

TEST_F(Rights, StartupVariablesAndEnd) {
  std::ofstream(root_ / "settings" / "borel.ini") << "[Default]\r\nQOXOPERATOR=ANNA\r\nQVR=7\r\n";
  auto o = options();
  o.workingDate = core::makeDate(2024, 2, 10);
  o.mainConst = 41;
  suite::Runtime rt(o);
  EXPECT_EQ(rt.operatorName(), "ANNA");
  EXPECT_EQ(rt.settings().QVR, 7);
  rt.INI_FIRM();
  vars::Store& v = rt.vars();
  ASSERT_NE(v.find("_path_kadr"), nullptr);
  EXPECT_EQ(v.find("_path_kadr")->str(), (root_ / "zunta").string() + "/");
  EXPECT_EQ(v.find("_path_spec")->str().back(), '/');
  EXPECT_EQ(v.find("QOX_data")->date(), core::makeDate(2024, 2, 10));
  EXPECT_EQ(v.find("main_const")->num(), 41);
  EXPECT_EQ(v.find("PUSTYKOD")->str(), "   ");
  EXPECT_EQ(v.find("len_mnemo")->num(), 20);
  EXPECT_EQ(v.find("zaglarch")->num(), 119);
  EXPECT_TRUE(v.find("QOX_alfa")->logical());
  EXPECT_EQ(v.find("len_slow")->num(), 7);
  ASSERT_TRUE(v.find("tab_mies")->isArray());
  EXPECT_EQ(v.find("tab_mies")->arr()->size(), 12u);
  EXPECT_EQ(v.scopeOf("QOX_alfa"), vars::Scope::Public);

  EXPECT_FALSE(rt.FILE_SIEC());
  // An empty file is enough, as nothing is written to it.
  std::ofstream(root_ / "SIEC");
  EXPECT_TRUE(rt.FILE_SIEC());

  ASSERT_TRUE(rt.OPEN_SET_("RAPORT", "S"));
  rt.NET_INI_("MERVO", false);
  ASSERT_TRUE(rt.SEMAF_T(false));
  try {
    rt.MFKONIEC(0);
    // MFKONIEC leaves by throwing ProgramEnd with the code; a plain return is a failure. The open
    // table and the semaphore must be released by then.
    FAIL() << "MFKONIEC returned";
  } catch (const suite::ProgramEnd& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(rt.workspace().current(), nullptr);
  EXPECT_FALSE(rt.semaphoreHeld());
  auto other = runtime();
  EXPECT_EQ(other->NET_INI_("MERVO", true), 0);
}

}  // namespace
