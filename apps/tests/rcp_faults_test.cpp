// zunta-rcp under storage faults: every write of a call on the register's
// files (czas_p.dbf and its index) failing in turn, once (a full disk, a
// failing device) and from that write on (a disk that stays full), until the
// call completes without reaching it. The program runs in a child process
// with the fault armed there; once it has ended, a fresh open of the
// register by this process checks its one answer line and exit code: T and
// 0 exactly when the register holds the entry as asked, F and the code of
// the cause (1; 6 when the register could not even be opened) when it is as
// it was; delete's count is the number of entries gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "core/file_io.hpp"
#include "core/polish.hpp"
#include "testkit/zunta_fixture.hpp"
#include "upgrade/demo.hpp"
#include "worktime/register.hpp"
#include "zntest/child_process.hpp"
#include "zntest/fault_loop.hpp"
#include "zunta/rcp_command.hpp"

namespace {

namespace fs = std::filesystem;
namespace fio = core::fio;

const std::string kPresence = std::string(1, upgrade::demo::attendanceDict) + "01";

// What one run of the program left: its exit code, its two streams and how
// many calls the fault failed.
struct Ran {
  int code = -1;
  std::string out, err;
  long injected = 0;
};

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

class RcpFaults : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = testkit::copyDemo();
    settings_ = upgrade::demo::settingsFile(root_).string();
    {
      auto rt = testkit::stationRuntime(root_, "CZAS_P", "S");
      dbf::Area& czas = rt->workspace().at("CZAS_P");
      dbf_ = czas.table().path();
    }
    cdx_ = dbf_.substr(0, dbf_.size() - 4) + ".cdx";
    // the register as each round starts: three entries of the interface
    for (const char* day : {"2026-03-02", "2026-03-03", "2026-03-04"})
      ASSERT_EQ(run(write(day, "8", "16", "480")).code, 0) << day;
    dbfBytes_ = slurp(dbf_);
    cdxBytes_ = slurp(cdx_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::remove_all(out_.path(), ec);
  }

  std::vector<std::string> write(const std::string& day, const std::string& gr, const std::string& gz,
                                 const std::string& czas) {
    return {"write", "--nr-prac", "5", "--data", day, "--g-roz", gr, "--m-roz", "0", "--g-zak", gz,
            "--m-zak", "0", "--czas", czas, "--kod", kPresence};
  }
  // The register's files as the round starts.
  void reset() {
    for (const auto& [path, bytes] : {std::pair{dbf_, &dbfBytes_}, std::pair{cdx_, &cdxBytes_}}) {
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f << *bytes;
    }
  }
  // zunta-rcp with args in a child process, the fault (if any) armed there.
  Ran run(std::vector<std::string> args, const fio::Fault* fault = nullptr) {
    args.insert(args.begin(), {"zunta-rcp", "--root", root_.string(), "--settings", settings_});
    const fs::path out = out_.path() / "out", err = out_.path() / "err", info = out_.path() / "info";
    const pid_t pid = zntest::startChild([&] {
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(120);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      int code = 0;
      long injected = 0;
      if (fault) {
        fio::FaultScope scope(*fault);
        code = zunta::runRcp(static_cast<int>(args.size()), argv.data());
        injected = scope.injected();
      } else {
        code = zunta::runRcp(static_cast<int>(args.size()), argv.data());
      }
      std::ofstream(info) << injected;
      std::fflush(nullptr);
      ::_exit(code);
    });
    const int st = zntest::waitChild(pid);
    Ran r;
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    std::istringstream(slurp(info)) >> r.injected;
    return r;
  }
  // Employee 5's entries of 2 to 5 March 2026, as a fresh open of the
  // register finds them through its index.
  std::string state() {
    auto rt = testkit::stationRuntime(root_, "CZAS_P", "S");
    dbf::Area& czas = rt->workspace().at("CZAS_P");
    std::string s;
    for (int d = 2; d <= 5; ++d)
      for (const worktime::Entry& e : worktime::dayEntries(czas, worktime::employeeKey("5"), core::makeDate(2026, 3, d)))
        s += std::to_string(d) + ": " + e.kod + " " + std::to_string(e.godzRoz) + "-" + std::to_string(e.godzZak) +
             " " + std::to_string(static_cast<int>(e.lGodz)) + " " + e.kodWew + "\n";
    return s;
  }
  static long entries(const std::string& state) { return std::count(state.begin(), state.end(), '\n'); }

  fs::path root_;
  std::string settings_, dbf_, cdx_, dbfBytes_, cdxBytes_;
  testkit::TempDir out_;
};

TEST_F(RcpFaults, EveryFailingWriteGetsOneAnswerThatAgreesWithTheRegister) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"append", write("2026-03-05", "8", "16", "480")},
      {"overwrite", write("2026-03-03", "8", "17", "540")},
      {"deletion of the entry", write("2026-03-03", "8", "16", "0")},
      {"delete", {"delete", "--nr-prac", "5", "--od", "2026-03-02", "--do", "2026-03-04"}},
  };
  const std::string files = dbf_.substr(0, dbf_.size() - 4) + ".*";
  const zntest::FaultKind kinds[] = {{ENOSPC, false}, {EIO, false}, {ENOSPC, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool deleting = c.args.front() == "delete";
    reset();
    const std::string before = state();
    const Ran clean = run(c.args);
    const std::string after = state();
    ASSERT_EQ(clean.code, 0) << clean.err;
    ASSERT_NE(after, before);
    const std::string done = deleting ? std::to_string(entries(before) - entries(after)) + "\n" : "T\n";
    ASSERT_EQ(clean.out, done);
    int faulted = 0, failed = 0, closes = 0;
    for (const zntest::FaultKind& kind : kinds) {
      for (long n = 1;; ++n) {
        const std::string where = "write " + std::to_string(n) + (kind.onward ? " and on" : "") + " failing with " +
                                  std::strerror(kind.error);
        SCOPED_TRACE(where);
        ASSERT_LT(n, 200);
        reset();
        fio::Fault f{fio::kWrite, files, n, kind.error};
        f.onward = kind.onward;
        const Ran r = run(c.args, &f);
        const std::string now = state();
        if (r.injected == 0) {
          // the call completed before write n: done as without a fault
          EXPECT_EQ(r.code, 0) << r.err;
          EXPECT_EQ(r.out, done);
          EXPECT_EQ(now, after);
          break;
        }
        ++faulted;
        // A call not done tells the failure, naming the file. One done may
        // have passed over a failure it could do without; a failure it
        // tells (the close's) comes with the word that it is stored.
        zntest::FaultRound round;
        round.error = kind.error;
        const std::string sentence = core::P_(round.sentence());
        const std::string pre = sentence.substr(0, sentence.find('@'));
        const bool named = r.err.find(pre + dbf_) != std::string::npos || r.err.find(pre + cdx_) != std::string::npos;
        if (r.code != 0) {
          EXPECT_TRUE(named) << r.code << " " << r.out << r.err;
        } else if (!r.err.empty()) {
          EXPECT_TRUE(named) << r.out << r.err;
          EXPECT_NE(r.err.find(deleting ? "Usunięcie zapisano" : "Wpis zapisano"), std::string::npos) << r.out << r.err;
          ++closes;
        }
        if (deleting) {
          // the count is what is gone; all of it, exactly when the code is 0
          const long gone = entries(before) - entries(now);
          if (r.out.empty()) {
            EXPECT_EQ(r.code, 6) << r.err;
            EXPECT_EQ(now, before);
          } else {
            EXPECT_EQ(r.out, std::to_string(gone) + "\n") << r.err;
            EXPECT_EQ(r.code, now == after ? 0 : 1) << r.out << r.err;
          }
          failed += now == after ? 0 : 1;
        } else if (r.out == "T\n") {
          EXPECT_EQ(r.code, 0) << r.err;
          EXPECT_EQ(now, after) << r.err;
        } else {
          ++failed;
          EXPECT_EQ(r.out, "F\n") << r.err;
          EXPECT_EQ(now, before) << r.err;
          // the register could not be written (1), or not even opened (6)
          EXPECT_TRUE(r.code == 1 || (r.code == 6 && r.err.find("otworzy") != std::string::npos))
              << r.code << " " << r.err;
        }
        if (HasFailure()) return;
      }
    }
    EXPECT_GT(faulted, 0);
    EXPECT_GT(failed, 0);
    EXPECT_GT(closes, 0);
  }
}

}  // namespace
