// Rebuilding a shared table's index: the records are read in runs, and other
// processes opening the index wait for a rebuild that goes on, not for one
// whose process stopped.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <algorithm>
#include <vector>
#include <string>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/workspace.hpp"
#include "index/index_file.hpp"
#include "testutil.hpp"
#include "zntest/child_process.hpp"
#include "zntest/child_station.hpp"
#include "zntest/expr_runtime.hpp"

using core::Value;
using dbf::Area;
using dbf::Share;

namespace {

std::string key(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "K%07d", i);
  return b;
}

class RebuildTest : public dbftest::TempDir {
protected:
  // KOD (order 1) and VAL+KOD (order 2, of records with NR below rows/2);
  // every tenth record deleted; PAD widens the records.
  std::string makeTable(int rows, int padLen = 1) {
    const auto p = path("rb.dbf");
    dbf::Table::create(p, {{"KOD", 'C', 8, 0}, {"NR", 'N', 8, 0}, {"VAL", 'C', 20, 0}, {"PAD", 'C', padLen, 0}});
    zntest::ExprRuntime rt;
    Area& a = rt.ws.open(p, "", Share::Exclusive);
    for (int i = 0; i < rows; ++i) {
      a.appendBlank();
      a.put("KOD", Value(key((i * 7919) % rows)));
      a.put("NR", Value(i));
      a.put("VAL", Value("v" + std::to_string(i % 97)));
      if (i % 10 == 3) a.deleteRecord();
    }
    a.indexOn("KOD", "KOD");
    a.indexOn("VAL", "VAL+KOD", "NR < " + std::to_string(rows / 2));
    rt.ws.closeAll();
    return p;
  }

  std::string cdx() const { return path("rb.cdx"); }

  // A process killed in the middle of a change of the index.
  void leaveIndexMidChange() {
    const int st = zntest::runChild([&] {
      auto f = idx::IndexFile::open(cdx());
      auto wl = f->write_lock();
      f->tag("KOD").insert("zzzzzzzz", 999999);
      ::raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(st)) << "status " << st;
    ASSERT_THROW(idx::IndexFile::open(cdx()), idx::DamagedError);
  }

  // Every order holds the live records it should, in key order.
  static void expectOrdersMatchTheTable(Area& a, int rows) {
    std::vector<std::pair<std::string, std::uint32_t>> kod, val;
    a.setOrder(0);
    for (a.goTop(); !a.eof(); a.skip()) {
      kod.emplace_back(a.get("KOD").str(), a.recno());
      if (a.get("NR").num() < rows / 2) val.emplace_back(a.get("VAL").str() + a.get("KOD").str(), a.recno());
    }
    std::sort(kod.begin(), kod.end());
    std::sort(val.begin(), val.end());
    for (int order : {1, 2}) {
      a.setOrder(order);
      std::vector<std::pair<std::string, std::uint32_t>> got;
      for (a.goTop(); !a.eof(); a.skip())
        got.emplace_back(order == 1 ? a.get("KOD").str() : a.get("VAL").str() + a.get("KOD").str(), a.recno());
      EXPECT_TRUE(got == (order == 1 ? kod : val)) << "order " << order;
      EXPECT_EQ(a.keyCount(), got.size()) << "order " << order;
    }
    a.setOrder(0);
  }

  core::fio::Fault remote() const { return {core::fio::kAnyOp, dir_.string() + "/*", -1, EIO, false, false, true}; }
};

long opsOf(const std::function<void()>& f) {
  const core::fio::Counts before = core::fio::counts();
  f();
  return (core::fio::counts() - before).all();
}

// A rebuild costs a few file operations a run of records, never one or two a
// record: asked for, and at an open that finds the index left mid-change, on
// a network file system and on the test directory's own.
TEST_F(RebuildTest, ReadsTheRecordsInRuns) {
  constexpr int kRows = 6000;
  constexpr long kFew = 80;  // the open's own, locks, headers, stamps, page writes
  const auto p = makeTable(kRows);
  for (bool net : {true, false}) {
    SCOPED_TRACE(net ? "network" : "local");
    std::optional<core::fio::FaultScope> share;
    if (net) share.emplace(remote());
    {
      zntest::ExprRuntime rt;
      Area& a = rt.ws.open(p, "", Share::Shared);
      EXPECT_TRUE(!net || a.table().keepsRecords());
      EXPECT_LE(opsOf([&] { a.reindex(); }), kRows / 50 + kFew);
      expectOrdersMatchTheTable(a, kRows);
    }
    leaveIndexMidChange();
    zntest::ExprRuntime rt;
    Area* a = nullptr;
    EXPECT_LE(opsOf([&] { a = &rt.ws.open(p, "", Share::Shared); }), kRows / 50 + kFew);
    ASSERT_NE(a, nullptr);
    EXPECT_NO_THROW(idx::IndexFile::open(cdx())->validate());
    expectOrdersMatchTheTable(*a, kRows);
  }
}

// Rows of the wide table: records of about 1 KiB, so that its rebuild reads
// the table in 8 runs for each of its two orders.
constexpr int kWideRows = 2000;

// A station that holds the wide table open shared and, at 'r', rebuilds its
// index with the given fault in place: 'y' when the orders then agree. Any
// other command is answered 'y' (the table is open).
std::function<zntest::ChildStation::Answer()> rebuilder(const std::string& p, core::fio::Fault fault) {
  return [p, fault]() -> zntest::ChildStation::Answer {
    auto rt = std::make_shared<zntest::ExprRuntime>();
    Area* a = &rt->ws.open(p, "", Share::Shared);
    return [rt, a, fault](char c) -> char {
      if (c != 'r') return 'y';
      try {
        {
          core::fio::FaultScope slow(fault);
          a->reindex();
        }
        a->setOrder(1);
        return a->keyCount() == kWideRows - kWideRows / 10 ? 'y' : 'n';
      } catch (...) {
        return 'e';
      }
    };
  };
}

// A process opening the index while the rebuilder is at work: 0 when the
// open waited for the whole rebuild (the index sound and complete), 7 when it
// gave up with the in-use error in Polish, others for any other end. It
// signals `waiting` just before it opens.
pid_t opener(const std::string& cdx, int boundMs, zntest::Pipe& waiting) {
  return zntest::startChild([&] {
    idx::OpenOptions o;
    o.open_timeout_ms = boundMs;
    waiting.signal();
    try {
      auto f = idx::IndexFile::open(cdx, o);
      f->validate();
      ::_exit(f->tag("KOD").count() == kWideRows - kWideRows / 10 ? 0 : 4);
    } catch (const idx::LockError& e) {
      ::_exit(core::errorText(e) == "Plik " + cdx + " jest ux`ywany na innym stanowisku !" ? 7 : 8);
    } catch (const idx::DamagedError&) {
      ::_exit(5);  // opened before the rebuild took the file
    }
  });
}

// The rebuilder stops itself at its fourth read of the table (the first run
// of records, under the index's write lock); true once it has.
bool stoppedInRebuild(zntest::ChildStation& r) {
  if (!r.post('r')) return false;
  int st = 0;
  return ::waitpid(r.pid(), &st, WUNTRACED) == r.pid() && WIFSTOPPED(st);
}

// An open waits past its bound for a rebuild that keeps going: the
// rebuilder is slowed so that, once let go, it needs more than twice the
// bound to end, and the open starts before it is let go.
TEST_F(RebuildTest, AnOpenWaitsForARebuildThatGoesOn) {
  constexpr int kBoundMs = 1000;
  const auto p = makeTable(kWideRows, 1000);
  core::fio::Fault slow{core::fio::kRead, dir_.string() + "/*.dbf", 4, EIO};
  slow.stop = true;
  slow.delayUs = 120000;  // a run of records every 120 ms, 13 runs after the stop
  zntest::ChildStation r(rebuilder(p, slow));
  ASSERT_TRUE(r.ask('o'));
  leaveIndexMidChange();
  ASSERT_TRUE(stoppedInRebuild(r));
  zntest::Pipe waiting;
  const pid_t w = opener(cdx(), kBoundMs, waiting);
  ASSERT_TRUE(waiting.waitSignal());
  ::kill(r.pid(), SIGCONT);
  const int st = zntest::waitChild(w);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
  EXPECT_EQ(r.reply(), 'y');
  zntest::ExprRuntime rt;
  expectOrdersMatchTheTable(rt.ws.open(p, "", Share::Shared), kWideRows);
}

// A rebuild whose process stopped shows no progress: the open gives up at
// its bound with the in-use error, and the rebuild, let go, ends well.
TEST_F(RebuildTest, AnOpenGivesUpOnARebuildThatStopped) {
  constexpr int kBoundMs = 300;
  const auto p = makeTable(kWideRows, 1000);
  core::fio::Fault stall{core::fio::kRead, dir_.string() + "/*.dbf", 4, EIO};
  stall.stop = true;
  zntest::ChildStation r(rebuilder(p, stall));
  ASSERT_TRUE(r.ask('o'));
  leaveIndexMidChange();
  ASSERT_TRUE(stoppedInRebuild(r));
  zntest::Pipe waiting;
  const int st = zntest::waitChild(opener(cdx(), kBoundMs, waiting));
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 7) << "status " << st;
  ::kill(r.pid(), SIGCONT);
  EXPECT_EQ(r.reply(), 'y');
  EXPECT_NO_THROW(idx::IndexFile::open(cdx())->validate());
}

}  // namespace
