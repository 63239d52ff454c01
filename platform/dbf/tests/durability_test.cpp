// What a killed process leaves behind, and failing writes: every change the
// caller was told is done is in the file; a failed write is reported.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>
#include <filesystem>
#include <functional>
#include <string>

#include "core/error.hpp"
#include "core/listing.hpp"
#include "dbf/workspace.hpp"
#include "index/index_file.hpp"
#include "testutil.hpp"
#include "zntest/child_process.hpp"

using core::Value;
using dbf::Area;
using dbf::Share;
using dbf::Workspace;

namespace {

class DurabilityTest : public dbftest::TempDir {
protected:
  std::string makeTable(bool indexed = true) {
    const auto p = path("dane.dbf");
    dbf::Table::create(p, {{"KOD", 'C', 8, 0}, {"NR", 'N', 8, 0}, {"VAL", 'C', 20, 0}});
    if (indexed) {
      dbftest::FieldWorkspace ws;
      Area& a = ws.open(p, "", Share::Exclusive);
      a.indexOn("KOD", "KOD");
      a.indexOn("VAL", "VAL+KOD");
      ws.closeAll();
    }
    return p;
  }

  static std::string kod(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "K%07d", (i * 7919) % 1000003);
    return b;
  }

  // Runs body in a child; when it has written "r" to the pipe the child is
  // killed with sig (0: it may end by itself). Returns the wait status.
  static int runChild(const std::function<void(int ready)>& body, int sig) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t kid = zntest::startChild([&] {
      ::close(fds[0]);
      body(fds[1]);
    });
    ::close(fds[1]);
    char c = 0;
    const bool ready = ::read(fds[0], &c, 1) == 1;
    ::close(fds[0]);
    if (ready && sig) ::kill(kid, sig);
    return zntest::waitChild(kid);
  }

  // n records (VAL "v0" .. "v6" in turn) through an exclusive open.
  static void appendExclusive(const std::string& p, int n) {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Exclusive);
    for (int i = 0; i < n; ++i) {
      a.appendBlank();
      a.put("KOD", Value(kod(i)));
      a.put("VAL", Value("v" + std::to_string(i % 7)));
    }
    ws.closeAll();
  }

  // n records one by one, each written and its lock released.
  static void appendShared(Area& a, int n) {
    for (int i = 0; i < n; ++i) {
      a.appendBlank();
      a.put("KOD", Value(kod(i)));
      a.put("VAL", Value("v"));
      a.unlockAll();
    }
  }

  static void signalReady(int fd) {
    if (::write(fd, "r", 1) != 1) ::_exit(3);
    for (;;) ::pause();
  }

  // Every visible record in both orders, each exactly once and in key order.
  static void expectOrdersAgree(Area& a, std::size_t visible) {
    for (const std::string tag : {"KOD", "VAL"}) {
      const int order = a.orderOf(tag);
      ASSERT_GT(order, 0) << tag;
      a.setOrder(order);
      std::size_t n = 0;
      std::string last;
      for (a.goTop(); !a.eof(); a.skip()) {
        std::string k = tag == "KOD" ? a.get("KOD").str() : a.get("VAL").str() + a.get("KOD").str();
        EXPECT_LE(last, k);
        last = k;
        ++n;
      }
      EXPECT_EQ(n, visible) << "order " << order;
      EXPECT_EQ(a.keyCount(), visible) << "order " << order;
    }
    a.setOrder(0);
  }
};

TEST_F(DurabilityTest, CommittedWritesOfAnExclusiveTableSurviveAKill) {
  const auto p = makeTable();
  struct Case {
    const char* name;
    bool bulk;
    int sig;
  };
  for (const Case& c : {Case{"one by one, SIGKILL", false, SIGKILL}, Case{"one by one, SIGTERM", false, SIGTERM},
                        Case{"bulk section, SIGKILL", true, SIGKILL}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(p);
    std::filesystem::remove(path("dane.cdx"));
    makeTable();
    int st = runChild(
        [&](int ready) {
          dbftest::FieldWorkspace ws;
          Area& a = ws.open(p, "", Share::Exclusive);
          if (c.bulk) a.beginBulk();
          for (int i = 0; i < 1000; ++i) {
            a.appendBlank();
            a.put("KOD", Value(kod(i)));
            a.put("NR", Value(i));
            a.put("VAL", Value("v" + std::to_string(i)));
            a.commit();
          }
          for (int r : {1, 10, 100, 500, 1000}) {
            a.goTo(static_cast<std::uint32_t>(r));
            a.put("VAL", Value("changed"));
            a.commit();
          }
          if (c.bulk) a.endBulk();
          signalReady(ready);
        },
        c.sig);
    ASSERT_TRUE(WIFSIGNALED(st)) << st;

    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Shared);
    ASSERT_EQ(a.recCount(), 1000u);
    int changed = 0;
    for (std::uint32_t r = 1; r <= 1000; ++r) {
      a.goTo(r);
      ASSERT_FALSE(a.deleted()) << r;
      EXPECT_EQ(a.get("KOD").str(), kod(static_cast<int>(r - 1)));
      EXPECT_EQ(a.number("NR"), r - 1);
      if (a.text("VAL").starts_with("changed")) ++changed;
    }
    EXPECT_EQ(changed, 5);
    expectOrdersAgree(a, 1000);
  }
}

// A full disk: the writes that cannot be made are reported, at the write
// itself or, for a bulk section, when the section ends or the table closes.
TEST_F(DurabilityTest, AFailingWriteIsReported) {
  const auto p = makeTable();
  const auto start = std::filesystem::file_size(p);
  struct Case {
    const char* name;
    bool bulk;
    bool closeOnly;  // the bulk section is left open: close() must report
  };
  for (const Case& c : {Case{"one by one", false, false}, Case{"bulk section", true, false},
                        Case{"close of an open bulk section", true, true}}) {
    SCOPED_TRACE(c.name);
    int st = runChild(
        [&](int) {
          ::signal(SIGXFSZ, SIG_IGN);
          dbftest::FieldWorkspace ws;
          Area& a = ws.open(p, "", Share::Exclusive);
          struct rlimit rl {};
          rl.rlim_cur = rl.rlim_max = start + 65536;
          if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(4);
          int reported = 0;
          try {
            if (c.bulk) a.beginBulk();
            for (int i = 0; i < 3000; ++i) {
              a.appendBlank();
              a.put("KOD", Value(kod(i)));
              a.commit();
            }
            if (c.bulk && !c.closeOnly) a.endBulk();
          } catch (const core::IoError&) {
            reported = 1;
          }
          if (!c.closeOnly && !reported) ::_exit(5);
          try {
            ws.closeAll();
            if (c.closeOnly) ::_exit(6);
          } catch (const core::IoError&) {
          }
          ::_exit(0);
        },
        0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    // The table is still readable, with the records that were written.
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Exclusive);
    EXPECT_LT(a.recCount(), 3000u);
    a.zap();
    ws.closeAll();
  }
}

// An append while another process holds the file lock fails before it
// touches the table or any index.
TEST_F(DurabilityTest, AppendRefusedByAFileLockChangesNothing) {
  const auto p = makeTable();
  {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Shared);
    appendShared(a, 3);
    ws.closeAll();
  }
  const auto sizeBefore = std::filesystem::file_size(p);
  zntest::ChildStation other(dbftest::holder(p, true));
  ASSERT_TRUE(other.ask('?'));
  {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Shared);
    try {
      a.appendBlank();
      ADD_FAILURE() << "append while another process holds the file lock";
    } catch (const core::Error& e) {
      EXPECT_EQ(e.kind(), core::ErrorKind::Lock);
    }
    EXPECT_EQ(a.recCount(), 3u);
    expectOrdersAgree(a, 3);
    ws.closeAll();
  }
  EXPECT_EQ(std::filesystem::file_size(p), sizeBefore);
  // The next process finds the same.
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(p, "", Share::Shared);
  EXPECT_EQ(a.recCount(), 3u);
  expectOrdersAgree(a, 3);
}

// An appender killed before it wrote its new record leaves no blank record
// among the data: a shared open held it in memory, an exclusive one left it
// marked deleted.
TEST_F(DurabilityTest, KilledAppenderLeavesNoBlankRecord) {
  for (Share share : {Share::Shared, Share::Exclusive}) {
    SCOPED_TRACE(share == Share::Shared ? "shared" : "exclusive");
    std::filesystem::remove(path("dane.dbf"));
    std::filesystem::remove(path("dane.cdx"));
    const auto p = makeTable();
    int st = runChild(
        [&](int ready) {
          dbftest::FieldWorkspace ws;
          Area& a = ws.open(p, "", share);
          for (int i = 0; i < 2; ++i) {
            a.appendBlank();
            a.put("KOD", Value(kod(i)));
            a.commit();
          }
          a.appendBlank();
          signalReady(ready);
        },
        SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(st));
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Shared);
    EXPECT_EQ(a.recCount(), share == Share::Shared ? 2u : 3u);
    a.goTo(3);
    EXPECT_EQ(a.deleted(), share == Share::Exclusive);
    EXPECT_EQ(a.eof(), share == Share::Shared);
    std::size_t n = 0;
    for (a.goTop(); !a.eof(); a.skip()) ++n;
    EXPECT_EQ(n, 2u);
    expectOrdersAgree(a, 2);
  }
}

// A writer killed inside a shared bulk section, before its end, leaves table
// and indexes as they were: a station holding them goes on without a repair.
TEST_F(DurabilityTest, SharedBulkSectionKilledBeforeItsEndChangesNothing) {
  const auto p = makeTable();
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(p, "", Share::Shared);
  appendShared(a, 3);
  int st = runChild(
      [&](int ready) {
        dbftest::FieldWorkspace w2;
        Area& b = w2.open(p, "", Share::Shared);
        if (!b.beginBulk()) ::_exit(4);
        for (int i = 3; i < 600; ++i) {
          b.appendBlank();
          b.put("KOD", Value(kod(i)));
          b.put("VAL", Value("w"));
          b.commit();
        }
        signalReady(ready);
      },
      SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(st));
  // Not left in the middle of a change.
  EXPECT_NO_THROW(idx::IndexFile::open(path("dane.cdx"), idx::OpenOptions{}));
  EXPECT_EQ(a.recCount(), 3u);
  a.setOrder("KOD");
  EXPECT_TRUE(a.seek(Value(kod(1))));
  expectOrdersAgree(a, 3);
  a.appendBlank();
  a.put("KOD", Value(kod(700)));
  a.unlockAll();
  expectOrdersAgree(a, 4);
  EXPECT_EQ(a.indexRepair(), "");
}

// A record appended and left blank on purpose is kept.
TEST_F(DurabilityTest, ABlankRecordWrittenByItsAppenderIsData) {
  const auto p = makeTable();
  for (Share share : {Share::Shared, Share::Exclusive}) {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", share);
    a.appendBlank();
    ws.closeAll();
  }
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(p, "", Share::Shared);
  EXPECT_EQ(a.recCount(), 2u);
  expectOrdersAgree(a, 2);
}

}  // namespace

namespace {

pid_t deadPid() {
  pid_t kid = ::fork();
  if (kid == 0) ::_exit(0);
  int st = 0;
  ::waitpid(kid, &st, 0);
  return kid;
}

// The first open of a table removes what killed packs, restructures,
// creates and groups left beside it, when their process is gone; a pack
// does the same.
TEST_F(DurabilityTest, LeftoversOfKilledProcessesAreRemoved) {
  const auto p = makeTable(false);
  const std::string dead = std::to_string(deadPid());
  const std::string alive = std::to_string(::getppid());
  struct Case {
    std::string name;
    int age;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"_" + dead + "_dane.dbf.new", 0, true},                      // killed pack
      {"_" + dead + "_dane.dbf.new.tmp" + dead, 0, true},           // killed while making it
      {"_" + alive + "_dane.dbf.new", 0, false},                    // its process runs
      {"_" + dead + "_inna.dbf.new", 0, false},                     // another table's
      {"dane.dbf.tmp" + dead, 120, true},                           // killed create
      {"dane.dbf.tmp" + dead + "x", 120, false},                    // not our name
      {"dane.dbf.tmp" + alive, 120, false},
      {"dane.dbf.jrn." + dead + ".0badf00d.tmp", 120, true},        // killed group's journal
      {"dane.dbf.jrn." + dead + ".0badf00e.tmp", 0, false},         // too young to tell
      {"dane.dbf.jrn." + alive + ".0badf00d.tmp", 120, false},
      {"inna.dbf.jrn." + dead + ".0badf00d.tmp", 120, false},
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round == 0 ? "first open" : round == 1 ? "pack" : "first open by a kept listing");
    std::optional<core::listing::Scope> listings;
    if (round == 2) listings.emplace();
    Workspace ws;
    ws.setAutoIndex(false);
    if (round == 1) {  // not a first open: only the pack removes them
      Area& a = ws.open(p, "", Share::Exclusive);
      for (const auto& c : cases) {
        spit(path(c.name), "partial");
        std::filesystem::last_write_time(path(c.name), std::filesystem::file_time_type::clock::now() -
                                                            std::chrono::seconds(c.age));
      }
      a.pack();
    } else {
      for (const auto& c : cases) {
        spit(path(c.name), "partial");
        std::filesystem::last_write_time(path(c.name), std::filesystem::file_time_type::clock::now() -
                                                            std::chrono::seconds(c.age));
      }
      ws.open(p, "", Share::Shared);
    }
    for (const auto& c : cases) {
      EXPECT_EQ(std::filesystem::exists(path(c.name)), !c.removed) << c.name;
      // a kept listing tells no removed file
      if (listings) {
        EXPECT_EQ(core::listing::kindOf(dir_.string(), c.name) == core::listing::Kind::Missing, c.removed) << c.name;
      }
    }
    ws.closeAll();
    for (const auto& c : cases) std::filesystem::remove(path(c.name));
  }
}

}  // namespace

namespace {

// A damaged index header or key definition does not make the table
// unopenable: the index is made again with what can still be read, the open
// says why, and the caller creates the lost tags again.
TEST_F(DurabilityTest, DamagedIndexIsMadeAgainAtOpen) {
  const auto p = makeTable();
  appendExclusive(p, 60);
  const std::string cdx = path("dane.cdx");
  const std::string sound = slurp(cdx);
  auto u32 = [&](std::size_t off) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(sound[off])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(sound[off + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(sound[off + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(sound[off + 3])) << 24;
  };
  const std::size_t metaKod = 4096u * u32(128 + 28), metaVal = 4096u * u32(128 + 48 + 28);
  struct Case {
    const char* name;
    std::size_t at;
    std::vector<std::string> left;  // tags still there
  };
  const std::vector<Case> cases = {
      {"header: page count", 17, {"KOD", "VAL"}},
      {"header: tag directory", 128 + 16, {"KOD", "VAL"}},
      {"header: unused bytes", 3000, {"KOD", "VAL"}},
      {"definition of KOD", metaKod + 20, {"VAL"}},
      {"definition of VAL", metaVal + 18, {"KOD"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bad = sound;
    bad[c.at] = static_cast<char>(bad[c.at] ^ 0x10);
    spit(cdx, bad);
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Shared);
    EXPECT_NE(a.indexRepair().find("dane.cdx"), std::string::npos) << a.indexRepair();
    std::vector<std::string> left;
    for (int i = 1; i <= a.orderCount(); ++i) left.push_back(a.orderName(i));
    EXPECT_EQ(left, c.left);
    // The caller puts back what was lost.
    if (!a.orderOf("KOD")) a.indexOn("KOD", "KOD");
    if (!a.orderOf("VAL")) a.indexOn("VAL", "VAL+KOD");
    expectOrdersAgree(a, 60);
    ws.closeAll();
    dbftest::FieldWorkspace again;
    Area& b = again.open(p, "", Share::Shared);
    EXPECT_EQ(b.indexRepair(), "");
    expectOrdersAgree(b, 60);
  }
  // Cut short before its header (a create killed at once): every tag is
  // lost, the table opens and the caller puts them back.
  for (const std::size_t size : {std::size_t{0}, std::size_t{40}}) {
    SCOPED_TRACE("cut to " + std::to_string(size) + " bytes");
    spit(cdx, sound.substr(0, size));
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Shared);
    EXPECT_EQ(a.orderCount(), 0);
    a.indexOn("KOD", "KOD");
    a.indexOn("VAL", "VAL+KOD");
    expectOrdersAgree(a, 60);
  }
  // Single-bit flips anywhere: the table always opens, and every order that
  // is there agrees with the table.
  std::uint32_t seed = 12345;
  for (int flip = 0; flip < 40; ++flip) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t at = (seed >> 8) % sound.size();
    SCOPED_TRACE("bit flip at " + std::to_string(at));
    std::string bad = sound;
    bad[at] = static_cast<char>(bad[at] ^ (1 << (seed % 8)));
    spit(cdx, bad);
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Shared);
    if (a.orderCount() < 2) { EXPECT_NE(a.indexRepair(), ""); }
    if (!a.orderOf("KOD")) a.indexOn("KOD", "KOD");
    if (!a.orderOf("VAL")) a.indexOn("VAL", "VAL+KOD");
    expectOrdersAgree(a, 60);
  }
}

}  // namespace

namespace {

// Pages are checked as they are read: a page damaged on disk under a clean
// header is never served as good data; the index is made again from the
// table by the read or write that meets it.
TEST_F(DurabilityTest, APageDamagedUnderACleanHeaderIsCaughtWhenRead) {
  const auto p = makeTable();
  constexpr int kRecords = 2000;
  appendExclusive(p, kRecords);
  const std::string cdx = path("dane.cdx");
  const std::string sound = slurp(cdx);
  auto u32 = [&](std::size_t off) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(sound[off + static_cast<std::size_t>(i)]);
    return v;
  };
  ASSERT_EQ(u32(32), 0u);       // the header is clean
  ASSERT_EQ(u32(128 + 24), 2u);  // KOD: a root over leaves
  const std::size_t root = 4096u * u32(128 + 20);
  // KOD entries: inner 8 + 12 bytes (child at 12), leaf 8 + 4 (record at 8)
  const std::size_t leaf = 4096u * u32(root + 16 + 20 + 12);
  const std::string firstKey = sound.substr(leaf + 16, 8);
  struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
  };
  const std::vector<Damage> damages = {
      {"record number of a leaf entry", [&](std::string& s) { s[leaf + 16 + 8] = static_cast<char>(s[leaf + 16 + 8] ^ 1); }},
      {"leaf page cleared", [&](std::string& s) { std::fill_n(s.begin() + static_cast<long>(leaf), 4096, '\0'); }},
      {"child of the root", [&](std::string& s) { s[root + 16 + 20 + 12] = static_cast<char>(s[root + 16 + 20 + 12] + 1); }},
  };
  const std::vector<std::string> uses = {"seek", "append", "bulk append"};
  for (const auto& d : damages)
    for (const auto& use : uses) {
      SCOPED_TRACE(std::string(d.name) + ", " + use);
      std::string bad = sound;
      d.apply(bad);
      spit(cdx, bad);
      dbftest::FieldWorkspace ws;
      Area& a = ws.open(p, "", Share::Shared);
      a.setOrder("KOD");
      std::size_t visible = kRecords;
      if (use == "seek") {
        ASSERT_TRUE(a.seek(Value(firstKey)));
        EXPECT_EQ(a.get("KOD").str(), firstKey);
      } else {
        const bool bulk = use == "bulk append";
        if (bulk) { ASSERT_TRUE(a.beginBulk()); }
        for (int i = 0; i < 5; ++i) {
          a.appendBlank();
          a.put("KOD", Value(firstKey.substr(0, 7) + static_cast<char>('a' + i)));
          a.put("VAL", Value("new"));
          a.commit();
        }
        if (bulk) a.endBulk();
        a.unlockAll();
        visible += 5;
      }
      expectOrdersAgree(a, visible);
      ws.closeAll();
      // what the next opener finds is sound
      EXPECT_NO_THROW(idx::IndexFile::open(cdx)->validate());
      dbftest::FieldWorkspace next;
      expectOrdersAgree(next.open(p, "", Share::Shared), visible);
      next.closeAll();
      // the table back as it was, for the next case
      if (visible != kRecords) {
        Area& x = next.open(p, "", Share::Exclusive);
        for (x.goTo(kRecords + 1); !x.eof(); x.skip()) x.deleteRecord();
        x.pack();
        next.closeAll();
      }
    }
}

}  // namespace
