// A reader in the middle of a move while another process's change of the
// table ends half way (killed, or a page of the index garbled): the index it
// finds so is made again with every record the table holds, also those
// counted after the reader's look read the header.
#include <gtest/gtest.h>

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/workspace.hpp"
#include "index/index_file.hpp"
#include "testutil.hpp"
#include "zntest/child_process.hpp"

using core::Value;
using dbf::Area;
using dbf::Share;

namespace {

constexpr int kFirst = 300, kBatch = 40;

std::string num(int n, int width) {
  char b[24];
  std::snprintf(b, sizeof b, "%0*d", width, n);
  return b;
}
std::string idOf(int n) { return num(n, 6); }
std::string wOf(int n) { return num(n % 5, 2); }
std::string valOf(int n) { return num(n * 7, 10); }

void putRecord(Area& a, int n) {
  a.appendBlank();
  a.put("ID", Value(idOf(n)));
  a.put("W", Value(wOf(n)));
  a.put("VAL", Value(valOf(n)));
}

// Live records the two tags lack, and tags whose entry count differs from
// the live records: each record sought by its key in each order.
int missing(Area& a) {
  int miss = 0;
  const std::uint32_t n = a.recCount();
  for (int order = 1; order <= 2; ++order) {
    a.setOrder(order);
    std::uint64_t live = 0;
    for (std::uint32_t r = 1; r <= n; ++r) {
      a.goTo(r);
      if (a.deleted()) continue;
      ++live;
      const std::string key = order == 1 ? a.get("ID").str() : a.get("W").str() + a.get("VAL").str();
      if (!a.seek(Value(key)) || a.recno() != r) ++miss;
    }
    if (a.keyCount() != live) ++miss;
  }
  return miss;
}

void sendChar(int fd, char c) {
  if (::write(fd, &c, 1) != 1) throw std::runtime_error("pipe");
}
char readChar(int fd) {
  char c = 0;
  return ::read(fd, &c, 1) == 1 ? c : '\0';
}

// Garbles 500 bytes in the middle of the root page of the named tag.
void garbleRoot(const std::string& cdx, const std::string& tag) {
  std::fstream f(cdx, std::ios::in | std::ios::out | std::ios::binary);
  char head[4096];
  f.read(head, sizeof head);
  const std::uint32_t tags = static_cast<std::uint8_t>(head[36]);
  for (std::uint32_t i = 0; i < tags; ++i) {
    const char* d = head + 128 + 48 * i;
    if (std::string(d, ::strnlen(d, 12)) != tag) continue;
    std::uint32_t root = 0;
    std::memcpy(&root, d + 20, 4);
    const std::string junk(500, '\x5A');
    f.seekp(static_cast<std::streamoff>(root) * 4096 + 1500);
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    return;
  }
  throw std::runtime_error("no tag " + tag);
}

enum class Ending { KilledInAppend, KilledInBulk, PageGarbled };

class KilledWriterTest : public dbftest::TempDir, public ::testing::WithParamInterface<Ending> {};

INSTANTIATE_TEST_SUITE_P(Ending, KilledWriterTest,
                         ::testing::Values(Ending::KilledInAppend, Ending::KilledInBulk, Ending::PageGarbled),
                         [](const auto& info) {
                           switch (info.param) {
                             case Ending::KilledInAppend: return std::string("KilledInAppend");
                             case Ending::KilledInBulk: return std::string("KilledInBulk");
                             case Ending::PageGarbled: break;
                           }
                           return std::string("PageGarbled");
                         });

TEST_P(KilledWriterTest, ARepairDuringAMoveKeepsEveryCountedRecord) {
  const std::string table = path("t.dbf");
  dbf::Table::create(table, {{"ID", 'C', 6, 0}, {"W", 'C', 2, 0}, {"VAL", 'C', 10, 0}});
  {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(table, "", Share::Exclusive);
    for (int i = 1; i <= kFirst; ++i) putRecord(a, i);
    a.indexOn("ID", "ID");
    a.indexOn("WVAL", "W+VAL");
  }
  int toS[2], fromS[2], toK[2], fromK[2];
  ASSERT_EQ(::pipe(toS), 0);
  ASSERT_EQ(::pipe(fromS), 0);
  ASSERT_EQ(::pipe(toK), 0);
  ASSERT_EQ(::pipe(fromK), 0);
  const std::string files = dir_.string() + "/*";

  // The reader: its moves keep records and pages (as on a share); its
  // second seek stops at its first index lock, after its look.
  const pid_t reader = zntest::startChild([&] {
    for (int fd : {toS[1], fromS[0], toK[0], toK[1], fromK[0], fromK[1]}) ::close(fd);
    dbftest::FieldWorkspace ws;
    core::fio::Fault net;
    net.path = files;
    net.nth = -1;
    net.remote = true;
    std::optional<core::fio::FaultScope> scope(std::in_place, net);
    Area& a = ws.open(table, "", Share::Shared);
    a.setOrder(1);
    if (!a.seek(Value(idOf(1)))) throw std::runtime_error("record 1 not found");
    sendChar(fromS[1], 'r');
    if (readChar(toS[0]) != 'g') throw std::runtime_error("no go");
    core::fio::Fault stop = net;
    stop.ops = core::fio::kLock;
    stop.path = dir_.string() + "/*.cdx";
    stop.nth = 1;
    stop.stop = true;
    scope.reset();
    scope.emplace(stop);
    a.seek(Value(idOf(2)));
    scope.reset();
    scope.emplace(net);
    const int miss = missing(a);
    if (::write(fromS[1], &miss, sizeof miss) != sizeof miss) throw std::runtime_error("pipe");
    ws.closeAll();
  });
  // The writer: through the first mount where the share has two, the
  // reader's through the other; 'a' appends a record, 'k' ends a change
  // killed at the commit of its index pages.
  const Ending ending = GetParam();
  const pid_t writer = zntest::startChild([&] {
    for (int fd : {toS[0], toS[1], fromS[0], fromS[1], toK[1], fromK[0]}) ::close(fd);
    if (std::getenv("ZN_TEST_PEER")) core::fio::peerMount("", "");
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(table, "", Share::Shared);
    int next = kFirst;
    for (char c; (c = readChar(toK[0])) != '\0' && c != 'q';) {
      if (c == 'a') {
        putRecord(a, ++next);
        a.commit();
        a.unlockAll();
        sendChar(fromK[1], 'd');
        continue;
      }
      core::fio::Fault death;
      death.ops = core::fio::kWrite;
      death.path = dir_.string() + "/*.cdx";
      death.nth = 2;
      death.kill = true;
      core::fio::FaultScope scope(death);
      if (ending == Ending::KilledInBulk) {
        if (!a.beginBulk()) throw std::runtime_error("bulk refused");
        for (int i = 0; i < kBatch; ++i) putRecord(a, ++next);
        a.endBulk();
      } else {
        putRecord(a, ++next);
        a.commit();
      }
      sendChar(fromK[1], 'x');  // not killed
    }
    ws.closeAll();
  });
  struct Reap {
    pid_t pid;
    ~Reap() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reapS{reader}, reapK{writer};
  for (int fd : {toS[0], fromS[1], toK[0], fromK[1]}) ::close(fd);

  ASSERT_EQ(readChar(fromS[0]), 'r');
  // a change since the reader last read the index: its next read takes the lock
  sendChar(toK[1], 'a');
  ASSERT_EQ(readChar(fromK[0]), 'd');
  sendChar(toS[1], 'g');
  int st = 0;
  ASSERT_EQ(::waitpid(reader, &st, WUNTRACED), reader);
  ASSERT_TRUE(WIFSTOPPED(st)) << "reader status " << st;
  if (ending == Ending::PageGarbled) {
    sendChar(toK[1], 'a');
    ASSERT_EQ(readChar(fromK[0]), 'd');
    sendChar(toK[1], 'q');
    reapK.pid = 0;
    st = zntest::waitChild(writer);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "writer status " << st;
    garbleRoot(path("t.cdx"), "ID");
  } else {
    sendChar(toK[1], 'k');
    reapK.pid = 0;
    st = zntest::waitChild(writer);
    ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) << "writer status " << st;
  }
  ASSERT_EQ(::kill(reader, SIGCONT), 0);
  int miss = -1;
  ASSERT_EQ(::read(fromS[0], &miss, sizeof miss), static_cast<ssize_t>(sizeof miss)) << "reader failed";
  EXPECT_EQ(miss, 0);
  reapS.pid = 0;
  st = zntest::waitChild(reader);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "reader status " << st;
  for (int fd : {toS[1], fromS[0], toK[1], fromK[0]}) ::close(fd);
}

// A workstation appending, changing and walking beside one appending in
// bulk sections that is killed at some point of a section: the survivor's
// writes never seal an index that lacks counted records, and the table
// holds every section the bulk writer was told of, once, and of the
// killed section all its records or none.
struct Verdict {
  int miss = 0;     // counted records an order lacks
  int twice = 0;    // keys found in more than one record
  int badBulk = 0;  // the bulk writer's told sections lacking, or its killed one in part
};

// Keys of one round's writer, unlike any other's: a letter (a digit in
// VAL), the round and a number.
std::string idIn(char who, int round, int n) { return who + num(round, 3) + num(n, 6); }
std::string valIn(char who, int round, int n) { return std::to_string((who - 'A') % 10) + num(round, 3) + num(n, 6); }

void putKeyed(Area& a, char who, int round, int n) {
  a.appendBlank();
  a.put("ID", Value(idIn(who, round, n)));
  a.put("W", Value(wOf(n)));
  a.put("VAL", Value(valIn(who, round, n)));
}

// Every live record read once: keys given twice; each order's entries,
// which must be the live records, each once, in key order; and the bulk
// writer's records of this round, which must be its first `told` sections
// or more, in whole sections. bySeek: each record is sought in each order
// too.
Verdict judge(Area& a, int round, int told, bool bySeek) {
  Verdict v;
  std::map<std::uint32_t, std::string> keys[2];
  std::map<std::string, int> seen;
  a.setOrder(0);
  for (a.goTop(); !a.eof(); a.skip()) {
    const std::string id = a.get("ID").str();
    keys[0][a.recno()] = id;
    keys[1][a.recno()] = a.get("W").str() + a.get("VAL").str();
    if (++seen[id] == 2) ++v.twice;
  }
  for (int order = 1; order <= 2; ++order) {
    a.setOrder(order);
    std::vector<std::uint32_t> entries;
    a.recordsBetween(Value(), Value(), entries);
    std::map<std::uint32_t, int> times;
    const std::string* last = nullptr;
    for (std::uint32_t r : entries) {
      const auto k = keys[order - 1].find(r);
      if (k == keys[order - 1].end() || ++times[r] > 1 || (last && *last > k->second)) ++v.miss;
      if (k != keys[order - 1].end()) last = &k->second;
    }
    v.miss += static_cast<int>(keys[0].size() - times.size());
  }
  if (bySeek) v.miss += missing(a);
  int bulkRecords = 0;
  while (seen.count(idIn('K', round, bulkRecords + 1)) != 0) ++bulkRecords;
  int theirs = 0;
  const std::string mark = idIn('K', round, 0).substr(0, 4);
  for (const auto& [id, times] : seen) theirs += id.starts_with(mark) ? 1 : 0;
  if (bulkRecords < told * kBatch || bulkRecords % kBatch != 0 || theirs != bulkRecords) v.badBulk = 1;
  return v;
}

class SurvivorTest : public dbftest::TempDir {
protected:
  void makeTable(const std::string& table) {
    dbf::Table::create(table, {{"ID", 'C', 10, 0}, {"W", 'C', 2, 0}, {"VAL", 'C', 10, 0}});
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(table, "", Share::Exclusive);
    for (int i = 1; i <= kFirst; ++i) putKeyed(a, 'F', 0, i);
    a.indexOn("ID", "ID");
    a.indexOn("WVAL", "W+VAL");
  }

  // One round: the survivor works until the bulk writer, killed in the
  // section after its first, second or third, is gone, then once more,
  // then judges the table.
  Verdict playRound(const std::string& table, int round, bool bySeek) {
    const std::string files = dir_.string() + "/*";
    int toS[2], fromS[2], fromK[2];
    if (::pipe(toS) != 0 || ::pipe(fromS) != 0 || ::pipe(fromK) != 0) throw std::runtime_error("pipe");
    const pid_t survivor = zntest::startChild([&] {
      for (int fd : {toS[1], fromS[0], fromK[0], fromK[1]}) ::close(fd);
      core::fio::Fault net;
      net.path = files;
      net.nth = -1;
      net.remote = true;
      core::fio::FaultScope scope(net);
      dbftest::FieldWorkspace ws;
      Area& a = ws.open(table, "", Share::Shared);
      sendChar(fromS[1], 'r');
      int next = 0;
      unsigned seed = 11u + static_cast<unsigned>(round);
      auto rnd = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
      bool told = false;
      for (;;) {
        try {
          ++next;
          putKeyed(a, 'S', round, next);
          a.commit();
        } catch (const core::Error& e) {
          if (e.kind() != core::ErrorKind::Lock) throw;
          a.revert();
        }
        a.unlockAll();
        const std::uint32_t r = 1 + rnd() % a.recCount();
        if (a.lock(r)) {
          a.goTo(r);
          a.put("VAL", Value(valIn('V', round, ++next)));
          a.commit();
        }
        a.unlockAll();
        a.setOrder(2);
        a.goTop();
        for (int i = 0; i < 50 && !a.eof(); ++i) a.skip();
        for (int i = 0; i < 50 && !a.bof(); ++i) a.skip(-1);
        if (told) break;
        pollfd p{toS[0], POLLIN, 0};
        told = ::poll(&p, 1, 0) == 1;
      }
      if (readChar(toS[0]) != 'c') throw std::runtime_error("no check");
      int sections = 0;
      if (::read(toS[0], &sections, sizeof sections) != sizeof sections) throw std::runtime_error("pipe");
      const Verdict v = judge(a, round, sections, bySeek);
      if (::write(fromS[1], &v, sizeof v) != sizeof v) throw std::runtime_error("pipe");
      ws.closeAll();
    });
    // The bulk writer tells each section it ended.
    const pid_t bulk = zntest::startChild([&] {
      for (int fd : {toS[0], toS[1], fromS[0], fromS[1], fromK[0]}) ::close(fd);
      if (std::getenv("ZN_TEST_PEER")) core::fio::peerMount("", "");
      dbftest::FieldWorkspace ws;
      Area& a = ws.open(table, "", Share::Shared);
      // a few sections more than the test waits for, then it waits to be killed
      for (int next = 0, sections = 0;;) {
        if (sections == round % 3 + 4) ::pause();
        if (!a.beginBulk()) {
          ::sched_yield();
          continue;
        }
        for (int i = 0; i < kBatch; ++i) {
          ++next;
          putKeyed(a, 'K', round, next);
        }
        if (round % 2 == 1) {
          a.setOrder(1);  // a read of the tag puts the section's entries in place
          a.seek(Value(idIn('K', round, next)));
        }
        a.endBulk();
        a.unlockAll();
        ++sections;
        sendChar(fromK[1], 'b');
      }
    });
    struct Reap {
      pid_t pid;
      ~Reap() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    } reapS{survivor}, reapK{bulk};
    struct Close {
      std::array<int, 3> fds;
      ~Close() {
        for (int fd : fds) ::close(fd);
      }
    } closeLater{{toS[1], fromS[0], fromK[0]}};
    for (int fd : {toS[0], fromS[1], fromK[1]}) ::close(fd);
    if (readChar(fromS[0]) != 'r') throw std::runtime_error("survivor did not start");
    int sections = 0;
    for (; sections <= round % 3; ++sections)
      if (readChar(fromK[0]) != 'b') throw std::runtime_error("bulk writer stopped");
    ::kill(bulk, SIGKILL);
    reapK.pid = 0;
    zntest::waitChild(bulk);
    // the sections it told of before it died
    while (readChar(fromK[0]) == 'b') ++sections;
    sendChar(toS[1], 'c');
    if (::write(toS[1], &sections, sizeof sections) != sizeof sections) throw std::runtime_error("pipe");
    Verdict v;
    if (::read(fromS[0], &v, sizeof v) != static_cast<ssize_t>(sizeof v)) throw std::runtime_error("survivor failed");
    reapS.pid = 0;
    const int st = zntest::waitChild(survivor);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) throw std::runtime_error("survivor status " + std::to_string(st));
    return v;
  }
};

std::string said(const Verdict& v, int round) {
  return "round " + std::to_string(round) + ": " + std::to_string(v.miss) + " missing, " + std::to_string(v.twice) +
         " twice, bulk writer's records " + (v.badBulk ? "wrong" : "whole");
}

TEST_F(SurvivorTest, BesideAKilledBulkWriterItsWritesKeepTheIndexWhole) {
  constexpr int kRounds = 8;
  for (int r = 0; r < kRounds && !HasFailure(); ++r) {
    const std::string table = path("t" + std::to_string(r) + ".dbf");
    makeTable(table);
    const Verdict v = playRound(table, r, true);
    EXPECT_TRUE(v.miss == 0 && v.twice == 0 && v.badBulk == 0) << said(v, r);
  }
}

// The same table round after round: each round's first open repairs what
// the last killed writer left, and no record comes back or goes twice.
TEST_F(SurvivorTest, OneTableRoundAfterRoundHoldsEveryRecordOnce) {
  int rounds = 24;
  if (const char* e = std::getenv("ZN_SURVIVOR_ROUNDS")) rounds = std::atoi(e);
  const std::string table = path("t.dbf");
  makeTable(table);
  for (int r = 0; r < rounds && !HasFailure(); ++r) {
    const Verdict v = playRound(table, r, false);
    EXPECT_TRUE(v.miss == 0 && v.twice == 0 && v.badBulk == 0) << said(v, r);
  }
  // the repair of the last round's writer, by a first open alone
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(table, "", Share::Shared);
  const Verdict v = judge(a, rounds, 0, false);
  EXPECT_TRUE(v.miss == 0 && v.twice == 0 && v.badBulk == 0) << said(v, rounds);
  ws.closeAll();
}

// ---- a reader meeting a damaged page while others commit

// Garbles a leaf in the middle of the named tag behind the engine, as a
// failing disk would: under the index file's write lock, through the share
// as the engine reaches it. Gives the leaf's first key.
std::string garbleLeaf(const std::string& cdx, const std::string& tag) {
  namespace fio = core::fio;
  constexpr std::size_t kPage = 4096;
  const int fd = fio::openShared(cdx.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open " + cdx);
  struct Closed {
    int fd;
    ~Closed() { fio::close(fd); }
  } closed{fd};
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(idx::kLockOffset);
  fl.l_len = 1;
  if (fio::lock(fd, F_OFD_SETLKW, &fl) != 0) throw std::runtime_error("lock " + cdx);
  // whole aligned pages: the share may take O_DIRECT transfers in blocks only
  std::unique_ptr<char, decltype(&std::free)> page(static_cast<char*>(std::aligned_alloc(kPage, kPage)), &std::free);
  char* p = page.get();
  auto at = [](std::uint32_t no) { return static_cast<off_t>(no) * static_cast<off_t>(kPage); };
  auto readPage = [&](std::uint32_t no) {
    if (fio::preadFull(fd, p, kPage, at(no)) != static_cast<ssize_t>(kPage)) throw std::runtime_error("read " + cdx);
  };
  auto u16 = [&](std::size_t off) {
    std::uint16_t v;
    std::memcpy(&v, p + off, 2);
    return v;
  };
  auto u32 = [&](std::size_t off) {
    std::uint32_t v;
    std::memcpy(&v, p + off, 4);
    return v;
  };
  readPage(0);
  std::uint32_t no = 0, height = 0, klen = 0;
  for (std::uint32_t i = 0, n = u32(36); i < n && no == 0; ++i) {
    const std::size_t d = 128 + 48 * i;
    if (std::string(p + d, ::strnlen(p + d, 12)) != tag) continue;
    klen = u16(d + 16);
    no = u32(d + 20);
    height = u32(d + 24);
  }
  if (no == 0) throw std::runtime_error("no tag " + tag);
  for (; height > 1; --height) {
    readPage(no);
    no = u32(16 + (u16(2) / 2) * (klen + 12) + klen + 4);
  }
  readPage(no);
  const std::string first(p + 16, klen);
  std::memset(p + 1500, 0x5A, 500);
  if (fio::pwriteFull(fd, p, kPage, at(no)) != 0) throw std::runtime_error("write " + cdx);
  fl.l_type = F_UNLCK;
  fio::lock(fd, F_OFD_SETLK, &fl);
  return first;
}

// A reader whose lock calls take a share's round trip meets a damaged leaf
// of one order while 1 or 3 other workstations commit changes of another
// order: their commits land between its meeting and its repair, and never
// pass for a rebuild. Each round garbles a leaf anew and the reader, opening
// the table afresh, seeks the leaf's first key: it finds its record, and no
// damage is ever told.
class DamagedPageTest : public dbftest::TempDir, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Committers, DamagedPageTest, ::testing::Values(1, 3));

TEST_P(DamagedPageTest, AReaderGetsItsAnswerAfterARepairWhoeverCommits) {
  constexpr int kRecords = 2000, kRounds = 4;
  const std::string table = path("t.dbf");
  dbf::Table::create(table, {{"ID", 'C', 6, 0}, {"W", 'C', 2, 0}, {"VAL", 'C', 10, 0}});
  {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(table, "", Share::Exclusive);
    for (int i = 1; i <= kRecords; ++i) putRecord(a, i);
    a.indexOn("ID", "ID");
    a.indexOn("WVAL", "W+VAL");
  }
  int stop[2], started[2], ask[2], told[2];
  ASSERT_EQ(::pipe(stop), 0);
  ASSERT_EQ(::pipe(started), 0);
  ASSERT_EQ(::pipe(ask), 0);
  ASSERT_EQ(::pipe(told), 0);
  std::vector<pid_t> children;
  struct Reap {
    std::vector<pid_t>& pids;
    ~Reap() {
      for (pid_t p : pids) {
        ::kill(p, SIGKILL);
        ::waitpid(p, nullptr, 0);
      }
    }
  } reap{children};

  // The committers (through the first mount where the share has two): each
  // changes VAL of a record of its own, one commit after another, until
  // told to stop; the second commit of each is told.
  const int committers = GetParam();
  for (int c = 0; c < committers; ++c)
    children.push_back(zntest::startChild([&, c] {
      for (int fd : {stop[1], started[0], ask[0], ask[1], told[0], told[1]}) ::close(fd);
      if (std::getenv("ZN_TEST_PEER")) core::fio::peerMount("", "");
      dbftest::FieldWorkspace ws;
      Area& a = ws.open(table, "", Share::Shared);
      const auto rec = static_cast<std::uint32_t>(c + 1);
      for (int n = 1;; ++n) {
        if (!a.lock(rec)) throw std::runtime_error("lock");
        a.goTo(rec);
        a.put("VAL", Value(valOf(n * 10 + c)));
        a.commit();
        a.unlockAll();
        if (n == 2) sendChar(started[1], 's');
        pollfd pf{stop[0], POLLIN, 0};
        if (::poll(&pf, 1, 0) != 0) break;
      }
      ws.closeAll();
    }));
  // The reader: for each key asked, opens the table, seeks the key in the ID
  // order and tells 'y' (its record found), 'n' (not found), 'd' (damage
  // told) or 'e' (another failure).
  children.push_back(zntest::startChild([&] {
    for (int fd : {stop[0], stop[1], started[0], started[1], ask[1], told[0]}) ::close(fd);
    core::fio::Fault slow;
    slow.ops = core::fio::kLock;
    slow.path = dir_.string() + "/*";
    slow.nth = -1;
    slow.delayUs = 2000;
    core::fio::FaultScope scope(slow);
    char key[6];
    while (readChar(ask[0]) == 'k' && ::read(ask[0], key, sizeof key) == sizeof key) {
      const std::string k(key, sizeof key);
      char verdict = 'e';
      try {
        dbftest::FieldWorkspace ws;
        Area& a = ws.open(table, "", Share::Shared);
        a.setOrder("ID");
        verdict = a.seek(Value(k)) && a.get("ID").str() == k && a.recno() == std::stoul(k) ? 'y' : 'n';
        ws.closeAll();
      } catch (const idx::DamagedError& e) {
        std::fprintf(stderr, "reader: %s\n", e.what());
        verdict = 'd';
      } catch (const std::exception& e) {
        std::fprintf(stderr, "reader: %s\n", e.what());
      }
      sendChar(told[1], verdict);
    }
  }));
  for (int fd : {stop[0], started[1], ask[0], told[1]}) ::close(fd);

  for (int c = 0; c < committers; ++c) ASSERT_EQ(readChar(started[0]), 's');
  const std::string cdx = path("t.cdx");
  for (int r = 0; r < kRounds; ++r) {
    const std::string key = garbleLeaf(cdx, "ID");
    sendChar(ask[1], 'k');
    ASSERT_EQ(::write(ask[1], key.data(), key.size()), static_cast<ssize_t>(key.size()));
    EXPECT_EQ(readChar(told[0]), 'y') << "round " << r << ", key " << key;
  }
  sendChar(ask[1], 'q');
  sendChar(stop[1], 'q');
  for (pid_t p : children) {
    const int st = zntest::waitChild(p);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "child status " << st;
  }
  children.clear();
  for (int fd : {stop[1], started[0], ask[1], told[0]}) ::close(fd);
  // what the next opener finds is sound and whole
  EXPECT_NO_THROW(idx::IndexFile::open(cdx)->validate());
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(table, "", Share::Shared);
  EXPECT_EQ(missing(a), 0);
  ws.closeAll();
}

}  // namespace
