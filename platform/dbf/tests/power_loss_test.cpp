// Power loss at every write, flush and rename of an append, a key change and
// a pack: what a crash leaves (the writes not yet flushed dropped) opens as
// the complete old or the complete new table, memo and index. And of a
// group of changes over two tables, killed or failing at each of them: the
// group whole or absent, as it was told.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/group.hpp"
#include "dbf/workspace.hpp"
#include "testutil.hpp"
#include "zntest/power_loss.hpp"

using core::Value;
using dbf::Area;
using dbf::Share;
namespace fio = core::fio;

namespace {

class PowerLoss : public dbftest::TempDir {
protected:
  std::string table() const { return path("t.dbf"); }

  void makeTable() {
    for (auto& e : std::filesystem::directory_iterator(dir_)) std::filesystem::remove_all(e.path());
    dbf::Table::create(table(), {{"KOD", 'C', 4, 0}, {"NAZWA", 'C', 10, 0}, {"M", 'M', 10, 0}});
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(table(), "", Share::Exclusive);
    const char* rows[][2] = {{"K05", "Nowak"}, {"K01", "Kowal"}, {"K09", "Adamek"}, {"K03", "Zieba"}};
    for (auto& r : rows) {
      a.appendBlank();
      a.put("KOD", Value(std::string(r[0])));
      a.put("NAZWA", Value(std::string(r[1])));
      a.put("M", Value(std::string(r[1]) + std::string(700, 'm')));
      a.commit();
    }
    a.indexOn("KOD", "KOD");
    a.indexOn("NAZWA", "NAZWA");
    a.goTo(2);
    a.deleteRecord();
    ws.closeAll();
  }

  // Every record, then each order's records (checked against a sort of the
  // table); "damaged: ..." when the files cannot be opened.
  std::string state() {
    // on a share the lock of the process that crashed may be let go a moment
    // after its end
    for (int tries = 1;; ++tries) {
      try {
        dbftest::FieldWorkspace ws;
        ws.open(table(), "", Share::Shared);
        break;
      } catch (const core::Error& e) {
        if (e.kind() != core::ErrorKind::Lock || tries == 250) break;
        ::usleep(20000);
      }
    }
    std::string out;
    try {
      dbftest::FieldWorkspace ws;
      Area& a = ws.open(table(), "", Share::Shared);
      a.setOrder(0);
      for (a.goTop(); !a.eof(); a.skip())
        out += std::string(a.deleted() ? "*" : " ") + a.get("KOD").str() + a.get("NAZWA").str() +
               std::to_string(a.get("M").str().size()) + "\n";
      for (int o = 1; o <= a.orderCount(); ++o) {
        const dbftest::OrderAgainstSort order = dbftest::orderAgainstSort(a, o);
        if (order.walked != order.sorted) out += "order " + a.orderName(o) + " disagrees with the table\n";
        for (auto r : order.walked) out += std::to_string(r) + " ";
        out += "\n";
      }
      ws.closeAll();
    } catch (const core::Error& e) {
      out = std::string("damaged: ") + e.what();
    }
    return out;
  }

  // Crashes op at each of its writes, flushes and renames in turn (and once
  // after it ends) and checks what the crash leaves.
  void crashEverywhere(const std::function<void()>& op) {
    const unsigned changes = fio::kWrite | fio::kSync | fio::kTruncate | fio::kRename | fio::kUnlink;
    makeTable();
    const std::string before = state();
    op();
    const std::string after = state();
    ASSERT_NE(before, after);
    const zntest::PowerLossRun run = zntest::crashAtEveryChange(
        dir_.string() + "*", changes, [&] { makeTable(); }, op, [&] { return state(); });
    ASSERT_GT(run.calls, 2);
    std::set<std::string> seen;
    for (long k = 1; k <= run.calls + 1; ++k) {
      SCOPED_TRACE("crash at change " + std::to_string(k) + " of " + std::to_string(run.calls));
      EXPECT_TRUE(zntest::crashedAsExpected(run, k)) << "wait status " << run.status[static_cast<std::size_t>(k - 1)];
      const std::string& now = run.after[static_cast<std::size_t>(k - 1)];
      EXPECT_TRUE(now == before || now == after) << "neither old nor new:\n" << now;
      seen.insert(now);
    }
    EXPECT_TRUE(seen.count(before));
  }
};

TEST_F(PowerLoss, AnAppendIsAllOrNothing) {
  crashEverywhere([&] {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(table(), "", Share::Shared);
    a.appendBlank();
    a.put("KOD", Value(std::string("K02")));
    a.put("NAZWA", Value(std::string("Lis")));
    a.put("M", Value(std::string(900, 'n')));
    a.commit();
    ws.closeAll();
  });
}

TEST_F(PowerLoss, AKeyChangeIsAllOrNothing) {
  crashEverywhere([&] {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(table(), "", Share::Shared);
    a.goTo(3);
    if (!a.lock()) throw core::Error(core::ErrorKind::Lock, "test", "record not locked");
    a.put("KOD", Value(std::string("K00")));
    a.put("NAZWA", Value(std::string("Baran")));
    a.put("M", Value(std::string(1500, 'b')));
    a.commit();
    ws.closeAll();
  });
}

TEST_F(PowerLoss, APackIsAllOrNothing) {
  crashEverywhere([&] {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(table(), "", Share::Exclusive);
    a.pack();
    ws.closeAll();
  });
}

}  // namespace

namespace {

// A group of changes over two tables and the power lost at each of its
// writes, flushes, renames and removals (the writes not yet flushed
// dropped): killed there, or (at every other) told (a failure at that call,
// the group going on to its end: done, or failed and rolled back or left)
// and the power lost after. What a fresh open then finds, the journals left settled, is the
// group whole or absent, whole when it was told done and absent when told
// failed, and each table's index holds exactly its live records.
class GroupPowerLoss : public dbftest::TempDir {
protected:
  // Off a share model, in memory: the model drops what was not flushed
  // whatever the disk, whose flushes would only cost time.
  void SetUp() override {
    if (std::getenv("TMPDIR") || ::access("/dev/shm", W_OK) != 0) return TempDir::SetUp();
    std::string tmpl = "/dev/shm/zn_dbf_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  std::string t() const { return path("t.dbf"); }
  std::string u() const { return path("u.dbf"); }

  // Two tables of five records K1.. with NR 1.., indexed on KOD: built
  // once, then copied.
  void makeTables() {
    for (auto& e : std::filesystem::directory_iterator(dir_)) std::filesystem::remove_all(e.path());
    static std::vector<std::string> built;
    const std::string files[] = {t(), path("t.cdx"), u(), path("u.cdx")};
    if (!built.empty()) {
      for (std::size_t i = 0; i < built.size(); ++i) spit(files[i], built[i]);
      return;
    }
    for (const std::string& p : {t(), u()}) {
      dbf::Table::create(p, {{"KOD", 'C', 4, 0}, {"NR", 'N', 4, 0}});
      dbftest::FieldWorkspace ws;
      Area& a = ws.open(p, "", Share::Exclusive);
      a.indexOn("KOD", "KOD");
      for (int i = 1; i <= 5; ++i)
        a.appendRecord([&] {
          a.put("KOD", Value("K" + std::to_string(i)));
          a.put("NR", Value(i));
        });
    }
    for (const std::string& f : files) built.push_back(slurp(f));
  }

  // Each table's records ('.' or '*' and NR), checked against its index.
  std::string state() {
    std::string out;
    try {
      dbftest::FieldWorkspace ws;
      for (const std::string& p : {t(), u()}) {
        Area& a = ws.open(p, "", Share::Shared);
        std::string keys;
        for (std::uint32_t r = 1; r <= a.recCount(); ++r) {
          a.goTo(r);
          out += std::string(a.deleted() ? "*" : ".") + std::to_string(static_cast<int>(a.number("NR"))) + " ";
          if (!a.deleted()) keys += a.text("KOD");
        }
        a.setOrder("KOD");
        std::string walked;
        for (a.goTop(); !a.eof(); a.skip()) walked += a.text("KOD");
        out += walked == keys ? "| " : "| the index disagrees ";
      }
      ws.closeAll();
    } catch (const core::Error& e) {
      out = std::string("damaged: ") + e.what();
    }
    return out;
  }

  // The group, rolled back when a step fails.
  static void inGroup(const std::function<void(dbf::Group&)>& steps) {
    dbf::Group g;
    try {
      steps(g);
      g.commit();
    } catch (...) {
      try {
        g.rollBack();
      } catch (...) {
        // left to its next meeting
      }
      throw;
    }
  }

  // Runs op in a child process under the power-loss model, call k (of the
  // changes) killing it or failing once; the power is lost at its end. The
  // child's wait status: killed, or 0 told done, 3 told failed.
  int lose(const std::function<void()>& op, long k, bool kill) {
    const pid_t kid = ::fork();
    if (kid == 0) {
      fio::Fault f{kChanges, dir_.string() + "*", k, EIO};
      f.kill = kill;
      f.dropUnsynced = true;
      fio::FaultScope power(f);
      int told = 0;
      try {
        op();
      } catch (const std::exception&) {
        told = 3;
      }
      power.crash();
      ::_exit(told);
    }
    int st = 0;
    if (::waitpid(kid, &st, 0) != kid) st = -1;
    return st;
  }

  // absent: what the group absent may also leave (a record it appended,
  // deleted)
  void loseEverywhere(const std::function<void()>& op, const std::string& absent = {}) {
    makeTables();
    const std::string before = state();
    long calls = 0;
    {
      fio::FaultScope count({kChanges, dir_.string() + "*", -1});
      op();
      calls = count.calls();
    }
    const std::string after = state();
    ASSERT_NE(before, after);
    ASSERT_GT(calls, 10);
    const long every = std::getenv("SHARE_US") ? 3 : 1;
    int done = 0, failed = 0;
    // killed at every change; failing at every other
    for (const bool kill : {true, false})
      for (long k = 1; k <= calls + (kill ? 1 : 0); k += every * (kill ? 1 : 2)) {
        SCOPED_TRACE(std::string(kill ? "killed" : "failing once") + " at change " + std::to_string(k) + " of " +
                     std::to_string(calls) + ", then the power lost");
        makeTables();
        const int st = lose(op, k, kill);
        const std::string now = state();
        if (kill && k <= calls) {
          ASSERT_TRUE(WIFSIGNALED(st)) << "wait status " << st;
          EXPECT_TRUE(now == before || now == absent || now == after) << "neither old nor new: " << now;
        } else {
          ASSERT_TRUE(WIFEXITED(st) && (WEXITSTATUS(st) == 0 || WEXITSTATUS(st) == 3)) << "wait status " << st;
          const bool told = WEXITSTATUS(st) == 0;
          (told ? done : failed)++;
          if (told) EXPECT_EQ(now, after) << "told done";
          else EXPECT_TRUE(now == before || now == absent) << "told failed: " << now;
        }
        if (::testing::Test::HasFailure()) return;
      }
    EXPECT_GT(done, 0);
    EXPECT_GT(failed, 0);
  }

  static constexpr unsigned kChanges = fio::kWrite | fio::kSync | fio::kTruncate | fio::kRename | fio::kUnlink;
};

TEST_F(GroupPowerLoss, ChangesAndAnAppendOverTwoTablesAreWholeOrAbsentAsTold) {
  loseEverywhere([&] {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(t(), "", Share::Shared);
    Area& b = ws.open(u(), "", Share::Shared);
    if (!a.lock(2, true) || !a.lock(3, true)) throw core::Error(core::ErrorKind::Lock, "test", "records not locked");
    inGroup([&](dbf::Group& g) {
      a.goTo(2);
      a.put("NR", Value(20));
      g.save(a);
      a.goTo(3);
      a.put("KOD", Value(std::string("K0")));
      g.save(a);
      g.append(b, [&] {
        b.put("KOD", Value(std::string("K6")));
        b.put("NR", Value(6));
      });
    });
  }, ".1 .2 .3 .4 .5 | .1 .2 .3 .4 .5 *6 | ");
}

TEST_F(GroupPowerLoss, DeletesOverTwoTablesAreWholeOrAbsentAsTold) {
  loseEverywhere([&] {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(t(), "", Share::Shared);
    Area& b = ws.open(u(), "", Share::Shared);
    std::vector<std::pair<Area*, std::uint32_t>> records;
    for (std::uint32_t r : {2u, 4u}) {
      if (!a.lock(r, true) || !b.lock(r, true)) throw core::Error(core::ErrorKind::Lock, "test", "records not locked");
      records.emplace_back(&a, r);
      records.emplace_back(&b, r);
    }
    dbf::deleteAllOrNone(records);
  });
}

}  // namespace
