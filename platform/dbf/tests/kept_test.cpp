// Shared tables on a network file system: records and index pages kept in
// memory between looks, the file operations a move costs, and other
// processes' changes seen at the next move.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "dbf/workspace.hpp"
#include "testutil.hpp"
#include "zntest/child_process.hpp"
#include "zntest/child_station.hpp"

using core::Value;
using dbf::Area;
using dbf::Share;
using dbf::Workspace;

namespace {

constexpr int kRows = 2000;

std::string key(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "K%05d", i);
  return b;
}

// NR of the record whose KOD is key(k).
int nrOf(int k) {
  for (int i = 0; i < kRows; ++i)
    if ((i * 7919) % kRows == k) return i;
  return -1;
}

class KeptTest : public dbftest::TempDir {
protected:
  // KOD (order 1), VAL (order 2 on VAL+KOD), NR in no order.
  std::string makeTable(int rows) {
    const auto p = path("kept.dbf");
    dbf::Table::create(p, {{"KOD", 'C', 6, 0}, {"NR", 'N', 8, 0}, {"VAL", 'C', 20, 0}});
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Exclusive);
    a.indexOn("KOD", "KOD");
    a.indexOn("VAL", "VAL+KOD");
    for (int i = 0; i < rows; ++i) {
      a.appendBlank();
      a.put("KOD", Value(key((i * 7919) % rows)));
      a.put("NR", Value(i));
      a.put("VAL", Value("v" + std::to_string(i)));
    }
    ws.closeAll();
    return p;
  }

  // The table open shared in ws, its records and the pages of order 1 kept.
  Area& openKept(dbftest::FieldWorkspace& ws, const std::string& p) {
    Area& a = ws.open(p, "", Share::Shared);
    a.setOrder(1);
    for (a.goTop(); !a.eof(); a.skip()) {
    }
    return a;
  }

  // Moves the test's folder to this machine's own disk (/tmp or /dev/shm)
  // when it lies on a share; false when no such disk is at hand.
  bool onOwnDisk() {
    auto local = [](const std::filesystem::path& p) {
      const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const bool yes = fd >= 0 && core::onLocalFileSystem(fd);
      if (fd >= 0) ::close(fd);
      return yes;
    };
    if (local(dir_)) return true;
    for (const char* base : {"/tmp", "/dev/shm"}) {
      std::string tmpl = std::string(base) + "/zn_dbf_XXXXXX";
      if (!local(base) || !::mkdtemp(tmpl.data())) continue;
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
      dir_ = tmpl;
      return true;
    }
    return false;
  }

  // Every file of the test directory counts as on a network file system.
  core::fio::Fault remote() const { return {core::fio::kAnyOp, dir_.string() + "/*", -1, EIO, false, false, true}; }
};

// A child station's workspace with the table open shared.
std::pair<std::shared_ptr<Workspace>, Area*> openShared(const std::string& p) {
  auto ws = std::make_shared<dbftest::FieldWorkspace>();
  Area* a = &ws->open(p, "", Share::Shared);
  return {ws, a};
}

// A child station that appends, for each digit d sent, the record of key
// key(kRows + d) and NR kRows + d, and lets it go.
std::function<zntest::ChildStation::Answer()> appender(const std::string& p) {
  return [p]() -> zntest::ChildStation::Answer {
    const auto ws = openShared(p);
    Area* a = ws.second;
    return [ws, a](char c) -> char {
      a->appendBlank();
      a->put("KOD", Value(key(kRows + (c - '0'))));
      a->put("NR", Value(kRows + (c - '0')));
      a->unlockAll();
      return 'y';
    };
  };
}

long opsOf(const std::function<void()>& f) {
  const core::fio::Counts before = core::fio::counts();
  f();
  return (core::fio::counts() - before).all();
}

// One read per seek when nothing changed, records and pages kept; a walk in
// key order looks at its start and again only when its lease ran out.
TEST_F(KeptTest, MovesCostOneReadWhenNothingChanged) {
  const auto p = makeTable(kRows);
  core::fio::FaultScope net(remote());
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(p, "", Share::Shared);
  ASSERT_TRUE(a.table().keepsRecords());
  a.setOrder(1);
  for (int i = 0; i < kRows; ++i) ASSERT_TRUE(a.seek(Value(key(i))));  // everything read once
  for (int i = 0; i < 50; ++i) {
    const int k = (i * 37) % kRows;
    EXPECT_EQ(opsOf([&] { ASSERT_TRUE(a.seek(Value(key(k)))); }), 1) << k;
    EXPECT_EQ(a.get("KOD").str(), key(k));
  }
  int walked = 0;
  const auto started = std::chrono::steady_clock::now();
  const long walk = opsOf([&] {
    for (a.goTop(); !a.eof(); a.skip()) ++walked;
  });
  // a walk slower than its lease looks again when the lease ran out
  const long leases = (std::chrono::steady_clock::now() - started) / dbf::Table::kWalkLease;
  EXPECT_EQ(walked, kRows);
  // the top's look, the walk's lease and its first look, one look for each
  // lease that ran out, however many steps it served
  EXPECT_GE(walk, 3);
  EXPECT_LE(walk, 3 + leases) << walk;
  // natural order: the same; the first move after the walk lets its lease go
  a.setOrder(0);
  EXPECT_EQ(opsOf([&] { a.goTo(kRows / 2); }), 2);
  EXPECT_EQ(a.get("NR").num(), kRows / 2 - 1);
  EXPECT_EQ(opsOf([&] { a.goTo(kRows / 3); }), 1);
  EXPECT_EQ(a.get("NR").num(), kRows / 3 - 1);
}

// A first look reads the records in runs, never one at a time. A walk that
// outlasts its lease (a slow or loaded machine) reads the header once more
// for each lease that ran out, and only that: the bound counts those reads
// from the walk's own time.
TEST_F(KeptTest, RecordsComeInRuns) {
  const auto p = makeTable(kRows);
  core::fio::FaultScope net(remote());
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(p, "", Share::Shared);
  a.setOrder(0);
  int n = 0;
  const auto started = std::chrono::steady_clock::now();
  const long walk = opsOf([&] {
    for (a.goTop(); !a.eof(); a.skip()) ++n;
  });
  const long leases = (std::chrono::steady_clock::now() - started) / dbf::Table::kWalkLease;
  EXPECT_EQ(n, kRows);
  EXPECT_LE(walk, 20 + leases) << walk;
}

// A writer's committed change is seen by a reader holding kept records and
// pages at its next move: a seek, a skip, a refresh of the current record;
// also a change that moves the record in the index.
TEST_F(KeptTest, ReaderSeesAnotherProcessesChangeAtItsNextMove) {
  const auto p = makeTable(kRows);
  core::fio::FaultScope net(remote());
  zntest::ChildStation writer([&]() -> zntest::ChildStation::Answer {
    const auto ws = openShared(p);
    Area* a = ws.second;
    a->setOrder(1);
    return [ws, a](char c) -> char {
      auto change = [&](const std::string& k, const char* field, const Value& v) {
        if (!a->seek(Value(k)) || !a->lock()) return 'n';
        a->put(field, v);
        a->unlockAll();
        return 'y';
      };
      switch (c) {
        case 'n': return change(key(10), "NR", Value(-10));              // no key moves
        case 's': return change(key(12), "NR", Value(-12));              // the next record of a walk
        case 'r': return change(key(20), "VAL", Value("refreshed"));     // a key of order 2
        case 'm': return change(key(30), "KOD", Value("A00030"));        // moves to the top of order 1
        default: return 'n';
      }
    };
  });
  dbftest::FieldWorkspace ws;
  Area& a = openKept(ws, p);
  // seek
  ASSERT_TRUE(a.seek(Value(key(10))));
  ASSERT_TRUE(writer.ask('n'));
  ASSERT_TRUE(a.seek(Value(key(10))));
  EXPECT_EQ(a.get("NR").num(), -10);
  // skip onto a changed record
  ASSERT_TRUE(a.seek(Value(key(11))));
  ASSERT_TRUE(writer.ask('s'));
  a.skip();
  EXPECT_EQ(a.get("KOD").str(), key(12));
  EXPECT_EQ(a.get("NR").num(), -12);
  // refresh of the current record
  ASSERT_TRUE(a.seek(Value(key(20))));
  ASSERT_TRUE(writer.ask('r'));
  a.skip(0);
  EXPECT_EQ(a.get("VAL").str().substr(0, 9), "refreshed");
  // a record moved in the index
  ASSERT_TRUE(a.seek(Value(key(30))));
  ASSERT_TRUE(writer.ask('m'));
  EXPECT_FALSE(a.seek(Value(key(30))));
  a.goTop();
  EXPECT_EQ(a.get("KOD").str(), "A00030");
  a.skip();
  EXPECT_EQ(a.get("KOD").str(), key(0));
  a.setOrder(2);
  EXPECT_TRUE(a.seek(Value(std::string("refreshed"))));
}

// A walk goes on from its last look for as long as its lease holds, however
// many steps that is, and still sees at each step every change told done
// before the step began: a record just ahead, one a few hundred on, a key
// ahead moved behind the walk, the last record, a record appended past the
// end, each made thousands of steps into the walk.
TEST_F(KeptTest, ALongWalkSeesEveryChangeToldDoneBeforeItsStep) {
  constexpr int kLong = 12000;
  // before the step from key(from): NR of key(k) made -1-k ('n'), key(k)
  // moved to the top of the order ('m'), key(k) appended with NR k ('a')
  struct Change {
    int from;
    char op;
    int k;
  };
  const std::vector<Change> changes = {
      {900, 'n', 901}, {3100, 'n', 3101}, {3101, 'n', 3450}, {5200, 'm', 5400}, {9000, 'n', kLong - 1},
      {kLong - 1, 'a', kLong},
  };
  auto moved = [](int k) {
    char b[16];
    std::snprintf(b, sizeof b, "A%05d", k);
    return std::string(b);
  };
  const auto p = makeTable(kLong);
  core::fio::FaultScope net(remote());
  zntest::ChildStation writer([&]() -> zntest::ChildStation::Answer {
    const auto ws = openShared(p);
    Area* a = ws.second;
    a->setOrder(1);
    return [ws, a, changes, moved](char c) -> char {
      const Change& ch = changes.at(static_cast<std::size_t>(c - 'a'));
      if (ch.op == 'a') {
        a->appendBlank();
        a->put("KOD", Value(key(ch.k)));
        a->put("NR", Value(ch.k));
      } else {
        if (!a->seek(Value(key(ch.k))) || !a->lock()) return 'n';
        if (ch.op == 'n') a->put("NR", Value(-1 - ch.k));
        else a->put("KOD", Value(moved(ch.k)));
      }
      a->unlockAll();
      return 'y';
    };
  });
  // the walk's model: NR by key
  std::map<std::string, int> live;
  for (int i = 0; i < kLong; ++i) live[key((i * 7919) % kLong)] = i;
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(p, "", Share::Shared);
  a.setOrder(1);
  std::size_t told = 0;
  int steps = 0;
  a.goTop();
  ASSERT_EQ(a.get("KOD").str(), key(0));
  while (!a.eof()) {
    const std::string at = a.get("KOD").str();
    ASSERT_EQ(a.get("NR").num(), live.at(at)) << at << " after " << steps << " steps";
    if (told < changes.size() && at == key(changes[told].from)) {
      const Change& ch = changes[told];
      ASSERT_TRUE(writer.ask(static_cast<char>('a' + told))) << ch.op << ch.k;
      const std::string k = key(ch.k);
      if (ch.op == 'n') live.at(k) = -1 - ch.k;
      if (ch.op == 'm') {
        live[moved(ch.k)] = live.at(k);
        live.erase(k);
      }
      if (ch.op == 'a') live[k] = ch.k;
      ++told;
    }
    a.skip();
    ++steps;
    const auto want = live.upper_bound(at);
    ASSERT_EQ(a.eof(), want == live.end()) << "after " << at;
    if (!a.eof()) {
      ASSERT_EQ(a.get("KOD").str(), want->first) << "after " << at;
    }
  }
  EXPECT_EQ(told, changes.size());
  EXPECT_EQ(steps, kLong);  // one key moved behind, one appended
}

// A walk's look whose read failed leaves nothing for the next step to go on
// with: that step looks again and sees a change told done before it, whether
// the walk's last good look was made under its lease (run out by the time
// the writer told its change done) or was a seek's, made without one.
TEST_F(KeptTest, AWalksFailedLookLeavesNoReadingToGoOnWith) {
  constexpr int kAt = kRows / 2;  // the reader stands on key(kAt), the writer changes key(kAt + 1)
  for (const bool walked : {true, false}) {
    SCOPED_TRACE(walked ? "walked onto the record" : "sought the record");
    const auto p = makeTable(kRows);
    std::optional<core::fio::FaultScope> net(std::in_place, remote());
    zntest::ChildStation writer([&]() -> zntest::ChildStation::Answer {
      const auto ws = openShared(p);
      Area* a = ws.second;
      a->setOrder(1);
      return [ws, a](char) -> char {
        if (!a->seek(Value(key(kAt + 1))) || !a->lock()) return 'n';
        a->put("NR", Value(-1));
        a->unlockAll();
        return 'y';
      };
    });
    dbftest::FieldWorkspace ws;
    Area& a = openKept(ws, p);
    if (walked) {
      for (a.goTop(); a.get("KOD").str() != key(kAt); a.skip()) ASSERT_FALSE(a.eof());
    } else {
      ASSERT_TRUE(a.seek(Value(key(kAt))));
    }
    ASSERT_TRUE(writer.ask('n'));
    {
      // the step's look: its read of the header fails
      net.reset();
      core::fio::FaultScope failing({core::fio::kRead, p, 1, EIO, false, false, true});
      EXPECT_THROW(a.skip(), core::Error);
      EXPECT_EQ(failing.injected(), 1);
    }
    net.emplace(remote());
    EXPECT_EQ(a.get("KOD").str(), key(kAt));
    a.skip();
    EXPECT_EQ(a.get("KOD").str(), key(kAt + 1));
    EXPECT_EQ(a.get("NR").num(), -1);
    ws.closeAll();
    std::filesystem::remove(p);
    std::filesystem::remove(path("kept.cdx"));
  }
}

// A writer killed in the middle of its change (after the record, before the
// stamp's second write): a reader's next move sees the record as the file
// holds it, and an index left mid-change is rebuilt first.
TEST_F(KeptTest, ReaderSeesTheChangeOfAWriterKilledBeforeItsEnd) {
  struct Case {
    const char* field;
    std::string value;
    std::string seekKey;  // order 1 key the reader then finds the record by
  };
  const Case cases[] = {
      {"NR", "-77", key(77)},      // a field of no order: the stamp alone tells
      {"KOD", "A00077", "A00077"},  // the record moves: the index is left mid-change
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const auto p = makeTable(kRows);
    core::fio::FaultScope net(remote());
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Shared);
    a.setOrder(1);
    for (a.goTop(); !a.eof(); a.skip()) {
    }
    ASSERT_TRUE(a.seek(Value(key(77))));
    const int st = zntest::runChild([&] {
      dbftest::FieldWorkspace w;
      Area& b = w.open(p, "", Share::Shared);
      b.setOrder(1);
      if (b.seek(Value(key(77))) && b.lock()) {
        if (std::string(c.field) == "NR") b.put("NR", Value(-77));
        else b.put(c.field, Value(c.value));
        // the table's writes: the stamp made odd, the record, the stamp made even
        core::fio::FaultScope kill({core::fio::kWrite, p, 3, EIO, false, true, true});
        b.commit();
      }
    });
    ASSERT_TRUE(WIFSIGNALED(st)) << st;
    ASSERT_TRUE(a.seek(Value(c.seekKey)));
    EXPECT_EQ(a.get("NR").num(), std::string(c.field) == "NR" ? -77 : nrOf(77));
    EXPECT_EQ(a.get("KOD").str(), c.seekKey);
    ws.closeAll();
    std::filesystem::remove(p);
    std::filesystem::remove(path("kept.cdx"));
  }
}

// Another process's append is seen by a reader holding kept records and
// pages at its next move: a seek, a skip past the last key, a move by number.
TEST_F(KeptTest, ReaderSeesAnotherProcessesAppendAtItsNextMove) {
  const auto p = makeTable(kRows);
  core::fio::FaultScope net(remote());
  zntest::ChildStation writer(appender(p));
  dbftest::FieldWorkspace ws;
  Area& a = openKept(ws, p);
  ASSERT_TRUE(a.seek(Value(key(kRows - 1))));
  ASSERT_TRUE(writer.ask('0'));
  ASSERT_TRUE(a.seek(Value(key(kRows))));
  EXPECT_EQ(a.get("NR").num(), kRows);
  EXPECT_EQ(a.recno(), static_cast<std::uint32_t>(kRows + 1));
  // standing on the last key, the next one appears
  ASSERT_TRUE(writer.ask('1'));
  a.skip();
  ASSERT_FALSE(a.eof());
  EXPECT_EQ(a.get("KOD").str(), key(kRows + 1));
  ASSERT_TRUE(writer.ask('2'));
  a.setOrder(0);
  a.goTo(kRows + 3);
  EXPECT_FALSE(a.eof());
  EXPECT_EQ(a.get("NR").num(), kRows + 2);
}

// File operations of one record appended and saved, as a clerk's form does
// it (two orders), by a writer keeping records; its kept records and index
// pages stay its own through its change: its next seek reads the table's
// header only.
TEST_F(KeptTest, AppendCostsAFixedNumberOfFileOperations) {
  const auto p = makeTable(kRows);
  core::fio::FaultScope net(remote());
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(p, "", Share::Shared);
  a.setOrder(1);
  ASSERT_TRUE(a.seek(Value(key(5))));
  auto append = [&](int i) {
    a.appendBlank();
    a.put("KOD", Value(key(kRows + i)));
    a.put("NR", Value(kRows + i));
    a.unlockAll();
  };
  append(0);  // the index pages the appends go to are read once
  const core::fio::Counts before = core::fio::counts();
  append(1);
  const core::fio::Counts d = core::fio::counts() - before;
  // in one step: the table's count and stamp read, the stamp made new; the
  // index (its header vouched for by the stamp) marked; the record, the
  // count; three index pages, the index's header. Locks: the file lock
  // looked for, the append, index and change locks taken and let go, the
  // record's taken and let go.
  EXPECT_EQ(d.files(), 9);
  EXPECT_EQ(d.read, 1);
  EXPECT_EQ(d.write, 8);
  EXPECT_EQ(d.lock, 9);
  // the next seek reads the table's header only: the index is its own
  EXPECT_EQ(opsOf([&] { ASSERT_TRUE(a.seek(Value(key(5)))); }), 1);
  ASSERT_TRUE(a.seek(Value(key(kRows + 1))));
  EXPECT_EQ(a.get("NR").num(), kRows + 1);
}

// Writers on the server's own disk (which keep no records) make stamps
// unlike each other's: a reader elsewhere keeping records sees the second
// one's change too.
TEST_F(KeptTest, LocalWritersStampsDiffer) {
  if (!onOwnDisk()) GTEST_SKIP() << "no folder on this machine's own disk for the writers";
  const auto p = makeTable(kRows);
  auto station = [&] {
    return std::make_unique<zntest::ChildStation>([&]() -> zntest::ChildStation::Answer {
      const auto ws = openShared(p);
      Area* a = ws.second;
      a->setOrder(1);
      return [ws, a](char c) -> char {
        if (a->table().keepsRecords()) return 'k';
        if (!a->seek(Value(key(c - '0'))) || !a->lock()) return 'n';
        a->put("NR", Value(-(c - '0')));
        a->unlockAll();
        return 'y';
      };
    });
  };
  auto first = station();
  auto second = station();
  core::fio::FaultScope net(remote());
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(p, "", Share::Shared);
  ASSERT_TRUE(a.table().keepsRecords());
  a.setOrder(1);
  for (a.goTop(); !a.eof(); a.skip()) {
  }
  ASSERT_EQ(first->send('1'), 'y');
  ASSERT_TRUE(a.seek(Value(key(1))));
  EXPECT_EQ(a.get("NR").num(), -1);
  ASSERT_TRUE(a.seek(Value(key(2))));
  ASSERT_EQ(second->send('2'), 'y');
  ASSERT_TRUE(a.seek(Value(key(2))));
  EXPECT_EQ(a.get("NR").num(), -2);
}

// A writer killed at each write of a record it appended: in one step (the
// record held in memory until written), or given its number first (a blank
// record marked deleted in the file, which a reader keeps). The reader sees
// no record or the whole record, by number and by key.
TEST_F(KeptTest, ReaderSeesTheAppendOfAWriterKilledInItsWrites) {
  struct Case {
    const char* what;
    bool numbered;  // the writer asks the new record's number first
    bool index;     // the write counted is the index's (else the table's)
    long nth;
    bool written;  // the record reached the file and its count
  };
  const Case cases[] = {
      {"numbered: the stamp", true, false, 1, false},
      {"numbered: the record", true, false, 2, false},
      {"numbered: the index pages after the record", true, true, 2, true},
      {"one step: the stamp", false, false, 1, false},
      {"one step: the index's mark", false, true, 1, false},
      {"one step: the record", false, false, 2, false},
      {"one step: the count", false, false, 3, false},
      {"one step: the index pages after the count", false, true, 2, true},
  };
  // the killed writer's station is told to quit through a closed pipe
  struct IgnorePipe {
    struct sigaction old {};
    IgnorePipe() {
      struct sigaction ign {};
      ign.sa_handler = SIG_IGN;
      ::sigaction(SIGPIPE, &ign, &old);
    }
    ~IgnorePipe() { ::sigaction(SIGPIPE, &old, nullptr); }
  } ignorePipe;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto p = makeTable(kRows);
    const auto cdx = path("kept.cdx");
    core::fio::FaultScope net(remote());
    zntest::ChildStation writer([&]() -> zntest::ChildStation::Answer {
      const auto ws = openShared(p);
      Area* a = ws.second;
      return [ws, a, c, p, cdx](char m) -> char {
        if (m == 'a') {
          a->appendBlank();
          if (c.numbered && a->recno() != static_cast<std::uint32_t>(kRows + 1)) return 'n';
          a->put("KOD", Value(std::string("A99999")));
          a->put("NR", Value(99999));
          return 'y';
        }
        core::fio::FaultScope kill({core::fio::kWrite, c.index ? cdx : p, c.nth, EIO, false, true, true});
        a->commit();
        return 'n';
      };
    });
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Shared);
    a.setOrder(1);
    for (a.goTop(); !a.eof(); a.skip()) {
    }
    a.setOrder(0);
    ASSERT_TRUE(writer.ask('a'));
    a.goTo(kRows + 1);  // kept: the blank record, or nothing yet
    ASSERT_EQ(a.eof(), !c.numbered);
    if (c.numbered) {
      EXPECT_TRUE(a.deleted());
    }
    ASSERT_EQ(writer.send('c'), 0);  // killed
    a.goTo(kRows + 1);
    if (c.written || c.numbered) {
      ASSERT_FALSE(a.eof());
      EXPECT_EQ(a.deleted(), !c.written);
      EXPECT_EQ(a.get("NR").num(), c.written ? 99999 : 0);
    } else {
      EXPECT_TRUE(a.eof());
      EXPECT_EQ(a.recCount(), static_cast<std::uint32_t>(kRows));
    }
    a.setOrder(1);
    EXPECT_EQ(a.seek(Value(std::string("A99999"))), c.written);
    EXPECT_TRUE(a.seek(Value(key(kRows - 1))));
    ws.closeAll();
    std::filesystem::remove(p);
    std::filesystem::remove(cdx);
  }
}

// A record just appended is never served from the kept copy: its writer
// moves the stamp before the record, so a reader may keep the blank record
// under the stamp the record is then written under.
TEST_F(KeptTest, AFreshRecordIsReadFromTheFile) {
  const auto p = makeTable(kRows);
  core::fio::FaultScope net(remote());
  zntest::ChildStation writer([&]() -> zntest::ChildStation::Answer {
    const auto ws = openShared(p);
    Area* a = ws.second;
    return [ws, a](char) -> char {
      a->appendBlank();
      // its number asked: the file gets the blank record at once
      return a->recno() == static_cast<std::uint32_t>(kRows + 1) ? 'y' : 'n';
    };
  });
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(p, "", Share::Shared);
  ASSERT_TRUE(writer.ask('a'));
  a.goTo(kRows + 1);
  ASSERT_TRUE(a.deleted());
  // the record's write, as its writer makes it after the stamp
  std::string rec = " A99999   99999v99999";
  rec.resize(1 + 6 + 8 + 20, ' ');
  const std::uint32_t hdr = 32 + 3 * 32 + 1;
  {
    std::FILE* f = std::fopen(p.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, static_cast<long>(hdr + kRows * rec.size()), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(rec.data(), 1, rec.size(), f), rec.size());
    std::fclose(f);
  }
  a.goTo(kRows + 1);
  EXPECT_FALSE(a.deleted());
  EXPECT_EQ(a.get("NR").num(), 99999);
  a.goTo(kRows);  // the others stay kept
  EXPECT_EQ(opsOf([&] { a.goTo(kRows - 1); }), 1);
}

}  // namespace

// Two writers keeping index pages append and change in turn: each one's
// write goes onto the pages the other left (the table's stamp vouches for
// a writer's kept pages only while nobody else wrote), so nothing either
// wrote is lost from any order.
TEST_F(KeptTest, WritersInTurnKeepEachOthersEntries) {
  const auto p = makeTable(kRows);
  core::fio::FaultScope net(remote());
  zntest::ChildStation other([&]() -> zntest::ChildStation::Answer {
    const auto ws = openShared(p);
    Area* a = ws.second;
    a->setOrder(1);
    return [ws, a](char c) -> char {
      const int i = c - '0';
      if (i % 2 == 0) {
        a->appendBlank();
        a->put("KOD", Value(key(kRows + i)));
        a->put("NR", Value(kRows + i));
        a->put("VAL", Value("b" + std::to_string(i)));
      } else {
        // a key moved within the order
        if (!a->seek(Value(key(i))) || !a->lock()) return 'n';
        a->put("KOD", Value(key(kRows + i)));
      }
      a->unlockAll();
      return 'y';
    };
  });
  dbftest::FieldWorkspace ws;
  Area& a = openKept(ws, p);
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(other.ask(static_cast<char>('0' + i)));
    a.appendBlank();
    a.put("KOD", Value(key(kRows + 10 + i)));
    a.put("NR", Value(kRows + 10 + i));
    a.put("VAL", Value("a" + std::to_string(i)));
    a.unlockAll();
  }
  ws.closeAll();
  dbftest::FieldWorkspace fresh;
  Area& b = fresh.open(p, "", Share::Shared);
  EXPECT_EQ(b.recCount(), static_cast<std::uint32_t>(kRows + 9));
  for (int order : {1, 2}) {
    SCOPED_TRACE(order);
    b.setOrder(order);
    std::uint32_t n = 0;
    for (b.goTop(); !b.eof(); b.skip()) ++n;
    EXPECT_EQ(n, static_cast<std::uint32_t>(kRows + 9));
  }
  b.setOrder(1);
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(b.seek(Value(key(kRows + i)))) << i;
    EXPECT_TRUE(b.seek(Value(key(kRows + 10 + i)))) << i;
    EXPECT_EQ(b.get("NR").num(), kRows + 10 + i);
  }
  for (int i : {1, 3, 5}) EXPECT_FALSE(b.seek(Value(key(i)))) << i;
}

// A look that began before another process's append and reads the new
// record by its number (as an index entry made since gives it) finds it:
// the count is read again, not taken as the end of the table.
TEST_F(KeptTest, ALookFindsARecordAppendedSinceItBegan) {
  const auto p = makeTable(kRows);
  core::fio::FaultScope net(remote());
  zntest::ChildStation writer(appender(p));
  dbftest::FieldWorkspace ws;
  dbf::Table& t = ws.open(p, "", Share::Shared).table();
  ASSERT_TRUE(t.look().clean);
  ASSERT_TRUE(writer.ask('0'));
  std::string rec(t.recordLength(), ' ');
  ASSERT_TRUE(t.readRecord(kRows + 1, rec.data()));
  EXPECT_EQ(rec.substr(1, 6), key(kRows));
  EXPECT_FALSE(t.readRecord(kRows + 2, rec.data()));
  t.endLook();
}
