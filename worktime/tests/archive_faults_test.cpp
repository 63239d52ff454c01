// The register's archive run under storage faults: a full disk (ENOSPC) or a
// failing device (EIO) at file call k of two moves (every call, or about
// forty spread over them). A move that failed says why in the standard
// message naming the file; nothing is lost or doubled; a rerun finishes.
#include "archive_fixture.hpp"
#include "testkit/worktime_hooks.hpp"
#include "zntest/fault_loop.hpp"

namespace {

using namespace archtest;

class ArchiveFaults : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    worktime::registerOptions(app(), testkit::worktimeWithout());
    ASSERT_TRUE(rt().OPEN_SET_(kTables, kShares));
  }
  dbf::Area& area(const char* alias) { return *app().ws.find(alias); }

  // The moves of employees 1 and 2 up to 2025; the failures' messages.
  std::vector<std::string> move() {
    std::vector<std::string> why;
    for (int n : {1, 2}) {
      std::string w;
      if (worktime::archiveEmployee(app(), nr(n), 2025, {}, &w) == worktime::MoveResult::Failed) why.push_back(w);
    }
    return why;
  }
};

TEST_F(ArchiveFaults, AFailingCallIsToldByFileAndARerunFinishes) {
  const std::string data = root.string() + "/*";
  seed(app().ws);
  const long n = zntest::countCalls(data, [&] { ASSERT_TRUE(move().empty()); });
  ASSERT_EQ(rows(area("CZAS_PA")).size(), 5u);
  std::vector<std::string> why;
  zntest::eachFailingCall(
      data, n, [&] { seed(app().ws); }, [&] { why = move(); },
      [&](const zntest::FaultRound& r) {
        for (const std::string& w : why) EXPECT_TRUE(r.toldIn(w)) << w << "\nexpected: " << r.told;
        // the next run opens the tables afresh and looks at the journal
        rt().CLOSE_SET_("MAIN");
        ASSERT_TRUE(rt().OPEN_SET_(kTables, kShares));
        worktime::recoverArchive(app());
        expectWhole(app().ws, r.where);
        EXPECT_TRUE(move().empty());
        EXPECT_EQ(rows(area("CZAS_PA")).size(), 5u);
        expectWhole(app().ws, "rerun after " + r.where);
      });
}

}  // namespace
