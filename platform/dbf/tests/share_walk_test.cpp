// Walks and seeks on a share that takes O_DIRECT transfers in whole blocks
// only (its tables read through the client's cache): one workstation
// appends, changes and deletes records through the key order on one mount
// while several readers walk that order on another, all on the same
// client. Every walk and every seek begun after an append returned finds
// the record.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "dbf/workspace.hpp"
#include "testutil.hpp"
#include "zntest/child_process.hpp"
#include "zntest/share_mounts.hpp"

using core::Value;
using dbf::Area;
using dbf::Share;

namespace {

constexpr std::uint32_t kPrime = 1000003;  // keys are seq * kStride mod kPrime: all different
constexpr std::uint32_t kStride = 7919;
constexpr int kFirst = 300;   // records before the run
constexpr int kReaders = 3;
constexpr int kSeeks = 40;    // seeks after each walk

std::string keyOf(std::uint32_t seq) {
  char b[16];
  std::snprintf(b, sizeof b, "K%07u", static_cast<unsigned>((seq * std::uint64_t{kStride}) % kPrime));
  return b;
}

// Between the processes: how many appends returned, and the writer's end.
struct Shared {
  std::atomic<std::uint32_t> acked{0};
  std::atomic<int> done{0};
};

// The appends of the run: ZN_SHARE_WALK_APPENDS (the soak's run, or a long
// one by hand), else a few dozen.
int appends() {
  const char* v = std::getenv("ZN_SHARE_WALK_APPENDS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 60;
}

TEST(WholeBlockShare, EveryWalkAndSeekFindsWhatWasAppendedBeforeItBegan) {
  zntest::ShareOptions opts;
  opts.align = 512;
  zntest::ShareMounts share(2, opts);
  if (!share.usable()) GTEST_SKIP() << "no FUSE share here: " << share.why();
  const std::string src = (share.source() / "t.dbf").string();
  dbf::Table::create(src, {{"KEY", 'C', 8, 0}, {"TXT", 'C', 24, 0}});
  std::uint32_t seq = 0;
  {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(src, "", Share::Exclusive);
    a.indexOn("KEY", "KEY");
    for (; seq < kFirst; ++seq)
      a.appendRecord([&] {
        a.put("KEY", Value(keyOf(seq)));
        a.put("TXT", Value("first"));
      });
  }
  const std::string atA = (share.mount(0) / "t.dbf").string();
  const std::string atB = (share.mount(1) / "t.dbf").string();
  void* mem = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  Shared* sh = new (mem) Shared;
  sh->acked.store(kFirst);
  const int total = appends();

  // readers: each walk and seek checked against the appends acknowledged
  // before it began; "walks seeks missed" on their pipe, then each miss
  std::vector<pid_t> readers;
  std::vector<int> said;
  for (int r = 0; r < kReaders; ++r) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    readers.push_back(zntest::startChild([&, r, fds] {
      ::close(fds[0]);
      std::string out;
      long walks = 0, seeks = 0, missed = 0;
      std::string misses;
      try {
        dbftest::FieldWorkspace ws;
        Area& a = ws.open(atB, "", Share::Shared);
        a.setOrder(1);
        std::vector<char> seen;
        unsigned rnd = 17u + static_cast<unsigned>(r);
        for (bool last = false; !last;) {
          last = sh->done.load(std::memory_order_acquire) != 0;
          const std::uint32_t before = sh->acked.load(std::memory_order_acquire);
          seen.assign(kPrime, 0);
          for (a.goTop(); !a.eof(); a.skip()) {
            const std::string k = a.get("KEY").str();
            if (k[0] == 'K') seen[static_cast<std::size_t>(std::atoi(k.c_str() + 1))] = 1;
          }
          ++walks;
          for (std::uint32_t i = 0; i < before; ++i)
            if (!seen[(i * std::uint64_t{kStride}) % kPrime]) {
              ++missed;
              if (misses.size() < 400) misses += " walk " + std::to_string(walks) + ": " + keyOf(i);
            }
          // seeks of the newest records, and of one at random
          for (int s = 0; s < kSeeks; ++s) {
            const std::uint32_t now = sh->acked.load(std::memory_order_acquire);
            rnd = rnd * 1103515245u + 12345u;
            const std::uint32_t i = s == 0 ? (rnd >> 8) % now : now - 1 - (rnd >> 8) % 3;
            ++seeks;
            if (!a.seek(Value(keyOf(i)))) {
              ++missed;
              if (misses.size() < 400) misses += " seek: " + keyOf(i);
            }
          }
        }
        out = std::to_string(walks) + " " + std::to_string(seeks) + " " + std::to_string(missed) + misses;
      } catch (const std::exception& e) {
        out = std::string("error: ") + e.what();
      }
      (void)!::write(fds[1], out.data(), out.size());
    }));
    ::close(fds[1]);
    said.push_back(fds[0]);
  }

  // the writer: appends with keys spread over the order, a change of another
  // record's text every second step, a record appended and deleted every
  // fifth
  const pid_t writer = zntest::startChild([&] {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(atA, "", Share::Shared);
    a.setOrder(1);
    std::uint32_t next = kFirst, gone = 0;
    for (int step = 0; step < total; ++step) {
      a.appendRecord([&] {
        a.put("KEY", Value(keyOf(next)));
        a.put("TXT", Value("new"));
      });
      sh->acked.store(++next, std::memory_order_release);
      if (step % 2 == 1) {
        const std::uint32_t r = 1 + (static_cast<std::uint32_t>(step) * 37u) % (next - 1);
        if (a.lock(r, false)) {
          a.goTo(r);
          a.put("TXT", Value("step " + std::to_string(step)));
          a.unlockAll();
        }
      }
      if (step % 5 == 4) {
        a.appendRecord([&] { a.put("KEY", Value("Z" + std::to_string(gone++))); });
        const std::uint32_t r = a.recCount();
        if (a.lock(r, false)) {
          a.goTo(r);
          a.deleteRecord();
          a.unlockAll();
        }
      }
    }
    ws.closeAll();
  });
  const int wst = zntest::waitChild(writer);
  sh->done.store(1, std::memory_order_release);
  EXPECT_TRUE(WIFEXITED(wst) && WEXITSTATUS(wst) == 0) << "writer status " << wst;
  long walks = 0, missed = 0;
  for (int r = 0; r < kReaders; ++r) {
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(said[static_cast<std::size_t>(r)], buf, sizeof buf)) > 0;)
      out.append(buf, static_cast<std::size_t>(n));
    ::close(said[static_cast<std::size_t>(r)]);
    zntest::waitChild(readers[static_cast<std::size_t>(r)]);
    long w = 0, s = 0, m = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "%ld %ld %ld", &w, &s, &m), 3) << "reader " << r << ": " << out;
    EXPECT_EQ(m, 0) << "reader " << r << " over " << w << " walks and " << s << " seeks:" << out;
    walks += w;
    missed += m;
  }
  std::printf("%d appends, %ld walks by %d readers on one mount, %ld missed\n", total, walks, kReaders, missed);
  ::munmap(mem, sizeof(Shared));
}

}  // namespace
