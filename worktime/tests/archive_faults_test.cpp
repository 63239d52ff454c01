// The register's archive run under storage faults: a full disk (ENOSPC) or a
// failing device (EIO) at file call k of two moves (every call, or about
// forty spread over them). A move that failed says why in the standard
// message naming the file; nothing is lost or doubled; a rerun finishes.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>

#include "archive_fixture.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "zntest/told.hpp"
#include "testkit/worktime_hooks.hpp"

namespace {

using namespace archtest;
namespace fio = core::fio;

using zntest::toldFor;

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
  long n;
  {
    fio::FaultScope count({fio::kAnyOp, data, -1});
    ASSERT_TRUE(move().empty());
    n = count.calls();
  }
  ASSERT_EQ(rows(area("CZAS_PA")).size(), 5u);
  ASSERT_GT(n, 10);
  const long stride = std::max(1L, n / 40);
  for (int error : {ENOSPC, EIO}) {
    for (long k = 1; k <= n; k += stride) {
      const std::string where = "call " + std::to_string(k) + " of " + std::to_string(n) + " failing with " +
                                std::strerror(error);
      SCOPED_TRACE(where);
      seed(app().ws);
      std::vector<std::string> why;
      std::string failed;
      {
        fio::FaultScope fault({fio::kAnyOp, data, k, error});
        why = move();
        failed = fault.log();
      }
      ASSERT_FALSE(failed.empty());
      // the file of the failed call; a replaced file's temporary names the file
      std::string file = failed.substr(failed.find(' ') + 1, failed.find('\n') - failed.find(' ') - 1);
      file = std::regex_replace(file, std::regex("\\.[0-9]+\\.[0-9a-f]{8}\\.tmp$"), "");
      for (const std::string& w : why) EXPECT_TRUE(toldFor(w, error, file)) << w << "\n" << failed;
      // the next run opens the tables afresh and looks at the journal
      rt().CLOSE_SET_("MAIN");
      ASSERT_TRUE(rt().OPEN_SET_(kTables, kShares));
      worktime::recoverArchive(app());
      expectWhole(app().ws, where);
      EXPECT_TRUE(move().empty());
      EXPECT_EQ(rows(area("CZAS_PA")).size(), 5u);
      expectWhole(app().ws, "rerun after " + where);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
