// Several real processes on one table: concurrent appends and key changes,
// and a writer killed in the middle of its work.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <thread>
#include <tuple>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/workspace.hpp"
#include "index/index_file.hpp"
#include "testutil.hpp"
#include "zntest/child_process.hpp"
#include "zntest/child_station.hpp"

using core::Value;
using dbf::Area;
using dbf::Share;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kAppends = 1500;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kAppends = 1500;
#else
constexpr int kAppends = 5000;
#endif
#else
constexpr int kAppends = 5000;
#endif
constexpr int kProcs = 4;

std::string payload(int p, int i) {
  char b[32];
  std::snprintf(b, sizeof b, "%c%08d", 'A' + p, i);
  return std::string(b) + std::string(11, static_cast<char>('A' + p));
}
std::string baseKey(int p, int i) {
  char b[16];
  std::snprintf(b, sizeof b, "%d%07d", p, (i * 7919) % 1000003);
  return b;
}

class ProcessTest : public dbftest::TempDir {
protected:
  // The table with its two tags and, when asked, `rows` records of process
  // `proc`'s keys and payloads.
  std::string makeTable(int rows = 0, int proc = 0) {
    const auto p = path("shared.dbf");
    dbf::Table::create(p, {{"KOD", 'C', 8, 0}, {"PROC", 'N', 2, 0}, {"NR", 'N', 8, 0}, {"VAL", 'C', 20, 0}});
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Exclusive);
    a.indexOn("KOD", "KOD");
    a.indexOn("VAL", "VAL+KOD");
    for (int i = 0; i < rows; ++i) {
      a.appendBlank();
      a.put("KOD", Value(baseKey(proc, i)));
      a.put("VAL", Value(payload(proc, i)));
    }
    return p;
  }

  // Child body: appends and changes the key of an earlier own record.
  static void writer(const std::string& p, int proc, int count) {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Shared);
    a.setOrder(1);
    std::vector<std::uint32_t> mine;
    for (int i = 0; count < 0 || i < count; ++i) {
      a.appendBlank();
      a.put("KOD", Value(baseKey(proc, i)));
      a.put("PROC", Value(proc));
      a.put("NR", Value(i));
      a.put("VAL", Value(payload(proc, i)));
      a.commit();
      mine.push_back(a.recno());
      if (i % 10 == 9) {
        std::uint32_t r = mine[static_cast<std::size_t>(i - 5)];
        while (!a.lock(r)) std::this_thread::yield();
        a.goTo(r);
        a.put("KOD", Value(std::string("u").append(a.get("KOD").str().substr(1))));
        a.unlockAll();
      }
      if (i % 100 == 0) a.skip(1);  // walk in key order from time to time
    }
    ws.closeAll();
  }

  // Waits until the table file holds at least n records beyond `from` bytes.
  static void waitForGrowth(const std::string& p, std::uint64_t from, int n) {
    for (int i = 0; i < 3000; ++i) {
      if (std::filesystem::file_size(p) >= from + static_cast<std::uint64_t>(n) * 40) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  static pid_t spawn(const std::string& p, int proc, int count) {
    return zntest::startChild([&] { writer(p, proc, count); });
  }

  // The body of ReaderWalkingSeesEveryChangeAtItsNextMove on the table p.
  void walkWhileAnotherChanges(const std::string& p);

  // Every order walks exactly the visible records in key order and its key
  // count agrees.
  static void expectOrdersConsistent(Area& a) {
    std::vector<std::pair<std::string, std::uint32_t>> kod, val;
    a.setOrder(0);
    for (a.goTop(); !a.eof(); a.skip()) {
      kod.emplace_back(a.get("KOD").str(), a.recno());
      val.emplace_back(a.get("VAL").str() + a.get("KOD").str(), a.recno());
    }
    std::sort(kod.begin(), kod.end());
    std::sort(val.begin(), val.end());
    for (int order : {1, 2}) {
      a.setOrder(order);
      std::vector<std::pair<std::string, std::uint32_t>> got;
      for (a.goTop(); !a.eof(); a.skip())
        got.emplace_back(order == 1 ? a.get("KOD").str() : a.get("VAL").str() + a.get("KOD").str(), a.recno());
      EXPECT_EQ(got == (order == 1 ? kod : val), true) << "order " << order;
      EXPECT_EQ(a.keyCount(), kod.size());
    }
  }
};

TEST_F(ProcessTest, ConcurrentAppendsAndKeyChanges) {
  const auto p = makeTable();
  std::vector<pid_t> kids;
  for (int i = 0; i < kProcs; ++i) kids.push_back(spawn(p, i, kAppends));
  for (pid_t k : kids) {
    const int st = zntest::waitChild(k);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
  }
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(p, "", Share::Shared);
  EXPECT_FALSE(a.table().recovered());
  ASSERT_EQ(a.recCount(), static_cast<std::uint32_t>(kProcs * kAppends));
  std::map<std::pair<int, int>, int> seen;
  for (a.goTop(); !a.eof(); a.skip()) {
    int proc = static_cast<int>(a.get("PROC").num()), nr = static_cast<int>(a.get("NR").num());
    ++seen[{proc, nr}];
    ASSERT_EQ(a.get("VAL").str(), payload(proc, nr)) << a.recno();
    std::string want = baseKey(proc, nr);
    if (nr % 10 == 4 && nr + 5 < kAppends) want[0] = 'u';
    ASSERT_EQ(a.get("KOD").str(), want) << a.recno();
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kProcs * kAppends));
  for (auto& [k, n] : seen) ASSERT_EQ(n, 1) << k.first << "/" << k.second;
  expectOrdersConsistent(a);
}

TEST_F(ProcessTest, WriterKilledMidWrite) {
  const auto p = makeTable();
  for (int round = 0; round < 3; ++round) {
    const auto before = std::filesystem::file_size(p);
    pid_t kid = spawn(p, round, -1);
    waitForGrowth(p, before, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(7 * round));
    ::kill(kid, SIGKILL);
    const int st = zntest::waitChild(kid);
    ASSERT_TRUE(WIFSIGNALED(st));
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Shared);
    EXPECT_TRUE(a.table().recovered());
    const std::uint64_t size = std::filesystem::file_size(p);
    EXPECT_EQ(size, a.table().headerLength() + std::uint64_t{a.recCount()} * a.table().recordLength() + 1);
    EXPECT_GT(a.recCount(), 0u);
    expectOrdersConsistent(a);
  }
}

TEST_F(ProcessTest, SurvivorGoesOnAfterAWriterIsKilled) {
  const auto p = makeTable();
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(p, "", Share::Shared);
  for (int round = 0; round < 3; ++round) {
    const auto before = std::filesystem::file_size(p);
    pid_t kid = spawn(p, round, -1);
    waitForGrowth(p, before, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * round));
    ::kill(kid, SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(zntest::waitChild(kid)));
    a.appendBlank();
    a.put("KOD", Value("survivor"));
    a.put("VAL", Value(std::to_string(round)));
    a.unlockAll();
    expectOrdersConsistent(a);
  }
}

// A reader walks in key order while another process appends, changes keys and
// other fields and deletes, one change per step, in step through pipes: each
// step of the reader lands on the record a walk of a fresh open puts after
// the reader's last one, with that record's current contents. Also with the
// files taken for a network share's, where the reader keeps records and
// index pages between its looks.
TEST_F(ProcessTest, ReaderWalkingSeesEveryChangeAtItsNextMove) {
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "kept" : "as the file system is");
    std::optional<core::fio::FaultScope> net;
    if (remote) net.emplace(core::fio::Fault{core::fio::kAnyOp, dir_.string() + "/*", -1, EIO, false, false, true});
    walkWhileAnotherChanges(path(remote ? "walk1.dbf" : "walk0.dbf"));
    if (HasFatalFailure()) return;
  }
}

void ProcessTest::walkWhileAnotherChanges(const std::string& p) {
  constexpr int kFirst = 150, kSteps = 300;
  auto keyOf = [](unsigned v) {
    char b[48];
    std::snprintf(b, sizeof b, "%040u", v % 1000);
    return std::string(b);
  };
  dbf::Table::create(p, {{"KEY", 'C', 40, 0}, {"TXT", 'C', 12, 0}});
  {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Exclusive);
    for (int i = 0; i < kFirst; ++i) {
      a.appendBlank();
      a.put("KEY", Value(keyOf(static_cast<unsigned>(i) * 37)));
      a.put("TXT", Value("first"));
    }
    a.indexOn("KEY", "KEY");  // about 90 keys a page: several pages
  }
  int go[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t kid = ::fork();
  if (kid == 0) {
    ::close(go[1]);
    ::close(done[0]);
    int rc = 0;
    try {
      dbftest::FieldWorkspace ws;
      Area& a = ws.open(p, "", Share::Shared);
      std::vector<std::uint32_t> live;
      for (std::uint32_t r = 1; r <= kFirst; ++r) live.push_back(r);
      unsigned seed = 5;
      auto rnd = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
      char c;
      for (int step = 0; ::read(go[0], &c, 1) == 1 && c == 's'; ++step) {
        const std::size_t pick = rnd() % live.size();
        const std::uint32_t r = live[pick];
        switch (step % 5) {
          case 0:
            a.appendBlank();
            a.put("KEY", Value(keyOf(rnd())));
            a.put("TXT", Value("new " + std::to_string(step)));
            a.commit();
            live.push_back(a.recno());
            break;
          case 1:  // a new key
          case 3:  // another text, same key
            if (!a.lock(r)) throw std::runtime_error("lock");
            a.goTo(r);
            if (step % 5 == 1) a.put("KEY", Value(keyOf(rnd())));
            else a.put("TXT", Value("text " + std::to_string(step)));
            a.commit();
            break;
          case 2:
            if (!a.lock(r)) throw std::runtime_error("lock");
            a.goTo(r);
            a.deleteRecord();
            a.commit();
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(pick));
            break;
          default:  // nothing changes
            break;
        }
        a.unlockAll();
        if (::write(done[1], "d", 1) != 1) throw std::runtime_error("pipe");
      }
      ws.closeAll();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "writer: %s\n", e.what());
      rc = 2;
    }
    std::fflush(nullptr);
    ::_exit(rc);
  }
  ::close(go[0]);
  ::close(done[1]);

  using Entry = std::tuple<std::string, std::uint32_t, std::string>;  // key, recno, text
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(p, "", Share::Shared);
  a.setOrder(1);
  a.goTop();
  int wraps = 0;
  for (int step = 0; step < kSteps; ++step) {
    char r = 0;
    ASSERT_EQ(::write(go[1], "s", 1), 1);
    ASSERT_EQ(::read(done[0], &r, 1), 1);
    std::vector<Entry> now;
    {
      dbftest::FieldWorkspace fresh;
      Area& f = fresh.open(p, "", Share::Shared);
      f.setOrder(1);
      for (f.goTop(); !f.eof(); f.skip()) now.emplace_back(f.get("KEY").str(), f.recno(), f.get("TXT").str());
    }
    auto want = now.begin();
    if (a.eof()) {
      a.goTop();
      ++wraps;
    } else {
      Entry at{a.get("KEY").str(), a.recno(), ""};
      want = std::upper_bound(now.begin(), now.end(), at, [](const Entry& x, const Entry& y) {
        return std::tie(std::get<0>(x), std::get<1>(x)) < std::tie(std::get<0>(y), std::get<1>(y));
      });
      a.skip();
    }
    ASSERT_EQ(a.eof(), want == now.end()) << "step " << step;
    if (a.eof()) continue;
    ASSERT_EQ(Entry(a.get("KEY").str(), a.recno(), a.get("TXT").str()), *want) << "step " << step;
  }
  ASSERT_EQ(::write(go[1], "q", 1), 1);
  ::close(go[1]);
  ::close(done[0]);
  int st = 0;
  ASSERT_EQ(::waitpid(kid, &st, 0), kid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
  EXPECT_GT(wraps, 0);
}

TEST_F(ProcessTest, ExclusiveOpenRefusedWhileAnotherProcessHasTheTable) {
  const auto p = makeTable();
  dbftest::FieldWorkspace ws;
  {
    zntest::ChildStation other(dbftest::holder(p));
    ASSERT_TRUE(other.ask('?'));
    try {
      ws.open(p, "", Share::Exclusive);
      ADD_FAILURE() << "exclusive open while another process has the table";
    } catch (const core::Error& e) {
      EXPECT_EQ(e.kind(), core::ErrorKind::Lock);
    }
    Area& a = ws.open(p, "", Share::Shared);  // shared is fine
    ws.close(a.number());
  }
  EXPECT_NO_THROW(ws.open(p, "", Share::Exclusive));
}

// A record entered while another process holds the table lock for a moment
// is written once the lock is let go, not refused at its commit.
TEST_F(ProcessTest, ANewRecordWaitsForAPeersBriefTableLock) {
  const auto p = makeTable(3, 0);
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(p, "", Share::Shared);
  a.appendBlank();
  a.put("KOD", Value("nowy0001"));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t kid = zntest::startChild([&] {
    dbftest::FieldWorkspace other;
    Area& b = other.open(p, "", Share::Shared);
    if (!b.lockFile()) ::_exit(3);
    if (::write(ready[1], "l", 1) != 1) ::_exit(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    b.unlockAll();
    other.closeAll();
  });
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_NO_THROW(a.commit());
  EXPECT_EQ(zntest::waitChild(kid), 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(a.recno(), 4u);
  a.setOrder(1);
  EXPECT_TRUE(a.seek(Value("nowy0001")));
}

// A process killed between the first change of the table's index and its
// commit: the index is marked as in a change on disk, its lock free.
void leaveIndexMidChange(const std::string& table) {
  const std::string cdx = table.substr(0, table.size() - 4) + ".cdx";
  const int st = zntest::runChild([&] {
    auto f = idx::IndexFile::open(cdx);
    auto wl = f->write_lock();
    f->tag("KOD").insert("zzzzzzzz", 999999);
    ::raise(SIGKILL);
  });
  ASSERT_TRUE(WIFSIGNALED(st)) << "status " << st;
  EXPECT_THROW(idx::IndexFile::open(cdx), idx::DamagedError);
}

// A writer of the table killed between its first index change and its
// commit, the index marked as in a change on disk and its lock free: after
// one key change (the table's stamp moved first, as every writer of the
// table's indexes does), or inside a shared bulk section after a few key
// changes, made through the engine.
enum class Left { KeyChange, BulkSection };
void leaveIndexMidChange(const std::string& table, Left way) {
  const std::string cdx = table.substr(0, table.size() - 4) + ".cdx";
  const int st = zntest::runChild([&] {
    if (way == Left::KeyChange) {
      auto t = dbf::Table::open(table, Share::Shared);
      auto f = idx::IndexFile::open(cdx);
      auto wl = f->write_lock();
      t->beginChange();
      f->tag("KOD").insert("zzzzzzzz", 999999);
      ::raise(SIGKILL);
    }
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(table, "", Share::Shared);
    a.setOrder(1);
    if (!a.beginBulk()) ::_exit(3);
    for (std::uint32_t r : {2u, 4u, 6u}) {
      a.goTo(r);
      a.put("KOD", Value("zzzzzzzz"));
      a.commit();
    }
    ::raise(SIGKILL);
  });
  ASSERT_TRUE(WIFSIGNALED(st)) << "status " << st;
  EXPECT_THROW(idx::IndexFile::open(cdx), idx::DamagedError);
}

// A process that had the table open before another died in the middle of an
// index change goes on with whatever it does next: the index is rebuilt in
// place, under its write lock, and agrees with the table. Also with the
// files taken for a network share's, where the survivor keeps records and
// index pages between its looks.
TEST_F(ProcessTest, SurvivorRepairsAnIndexLeftMidChangeAndGoesOn) {
  const auto p = makeTable(40, 0);
  struct Case {
    const char* what;
    std::function<void(Area&)> op;
  } cases[] = {
      {"append", [](Area& a) { a.appendBlank(); a.put("KOD", Value("new")); a.unlockAll(); }},
      {"key change", [](Area& a) { a.goTo(3); ASSERT_TRUE(a.lock()); a.put("KOD", Value("changed")); a.unlockAll(); }},
      {"delete", [](Area& a) { a.goTo(5); ASSERT_TRUE(a.lock()); a.deleteRecord(); a.unlockAll(); }},
      {"seek", [](Area& a) { EXPECT_TRUE(a.seek(Value(baseKey(0, 7)))); }},
      {"walk", [](Area& a) { a.goTop(); a.skip(3); EXPECT_FALSE(a.eof()); }},
      {"key count", [](Area& a) { EXPECT_GT(a.keyCount(), 0u); }},
      {"bulk", [](Area& a) {
         ASSERT_TRUE(a.beginBulk());
         a.appendBlank();
         a.put("KOD", Value("bulk"));
         a.unlockAll();
       }},
  };
  for (const bool remote : {false, true}) {
    std::optional<core::fio::FaultScope> net;
    if (remote) net.emplace(core::fio::Fault{core::fio::kAnyOp, dir_.string() + "/*", -1, EIO, false, false, true});
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Shared);
    a.setOrder(1);
    for (const Left way : {Left::KeyChange, Left::BulkSection}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (way == Left::KeyChange ? ", after a key change" : ", in a bulk section") +
                     (remote ? ", kept" : ""));
        a.goTop();
        leaveIndexMidChange(p, way);
        ASSERT_NO_THROW(c.op(a));
        EXPECT_FALSE(a.seek(Value("zzzzzzzz")));
        expectOrdersConsistent(a);
        EXPECT_NO_THROW(idx::IndexFile::open(p.substr(0, p.size() - 4) + ".cdx"));
        a.setOrder(1);
      }
    }
  }
}

// The cdx lock calls and the table writes of a trace, as "w", "u" and "T".
std::string lockedWrites(const std::string& trace, const std::string& table) {
  const std::string cdx = table.substr(0, table.size() - 4) + ".cdx";
  std::string out;
  std::size_t at = 0;
  while (at < trace.size()) {
    std::size_t nl = trace.find('\n', at);
    const std::string line = trace.substr(at, nl - at);
    at = nl + 1;
    if (line == "lock " + cdx + " w") out += 'w';
    else if (line == "lock " + cdx + " u") out += 'u';
    else if (line == "write " + table) out += 'T';
    else if (line == "write " + cdx) out += 'i';
  }
  return out;
}

// A change committed into an index left mid-change is written to the table
// under the index's write lock, with the rebuild, so that no other process
// sees the record before its keys.
TEST_F(ProcessTest, CommitIntoAnIndexLeftMidChangeWritesUnderTheIndexLock) {
  const auto p = makeTable();
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(p, "", Share::Shared);
  a.appendBlank();
  a.put("KOD", Value("first"));
  a.unlockAll();
  leaveIndexMidChange(p);
  ASSERT_TRUE(a.lock());
  a.put("KOD", Value("second"));
  std::string trace;
  {
    core::fio::FaultScope f({core::fio::kLock | core::fio::kWrite, "", -1, 0, true});
    a.unlockAll();
    trace = f.trace();
  }
  std::string seq = lockedWrites(trace, p);
  seq.erase(std::remove(seq.begin(), seq.end(), 'i'), seq.end());
  // the record between the two writes of the change stamp
  EXPECT_EQ(seq, "wTTTu") << trace;
  expectOrdersConsistent(a);
  a.setOrder(1);
  EXPECT_TRUE(a.seek(Value("second")));
}

// The number of w..u spans of a trace that write the index; -1 when an index
// write lies outside every span.
int indexWritingSpans(const std::string& trace, const std::string& table) {
  int spans = 0;
  bool inSpan = false, wrote = false;
  for (char c : lockedWrites(trace, table)) {
    if (c == 'w') inSpan = true, wrote = false;
    else if (c == 'u') spans += inSpan && wrote, inSpan = false;
    else if (c == 'i') {
      if (!inSpan) return -1;
      wrote = true;
    }
  }
  return spans;
}

// A process opening the table while its index is left mid-change empties and
// builds it under one hold of the write lock: nobody sees it empty between.
TEST_F(ProcessTest, OpenRepairsAnIndexLeftMidChangeUnderOneLock) {
  const auto p = makeTable();
  dbftest::FieldWorkspace first;
  Area& a = first.open(p, "", Share::Shared);
  for (int i = 0; i < 20; ++i) {
    a.appendBlank();
    a.put("KOD", Value(baseKey(1, i)));
  }
  a.unlockAll();
  leaveIndexMidChange(p);
  dbftest::FieldWorkspace ws;
  std::string trace;
  {
    core::fio::FaultScope f({core::fio::kLock | core::fio::kWrite, "", -1, 0, true});
    ws.open(p, "", Share::Shared);
    trace = f.trace();
  }
  // every index write inside one w..u span
  EXPECT_EQ(indexWritingSpans(trace, p), 1) << trace;
  expectOrdersConsistent(ws.select(1));
  expectOrdersConsistent(a);
}

// Another process holding the table while its index header gets damaged goes
// on with the same orders, whether it meets the damage itself or another
// process rebuilds the index at its open: the index is rebuilt in place, every
// tag kept, under one hold of the write lock.
TEST_F(ProcessTest, DamagedIndexHeaderIsRebuiltInPlaceForOtherHolders) {
  constexpr int kRows = 60;
  const auto p = makeTable(kRows, 2);
  const std::string cdx = p.substr(0, p.size() - 4) + ".cdx";
  // The holder seeks every row by both orders ('s') or appends one ('a').
  zntest::ChildStation holder([&] {
    auto ws = std::make_shared<dbftest::FieldWorkspace>();
    Area* a = &ws->open(p, "", Share::Shared);
    auto added = std::make_shared<int>(0);
    return [ws, a, added](char c) -> char {
      try {
        if (c == 'a') {
          a->appendBlank();
          a->put("KOD", Value("h" + std::to_string(++*added)));
          a->put("VAL", Value("held"));
          a->unlockAll();
          return 'y';
        }
        for (int i = 0; i < kRows; ++i) {
          a->setOrder(1);
          if (!a->seek(Value(baseKey(2, i)))) return 'n';
          a->setOrder(2);
          if (!a->seek(Value(payload(2, i) + baseKey(2, i)))) return 'n';
        }
        for (int order : {1, 2}) {
          a->setOrder(order);
          int n = 0;
          for (a->goTop(); !a->eof(); a->skip()) ++n;
          if (n != kRows + *added) return 'n';
        }
        return 'y';
      } catch (const std::exception& e) {
        std::fprintf(stderr, "holder: %s\n", e.what());
        return 'e';
      }
    };
  });
  ASSERT_TRUE(holder.ask('s'));
  auto damage = [&](std::size_t at) {
    std::fstream f(cdx, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(static_cast<std::streamoff>(at));
    const char c = static_cast<char>(f.get() ^ 0x10);
    f.seekp(static_cast<std::streamoff>(at));
    f.put(c);
  };
  struct Case {
    const char* what;
    std::size_t at;
    bool holderFirst;  // the holder meets the damage before anyone opens
  } cases[] = {
      {"page count", 17, false},
      {"tag directory", 128 + 16, false},
      {"unused header bytes", 3000, false},
      {"change counter", 24, true},
      {"magic", 2, true},
  };
  int appended = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    damage(c.at);
    if (c.holderFirst) {
      EXPECT_EQ(holder.send('s'), 'y');
    }
    dbftest::FieldWorkspace ws;
    std::string trace;
    {
      core::fio::FaultScope f({core::fio::kLock | core::fio::kWrite, "", -1, 0, true});
      ws.open(p, "", Share::Shared);
      trace = f.trace();
    }
    Area& a = ws.select(1);
    EXPECT_EQ(a.orderCount(), 2);
    if (!c.holderFirst) {
      EXPECT_NE(a.indexRepair().find(".cdx"), std::string::npos) << a.indexRepair();
      EXPECT_EQ(indexWritingSpans(trace, p), 1) << trace;
    }
    EXPECT_EQ(holder.send('s'), 'y');
    ASSERT_EQ(holder.send('a'), 'y');
    ++appended;
    a.setOrder(1);
    EXPECT_TRUE(a.seek(Value("h" + std::to_string(appended))));
    expectOrdersConsistent(a);
    EXPECT_NO_THROW(idx::IndexFile::open(cdx)->validate());
  }
}

}  // namespace
