// A group of changes over several records (and tables) is whole or absent
// to every station: killed at any file call beside a station that had the
// table open all along, told done with its journal left behind, met by two
// openers at once, by a station holding locks, from either table of two,
// and with a table it names gone. Each round is checked by a fresh open in
// another process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/group.hpp"
#include "dbf/workspace.hpp"
#include "testutil.hpp"
#include "zntest/child_process.hpp"
#include "zntest/child_station.hpp"
#include "zntest/fault_loop.hpp"
#include "zntest/kill_rounds.hpp"

using core::Value;
using dbf::Area;
using dbf::Share;

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 5;
// The group's records: 2..5 (record 1 is a station's own).
const std::vector<std::uint32_t> kGroup = {2, 3, 4, 5};

// How the group's process ended.
enum class Told { Done, Failed, Killed };

// The records as an open reads them: one letter a record ('*' deleted,
// '.' live), then " n" the NR of record 1, then " |" and the KOD order's
// keys (live records only).
std::string view(Area& a) {
  std::string out;
  for (std::uint32_t r = 1; r <= a.recCount(); ++r) {
    a.goTo(r);
    out += a.deleted() ? '*' : '.';
  }
  a.goTo(1);
  out += " " + std::to_string(static_cast<int>(a.number("NR"))) + " |";
  const int was = a.order();
  a.setOrder("KOD");
  for (a.goTop(); !a.eof(); a.skip()) {
    std::string k = a.text("KOD");
    while (!k.empty() && k.back() == ' ') k.pop_back();
    out += " " + k;
  }
  a.setOrder(was);
  return out;
}

// What a view must be: `marks` the letters, nr record 1's NR, the index
// holding exactly the live records.
std::string expected(const std::string& marks, int nr = 1) {
  std::string out = marks + " " + std::to_string(nr) + " |";
  for (std::size_t i = 0; i < marks.size(); ++i)
    if (marks[i] == '.') out += " K" + std::to_string(i + 1);
  return out;
}

// The letters of a group's records all alike ('*' or '.'), the others live.
std::string whole(char mark, char others = '.') {
  std::string m(kRecords, others);
  for (std::uint32_t r : kGroup) m[r - 1] = mark;
  return m;
}

const char* settledWord(dbf::Settled s) {
  switch (s) {
    case dbf::Settled::Nothing: return "nothing";
    case dbf::Settled::Finished: return "finished";
    case dbf::Settled::RolledBack: return "rolled back";
  }
  return "?";
}

class GroupTest : public dbftest::TempDir {
protected:
  // prepare() for a group delete of the group's records of both tables.
  static std::function<std::function<void()>()> deleteInBoth(const std::string& t, const std::string& u) {
    return [t, u] {
      auto ws = std::make_shared<dbftest::FieldWorkspace>();
      Area& a = ws->open(t);
      Area& b = ws->open(u);
      for (std::uint32_t r : kGroup)
        if (!a.lock(r, true) || !b.lock(r, true)) throw std::runtime_error("not locked");
      return std::function<void()>([ws, &a, &b] {
        std::vector<std::pair<Area*, std::uint32_t>> records;
        for (std::uint32_t r : kGroup) {
          records.emplace_back(&a, r);
          records.emplace_back(&b, r);
        }
        dbf::deleteAllOrNone(records);
      });
    };
  }
  // A table of kRecords records K1.. with NR 1.., indexed on KOD; with
  // deleted, the group's records stand deleted.
  // Built once a kind, then copied.
  static void make(const std::string& p, bool deleted = false) {
    const std::string cdx = p.substr(0, p.size() - 4) + ".cdx";
    for (const std::string& f : {p, cdx, dbf::journalPath(p)}) fs::remove(f);
    static std::map<bool, std::pair<std::string, std::string>> built;
    if (const auto it = built.find(deleted); it != built.end()) {
      spit(p, it->second.first);
      spit(cdx, it->second.second);
      return;
    }
    build(p, deleted);
    built[deleted] = {slurp(p), slurp(cdx)};
  }
  static void build(const std::string& p, bool deleted) {
    dbf::Table::create(p, {{"KOD", 'C', 4, 0}, {"NR", 'N', 4, 0}});
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Exclusive);
    a.indexOn("KOD", "KOD");
    for (int i = 1; i <= kRecords; ++i)
      a.appendRecord([&] {
        a.put("KOD", Value("K" + std::to_string(i)));
        a.put("NR", Value(i));
      });
    if (deleted)
      for (std::uint32_t r : kGroup) {
        a.goTo(r);
        a.deleteRecord();
      }
  }

  // A fresh open's view in another process, and what its open settled.
  static std::string fresh(const std::string& p, std::string* settled = nullptr) {
    const std::string out = dbftest::inChild([p] {
      dbftest::FieldWorkspace ws;
      Area& a = ws.open(p);
      return std::string(settledWord(a.settled())) + ":" + view(a);
    });
    const auto colon = out.find(':');
    if (colon == std::string::npos || out.rfind("error: ", 0) == 0) return out;
    if (settled) *settled = out.substr(0, colon);
    return out.substr(colon + 1);
  }

  // Runs change() in a child process, after prepare() (its opens and locks)
  // and under the fault f (on every file of the test's folder unless it
  // names its files); then, the fault gone, later() (a move the program
  // makes after the change) and the end of what prepare() opened. How it
  // ended, and (when it ran to its end) the count of change()'s calls of
  // f.ops, with their trace when f.trace.
  struct Ran {
    Told told = Told::Failed;
    long calls = 0;
    std::string error, trace;
  };
  struct Steps {
    std::function<void()> change, later;
  };
  Ran runSteps(const std::function<Steps()>& prepare, core::fio::Fault f) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    if (f.path.empty()) f.path = dir_.string() + "/*";
    const pid_t pid = zntest::startChild([&] {
      ::close(fds[0]);
      std::string said, trace;
      long calls = 0;
      try {
        Steps steps = prepare();
        {
          core::fio::FaultScope scope(f);
          try {
            steps.change();
          } catch (const std::exception& e) {
            said = std::string("told: ") + e.what();
          }
          calls = scope.calls();
          if (f.trace) trace = scope.trace();
        }
        if (steps.later) steps.later();
      } catch (const std::exception& e) {
        // the opens and locks before it, or the move after it
        said += std::string(said.empty() ? "" : "; ") + "before or after: " + e.what();
      }
      const std::string msg = std::to_string(calls) + "\n" + said + '\1' + trace;
      for (std::size_t at = 0; at < msg.size();) {
        const ssize_t n = ::write(fds[1], msg.data() + at, msg.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::_exit(said.empty() ? 0 : 3);
    });
    ::close(fds[1]);
    std::string msg;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) msg.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    const int st = zntest::waitChild(pid);
    Ran r;
    if (WIFSIGNALED(st)) {
      r.told = Told::Killed;
      return r;
    }
    r.told = WIFEXITED(st) && WEXITSTATUS(st) == 0 ? Told::Done : Told::Failed;
    const auto nl = msg.find('\n'), end = msg.find('\1');
    if (nl != std::string::npos && end != std::string::npos) {
      r.calls = std::atol(msg.substr(0, nl).c_str());
      r.error = msg.substr(nl + 1, end - nl - 1);
      r.trace = msg.substr(end + 1);
    }
    return r;
  }
  Ran run(const std::function<std::function<void()>()>& prepare, core::fio::Fault f) {
    return runSteps([&] { return Steps{prepare(), {}}; }, std::move(f));
  }
  // Counted only / killed at call k.
  static core::fio::Fault counting(unsigned ops = core::fio::kAnyOp) { return {ops, {}, -1}; }
  // About 24 calls spread over all, and every one of the last 16 (the done
  // mark and what follows it).
  static std::vector<long> killPoints(long calls) {
    std::vector<long> out;
    const long stride = std::max(1L, calls / 24);
    for (long k = 1; k <= calls; k += stride) out.push_back(k);
    for (long k = std::max(1L, calls - 15); k <= calls; ++k)
      if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
    std::sort(out.begin(), out.end());
    return out;
  }
  static core::fio::Fault killing(long k) {
    core::fio::Fault f{core::fio::kAnyOp, {}, k};
    f.kill = true;
    return f;
  }

  // prepare() for a group delete (recall) of the group's records of table p.
  static std::function<std::function<void()>()> markGroup(const std::string& p, bool deleted) {
    return [p, deleted] {
      auto ws = std::make_shared<dbftest::FieldWorkspace>();
      Area& a = ws->open(p);
      for (std::uint32_t r : kGroup)
        if (!a.lock(r, true)) throw std::runtime_error("not locked");
      return std::function<void()>([ws, &a, deleted] {
        std::vector<std::pair<Area*, std::uint32_t>> records;
        for (std::uint32_t r : kGroup) records.emplace_back(&a, r);
        if (deleted) dbf::deleteAllOrNone(records);
        else dbf::recallAllOrNone(records);
      });
    };
  }
};

// A station: a second process with the table open from its start. Its
// answers: 'v' the view's letters as one byte ('@' + a bit a deleted
// record; '!' when it failed, '?' when the index does not hold the live
// records); 'p' record 1 locked and its NR set to 9 (not written); 'c' that
// change written ('y', '!' failed); 't' record 3 deleted when live, recalled
// when deleted, under its lock ('y', 'l' lock refused, '!' failed).
zntest::ChildStation::Answer station(const std::string& p) {
  auto ws = std::make_shared<dbftest::FieldWorkspace>();
  Area* a = &ws->open(p);
  return [ws, a](char c) -> char {
    try {
      switch (c) {
        case 'v': {
          const std::string v = view(*a);
          std::string marks = v.substr(0, kRecords);
          char bits = '@';
          for (int i = 0; i < kRecords; ++i)
            if (marks[static_cast<std::size_t>(i)] == '*') bits = static_cast<char>(bits | (1 << i));
          const std::string nrAndKeys = v.substr(kRecords);
          const std::string want = expected(marks, 1).substr(kRecords);
          const std::string want9 = expected(marks, 9).substr(kRecords);
          return nrAndKeys == want || nrAndKeys == want9 ? bits : '?';
        }
        case 'p':
          a->goTo(1);
          if (!a->lock(1, true)) return 'l';
          a->put("NR", Value(9));
          return 'y';
        case 'c':
          a->commit();
          a->release(1);
          return 'y';
        case 't': {
          a->goTo(3);
          if (!a->lock(3, true)) return 'l';
          struct Release {
            Area* a;
            ~Release() { a->release(3); }
          } release{a};
          if (a->deleted()) a->recall();
          else a->deleteRecord();
          return 'y';
        }
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "station: %s\n", e.what());
    }
    return '!';
  };
}

// The bits a station gives for view letters.
char bitsOf(const std::string& marks) {
  char bits = '@';
  for (std::size_t i = 0; i < marks.size(); ++i)
    if (marks[i] == '*') bits = static_cast<char>(bits | (1 << i));
  return bits;
}

class GroupKillTest : public GroupTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Mark, GroupKillTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Delete" : "Recall"); });

// A group delete (recall) killed at each of its file calls, beside a station
// that had the table open all along: the station's next read finds the
// group whole or absent; its change begun before (record 1) is written
// after the settle, and its change of a record of the group (record 3) is
// kept; the fresh open finds the same. A kill past the group's last call
// (its calls fewer in that run) finds it told done, and whole.
TEST_P(GroupKillTest, KilledAtEveryCallBesideAStationKeptOpen) {
  const bool deleting = GetParam();
  const std::string p = path("t.dbf");
  const char before = deleting ? '.' : '*', after = deleting ? '*' : '.';
  make(p, !deleting);
  const Ran all = run(markGroup(p, deleting), counting());
  ASSERT_EQ(all.told, Told::Done) << all.error;
  ASSERT_GT(all.calls, 10);
  ASSERT_EQ(fresh(p), expected(whole(after)));
  zntest::KillRounds rounds;
  for (long k = 1; k <= all.calls; ++k) {
    SCOPED_TRACE("killed at call " + std::to_string(k) + " of " + std::to_string(all.calls));
    make(p, !deleting);
    zntest::ChildStation s([p] { return station(p); });
    ASSERT_EQ(s.send('v'), bitsOf(whole(before)));
    ASSERT_EQ(s.send('p'), 'y');
    const Ran r = run(markGroup(p, deleting), killing(k));
    ASSERT_NE(r.told, Told::Failed) << r.error;
    // the change begun before meets the journal the group left
    ASSERT_EQ(s.send('c'), 'y');
    const char seen = s.send('v');
    ASSERT_TRUE(seen == bitsOf(whole(before)) || seen == bitsOf(whole(after))) << "station read " << seen;
    const bool done = seen == bitsOf(whole(after));
    if (r.told == Told::Done) EXPECT_TRUE(done) << "told done, read not done";
    rounds.found(done);
    ASSERT_EQ(s.send('t'), 'y');
    std::string marks = whole(done ? after : before);
    marks[2] = marks[2] == '*' ? '.' : '*';
    EXPECT_EQ(fresh(p), expected(marks, 9));
  }
  rounds.expectBoth();
}

// Record 3 deleted when live, recalled when deleted, by another process.
std::string toggle3(const std::string& p) {
  return dbftest::inChild([p] {
    auto answer = station(p);
    return std::string(1, answer('t'));
  });
}

// Told done, its journal not removed (the flag's clearing or the journal's
// removal failing once, or every call from there on failing as a full disk
// or a device gone): a station's later change of one of its records is
// kept, and the group stays whole. The done mark's own write failing, or
// its flush, is told failed and leaves nothing when the mark can be taken
// back; when it cannot, the group is told done or failed as the file holds
// the mark, and a fresh open finds what it was told.
TEST_F(GroupTest, ToldDoneStaysDoneWhenItsJournalCannotBeRemoved) {
  const std::string p = path("t.dbf");
  const zntest::FaultKind kinds[] = {
      {EIO, false}, {ENOSPC, true, core::fio::kWrite | core::fio::kSync | core::fio::kTruncate}, zntest::kDeadDevice};
  for (const auto& kind : kinds) {
    // the calls of the kind's ops, which of them wrote the done mark (the
    // one write of the journal in place) and which flushed it
    make(p);
    const std::string trace = dbftest::inChild([&] {
      auto change = markGroup(p, true)();
      core::fio::Fault f{kind.ops, dir_.string() + "/*", -1};
      f.trace = true;
      core::fio::FaultScope scope(f);
      change();
      return scope.trace();
    });
    long markAt = 0, flushAt = 0, calls = 0;
    for (std::size_t at = 0; at < trace.size();) {
      const std::size_t nl = trace.find('\n', at);
      const std::string line = trace.substr(at, nl - at);
      ++calls;
      if (line == "write " + dbf::journalPath(p)) markAt = calls;
      if (markAt && !flushAt && line == "sync " + dbf::journalPath(p)) flushAt = calls;
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
    ASSERT_GT(markAt, 0) << trace;
    ASSERT_GT(flushAt, markAt) << trace;
    for (long k = markAt; k <= calls; ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(calls) + " failing " +
                   (kind.onward ? "from there on" : "once") + ", " + std::strerror(kind.error));
      make(p);
      core::fio::Fault f{kind.ops, {}, k, kind.error};
      f.onward = kind.onward;
      const Ran r = run(markGroup(p, true), f);
      if (k == markAt) {
        EXPECT_EQ(r.told, Told::Failed);
      }
      if (k > flushAt) {
        EXPECT_EQ(r.told, Told::Done) << r.error;
      }
      if (r.told == Told::Failed) {
        EXPECT_EQ(fresh(p), expected(whole('.'))) << r.error;
        continue;
      }
      ASSERT_EQ(r.told, Told::Done) << r.error;
      ASSERT_EQ(toggle3(p), "y");
      std::string marks = whole('*');
      marks[2] = '.';
      EXPECT_EQ(fresh(p), expected(marks));
    }
  }
}

// Every record as an open reads it ('.' or '*' and its NR), then " |" and
// the KOD order's keys: "" when the order does not hold the live records.
std::string records(Area& a) {
  std::string out, keys;
  for (std::uint32_t r = 1; r <= a.recCount(); ++r) {
    a.goTo(r);
    out += std::string(out.empty() ? "" : " ") + (a.deleted() ? '*' : '.') + std::to_string(static_cast<int>(a.number("NR")));
    if (!a.deleted()) keys += " " + std::string(a.text("KOD").substr(0, 2));
  }
  a.setOrder("KOD");
  std::string walked;
  for (a.goTop(); !a.eof(); a.skip()) walked += " " + std::string(a.text("KOD").substr(0, 2));
  a.setOrder(0);
  return walked == keys ? out + " |" + keys : out + " | the order disagrees:" + walked;
}

// A group of changes (two records changed one after the other, then a
// record appended to another table) whose steps fail at a call, once (a
// full disk or a failing device), from that call on (a disk that stays
// full, a device gone): told done, the group is whole for a fresh open in
// another process; told failed, it is absent, though the program then moves
// its areas and closes them after the fault is gone, having rolled the
// group back or not (it is then left to its next meeting, here the
// program's own move). Nothing of a group told failed is written later.
TEST_F(GroupTest, AFailedStepLeavesNothingForALaterMoveOrClose) {
  const std::string t = path("t.dbf"), u = path("u.dbf");
  const auto prepare = [t, u](bool rollsBack) {
    return [t, u, rollsBack] {
      auto ws = std::make_shared<dbftest::FieldWorkspace>();
      Area& a = ws->open(t);
      Area& b = ws->open(u);
      if (!a.lock(2, true) || !a.lock(3, true)) throw std::runtime_error("not locked");
      const auto change = [ws, &a, &b, rollsBack] {
        dbf::Group g;
        try {
          a.goTo(2);
          a.put("NR", Value(20));
          g.save(a);
          a.goTo(3);
          a.put("NR", Value(30));
          g.save(a);
          g.append(b, [&] {
            b.put("KOD", Value(std::string("K6")));
            b.put("NR", Value(6));
          });
          g.commit();
        } catch (...) {
          if (rollsBack) {
            try {
              g.rollBack();
            } catch (...) {
              // left to its next meeting
            }
          }
          throw;
        }
      };
      // the program goes on with its areas, then closes them
      const auto later = [ws, &a, &b] {
        a.goTo(1);
        b.goTo(1);
        ws->closeAll();
      };
      return Steps{change, later};
    };
  };
  // both tables as a fresh open in another process reads them
  const auto seen = [t, u] {
    return dbftest::inChild([t, u] {
      dbftest::FieldWorkspace ws;
      const std::string first = records(ws.open(t));
      return first + "\n" + records(ws.open(u));
    });
  };
  const std::string before = ".1 .2 .3 .4 .5 | K1 K2 K3 K4 K5";
  const std::string tDone = ".1 .20 .30 .4 .5 | K1 K2 K3 K4 K5";
  const std::string uDone = ".1 .2 .3 .4 .5 .6 | K1 K2 K3 K4 K5 K6";
  const std::string uAppendGone = ".1 .2 .3 .4 .5 *6 | K1 K2 K3 K4 K5";
  const zntest::FaultKind kinds[] = {{EIO, false},
                                     {ENOSPC, true, core::fio::kWrite | core::fio::kSync | core::fio::kTruncate},
                                     zntest::kDeadDevice};
  int done = 0, failed = 0;
  for (const auto& kind : kinds) {
    // the run's calls of the kind's ops that change a file: each once,
    // every other from there on; on a share model a third of them
    make(t);
    make(u);
    core::fio::Fault count{kind.ops, {}, -1};
    count.trace = true;
    const Ran all = runSteps(prepare(true), count);
    ASSERT_EQ(all.told, Told::Done) << all.error;
    std::vector<long> points;
    long k = 0;
    for (std::size_t at = 0; at < all.trace.size(); at = all.trace.find('\n', at) + 1) {
      ++k;
      const std::string op = all.trace.substr(at, all.trace.find(' ', at) - at);
      // a call that changes a file (a read failing from a call on fails
      // with the next of these)
      if (op == "write" || op == "sync" || op == "truncate" || op == "rename" || op == "unlink")
        points.push_back(k);
      if (all.trace.find('\n', at) == std::string::npos) break;
    }
    ASSERT_GT(points.size(), 10u) << all.trace;
    const std::size_t every = (std::getenv("SHARE_US") ? 3 : 1) * (kind.onward ? 2 : 1);
    for (std::size_t i = 0; i < points.size(); i += every) {
      const long call = points[i];
      const bool rollsBack = (i / every) % 2 == 0;
      // once: a full disk and a failing device by turns
      const int error = kind.onward ? kind.error : (i / every / 2) % 2 ? ENOSPC : EIO;
      SCOPED_TRACE("call " + std::to_string(call) + (kind.onward ? " and on" : "") + " of " + std::to_string(all.calls) +
                   " failing with " + std::strerror(error) + (rollsBack ? ", rolled back" : ", left"));
      make(t);
      make(u);
      core::fio::Fault f{kind.ops, {}, call, error};
      f.onward = kind.onward;
      const Ran r = runSteps(prepare(rollsBack), f);
      ASSERT_NE(r.told, Told::Killed);
      ASSERT_EQ(r.error.find("before or after"), std::string::npos) << r.error;
      const std::string both = seen();
      const std::string seenT = both.substr(0, both.find('\n')), seenU = both.substr(both.find('\n') + 1);
      if (r.told == Told::Done) {
        ++done;
        EXPECT_EQ(seenT, tDone);
        EXPECT_EQ(seenU, uDone);
      } else {
        ++failed;
        EXPECT_EQ(seenT, before) << r.error;
        EXPECT_TRUE(seenU == before || seenU == uAppendGone) << seenU << "\n" << r.error;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(done, 0);
  EXPECT_GT(failed, 0);
}

// A station that opens the table at its command 'o' (then answers as
// station() does): several of them are set going at the same moment.
zntest::ChildStation::Answer lateStation(const std::string& p) {
  auto answer = std::make_shared<zntest::ChildStation::Answer>();
  return [p, answer](char c) -> char {
    if (c == 'o') {
      try {
        *answer = station(p);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "station: %s\n", e.what());
        return '!';
      }
      c = 'v';
    }
    return *answer ? (*answer)(c) : '!';
  };
}

// Two stations opening the table at the same moment after a group killed at
// each of its calls: neither reads the group half settled, and both read
// the same.
TEST_F(GroupTest, TwoOpenersAtOnceAfterAKilledGroup) {
  const std::string p = path("t.dbf");
  make(p);
  const Ran all = run(markGroup(p, true), counting());
  ASSERT_EQ(all.told, Told::Done) << all.error;
  for (long k = 1; k <= all.calls; ++k) {
    SCOPED_TRACE("killed at call " + std::to_string(k) + " of " + std::to_string(all.calls));
    make(p);
    // (a kill past a run's last call finds it ended: told done)
    ASSERT_NE(run(markGroup(p, true), killing(k)).told, Told::Failed);
    zntest::ChildStation a([p] { return lateStation(p); }), b([p] { return lateStation(p); });
    ASSERT_TRUE(a.post('o'));
    ASSERT_TRUE(b.post('o'));
    const char seenA = a.reply(), seenB = b.reply();
    EXPECT_TRUE(seenA == bitsOf(whole('.')) || seenA == bitsOf(whole('*'))) << seenA;
    EXPECT_EQ(seenA, seenB);
    EXPECT_EQ(fresh(p), expected(seenA == bitsOf(whole('*')) ? whole('*') : whole('.')));
  }
}

// A station holding a lock on a record of a group killed half way (taken
// without reading it), or the file lock, while another opens the table: the
// open settles the group without waiting for the lock, and both read it
// whole or absent.
TEST_F(GroupTest, AStationHoldingARecordOrTheFileLockDoesNotStopTheSettle) {
  const std::string p = path("t.dbf");
  make(p);
  const Ran all = run(markGroup(p, true), counting());
  ASSERT_EQ(all.told, Told::Done) << all.error;
  const long stride = std::max(1L, all.calls / 12);
  for (const char held : {'L', 'F'})
    for (long k = 1; k <= all.calls; k += stride) {
      SCOPED_TRACE(std::string(held == 'L' ? "record lock" : "file lock") + ", killed at call " + std::to_string(k));
      make(p);
      zntest::ChildStation s([p] {
        auto ws = std::make_shared<dbftest::FieldWorkspace>();
        Area* a = &ws->open(p);
        auto answer = std::make_shared<zntest::ChildStation::Answer>(station(p));
        return zntest::ChildStation::Answer([ws, a, answer](char c) -> char {
          try {
            if (c == 'L') return a->lock(3, true) ? 'y' : 'n';  // standing on record 1: nothing read
            if (c == 'F') return a->table().lockFile() ? 'y' : 'n';
          } catch (const std::exception&) {
            return '!';
          }
          return (*answer)(c);
        });
      });
      ASSERT_NE(run(markGroup(p, true), killing(k)).told, Told::Failed);
      ASSERT_EQ(s.send(held), 'y');
      const std::string seen = fresh(p);
      EXPECT_TRUE(seen == expected(whole('.')) || seen == expected(whole('*'))) << seen;
      EXPECT_EQ(bitsOf(seen.substr(0, kRecords)), s.send('v'));
    }
}

// A group over two tables in two folders, killed at each of its calls: one
// table opened alone first (in one process, whose change of one of the
// group's records is kept), the other alone after it (in another): both
// settle it the same way, whichever comes first.
class TwoTableTest : public GroupTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(First, TwoTableTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "MarkTable" : "OtherTable"); });

TEST_P(TwoTableTest, SettledTheSameWayWhicheverTableIsOpenedFirst) {
  fs::create_directories(dir_ / "a");
  fs::create_directories(dir_ / "b");
  const std::string t = path("a/t.dbf"), u = path("b/u.dbf");
  const auto prepare = deleteInBoth(t, u);
  make(t);
  make(u);
  const Ran all = run(prepare, counting());
  ASSERT_EQ(all.told, Told::Done) << all.error;
  const std::string first = GetParam() ? t : u, second = GetParam() ? u : t;
  zntest::KillRounds rounds;
  for (long k : killPoints(all.calls)) {
    SCOPED_TRACE("killed at call " + std::to_string(k) + " of " + std::to_string(all.calls));
    make(t);
    make(u);
    const Ran r = run(prepare, killing(k));
    ASSERT_NE(r.told, Told::Failed) << r.error;
    const std::string seen = fresh(first);
    ASSERT_TRUE(seen == expected(whole('.')) || seen == expected(whole('*'))) << seen;
    const bool done = seen == expected(whole('*'));
    if (r.told == Told::Done) EXPECT_TRUE(done) << "told done, read not done";
    rounds.found(done);
    ASSERT_EQ(toggle3(first), "y");
    EXPECT_EQ(fresh(second), expected(whole(done ? '*' : '.')));
    std::string marks = whole(done ? '*' : '.');
    marks[2] = marks[2] == '*' ? '.' : '*';
    EXPECT_EQ(fresh(first), expected(marks));
    // A journal may stay: the mark table's while another table's holds the
    // group, one of a table the group never flagged. The next group on the
    // tables settles them first and goes on.
    const Ran later = run(
        [t, u] {
          auto ws = std::make_shared<dbftest::FieldWorkspace>();
          Area& a = ws->open(t);
          Area& b = ws->open(u);
          if (!a.lock(1, true) || !b.lock(1, true)) throw std::runtime_error("not locked");
          return std::function<void()>([ws, &a, &b] { dbf::deleteAllOrNone({{&a, 1}, {&b, 1}}); });
        },
        counting());
    ASSERT_EQ(later.told, Told::Done) << later.error;
    EXPECT_FALSE(fs::exists(dbf::journalPath(t)));
    EXPECT_FALSE(fs::exists(dbf::journalPath(u)));
    std::string others = whole(done ? '*' : '.');
    marks[0] = others[0] = '*';
    EXPECT_EQ(fresh(first).substr(0, kRecords), marks);
    EXPECT_EQ(fresh(second).substr(0, kRecords), others);
  }
  rounds.expectBoth();
}

// The same group killed at each of its calls, then met by one process that
// holds both tables (this one opened first, then the other): exclusive,
// exclusive without their indexes open, or shared under each table's file
// lock. Its opens go on, and its group on record 1 of both settles what was
// left (a table its workspace holds through the area that holds it) and
// commits. Every way leaves the same: the group whole or absent on both
// tables, the indexes holding the live records, and no journal. A station
// that held both tables shared from before the group (the other one with
// its index open or not, standing on record 3) settles the same through its group
// on the mark table alone, the other table's flag cleared, and stands on
// record 3 after it.
TEST_P(TwoTableTest, MetByAProcessHoldingBothTablesExclusiveOrShared) {
  fs::create_directories(dir_ / "a");
  fs::create_directories(dir_ / "b");
  const std::string t = path("a/t.dbf"), u = path("b/u.dbf");
  const auto prepare = deleteInBoth(t, u);
  make(t);
  make(u);
  const Ran all = run(prepare, counting());
  ASSERT_EQ(all.told, Told::Done) << all.error;
  const std::string first = GetParam() ? t : u, second = GetParam() ? u : t;
  // The tables' files as the kill left them, for the other ways: copied by
  // another process (the share models give the forked processes a mount of
  // their own), a file missing at `from` removed at `to`.
  const auto copyTables = [](const fs::path& from, const fs::path& to) {
    return dbftest::inChild([from, to] {
      for (const char* f : {"a/t.dbf", "a/t.cdx", "a/t.dbf.jrn", "b/u.dbf", "b/u.cdx", "b/u.dbf.jrn"}) {
        const std::string src = (from / f).string(), dst = (to / f).string();
        core::fio::makeDirs(fs::path(dst).parent_path().string(), "copy");
        const bool copied = core::fio::exists(src.c_str()) == 1 ? core::fio::copyFile(src.c_str(), dst.c_str(), true) == 0
                                                                : core::fio::unlink(dst.c_str()) == 0 || errno == ENOENT;
        if (!copied) return "error: " + dst + ": " + std::strerror(errno);
      }
      return std::string("copied");
    });
  };
  // Whether a file is there, and a table's journal flag (header bytes
  // 24..27), as another process sees them.
  const auto there = [](const std::string& f) {
    return dbftest::inChild([f] { return std::to_string(core::fio::exists(f.c_str())); }) == "1";
  };
  const auto flagOf = [](const std::string& f) {
    return dbftest::inChild([f] {
      const std::string h = core::fio::readFile(f, "read table").substr(24, 4);
      return std::to_string(static_cast<unsigned char>(h[0]) | static_cast<unsigned char>(h[1]) << 8 |
                            static_cast<unsigned char>(h[2]) << 16 | static_cast<unsigned>(static_cast<unsigned char>(h[3])) << 24);
    });
  };
  enum class Way { Exclusive, NoIndex, Shared };
  const auto holdBoth = [&](Way way) {
    return dbftest::inChild([&] {
      dbftest::FieldWorkspace ws;
      ws.setAutoIndex(way != Way::NoIndex);
      const Share share = way == Way::Shared ? Share::Shared : Share::Exclusive;
      Area& x = ws.open(first, "", share);
      Area& y = ws.open(second, "", share);
      Area& a = first == t ? x : y;
      Area& b = first == t ? y : x;
      if (share == Share::Shared && (!a.lockFile() || !b.lockFile())) return std::string("not locked");
      dbf::deleteAllOrNone({{&a, 1}, {&b, 1}});
      return std::string("done");
    });
  };
  zntest::KillRounds rounds;
  for (long k : killPoints(all.calls)) {
    SCOPED_TRACE("killed at call " + std::to_string(k) + " of " + std::to_string(all.calls));
    make(t);
    make(u);
    const Ran r = run(prepare, killing(k));
    ASSERT_NE(r.told, Told::Failed) << r.error;
    ASSERT_EQ(copyTables(dir_, dir_ / "kept"), "copied");
    std::string seen;
    for (const Way way : {Way::Exclusive, Way::NoIndex, Way::Shared}) {
      SCOPED_TRACE(way == Way::Exclusive ? "exclusive" : way == Way::NoIndex ? "exclusive, no index" : "shared");
      if (way != Way::Exclusive) {
        ASSERT_EQ(copyTables(dir_ / "kept", dir_), "copied");
      }
      ASSERT_EQ(holdBoth(way), "done");
      EXPECT_FALSE(there(dbf::journalPath(t)));
      EXPECT_FALSE(there(dbf::journalPath(u)));
      const std::string seenT = fresh(t), seenU = fresh(u);
      EXPECT_EQ(seenU, seenT);
      if (way == Way::Exclusive) {
        seen = seenT;
      } else {
        EXPECT_EQ(seenT, seen) << "settled otherwise than held exclusive";
      }
    }
    std::string done = whole('*'), notDone = whole('.');
    done[0] = notDone[0] = '*';
    ASSERT_TRUE(seen == expected(done) || seen == expected(notDone)) << seen;
    if (r.told == Told::Done) EXPECT_EQ(seen, expected(done)) << "told done";
    rounds.found(seen == expected(done));

    for (const bool otherIndexed : {true, false}) {
      SCOPED_TRACE(std::string("a station open from before, the other table's index ") +
                   (otherIndexed ? "open" : "not open"));
      make(t);
      make(u);
      zntest::ChildStation s([&] {
        auto ws = std::make_shared<dbftest::FieldWorkspace>();
        ws->setAutoIndex(first == t || otherIndexed);
        Area* x = &ws->open(first);
        ws->setAutoIndex(first != t || otherIndexed);
        Area* y = &ws->open(second);
        Area* a = first == t ? x : y;
        Area* b = first == t ? y : x;
        b->goTo(3);
        return zntest::ChildStation::Answer([ws, a, b](char c) -> char {
          try {
            if (c == 'g') {
              if (!a->lock(1, true)) return 'l';
              dbf::deleteAllOrNone({{a, 1}});
              return 'y';
            }
            if (c == 'r') {
              if (b->recno() != 3) return '?';
              b->goTo(3);
              return b->deleted() ? '*' : '.';
            }
            return 'y';
          } catch (const std::exception& e) {
            std::fprintf(stderr, "station: %s\n", e.what());
          }
          return '!';
        });
      });
      ASSERT_EQ(s.send('o'), 'y');
      ASSERT_NE(run(prepare, killing(k)).told, Told::Failed);
      ASSERT_EQ(s.send('g'), 'y');
      EXPECT_FALSE(there(dbf::journalPath(t)));
      // the other table's journal may stay only from a group that never
      // flagged it (its next group removes it)
      EXPECT_EQ(flagOf(u), "0") << "the other table is left flagged";
      const std::string seenU = fresh(u);
      ASSERT_TRUE(seenU == expected(whole('*')) || seenU == expected(whole('.'))) << seenU;
      std::string marks = seenU.substr(0, kRecords);
      EXPECT_EQ(s.send('r'), marks[2]);
      marks[0] = '*';
      EXPECT_EQ(fresh(t), expected(marks));
    }
  }
  rounds.expectBoth();
}

// Writes a table's journal flag (header bytes 24..27) in another process,
// as a station on a share model writes it; gives the flag that stood there.
std::string setFlagOf(const std::string& p, std::uint32_t flag) {
  return dbftest::inChild([p, flag] {
    const int fd = core::fio::openShared(p.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::string("error: open");
    unsigned char was[4] = {}, now[4];
    for (int i = 0; i < 4; ++i) now[i] = static_cast<unsigned char>((flag >> (8 * i)) & 0xFF);
    const bool ok = core::fio::preadFull(fd, was, 4, 24) == 4 && core::fio::pwriteFull(fd, now, 4, 24) == 0;
    core::fio::close(fd);
    if (!ok) return std::string("error: write");
    return std::to_string(was[0] | was[1] << 8 | was[2] << 16 | static_cast<std::uint32_t>(was[3]) << 24);
  });
}

// What an open of p in another process tells: "" when it opened, else the
// operator's sentence and, after " @ ", the file the error names.
std::string openTold(const std::string& p) {
  return dbftest::inChild([p] {
    try {
      dbftest::FieldWorkspace ws;
      Area& a = ws.open(p);
      view(a);
      return std::string();
    } catch (const core::Error& e) {
      return core::errorText(e) + " @ " + e.file();
    }
  });
}

// Kills a group at the write of its done mark (the first write of the
// mark table's journal in place, which is otherwise written beside it and
// renamed: the group is not done) or at the mark's flush (the first flush
// of it in place: done), whatever calls come before.
core::fio::Fault killingAtTheMark(const std::string& markJournal, bool done) {
  core::fio::Fault f{done ? core::fio::kSync : core::fio::kWrite, markJournal, 1};
  f.kill = true;
  return f;
}

// Moves a table with its index and journal into another folder (and back).
void moveTable(const std::string& from, const std::string& toDir) {
  const fs::path f(from);
  const std::string stem = f.stem().string();
  for (const std::string& name : {f.filename().string(), stem + ".cdx", f.filename().string() + ".jrn"}) {
    const fs::path src = f.parent_path() / name;
    if (fs::exists(src)) fs::rename(src, fs::path(toDir) / name);
  }
}

// A group over two tables killed before its done mark, the journal of one
// of them then removed, cut short (inside its last frame, or at its end),
// garbled, followed by other bytes, of the first format, of another group
// (a backup of the table restored beside it) or of the other table: an
// open of that table is told with the journal's path, and the table is left
// byte for byte as it was, its flag kept. The journal put back, the group is
// rolled back whole.
TEST_F(GroupTest, AJournalMissingDamagedOrForeignIsToldAndNothingApplied) {
  fs::create_directories(dir_ / "a");
  const std::string t = path("a/t.dbf"), u = path("a/u.dbf"), jt = dbf::journalPath(t);
  const auto bytes = [](const std::string& f) { return dbftest::inChild([f] { return core::fio::readFile(f, "read"); }); };
  const auto put = [](const std::string& f, const std::string& data) {
    return dbftest::inChild([f, data] {
      core::fio::replaceFile(f, data, "write");
      return std::string();
    });
  };
  // another group's journal of t: a group killed the same way before
  make(t);
  make(u);
  ASSERT_EQ(run(deleteInBoth(t, u), killingAtTheMark(jt, false)).told, Told::Killed);
  const std::string otherGroup = bytes(jt);
  make(t);
  make(u);
  ASSERT_EQ(run(deleteInBoth(t, u), killingAtTheMark(jt, false)).told, Told::Killed);
  const std::string journal = bytes(jt), ofU = bytes(dbf::journalPath(u));
  ASSERT_GT(journal.size(), 80u);
  ASSERT_NE(journal, otherGroup);
  // the table as the first open after the kill repairs it (the killed
  // process's open counted in its header), which reads no journal
  ASSERT_EQ(dbftest::inChild([t] {
              dbf::Table::open(t, Share::Shared)->close();
              return std::string();
            }),
            "");
  const std::string table = bytes(t);
  std::string garbled = journal, firstFormat = journal;
  garbled[journal.size() - 7] ^= 0x20;
  firstFormat[7] = '1';
  const struct {
    const char* what;
    std::string bytes;  // "": the journal removed
  } cases[] = {
      {"removed", ""},
      {"cut inside its last frame", journal.substr(0, journal.size() - 5)},
      {"cut at the end of a frame", journal.substr(0, journal.size() - 22)},
      {"garbled", garbled},
      {"followed by other bytes", journal + "ZNJOURN2"},
      {"of the first format", firstFormat},
      {"of another group", otherGroup},
      {"of the other table", ofU},
  };
  const std::string told = "Plik " + jt + " jest uszkodzony ! @ " + jt;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.bytes.empty()) {
      ASSERT_TRUE(fs::remove(jt));
    } else {
      ASSERT_EQ(put(jt, c.bytes), "");
    }
    EXPECT_EQ(openTold(t), told);
    EXPECT_EQ(bytes(t), table) << "the table changed";
  }
  ASSERT_EQ(put(jt, journal), "");
  EXPECT_EQ(fresh(t), expected(whole('.')));
  EXPECT_EQ(fresh(u), expected(whole('.')));
}

// A group over two tables killed just before and just after its done mark,
// one table then moved away. Its mark table gone, the other table is not
// read: its open is told with the journal's path, and so is a new group on
// it. The other table gone, the mark table settles its own records and
// opens; a new group on it is told with its journal's path. Either table
// back, both settle it the same way.
TEST_F(GroupTest, AJournalNamingATableThatIsGoneIsToldWithItsPath) {
  fs::create_directories(dir_ / "a");
  fs::create_directories(dir_ / "b");
  fs::create_directories(dir_ / "away");
  const std::string t = path("a/t.dbf"), u = path("b/u.dbf"), away = path("away");
  const auto prepare = deleteInBoth(t, u);
  const auto groupOn = [](const std::string& p) {
    return [p] {
      auto ws = std::make_shared<dbftest::FieldWorkspace>();
      Area& a = ws->open(p);
      if (!a.lock(1, true)) throw std::runtime_error("not locked");
      return std::function<void()>([ws, &a] { dbf::deleteAllOrNone({{&a, 1}}); });
    };
  };
  make(t);
  make(u);
  for (const bool markGone : {true, false})
    for (const bool done : {false, true}) {
      SCOPED_TRACE(std::string(markGone ? "the mark table" : "the other table") + " gone, " +
                   (done ? "done" : "not done"));
      make(t);
      make(u);
      ASSERT_EQ(run(prepare, killingAtTheMark(dbf::journalPath(t), done)).told, Told::Killed);
      const std::string gone = markGone ? t : u, left = markGone ? u : t;
      moveTable(gone, away);
      const std::string damaged = "Plik " + dbf::journalPath(left) + " jest uszkodzony !";
      if (markGone) {
        EXPECT_EQ(openTold(left), damaged + " @ " + dbf::journalPath(left));
      } else {
        EXPECT_EQ(openTold(left), "");
        EXPECT_EQ(fresh(left), expected(whole(done ? '*' : '.')));
      }
      const Ran later = run(groupOn(left), counting());
      EXPECT_EQ(later.told, Told::Failed);
      EXPECT_NE(later.error.find(dbf::journalPath(left)), std::string::npos) << later.error;
      // back: both settle it the same way, and groups go on
      moveTable(path("away/" + fs::path(gone).filename().string()), fs::path(gone).parent_path().string());
      EXPECT_EQ(fresh(left), expected(whole(done ? '*' : '.')));
      EXPECT_EQ(fresh(gone), expected(whole(done ? '*' : '.')));
      EXPECT_EQ(run(groupOn(left), counting()).told, Told::Done);
      EXPECT_FALSE(fs::exists(dbf::journalPath(t)));
      EXPECT_FALSE(fs::exists(dbf::journalPath(u)));
    }
}

// A group stopped half way (its process alive, its journal lock held),
// between two of its changes or inside a record's write (holding the
// index's lock too): an open elsewhere, and a station that had the table
// open, wait for it at most the process's limit and are told the journal
// is in use; the group going on, both then read it whole.
TEST_F(GroupTest, ALiveGroupIsWaitedForAtMostTheLimitThenToldAsItsJournalInUse) {
  const std::string p = path("t.dbf"), cdx = path("t.cdx");
  make(p);
  const std::string trace = dbftest::inChild([&] {
    auto change = markGroup(p, true)();
    core::fio::Fault f{core::fio::kAnyOp, dir_.string() + "/*", -1};
    f.trace = true;
    core::fio::FaultScope scope(f);
    change();
    return scope.trace();
  });
  // The third record's change: the read of the table before it (the group
  // holds its journal and record locks, no index lock), and the index's
  // first write in it. Counted among the reads of the table and the writes
  // of the index, whose numbers other stations' locks do not change.
  struct Stop {
    const char* name;
    unsigned op;
    std::string file;
    long nth = 0;
  };
  std::vector<Stop> stops = {{"between its changes", core::fio::kRead, p}, {"inside a record write", core::fio::kWrite, cdx}};
  {
    long reads = 0, indexWrites = 0, changes = 0;
    std::string last;
    for (std::size_t i = 0; i < trace.size() && stops[1].nth == 0;) {
      const std::size_t nl = trace.find('\n', i);
      const std::string line = trace.substr(i, nl - i);
      if (line == "read " + p) ++reads;
      if (line == "write " + cdx) {
        ++indexWrites;
        if (changes == 3) stops[1].nth = indexWrites;
      }
      if (line == "lock " + cdx + " w" && last == "read " + p && ++changes == 3) stops[0].nth = reads;
      last = line;
      if (nl == std::string::npos) break;
      i = nl + 1;
    }
  }
  ASSERT_GT(stops[0].nth, 0) << trace;
  ASSERT_GT(stops[1].nth, 0) << trace;
  const std::string inUse = "Plik " + dbf::journalPath(p) + " jest ux`ywany na innym stanowisku !";
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.name);
    make(p);
    zntest::ChildStation s([p] {
      core::fio::setLockWaitLimit(200);
      return station(p);
    });
    ASSERT_EQ(s.send('v'), bitsOf(whole('.')));
    const pid_t group = zntest::startChild([&] {
      auto change = markGroup(p, true)();
      core::fio::Fault f{stop.op, stop.file, stop.nth};
      f.stop = true;
      core::fio::FaultScope scope(f);
      change();
    });
    int st = 0;
    ASSERT_EQ(::waitpid(group, &st, WUNTRACED), group);
    ASSERT_TRUE(WIFSTOPPED(st));
    EXPECT_EQ(dbftest::inChild([p] {
                core::fio::setLockWaitLimit(200);
                try {
                  dbftest::FieldWorkspace ws;
                  Area& a = ws.open(p);
                  return "read " + view(a);
                } catch (const core::Error& e) {
                  return core::errorText(e);
                }
              }),
              inUse);
    EXPECT_EQ(s.send('v'), '!');
    ::kill(group, SIGCONT);
    st = zntest::waitChild(group);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_EQ(s.send('v'), bitsOf(whole('*')));
    EXPECT_EQ(fresh(p), expected(whole('*')));
  }
}

// A station that stops while it waits for its turn at the journal (its
// process stopped or killed): the next group goes on all the same, and the
// station, continued, then reads it.
TEST_F(GroupTest, AStationStoppedWhileWaitingItsTurnHoldsNoGroupBack) {
  const std::string p = path("t.dbf");
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "stopped");
    make(p);
    // 'b' a group begun (records 2 and 3 deleted), 'c' it committed, 'n' a
    // group recalling them; 'y' done, '!' failed
    zntest::ChildStation w([p] {
      core::fio::setLockWaitLimit(5000);
      auto ws = std::make_shared<dbftest::FieldWorkspace>();
      Area* a = &ws->open(p);
      for (std::uint32_t r : kGroup)
        if (!a->lock(r, true)) throw std::runtime_error("not locked");
      auto g = std::make_shared<std::unique_ptr<dbf::Group>>();
      return zntest::ChildStation::Answer([ws, a, g](char c) -> char {
        try {
          if (c == 'b') {
            *g = std::make_unique<dbf::Group>();
            (*g)->remove(*a, 2);
            (*g)->remove(*a, 3);
          } else if (c == 'c') {
            (*g)->commit();
            g->reset();
          } else if (c == 'n') {
            dbf::recallAllOrNone({{a, 2}, {a, 3}});
          }
          return 'y';
        } catch (const std::exception& e) {
          std::fprintf(stderr, "group: %s\n", e.what());
          return '!';
        }
      });
    });
    ASSERT_EQ(w.send('b'), 'y');
    // an open whose process stops at its first word of the wait
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t opener = zntest::startChild([&] {
      ::close(fds[0]);
      struct Stops : core::fio::LockWaitWatcher {
        int fd;
        explicit Stops(int f) : fd(f) {}
        bool waiting(const std::string& file, int) override {
          const std::string line = "waiting for " + file + "\n";
          (void)!::write(fd, line.data(), line.size());
          ::raise(SIGSTOP);
          return true;
        }
        void ended() noexcept override {}
      } stops(fds[1]);
      core::fio::setLockWaitLimit(5000);
      core::fio::setLockWaitWatcher(&stops);
      std::string out;
      try {
        dbftest::FieldWorkspace ws;
        out = "read " + view(ws.open(p));
      } catch (const std::exception& e) {
        out = std::string("error: ") + e.what();
      }
      core::fio::setLockWaitWatcher(nullptr);
      (void)!::write(fds[1], out.data(), out.size());
    });
    ::close(fds[1]);
    int st = 0;
    ASSERT_EQ(::waitpid(opener, &st, WUNTRACED), opener);
    ASSERT_TRUE(WIFSTOPPED(st));
    if (killed) {
      ::kill(opener, SIGKILL);
      zntest::waitChild(opener);
    }
    EXPECT_EQ(w.send('c'), 'y');
    EXPECT_EQ(w.send('n'), 'y');
    if (!killed) ::kill(opener, SIGCONT);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    if (!killed) {
      zntest::waitChild(opener);
      EXPECT_EQ(out, "waiting for " + p + "\nread " + expected(whole('.')));
    } else {
      EXPECT_EQ(out, "waiting for " + p + "\n");
    }
    EXPECT_EQ(fresh(p), expected(whole('.')));
  }
}

// Fresh opens beside two processes running groups back to back (each
// group waiting for the other's too): a station waiting for the journal gets
// its turn after the group under way, so no open and no group gives up on
// the limit. Each opener opens the table a few times and goes to each of
// the group's records; the times of all opens but each opener's first
// (which starts the process's work too) are printed, with the groups done
// meanwhile, for the open and for the open with its moves (ZN_STREAM_OPENS
// sets the opens of each opener, for a longer run).
TEST_F(GroupTest, OpensBesideStreamsOfGroupsAllGetTheirTurn) {
  const std::string p = path("t.dbf");
  make(p);
  int opens = 4;
  if (const char* e = std::getenv("ZN_STREAM_OPENS")) opens = std::max(2, std::atoi(e));
  constexpr int kOpeners = 4;
  constexpr long kLimitMs = 5000;
  // the groups done so far, seen by the openers
  void* shared = ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* done = new (shared) std::atomic<long>(0);
  struct Unmap {
    void* p;
    ~Unmap() { ::munmap(p, sizeof(std::atomic<long>)); }
  } unmap{shared};
  // What a child wrote to its pipe, once it ended; its exit status.
  auto collect = [](pid_t pid, int fd, std::string& out) {
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return zntest::waitChild(pid);
  };
  // the writers: one on the group's records, one on record 1; each says when
  // its first group is done, and at its end its groups and their time
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  struct Writer {
    pid_t pid;
    int said;
  };
  std::vector<Writer> writers;
  for (const std::vector<std::uint32_t>& mine : {kGroup, std::vector<std::uint32_t>{1}}) {
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const pid_t pid = zntest::startChild([&] {
      ::close(stop[1]);
      ::close(said[0]);
      core::fio::setLockWaitLimit(kLimitMs);
      dbftest::FieldWorkspace ws;
      Area& a = ws.open(p);
      std::vector<std::pair<Area*, std::uint32_t>> records;
      for (std::uint32_t r : mine) {
        if (!a.lock(r, true)) throw std::runtime_error("not locked");
        records.emplace_back(&a, r);
      }
      const auto start = std::chrono::steady_clock::now();
      long groups = 0;
      for (bool deleted = true;; deleted = !deleted) {
        if (deleted) dbf::deleteAllOrNone(records);
        else dbf::recallAllOrNone(records);
        ++done[0];
        if (std::getenv("ZN_DBG_TURN")) std::fprintf(stderr, "EV %.3f pid %d group done\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(), ::getpid());
        if (++groups == 1) (void)!::write(said[1], "g", 1);
        struct pollfd pf {stop[0], POLLIN, 0};
        if (::poll(&pf, 1, 0) != 0) break;
      }
      const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      const std::string out = std::to_string(groups) + " " + std::to_string(ms);
      (void)!::write(said[1], out.data(), out.size());
    });
    ::close(said[1]);
    writers.push_back({pid, said[0]});
    char g = 0;
    ASSERT_EQ(::read(said[0], &g, 1), 1);
  }
  ::close(stop[0]);
  // the openers at once, each a line an open: its time in ms and the groups
  // done meanwhile, then the same with its moves; or what it was told
  std::vector<std::pair<pid_t, int>> openers;
  for (int i = 0; i < kOpeners; ++i) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = zntest::startChild([&] {
      ::close(fds[0]);
      ::close(stop[1]);
      core::fio::setLockWaitLimit(kLimitMs);
      std::string out;
      for (int n = 0; n < opens; ++n) {
        const auto start = std::chrono::steady_clock::now();
        const long before = done->load();
        try {
          dbftest::FieldWorkspace ws;
          auto since = [&] {
            return std::to_string(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()) +
                   " " + std::to_string(done->load() - before);
          };
          if (std::getenv("ZN_DBG_TURN")) std::fprintf(stderr, "EV %.3f pid %d open begins\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(), ::getpid());
          Area& a = ws.open(p);
          const std::string opened = since();
          if (std::getenv("ZN_DBG_TURN")) std::fprintf(stderr, "EV %.3f pid %d open ends %s\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(), ::getpid(), opened.c_str());
          for (std::uint32_t r : kGroup) {
            a.goTo(r);
            if (a.recno() != r) throw std::runtime_error("record " + std::to_string(r) + " not read");
          }
          out += (n == 0 ? "first " : "") + opened + " " + since() + "\n";
        } catch (const std::exception& e) {
          out += std::string("error: ") + e.what() + "\n";
        }
      }
      (void)!::write(fds[1], out.data(), out.size());
    });
    ::close(fds[1]);
    openers.emplace_back(pid, fds[0]);
  }
  // the open, and the open with its moves
  std::vector<double> waits[2];
  std::vector<long> passed[2];
  for (auto [pid, fd] : openers) {
    std::string out;
    collect(pid, fd, out);
    for (std::size_t at = 0; at < out.size();) {
      const std::size_t nl = out.find('\n', at);
      const std::string line = out.substr(at, nl - at);
      at = nl == std::string::npos ? out.size() : nl + 1;
      if (line.rfind("error: ", 0) == 0) {
        ADD_FAILURE() << line;
      } else if (line.rfind("first ", 0) != 0) {
        std::istringstream in(line);
        for (int i = 0; i < 2; ++i) {
          double ms = 0;
          long groups = 0;
          in >> ms >> groups;
          waits[i].push_back(ms);
          passed[i].push_back(groups);
        }
      }
    }
  }
  (void)!::write(stop[1], "s", 1);
  ::close(stop[1]);
  long groups = 0;
  double ms = 0;
  for (const Writer& w : writers) {
    std::string out;
    const int st = collect(w.pid, w.said, out);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "a writer failed";
    groups += std::atol(out.c_str());
    if (out.find(' ') != std::string::npos) ms = std::max(ms, std::atof(out.substr(out.find(' ') + 1).c_str()));
  }
  EXPECT_EQ(waits[0].size(), static_cast<std::size_t>(kOpeners * (opens - 1)));
  if (waits[0].empty() || groups == 0) return;
  std::printf("%zu opens beside %ld groups (%.2f ms a group); least, median, 99%%, most:\n", waits[0].size(), groups,
              ms / static_cast<double>(groups));
  for (int i = 0; i < 2; ++i) {
    std::vector<double>& w = waits[i];
    std::vector<long>& g = passed[i];
    std::sort(w.begin(), w.end());
    std::sort(g.begin(), g.end());
    const std::size_t half = w.size() / 2, most = w.size() * 99 / 100;
    std::printf("  %s: %.2f / %.2f / %.2f / %.2f ms, groups done meanwhile %ld / %ld / %ld / %ld\n",
                i == 0 ? "open" : "open and 4 moves", w.front(), w[half], w[most], w.back(), g.front(), g[half], g[most],
                g.back());
  }
}

// The group's own steps over two tables: a record changed, one deleted and
// one appended commit together, or roll back together (the appended record
// left deleted, in no index); a group left (its guard gone, neither
// committed nor rolled back) is rolled back by the next meeting, in this
// process or another, which tells so.
TEST_F(GroupTest, ChangesAppendsAndDeletesOverTwoTablesCommitOrRollBackTogether) {
  const std::string t = path("t.dbf"), u = path("u.dbf");
  enum class End { Commit, RollBack, Left };
  for (const End end : {End::Commit, End::RollBack, End::Left}) {
    SCOPED_TRACE(end == End::Commit ? "commit" : end == End::RollBack ? "roll back" : "left");
    make(t);
    make(u);
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(t);
    Area& b = ws.open(u);
    ASSERT_TRUE(a.lock(2, true));
    ASSERT_TRUE(b.lock(3, true));
    {
      dbf::Group g;
      EXPECT_EQ(g.state(), dbf::Group::State::Empty);
      g.add({{&a, 2}, {&b, 3}});
      EXPECT_EQ(g.state(), dbf::Group::State::Intent);
      a.goTo(2);
      a.put("NR", Value(20));
      g.save(a);
      EXPECT_EQ(g.state(), dbf::Group::State::Changing);
      g.remove(b, 3);
      const std::uint32_t n = g.append(a, [&] {
        a.put("KOD", Value(std::string("K6")));
        a.put("NR", Value(6));
      });
      EXPECT_EQ(n, 6u);
      EXPECT_TRUE(a.table().isLocked(2)) << "the append let go of the group's other record";
      // another station waits for the group: nothing of it is read meanwhile
      EXPECT_EQ(dbftest::inChild([t] {
                  core::fio::setLockWaitLimit(100);
                  try {
                    dbftest::FieldWorkspace other;
                    other.open(t);
                    return std::string("read");
                  } catch (const core::Error& e) {
                    return std::string(core::errorText(e));
                  }
                }),
                "Plik " + dbf::journalPath(t) + " jest ux`ywany na innym stanowisku !");
      if (end == End::Commit) g.commit();
      if (end == End::RollBack) g.rollBack();
      EXPECT_EQ(g.state(), end == End::Left ? dbf::Group::State::Changing : dbf::Group::State::Settled);
    }
    a.release(2);
    b.release(3);
    if (end == End::Left) {
      // this process meets what its own guard left
      a.goTo(2);
      EXPECT_EQ(a.settled(), dbf::Settled::RolledBack);
      EXPECT_EQ(a.number("NR"), 2);
    }
    const bool done = end == End::Commit;
    std::string settled;
    const std::string tSeen = fresh(t, &settled);
    EXPECT_EQ(settled, "nothing");
    EXPECT_EQ(tSeen, done ? std::string("...... 1 | K1 K2 K3 K4 K5 K6") : std::string(".....* 1 | K1 K2 K3 K4 K5"));
    EXPECT_EQ(fresh(u), expected(done ? "..*.." : "....."));
    EXPECT_EQ(dbftest::inChild([t] {
                dbftest::FieldWorkspace other;
                Area& x = other.open(t);
                x.goTo(2);
                return std::to_string(static_cast<int>(x.number("NR")));
              }),
              done ? "20" : "2");
    // left, the mark table's journal (met first) stays until a group on it
    EXPECT_TRUE(!fs::exists(dbf::journalPath(t)) || end == End::Left);
    EXPECT_FALSE(fs::exists(dbf::journalPath(u)));
    ASSERT_TRUE(a.lock(1, true));
    dbf::deleteAllOrNone({{&a, 1}});
    EXPECT_FALSE(fs::exists(dbf::journalPath(t)));
  }
}

// An open tells what it settled: a group killed after its done mark
// finished, one killed before it rolled back, then nothing; on a table held
// exclusively the same. A flag no journal explains (the journal removed by
// hand, or the table copied without it) is told with the journal's path,
// and the flag stays.
TEST_F(GroupTest, AnOpenTellsWhatItSettled) {
  const std::string p = path("t.dbf");
  for (const Share share : {Share::Shared, Share::Exclusive}) {
    SCOPED_TRACE(share == Share::Shared ? "shared" : "exclusive");
    const auto prepare = [p, share] {
      auto ws = std::make_shared<dbftest::FieldWorkspace>();
      Area& a = ws->open(p, "", share);
      for (std::uint32_t r : kGroup)
        if (!a.lock(r, true)) throw std::runtime_error("not locked");
      return std::function<void()>([ws, &a] {
        std::vector<std::pair<Area*, std::uint32_t>> records;
        for (std::uint32_t r : kGroup) records.emplace_back(&a, r);
        dbf::deleteAllOrNone(records);
      });
    };
    const auto opened = [p, share] {
      return dbftest::inChild([p, share] {
        dbftest::FieldWorkspace ws;
        Area& a = ws.open(p, "", share);
        return std::string(settledWord(a.settled())) + ":" + view(a);
      });
    };
    for (const bool done : {false, true}) {
      make(p);
      ASSERT_EQ(run(prepare, killingAtTheMark(dbf::journalPath(p), done)).told, Told::Killed);
      EXPECT_EQ(opened(), done ? "finished:" + expected(whole('*')) : "rolled back:" + expected(whole('.')));
      EXPECT_EQ(opened(), "nothing:" + expected(whole(done ? '*' : '.')));
      EXPECT_FALSE(fs::exists(dbf::journalPath(p)));
    }
    ASSERT_EQ(setFlagOf(p, 7), "0");
    EXPECT_EQ(opened(), "error: settle journal: " + dbf::journalPath(p) + ": the table is flagged by a group whose journal is missing");
    EXPECT_EQ(setFlagOf(p, 0), "7");
  }
}

// A group killed before its done mark, its table then opened exclusively
// by Table::open to be rebuilt or emptied, or by a workspace to be emptied:
// the open settles the group first (rolled back, never made permanent by
// the rebuild), and nothing of it is left behind. A table flagged by a live
// group of this process is refused, until the group ends.
TEST_F(GroupTest, RebuildAndZapSettleAFlaggedTableFirst) {
  const std::string p = path("t.dbf");
  enum class Way { Rebuild, Zap, AreaZap };
  for (const Way way : {Way::Rebuild, Way::Zap, Way::AreaZap}) {
    SCOPED_TRACE(way == Way::Rebuild ? "rebuild" : way == Way::Zap ? "zap" : "the area's zap");
    make(p);
    ASSERT_EQ(run(markGroup(p, true), killingAtTheMark(dbf::journalPath(p), false)).told, Told::Killed);
    EXPECT_EQ(dbftest::inChild([p, way] {
                if (way == Way::AreaZap) {
                  dbftest::FieldWorkspace ws;
                  ws.open(p, "", Share::Exclusive).zap();
                  return std::string("zapped");
                }
                auto t = dbf::Table::open(p, Share::Exclusive);
                if (way == Way::Rebuild) dbf::rebuildTable(*t, t->structure());
                else t->zap();
                t->close();
                return std::string("zapped");
              }),
              "zapped");
    EXPECT_EQ(fresh(p), way == Way::Rebuild ? expected(whole('.')) : std::string(" 0 |"));
    EXPECT_FALSE(fs::exists(dbf::journalPath(p)));
  }
  make(p);
  dbftest::FieldWorkspace ws;
  Area& a = ws.open(p, "", Share::Exclusive);
  dbf::Group g;
  g.remove(a, 2);
  try {
    a.table().zap();
    ADD_FAILURE() << "a table flagged by a live group emptied";
  } catch (const core::Error& e) {
    EXPECT_EQ(e.kind(), core::ErrorKind::Lock);
    EXPECT_EQ(e.file(), dbf::journalPath(p));
  }
  g.rollBack();
  a.zap();
  EXPECT_EQ(a.recCount(), 0u);
}

// A group left on a table this process holds alone (its guard gone, or a
// rollback that could not be written) is met by the area's next move, or
// its next write, which rolls it back: the area never reads it half done.
TEST_F(GroupTest, AGroupLeftOnATableHeldAloneIsMetByItsNextMoveOrWrite) {
  const std::string p = path("t.dbf");
  for (const bool write : {false, true}) {
    SCOPED_TRACE(write ? "write" : "move");
    make(p);
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(p, "", Share::Exclusive);
    a.goTo(1);
    {
      dbf::Group g;
      g.remove(a, 2);
      g.remove(a, 3);
      a.goTo(1);
      if (write) a.put("NR", Value(9));
    }
    if (write) {
      a.commit();
    } else {
      a.goTo(2);
      EXPECT_FALSE(a.deleted());
    }
    EXPECT_EQ(a.settled(), dbf::Settled::RolledBack);
    EXPECT_EQ(view(a), expected(".....", write ? 9 : 1));
  }
}

// A forked child closing the table it inherited leaves its opener's count
// of opens in the header alone.
TEST_F(GroupTest, AForkedChildsCloseLeavesTheOpenCountAlone) {
  const std::string p = path("t.dbf");
  make(p);
  auto table = dbf::Table::open(p, Share::Shared);
  auto count = [&] {
    const std::string h = slurp(p).substr(12, 2);
    return static_cast<unsigned char>(h[0]) | (static_cast<unsigned char>(h[1]) << 8);
  };
  ASSERT_EQ(count(), 1);
  const int st = zntest::runChild([&] { table->close(); });
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  EXPECT_EQ(count(), 1);
  table->close();
  EXPECT_EQ(count(), 0);
}

}  // namespace
