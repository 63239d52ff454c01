// The register's archive run under storage faults: a full disk (ENOSPC) or a
// failing device (EIO) at file call k of two moves (every call, or about
// forty spread over them). A move that failed says why in the standard
// message naming the file; nothing is lost or doubled; a rerun finishes.
// On tables open shared, no lock of a move is left behind.
#include <cstring>

#include "archive_fixture.hpp"
#include "testkit/worktime_hooks.hpp"
#include "zntest/fault_loop.hpp"
#include "zntest/lock_probe.hpp"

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

// The same moves on the three tables open shared, as beside other
// workstations: whatever call failed, a second process then finds no write
// lock on them or their indexes, and nothing is lost or doubled.
TEST_F(ArchiveFaults, AFailingCallOnSharedTablesLeavesNoLock) {
  namespace fio = core::fio;
  const std::string data = root.string() + "/*";
  std::vector<std::string> files;
  for (const char* alias : {"CZAS_P", "CZAS_PA", "KONTR_KD"}) {
    const std::string t = area(alias).table().path();
    files.push_back(t);
    files.push_back(t.substr(0, t.size() - 4) + ".cdx");
  }
  // the probe is made with the tables closed, so that it holds none of them
  rt().CLOSE_SET_("MAIN");
  zntest::LockProbe probe(files);
  auto reopen = [&](const char* shares) {
    if (app().ws.find("MAIN")) rt().CLOSE_SET_("MAIN");
    ASSERT_TRUE(rt().OPEN_SET_(kTables, shares));
  };
  auto reset = [&] {
    reopen(kShares);
    seed(app().ws);
    reopen("SSSSS");
  };
  reset();
  const long n = zntest::countCalls(data, [&] { ASSERT_TRUE(move().empty()); });
  ASSERT_EQ(rows(area("CZAS_PA")).size(), 5u);
  ASSERT_TRUE(probe.none());
  const long stride = std::max(1L, n / 40);
  int failed = 0;
  for (int error : {ENOSPC, EIO}) {
    for (long k = 1; k <= n; k += stride) {
      SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(n) + ", " + std::strerror(error));
      reset();
      std::vector<std::string> why;
      std::string log, trace;
      {
        fio::Fault f{fio::kAnyOp, data, k, error};
        f.trace = true;
        fio::FaultScope fault(f);
        try {
          why = move();
        } catch (const core::Error& e) {
          why.push_back(e.what());  // a read that failed before the move began (the run catches it)
        }
        log = fault.log();
        trace = fault.trace();
      }
      failed += why.empty() ? 0 : 1;
      if (!zntest::releaseAt(trace, k)) {
        EXPECT_TRUE(probe.none()) << log;
      }
      worktime::recoverArchive(app());
      expectWhole(app().ws, log);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(failed, 0);
}

}  // namespace
