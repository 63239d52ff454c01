// A reader never returns a record of a group that is not done: a move
// stopped between its look at the table and its read of a record, while
// another process's group writes the record, then kills or commits it.
// The reader reads the record the group wrote; what it returns is the
// record before the group when the group is killed, after it when it
// commits, and the group's other record the same. Then readers going
// through a group's records by goTo, seek and walk beside groups of other
// processes killed at their file calls or committed, on this machine's
// disk and on a share: no value of a group not done, no group half seen.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/group.hpp"
#include "dbf/workspace.hpp"
#include "testutil.hpp"
#include "zntest/child_process.hpp"
#include "zntest/share_mounts.hpp"

using core::Value;
using dbf::Area;
using dbf::Share;

namespace {

namespace fs = std::filesystem;

// Records 1..4 with V 1; the group sets V of records 2 and 3 to 2. Keys
// in order KEY: record 2 first, then 3.
constexpr int kRecords = 4;
const char* const kKeys[kRecords] = {"D", "A", "B", "C"};

// How the reader reads the group's records: first record 2, then 3.
enum class Move { GoTo, Seek, Walk };
// The table as the reader has it: on this machine's disk (each record read
// from the file), or taken for a network share's (records kept in runs).
enum class Disk { Local, Share };
// What becomes of the group after the reader read its record 2.
enum class End { Killed, Committed };

struct Case {
  Move move;
  Disk disk;
  End end;
};

std::string nameOf(const Case& c) {
  std::string s = c.move == Move::GoTo ? "GoTo" : c.move == Move::Seek ? "Seek" : "Walk";
  s += c.disk == Disk::Local ? "OnLocalDisk" : "KeptAsOnAShare";
  s += c.end == End::Killed ? "GroupKilled" : "GroupCommitted";
  return s;
}

class ReaderTest : public dbftest::TempDir, public ::testing::WithParamInterface<Case> {
protected:
  std::string make() {
    const std::string p = path("t.dbf");
    dbf::Table::create(p, {{"KEY", 'C', 4, 0}, {"V", 'N', 6, 0}});
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Exclusive);
    a.indexOn("KEY", "KEY");
    for (const char* k : kKeys)
      a.appendRecord([&] {
        a.put("KEY", Value(k));
        a.put("V", Value(1));
      });
    return p;
  }
};

// The reader: stopped (SIGSTOP) at its first read of a record of the table
// in its move onto record 2; continued, it writes "V2 V3" to out (V3 read
// by the next move onto record 3), or "error: ...".
pid_t startReader(const std::string& p, const Case& c, int out) {
  return zntest::startChild([p, c, out] {
    std::string said;
    try {
      dbftest::FieldWorkspace ws;
      std::optional<core::fio::FaultScope> net;
      // a network share's open keeps records (the disk is asked at the open)
      if (c.disk == Disk::Share) net.emplace(core::fio::Fault{core::fio::kAnyOp, p, -1, EIO, false, false, true});
      Area& a = ws.open(p, "", Share::Shared);
      a.setOrder(1);
      net.reset();
      // another open's change: the next look finds the stamp moved and
      // reads the records again
      {
        dbftest::FieldWorkspace other;
        Area& o = other.open(p, "", Share::Shared);
        o.goTo(4);
        if (!o.lock()) throw std::runtime_error("record 4 not locked");
        o.put("V", Value(1));
        o.unlockAll();
      }
      // the look reads the header first where records are kept
      core::fio::Fault stop{core::fio::kRead, p, c.disk == Disk::Share ? 2 : 1};
      stop.stop = true;
      core::fio::FaultScope stopped(stop);
      int v2 = 0, v3 = 0;
      switch (c.move) {
        case Move::GoTo:
          a.goTo(2);
          v2 = static_cast<int>(a.number("V"));
          a.goTo(3);
          break;
        case Move::Seek:
          if (!a.seek(Value("A"))) throw std::runtime_error("A not found");
          v2 = static_cast<int>(a.number("V"));
          if (!a.seek(Value("B"))) throw std::runtime_error("B not found");
          break;
        case Move::Walk:
          a.goTop();
          v2 = static_cast<int>(a.number("V"));
          a.skip();
          break;
      }
      if (a.recno() != 3) throw std::runtime_error("on record " + std::to_string(a.recno()));
      v3 = static_cast<int>(a.number("V"));
      if (stopped.calls() == 0) throw std::runtime_error("never stopped");
      said = std::to_string(v2) + " " + std::to_string(v3);
    } catch (const std::exception& e) {
      said = std::string("error: ") + e.what();
    }
    (void)!::write(out, said.data(), said.size());
    ::close(out);
  });
}

// The group's process: its records held and taken, record 2 written ('h'
// on up); then at 'c' record 3 written and the group committed ('c' on up).
pid_t startGroup(const std::string& p, int down, int up) {
  return zntest::startChild([p, down, up] {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Shared);
    if (!a.lock(2, true) || !a.lock(3, true)) throw std::runtime_error("not locked");
    dbf::Group g;
    g.add({{&a, 2}, {&a, 3}});
    a.goTo(2);
    a.put("V", Value(2));
    g.save(a);
    (void)!::write(up, "h", 1);
    char c = 0;
    if (::read(down, &c, 1) != 1 || c != 'c') return;
    a.goTo(3);
    a.put("V", Value(2));
    g.save(a);
    g.commit();
    (void)!::write(up, "c", 1);
  });
}

TEST_P(ReaderTest, NeverReturnsARecordOfAGroupNotDone) {
  const Case c = GetParam();
  const std::string p = make();
  int said[2], down[2], up[2];
  ASSERT_EQ(::pipe(said), 0);
  ASSERT_EQ(::pipe(down), 0);
  ASSERT_EQ(::pipe(up), 0);
  const pid_t reader = startReader(p, c, said[1]);
  ::close(said[1]);
  struct Reap {
    pid_t pid;
    ~Reap() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  };
  Reap reapReader{reader};
  int st = 0;
  ASSERT_EQ(::waitpid(reader, &st, WUNTRACED), reader);
  if (!WIFSTOPPED(st)) {
    std::string early;
    char b[256];
    for (ssize_t n; (n = ::read(said[0], b, sizeof b)) > 0;) early.append(b, static_cast<std::size_t>(n));
    reapReader.pid = 0;
    FAIL() << "the reader ended before its read: " << early;
  }

  const pid_t group = startGroup(p, down[0], up[1]);
  Reap reapGroup{group};
  char c0 = 0;
  ASSERT_EQ(::read(up[0], &c0, 1), 1) << "the group ended before record 2";
  // the reader reads record 2 as the group wrote it
  ASSERT_EQ(::kill(reader, SIGCONT), 0);
  if (c.end == End::Killed) {
    ASSERT_EQ(::kill(group, SIGKILL), 0);
  } else {
    ASSERT_EQ(::write(down[1], "c", 1), 1);
    ASSERT_EQ(::read(up[0], &c0, 1), 1) << "the group did not commit";
  }
  ::waitpid(group, nullptr, 0);
  reapGroup.pid = 0;

  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(said[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::waitpid(reader, &st, 0);
  reapReader.pid = 0;
  for (int fd : {said[0], down[0], down[1], up[0], up[1]}) ::close(fd);
  EXPECT_EQ(out, c.end == End::Killed ? "1 1" : "2 2");
  // and every station after it
  EXPECT_EQ(dbftest::inChild([p] {
              dbftest::FieldWorkspace ws;
              Area& a = ws.open(p);
              std::string v;
              for (std::uint32_t r = 1; r <= kRecords; ++r) {
                a.goTo(r);
                v += std::to_string(static_cast<int>(a.number("V")));
              }
              return v;
            }),
            c.end == End::Killed ? "1111" : "1221");
}

std::vector<Case> allCases() {
  std::vector<Case> out;
  for (Move m : {Move::GoTo, Move::Seek, Move::Walk})
    for (Disk d : {Disk::Local, Disk::Share})
      for (End e : {End::Killed, End::Committed}) out.push_back({m, d, e});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Interleaved, ReaderTest, ::testing::ValuesIn(allCases()),
                         [](const auto& info) { return nameOf(info.param); });

// ---------------------------------------------------------------- groups killed and committed beside readers

// The group's records 2..5 all get its number, written in that order; in
// order KEY they come the other way round (5 first), so that a reader going
// through them in that order reads a record the group wrote before the one
// it read last. Without a value of a group not done, a pass reads values
// that never go down, and each of them is one a group was done with.
constexpr std::uint32_t kFirstOfGroup = 2, kLastOfGroup = 5;

// How a reader goes through the group's records: 5, 4, 3, 2.
const Move kReaders[] = {Move::GoTo, Move::Seek, Move::Walk};

// The rounds: ZN_READER_SOAK_ROUNDS (the soak's run, or a long one by
// hand), else ten.
int soakRounds() {
  const char* v = std::getenv("ZN_READER_SOAK_ROUNDS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 10;
}

// Where the table lies: this machine's disk, taken for a network share's
// (records kept), or a share of two workstations (sharefs mounted twice:
// the groups through one, the readers through the other).
enum class Place { Local, Kept, TwoMounts };

class GroupReaderTest : public dbftest::TempDir, public ::testing::WithParamInterface<Place> {};

// The table at p: records 1..6, KEY ordering 5, 4, 3, 2 before 1 and 6,
// V 0.
void makeSoakTable(const std::string& p) {
  dbf::Table::create(p, {{"KEY", 'C', 4, 0}, {"V", 'N', 8, 0}});
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(p, "", Share::Exclusive);
  a.indexOn("KEY", "KEY");
  for (int r = 1; r <= 6; ++r)
    a.appendRecord([&] {
      a.put("KEY", Value(std::string(1, static_cast<char>('A' + (r >= 2 && r <= 5 ? 5 - r : r + 4)))));
      a.put("V", Value(0));
    });
}

// Between the processes: the readers' end.
struct Stop {
  std::atomic<int> done{0};
};

// One reader: passes over the group's records until done; on out its
// passes, the passes whose values went down, the values it read that went
// down from its last read of the same record, then every value it read.
void readPasses(const std::string& p, Move how, Place place, Stop* stop, int out) {
  // the reader's calls of the table and its index slowed, so that a group
  // comes between a move's look and its read (kept: taken for a share's)
  core::fio::Fault slow{core::fio::kAnyOp, p.substr(0, p.size() - 3) + "*", -1};
  slow.remote = place == Place::Kept;
  slow.delayUs = 150;
  core::fio::FaultScope slowed(slow);
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(p, "", Share::Shared);
  a.setOrder(1);
  long passes = 0, down = 0, back = 0;
  std::set<long> seen;
  std::map<std::uint32_t, long> last;
  std::string errors;
  for (bool final = false; !final;) {
    final = stop->done.load(std::memory_order_acquire) != 0;
    long v[kLastOfGroup + 1] = {};
    try {
      for (std::uint32_t r = kLastOfGroup; r >= kFirstOfGroup; --r) {
        if (how == Move::GoTo) {
          a.goTo(r);
        } else if (how == Move::Seek) {
          if (!a.seek(Value(std::string(1, static_cast<char>('A' + (5 - r)))))) throw std::runtime_error("not found");
        } else if (r == kLastOfGroup) {
          a.goTop();
        } else {
          a.skip();
        }
        if (a.recno() != r) throw std::runtime_error("on record " + std::to_string(a.recno()));
        v[r] = static_cast<long>(a.number("V"));
      }
    } catch (const std::exception& e) {
      if (errors.size() < 300) errors += std::string(" ") + e.what() + ";";
      continue;
    }
    ++passes;
    for (std::uint32_t r = kLastOfGroup; r > kFirstOfGroup; --r)
      if (v[r - 1] < v[r]) {
        ++down;
        break;
      }
    for (std::uint32_t r = kFirstOfGroup; r <= kLastOfGroup; ++r) {
      if (v[r] < last[r]) ++back;
      last[r] = v[r];
      seen.insert(v[r]);
    }
  }
  std::ostringstream o;
  o << passes << " " << down << " " << back;
  for (long x : seen) o << " " << x;
  if (!errors.empty()) o << " errors:" << errors;
  const std::string text = o.str();
  (void)!::write(out, text.data(), text.size());
}

TEST_P(GroupReaderTest, NoValueOfAGroupNotDoneByGoToSeekOrWalk) {
  const Place place = GetParam();
  std::optional<zntest::ShareMounts> share;
  std::string p = path("t.dbf"), atGroups = p, atReaders = p;
  if (place == Place::TwoMounts) {
    share.emplace(2);
    if (!share->usable()) GTEST_SKIP() << "no FUSE share here: " << share->why();
    p = (share->source() / "t.dbf").string();
    atGroups = (share->mount(0) / "t.dbf").string();
    atReaders = (share->mount(1) / "t.dbf").string();
  }
  makeSoakTable(p);
  const std::string folder = std::filesystem::path(atGroups).parent_path().string();
  void* mem = ::mmap(nullptr, sizeof(Stop), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  struct Unmap {
    void* mem;
    ~Unmap() { ::munmap(mem, sizeof(Stop)); }
  } unmap{mem};
  Stop* stop = new (mem) Stop;

  std::vector<pid_t> readers;
  std::vector<int> said;
  for (Move how : kReaders) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    readers.push_back(zntest::startChild([&, how, fds] {
      ::close(fds[0]);
      readPasses(atReaders, how, place, stop, fds[1]);
    }));
    ::close(fds[1]);
    said.push_back(fds[0]);
  }
  struct Reap {
    std::vector<pid_t>& pids;
    Stop* stop;
    ~Reap() {
      stop->done.store(1);
      for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
    }
  } reap{readers, stop};

  // One group a round, in a process of its own: killed at its call k, or
  // done when it has fewer calls. k 0: counted only.
  auto round = [&](long number, long k) -> long {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = zntest::startChild([&] {
      ::close(fds[0]);
      dbftest::FieldWorkspace ws;
      Area& a = ws.open(atGroups, "", Share::Shared);
      for (std::uint32_t r = kFirstOfGroup; r <= kLastOfGroup + 1; ++r)
        if (!a.lock(r, true)) throw std::runtime_error("not locked");
      core::fio::Fault f{core::fio::kAnyOp, folder + "/*", k > 0 ? k : -1};
      f.kill = k > 0;
      core::fio::FaultScope scope(f);
      dbf::Group g;
      std::vector<dbf::Group::Record> records;
      for (std::uint32_t r = kFirstOfGroup; r <= kLastOfGroup; ++r) records.push_back({&a, r});
      g.add(records);
      // record 6, not of the group, written just before the group's first
      // change: the readers' next looks find the stamp moved and read the
      // records again as the group begins
      a.goTo(kLastOfGroup + 1);
      a.put("V", Value(static_cast<double>(number)));
      a.commit();
      for (std::uint32_t r = kFirstOfGroup; r <= kLastOfGroup; ++r) {
        a.goTo(r);
        a.put("V", Value(static_cast<double>(number)));
        g.save(a);
      }
      g.commit();
      const long calls = scope.calls();
      (void)!::write(fds[1], &calls, sizeof calls);
    });
    ::close(fds[1]);
    long calls = -1;
    if (::read(fds[0], &calls, sizeof calls) != sizeof calls) calls = -1;
    ::close(fds[0]);
    zntest::waitChild(pid);
    return calls;
  };
  // what a fresh open finds: the group's number when all its records have
  // it, -1 for a group half there
  auto outcome = [&]() -> long {
    const std::string v = dbftest::inChild([&] {
      dbftest::FieldWorkspace ws;
      Area& a = ws.open(atGroups);
      std::set<long> values;
      for (std::uint32_t r = kFirstOfGroup; r <= kLastOfGroup; ++r) {
        a.goTo(r);
        values.insert(static_cast<long>(a.number("V")));
      }
      return values.size() == 1 ? std::to_string(*values.begin()) : std::string("-1");
    });
    return std::atol(v.c_str());
  };

  const long calls = round(1, 0);
  ASSERT_GT(calls, 0) << "the first group did not commit";
  std::set<long> done = {0, 1};
  const int rounds = soakRounds();
  unsigned rnd = 29;
  long killed = 0;
  for (long number = 2; number < rounds + 2; ++number) {
    rnd = rnd * 1103515245u + 12345u;
    // a call of the group, or one past its end (a quarter of the rounds)
    const long k = 1 + static_cast<long>((rnd >> 8) % static_cast<unsigned>(calls + calls / 3));
    if (round(number, k) < 0) ++killed;
    const long now = outcome();
    ASSERT_GE(now, 0) << "a group half there after round " << number;
    if (now == number) done.insert(number);
  }
  stop->done.store(1, std::memory_order_release);
  long passes = 0;
  for (std::size_t i = 0; i < readers.size(); ++i) {
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(said[i], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(said[i]);
    SCOPED_TRACE(nameOf({kReaders[i], Disk::Local, End::Killed}).substr(0, 4) + " reader: " + out);
    std::istringstream in(out);
    long n = 0, down = 0, back = 0;
    ASSERT_TRUE(in >> n >> down >> back);
    passes += n;
    EXPECT_GT(n, 0);
    EXPECT_EQ(down, 0) << "passes that read a group half";
    EXPECT_EQ(back, 0) << "values that went down again";
    for (std::string word; in >> word && word != "errors:";)
      EXPECT_TRUE(done.count(std::atol(word.c_str()))) << "read the value of a group not done: " << word;
    EXPECT_EQ(out.find("errors:"), std::string::npos);
  }
  std::printf("%d groups (%zu done, %ld killed), %ld passes\n", rounds, done.size() - 2, killed, passes);
}

INSTANTIATE_TEST_SUITE_P(Disks, GroupReaderTest, ::testing::Values(Place::Local, Place::Kept, Place::TwoMounts),
                         [](const auto& info) {
                           return info.param == Place::Local ? std::string("OnLocalDisk")
                                  : info.param == Place::Kept ? std::string("KeptAsOnAShare")
                                                              : std::string("OnTwoMounts");
                         });

}  // namespace
