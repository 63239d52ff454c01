// Power loss at every write, flush and rename of an append, a key change and
// a pack: what a crash leaves (the writes not yet flushed dropped) opens as
// the complete old or the complete new table, memo and index.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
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
