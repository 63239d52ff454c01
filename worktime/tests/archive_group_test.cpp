// The archive's move of an employee is whole or absent to every station:
// killed at each of its file calls beside a station that had the tables
// open all along, and failing at each call (once, a full disk from there
// on, a device gone from there on). The station, and then a fresh open in
// another process, find the move done or not done, never half; a change
// the station makes after it to one of the move's records is kept; told
// moved means moved, told failed means nothing moved.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive_fixture.hpp"
#include "core/file_io.hpp"
#include "shell/startup.hpp"
#include "zntest/child_process.hpp"
#include "zntest/child_station.hpp"
#include "zntest/fault_loop.hpp"
#include "zntest/kill_rounds.hpp"

namespace {

using namespace archtest;

constexpr const char* kSet = "CZAS_P | CZAS_PA | KONTR_KD";


// A fresh open of the three tables in another process: its moveView().
std::string fresh(const std::filesystem::path& root) {
  return zntest::answerOf([&] {
    auto rt = testkit::stationRuntime(root, kSet, "SSS");
    return moveView(rt->workspace());
  });
}

// About 40 calls spread over all, and every one of the last 24 (the done
// mark and what follows it).
std::vector<long> killPoints(long calls) {
  std::vector<long> out;
  const long stride = std::max(1L, calls / 40);
  for (long k = 1; k <= calls; k += stride) out.push_back(k);
  for (long k = std::max(1L, calls - 23); k <= calls; ++k)
    if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
  std::sort(out.begin(), out.end());
  return out;
}

class ArchiveGroup : public testkit::ZuntaTest {
protected:
  // The seeds in place, every table closed, and no journal an earlier
  // round left (one of a group done, its tables' flags cleared, goes only
  // at the next group, whose calls it would add to).
  void reseed() {
    if (app().ws.find("MAIN")) rt().CLOSE_SET_("MAIN");
    ASSERT_TRUE(rt().OPEN_SET_(kTables, kShares));
    seed(app().ws);
    rt().CLOSE_SET_("MAIN");
    for (const auto& f : std::filesystem::directory_iterator(root / "zunta"))
      if (f.path().extension() == ".jrn") std::filesystem::remove(f.path());
  }

  // Employee 1's move up to 2025 in another process, its tables open
  // shared (beside a station), under `fault` once the tables are open. The
  // calls counted when it ran to its end; -1 when it was killed, -2 when
  // the move did not say Moved.
  long move(core::fio::Fault fault) {
    int fds[2];
    if (::pipe(fds) != 0) return -3;
    fault.path = root.string() + "/*";
    const pid_t pid = zntest::startChild([&] {
      ::close(fds[0]);
      long calls = -2;
      auto program = testkit::makeProgram(root);
      vars::Store::Frame frame(program->runtime().vars());
      context::App& app = program->app();
      shell::prepareRun(app);
      if (app.rt.OPEN_SET_(kTables, "SSSSS")) {
        core::fio::FaultScope scope(fault);
        if (worktime::archiveEmployee(app, nr(1), 2025) == worktime::MoveResult::Moved) calls = scope.calls();
      }
      (void)!::write(fds[1], &calls, sizeof calls);
    });
    ::close(fds[1]);
    long calls = -1;
    if (::read(fds[0], &calls, sizeof calls) != sizeof calls) calls = -1;
    ::close(fds[0]);
    const int st = zntest::waitChild(pid);
    if (WIFSIGNALED(st)) return -1;
    return calls;
  }
};

// A station with the three tables open shared from its start: 'v' its
// moveView's letter, 'c' the remarks of the entry of 5 March 2025 changed
// (remarkOn5March's answer), 'r' the remarks as it reads them, first letter.
zntest::ChildStation::Answer station(const std::filesystem::path& root) {
  auto rt = testkit::stationRuntime(root, kSet, "SSS");
  return [rt](char c) -> char {
    try {
      dbf::Workspace& ws = rt->workspace();
      if (c == 'v') return moveView(ws)[0];
      if (c == 'c') return remarkOn5March(ws, "stacja");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "station: %s\n", e.what());
    }
    return '!';
  };
}

// Killed at each of its file calls, beside a station that had the tables
// open from before: the station reads the move whole or absent (whole when
// the kill missed a run of fewer calls, told moved), then changes the
// remarks of one of its entries; a fresh open finds the same with the
// station's change.
TEST_F(ArchiveGroup, KilledAtEveryCallBesideAStationKeptOpen) {
  reseed();
  core::fio::Fault counting{core::fio::kAnyOp, {}, -1};
  const long calls = move(counting);
  ASSERT_GT(calls, 10);
  ASSERT_EQ(fresh(root), "a zmiana ranna");
  zntest::KillRounds rounds;
  for (long k : killPoints(calls)) {
    SCOPED_TRACE("killed at call " + std::to_string(k) + " of " + std::to_string(calls));
    reseed();
    zntest::ChildStation s([this] { return station(root); });
    ASSERT_EQ(s.send('v'), 'b');
    core::fio::Fault kill{core::fio::kAnyOp, {}, k};
    kill.kill = true;
    const long ran = move(kill);
    ASSERT_TRUE(ran == -1 || ran >= 0) << "the move ran to its end without moving";
    const char seen = s.send('v');
    ASSERT_TRUE(seen == 'a' || seen == 'b') << "the station read " << seen;
    if (ran >= 0) EXPECT_EQ(seen, 'a') << "told moved";
    rounds.found(seen == 'a');
    ASSERT_EQ(s.send('c'), 'y');
    EXPECT_EQ(fresh(root), std::string(1, seen) + " stacja");
  }
  rounds.expectBoth();
}

// A move failing at each of its file calls (once, a full disk from there
// on, a device gone from there on): told moved, a fresh open finds every
// entry in the archive; told failed (in the standard message of the fault),
// finds every entry in the register with its control records.
TEST_F(ArchiveGroup, ToldMovedIsMovedAndToldFailedIsNothing) {
  const std::string data = root.string() + "/*";
  auto reset = [&] {
    reseed();
    ASSERT_TRUE(rt().OPEN_SET_(kTables, "SSSSS"));
  };
  reset();
  std::string why;
  worktime::MoveResult result = worktime::MoveResult::Nothing;
  auto run = [&] {
    why.clear();
    result = worktime::archiveEmployee(app(), nr(1), 2025, {}, &why);
  };
  const long n = zntest::countCalls(data, run);
  ASSERT_EQ(result, worktime::MoveResult::Moved);
  int failed = 0, moved = 0;
  zntest::eachFailingCall(
      data, n, reset, run,
      [&](const zntest::FaultRound& r) {
        // a release the system refused keeps its lock until the file is
        // closed (where it falls moves with the share's timing)
        if (r.release) rt().CLOSE_SET_("MAIN");
        const std::string seen = fresh(root);
        if (result == worktime::MoveResult::Moved) {
          ++moved;
          EXPECT_EQ(seen, "a zmiana ranna");
        } else {
          ++failed;
          EXPECT_EQ(result, worktime::MoveResult::Failed);
          EXPECT_TRUE(r.toldIn(why)) << why << "\nexpected: " << r.told << "\nlater: " << ::testing::PrintToString(r.laterFiles);
          EXPECT_EQ(seen, "b zmiana ranna");
        }
      },
      {std::begin(zntest::kEachFaultFullDiskAndDeadDevice), std::end(zntest::kEachFaultFullDiskAndDeadDevice)});
  EXPECT_GT(failed, 0);
  EXPECT_GT(moved, 0);
}

}  // namespace
