// The archive run killed at every point where it has changed a file: another
// process of the program runs it and dies there; the next run finds every
// entry in the register or in the archive, once.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "archive_fixture.hpp"
#include "shell/startup.hpp"

namespace {

using namespace archtest;

class ArchiveKill : public testkit::ZuntaTest {};

// Runs the archive of employees 1 and 2 in a child process killed at its
// n-th durable step; true when the run ended before reaching it.
bool runKilledAt(const std::filesystem::path& root, long n) {
  const pid_t kid = ::fork();
  if (kid == 0) {
    int code = 3;
    try {
      auto program = testkit::makeProgram(root);
      vars::Store::Frame frame(program->runtime().vars());
      context::App& app = program->app();
      shell::prepareRun(app);
      if (!app.rt.OPEN_SET_(kTables, kShares)) ::_exit(4);
      long step = 0;
      auto point = [&] {
        if (++step == n) ::raise(SIGKILL);
      };
      for (int e : {1, 2})
        if (worktime::archiveEmployee(app, nr(e), 2025, point) != worktime::MoveResult::Moved) ::_exit(5);
      code = 0;
    } catch (...) {
    }
    ::_exit(code);
  }
  int st = 0;
  if (::waitpid(kid, &st, 0) != kid) return true;
  if (WIFSIGNALED(st)) return false;
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "step " << n << ", status " << st;
  return true;
}

TEST_F(ArchiveKill, AKillAtAnyPointLosesAndDuplicatesNothing) {
  long killed = 0;
  for (long n = 1; n < 200; ++n) {
    ASSERT_TRUE(rt().OPEN_SET_(kTables, kShares));
    seed(app().ws);
    rt().CLOSE_SET_("MAIN");
    const bool finished = runKilledAt(root, n);
    ASSERT_TRUE(rt().OPEN_SET_(kTables, kShares));
    const bool leftHalfDone = worktime::recoverArchive(app());
    if (finished) { EXPECT_FALSE(leftHalfDone); }
    expectWhole(app().ws, "killed at step " + std::to_string(n));
    // the run after the kill archives the rest
    std::string w1, w2;
    worktime::archiveEmployee(app(), nr(1), 2025, {}, &w1);
    worktime::archiveEmployee(app(), nr(2), 2025, {}, &w2);
    EXPECT_EQ(rows(*app().ws.find("CZAS_PA")).size(), 5u) << "step " << n << ": " << w1 << " " << w2;
    expectWhole(app().ws, "rerun after step " + std::to_string(n));
    rt().CLOSE_SET_("MAIN");
    if (finished || HasFailure()) break;
    ++killed;
  }
  EXPECT_GT(killed, 10);
}

}  // namespace
