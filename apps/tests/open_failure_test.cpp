// ZUNTA's start names the table file it cannot open and why.
#include <gtest/gtest.h>

#include <fstream>

#include "core/paths.hpp"
#include "testkit/zunta_fixture.hpp"
#include "suite/workstations.hpp"
#include "upgrade/upgrade_run.hpp"
#include "zntest/child_station.hpp"

namespace {

class StartOpenFailure : public testkit::ZuntaTest {
protected:
  std::filesystem::path file(const char* table) const {
    return upgrade::tableFile(root, *upgrade::findTable(table));
  }
  // Runs fn, which must end the program as a start that fails (exit code
  // 1); returns what the screen showed.
  std::string endsShowing(const std::function<void()>& fn) {
    std::string seen;
    keys->then([&] { seen += screen(); }).key(13);
    int code = -1;
    try {
      fn();
    } catch (const suite::ProgramEnd& end) {
      code = end.code;
    }
    EXPECT_EQ(code, 1);
    return seen;
  }
};

TEST_F(StartOpenFailure, DamagedStatusTableIsNamed) {
  {
    std::fstream f(file("STATUS"), std::ios::in | std::ios::out | std::ios::binary);
    f.put('\x7f');
  }
  const std::string seen = endsShowing([&] { shell::TWORZ_TS(app()); });
  EXPECT_NE(seen.find("Nie mo"), std::string::npos) << seen;
  EXPECT_NE(seen.find("uszkodzony"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("innym stanowisku"), std::string::npos) << seen;
}

TEST_F(StartOpenFailure, DamagedDictionaryIsNotBlamedOnAnotherWorkstation) {
  app().openRetry = std::chrono::milliseconds(0);
  {
    std::fstream f(file("SLOWNIK"), std::ios::in | std::ios::out | std::ios::binary);
    f.put('\x7f');
  }
  const std::string seen = endsShowing([&] { shell::openSetOrEnd(app(), "SLOWNIK", "S"); });
  EXPECT_NE(seen.find("uszkodzony"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("innym stanowisku"), std::string::npos) << seen;
}

TEST_F(StartOpenFailure, MemoryFilesStayInTheSuiteTree) {
  EXPECT_NO_THROW(app().memFile("ZUNTA_wz"));
  app().vars.assign("_path_kadr", core::Value((root.parent_path() / "elsewhere").string() + "/"));
  EXPECT_THROW(app().memFile("ZUNTA_wz"), core::PathError);
  app().vars.assign("_path_kadr", core::Value("../"));
  EXPECT_THROW(app().memFile("ZUNTA_wz"), core::PathError);
}


// While DORVEL works on the suite (another process holds its lock) ZUNTA is
// told so at its start and ends; it has registered first, so a DORVEL that
// starts meanwhile sees it.
using StartDuringUpgrade = testkit::ProgramTest;

TEST_F(StartDuringUpgrade, ZuntaEndsWhileDorvelWorksOnTheSuite) {
  zntest::ChildStation dorvel([&] {
    auto lock = std::make_shared<upgrade::SuiteLock>(root);
    return zntest::ChildStation::Answer([lock](char) { return lock->held() ? 'y' : 'n'; });
  });
  ASSERT_TRUE(dorvel.ask('h'));
  vars::Store::Frame frame(rt().vars());
  std::string seen;
  keys->then([&] { seen += screen(); }).key(13);
  int code = -1;
  try {
    shell::prepareRun(app());
  } catch (const suite::ProgramEnd& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  EXPECT_NE(seen.find("Trwa aktualizacja bazy danych programem DORVEL."), std::string::npos) << seen;
  EXPECT_FALSE(suite::workstationsWorking(root));  // its registry slot let go
}

}  // namespace
