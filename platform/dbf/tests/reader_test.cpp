// A reader never returns a record of a group that is not done: a move
// stopped between its look at the table and its read of a record, while
// another process's group writes the record, then kills or commits it.
// The reader reads the record the group wrote; what it returns is the
// record before the group when the group is killed, after it when it
// commits, and the group's other record the same.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/group.hpp"
#include "dbf/workspace.hpp"
#include "testutil.hpp"
#include "zntest/child_process.hpp"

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

}  // namespace
