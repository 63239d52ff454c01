// Two workstations on a share whose clients keep pages (sharefs mounted
// twice): what one acknowledges the other sees at its next move.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "core/error.hpp"
#include "dbf/workspace.hpp"
#include "testutil.hpp"
#include "zntest/child_process.hpp"
#include "zntest/share_mounts.hpp"

using core::Value;
using dbf::Area;
using dbf::Share;

namespace {

std::string keyOf(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "K%07d", n);
  return b;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// One change the writer is told to make: op (a append, t text, k key,
// d delete), the record and the new value.
struct Change {
  char op = 0;
  std::uint32_t recno = 0;
  int value = 0;
};

// The clients' O_DIRECT: taken as asked, or only in whole blocks (a server
// handing it on to its disk), where the tables are read through the cache.
class ShareTest : public ::testing::TestWithParam<long> {};
INSTANTIATE_TEST_SUITE_P(Direct, ShareTest, ::testing::Values(0L, 512L), [](const auto& info) {
  return info.param == 0 ? std::string("AsAsked") : "InBlocksOf" + std::to_string(info.param);
});

TEST_P(ShareTest, ReaderThroughAnotherMountSeesEveryAcknowledgedChangeAtItsNextMove) {
  zntest::ShareOptions opts;
  opts.align = GetParam();
  zntest::ShareMounts share(2, opts);
  if (!share.usable()) GTEST_SKIP() << "no FUSE share here: " << share.why();
  constexpr int kFirst = 200, kSteps = 120;
  const std::string src = (share.source() / "t.dbf").string();
  dbf::Table::create(src, {{"KEY", 'C', 8, 0}, {"TXT", 'C', 12, 0}});
  {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(src, "", Share::Exclusive);
    for (int i = 1; i <= kFirst; ++i) {
      a.appendBlank();
      a.put("KEY", Value(keyOf(i)));
      a.put("TXT", Value("first"));
    }
    a.indexOn("KEY", "KEY");
  }
  const std::string atA = (share.mount(0) / "t.dbf").string();
  const std::string atB = (share.mount(1) / "t.dbf").string();

  int go[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t writer = zntest::startChild([&] {
    ::close(go[1]);
    ::close(done[0]);
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(atA, "", Share::Shared);
    Change c;
    while (::read(go[0], &c, sizeof c) == sizeof c && c.op != 'q') {
      if (c.op == 'a') {
        a.appendBlank();
        a.put("KEY", Value(keyOf(c.value)));
        a.put("TXT", Value("new"));
      } else {
        if (!a.lock(c.recno)) throw std::runtime_error("lock");
        a.goTo(c.recno);
        if (c.op == 't') a.put("TXT", Value("text " + std::to_string(c.value)));
        if (c.op == 'k') a.put("KEY", Value(keyOf(c.value)));
        if (c.op == 'd') a.deleteRecord();
      }
      a.commit();
      a.unlockAll();
      const std::uint32_t r = a.recno();
      if (::write(done[1], &r, sizeof r) != sizeof r) throw std::runtime_error("pipe");
    }
    ws.closeAll();
  });
  ::close(go[0]);
  ::close(done[1]);
  // a failed step ends the writer before the share goes
  struct Reap {
    pid_t pid;
    int fd;
    ~Reap() {
      if (pid <= 0) return;
      ::close(fd);
      ::kill(pid, SIGKILL);
      zntest::waitChild(pid);
    }
  } reap{writer, go[1]};

  // the reader's model: key and text of each record, deleted ones gone
  std::map<std::uint32_t, std::pair<std::string, std::string>> live;
  for (int i = 1; i <= kFirst; ++i) live[static_cast<std::uint32_t>(i)] = {keyOf(i), "first"};
  std::uint32_t count = kFirst;
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(atB, "", Share::Shared);
  a.setOrder(1);
  // every record read once, so that this client has the pages
  for (a.goTop(); !a.eof(); a.skip()) {
  }
  unsigned seed = 7;
  auto rnd = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
  int next = kFirst + 1000;
  for (int step = 0; step < kSteps; ++step) {
    auto it = live.begin();
    std::advance(it, static_cast<long>(rnd() % live.size()));
    Change c{"atkd"[step % 4], it->first, next++};
    ASSERT_EQ(::write(go[1], &c, sizeof c), static_cast<ssize_t>(sizeof c));
    std::uint32_t r = 0;
    ASSERT_EQ(::read(done[0], &r, sizeof r), static_cast<ssize_t>(sizeof r)) << "writer gone at step " << step;
    std::string oldKey;
    switch (c.op) {
      case 'a':
        live[r] = {keyOf(c.value), "new"};
        ++count;
        break;
      case 't': live[r].second = "text " + std::to_string(c.value); break;
      case 'k':
        oldKey = live[r].first;
        live[r].first = keyOf(c.value);
        break;
      case 'd':
        oldKey = live[r].first;
        live.erase(r);
        break;
    }
    // the next moves: a seek of the key, a go to the record, the count
    if (c.op != 'd') {
      ASSERT_TRUE(a.seek(Value(live[r].first))) << "step " << step << ": " << c.op << " of record " << r;
      EXPECT_EQ(a.recno(), r) << "step " << step;
      EXPECT_EQ(trimmed(a.get("TXT").str()), live[r].second) << "step " << step;
    }
    if (!oldKey.empty()) {
      EXPECT_FALSE(a.seek(Value(oldKey))) << "step " << step << ": " << c.op << " of " << r;
    }
    a.goTo(r);
    EXPECT_EQ(a.deleted(), c.op == 'd') << "step " << step;
    if (c.op != 'd') {
      EXPECT_EQ(a.get("KEY").str(), live[r].first) << "step " << step;
    }
    EXPECT_EQ(a.recCount(), count) << "step " << step;
    if (::testing::Test::HasFailure()) break;
  }
  const Change quit{'q', 0, 0};
  ASSERT_EQ(::write(go[1], &quit, sizeof quit), static_cast<ssize_t>(sizeof quit));
  ::close(go[1]);
  ::close(done[0]);
  ws.closeAll();
  reap.pid = 0;
  const int st = zntest::waitChild(writer);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "writer status " << st;
}

// A workstation killed while it holds the table lock: the share lets the
// lock go with its files, and every other station, on the same mount as the
// killed one or on another, appends at once.
TEST(ShareLocks, TheTableLockOfAKilledStationGoesForEveryOtherStation) {
  zntest::ShareMounts share(2);
  if (!share.usable()) GTEST_SKIP() << "no FUSE share here: " << share.why();
  dbf::Table::create((share.source() / "t.dbf").string(), {{"KEY", 'C', 8, 0}});
  const std::string atA = (share.mount(0) / "t.dbf").string();
  const std::string atB = (share.mount(1) / "t.dbf").string();
  dbftest::FieldWorkspace ws;
  Area& same = ws.open(atA, "SAME", Share::Shared);
  Area& other = ws.open(atB, "OTHER", Share::Shared);
  int locked[2];
  ASSERT_EQ(::pipe(locked), 0);
  const pid_t holder = zntest::startChild([&] {
    ::close(locked[0]);
    dbftest::FieldWorkspace mine;
    if (!mine.open(atA, "", Share::Shared).lockFile()) throw std::runtime_error("no table lock");
    if (::write(locked[1], "y", 1) != 1) throw std::runtime_error("pipe");
    for (;;) ::pause();
  });
  ::close(locked[1]);
  struct Reap {
    pid_t pid;
    int fd;
    ~Reap() {
      ::close(fd);
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      zntest::waitChild(pid);
    }
  } reap{holder, locked[0]};
  char c = 0;
  ASSERT_EQ(::read(locked[0], &c, 1), 1) << "the holder ended without the table lock";
  for (Area* a : {&same, &other}) {
    try {
      a->appendBlank();
      ADD_FAILURE() << a->alias() << ": appended under another station's table lock";
    } catch (const core::Error& e) {
      EXPECT_EQ(e.kind(), core::ErrorKind::Lock) << a->alias();
    }
  }
  ASSERT_EQ(::kill(holder, SIGKILL), 0);
  const int st = zntest::waitChild(holder);
  reap.pid = 0;
  ASSERT_TRUE(WIFSIGNALED(st)) << "holder status " << st;
  for (Area* a : {&same, &other}) {
    SCOPED_TRACE(a->alias());
    a->appendRecord([&] { a->put("KEY", Value(a->alias())); });
  }
  EXPECT_EQ(same.recCount(), 2u);
}

}  // namespace
