// Storage faults: a full disk (ENOSPC) or a failing device (EIO) at every
// file call of a pack, a structure change and an index update. Afterwards the
// table, its memo and its index are the complete old or the complete new
// state, and a change that did not happen was reported as an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/workspace.hpp"
#include "testutil.hpp"

using core::Value;
using dbf::Area;
using dbf::Share;
namespace fio = core::fio;
namespace fs = std::filesystem;

namespace {

// What a reader sees: the columns, every record, and each order checked
// against a fresh sort of the table.
struct Snapshot {
  std::vector<std::string> columns;
  std::vector<std::string> rows;
  std::vector<std::vector<std::uint32_t>> orders;
  bool operator==(const Snapshot&) const = default;
};

std::string show(const Snapshot& s) {
  std::string out;
  for (auto& c : s.columns) out += c + " ";
  out += "\n";
  for (auto& r : s.rows) out += "  " + r + "\n";
  return out;
}

class FaultTest : public dbftest::TempDir {
protected:
  std::string table() const { return path("t.dbf"); }

  // KOD C4, NAZWA C10, NR N6,2, M memo; tags KOD and NAZWA; two deleted rows.
  void makeTable() {
    for (auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    dbf::Table::create(table(), {{"KOD", 'C', 4, 0}, {"NAZWA", 'C', 10, 0}, {"NR", 'N', 6, 2}, {"M", 'M', 10, 0}});
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(table(), "", Share::Exclusive);
    const char* rows[][2] = {{"K05", "Nowak"}, {"K01", "Kowal"}, {"K09", "Adamek"}, {"K03", "Zieba"},
                             {"K07", "Bury"},  {"K02", "Lis"},   {"K08", "Wrona"},  {"K04", "Kowal"}};
    int i = 0;
    for (auto& r : rows) {
      a.appendBlank();
      a.put("KOD", Value(std::string(r[0])));
      a.put("NAZWA", Value(std::string(r[1])));
      a.put("NR", Value(1.25 * ++i));
      a.put("M", Value(std::string(r[1]) + " notes " + std::string(static_cast<std::size_t>(i) * 100, 'x')));
      a.commit();
    }
    a.indexOn("KOD", "KOD");
    a.indexOn("NAZWA", "NAZWA");
    for (std::uint32_t r : {3u, 6u}) {
      a.goTo(r);
      a.deleteRecord();
    }
    ws.closeAll();
  }

  Snapshot snapshot() {
    Snapshot s;
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(table(), "", Share::Shared);
    for (int p = 1; p <= a.fieldCount(); ++p) s.columns.push_back(a.field(p).name);
    a.setOrder(0);
    const std::uint32_t n = a.recCount();
    for (std::uint32_t r = 1; r <= n; ++r) {
      a.goTo(r);
      std::string row = a.deleted() ? "*" : " ";
      for (int p = 1; p <= a.fieldCount(); ++p) {
        Value v = a.get(p);
        row += "|" + (v.isString() ? v.str() : v.isNumber() ? std::to_string(v.num()) : std::string("?"));
      }
      s.rows.push_back(row);
    }
    for (int o = 1; o <= a.orderCount(); ++o) {
      const dbftest::OrderAgainstSort order = dbftest::orderAgainstSort(a, o);
      EXPECT_EQ(order.walked, order.sorted) << "order " << a.orderName(o) << " disagrees with the table";
      EXPECT_EQ(a.keyCount(), order.sorted.size()) << "order " << a.orderName(o);
      s.orders.push_back(order.walked);
    }
    ws.closeAll();
    return s;
  }

  static int openDescriptors() {
    int n = 0;
    for (auto& e : fs::directory_iterator("/proc/self/fd")) n += e.path().filename() != "." ? 1 : 0;
    return n;
  }

  // The names in the test's folder. On a share, a file removed while open
  // lives on under a hidden name of the client's (".nfs*", ".fuse_hidden*")
  // until its last close reaches the server: those are waited for (a while).
  std::set<std::string> files() const {
    std::set<std::string> out;
    for (int wait = 0; wait < 100; ++wait) {
      out.clear();
      bool hidden = false;
      for (auto& e : fs::directory_iterator(dir_)) {
        const std::string n = e.path().filename().string();
        hidden = hidden || n.rfind(".nfs", 0) == 0 || n.rfind(".fuse_hidden", 0) == 0;
        out.insert(n);
      }
      if (!hidden) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return out;
  }

  // Runs op under the fault, then checks that the table is the old or the new
  // state and that a change that did not happen was reported.
  void check(const std::function<void()>& op, const fio::Fault& f, const std::string& label, const Snapshot& before,
             const Snapshot& after, const std::set<std::string>& names) {
    makeTable();
    std::string failed, message;
    bool reported = false;
    const int fds = openDescriptors();
    {
      fio::FaultScope fault(f);
      try {
        op();
      } catch (const core::Error& e) {
        reported = true;
        message = e.what();
      }
      failed = fault.log();
    }
    SCOPED_TRACE(label + " failing with " + std::strerror(f.error) + ": " + failed);
    EXPECT_EQ(openDescriptors(), fds) << "a descriptor was left open";
    // every close takes its open back, unless a call on the table file itself
    // failed (its header may not be readable or writable then)
    if (failed.find("t.dbf") == std::string::npos && fs::exists(table())) {
      const std::string raw = slurp(table());
      EXPECT_TRUE(raw.size() > 13 && raw[12] == 0 && raw[13] == 0) << "the open count stays";
    }
    const Snapshot now = snapshot();
    EXPECT_TRUE(now == before || now == after) << "neither old nor new:\n" << show(now);
    if (!reported) { EXPECT_EQ(now, after) << "the change failed and was not reported"; }
    if (reported) { EXPECT_FALSE(message.empty()); }
    // Nothing is left beside the table unless removing it was what failed.
    if (failed.find("unlink") == std::string::npos) { EXPECT_EQ(files(), names); }
  }

  // Runs op once cleanly to learn the old and new states and how many file
  // calls it makes, then again with call k failing, for every k and both
  // errors; then with every write to one of the files failing (a full disk).
  // Returns the number of calls.
  long everyCallFails(const std::function<void()>& op) {
    makeTable();
    const Snapshot before = snapshot();
    const std::set<std::string> names = files();
    long calls;
    {
      fio::FaultScope count({fio::kAnyOp, dir_.string() + "*", -1, 0});
      op();
      calls = count.calls();
    }
    const Snapshot after = snapshot();
    EXPECT_NE(before, after) << "the operation changes nothing";
    EXPECT_GT(calls, 0);
    for (int error : {ENOSPC, EIO})
      for (long k = 1; k <= calls; ++k)
        check(op, {fio::kAnyOp, dir_.string() + "*", k, error},
              "call " + std::to_string(k) + " of " + std::to_string(calls), before, after, names);
    const unsigned writes = fio::kWrite | fio::kSync | fio::kTruncate | fio::kRename;
    for (std::string file : {"/*.dbf*", "/*.dbt", "/*.cdx", ""})
      check(op, {writes, dir_.string() + file, 0, ENOSPC}, "every write to " + dir_.string() + file, before, after,
            names);
    return calls;
  }
};

// A close of the index file that the system refuses (a network file system
// reports a failed write-back only there) is told, and the next open finds
// the index following its table.
TEST_F(FaultTest, AnIndexCloseThatFailsIsToldAndTheIndexFollowsItsTable) {
  for (dbf::Share share : {Share::Exclusive, Share::Shared}) {
    SCOPED_TRACE(share == Share::Exclusive ? "exclusive" : "shared");
    makeTable();
    const Snapshot before = snapshot();
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(table(), "", share);
    a.goTo(1);
    if (share == Share::Shared) {
      ASSERT_TRUE(a.lock(1, true));
    }
    a.put("KOD", Value(std::string("K00")));
    a.commit();
    {
      fio::FaultScope f({fio::kClose, dir_.string() + "/*.cdx", 0, EIO});
      try {
        ws.closeAll();
        ADD_FAILURE() << "the failed close was not told";
      } catch (const core::IoError& e) {
        EXPECT_NE(std::string(e.what()).find("t.cdx"), std::string::npos) << e.what();
      }
    }
    const Snapshot now = snapshot();  // checks each order against a sort of the table
    EXPECT_NE(now, before);
  }
}

TEST_F(FaultTest, PackIsAllOrNothing) {
  long n = everyCallFails([&] {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(table(), "", Share::Exclusive);
    a.pack();
    ws.closeAll();
  });
  EXPECT_GT(n, 10);
}

TEST_F(FaultTest, StructureChangeIsAllOrNothing) {
  everyCallFails([&] {
    auto t = dbf::Table::open(table(), Share::Exclusive);
    dbf::Structure s = t->structure();
    s.insert(s.begin() + 1, dbf::FieldSpec{"NOWA", 'C', 5, 0});
    s[3].len = 8;  // NR N6,2 -> N8,2
    dbf::rebuildTable(*t, s, {});
  });
}

TEST_F(FaultTest, SharedKeyChangeIsAllOrNothing) {
  everyCallFails([&] {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(table(), "", Share::Shared);
    a.goTo(2);
    if (!a.lock()) throw core::Error(core::ErrorKind::Lock, "test", "record not locked");
    a.put("KOD", Value(std::string("K99")));
    a.put("NAZWA", Value(std::string("Baran")));
    a.commit();
    ws.closeAll();
  });
}

TEST_F(FaultTest, SharedDeleteIsAllOrNothing) {
  everyCallFails([&] {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(table(), "", Share::Shared);
    a.goTo(4);
    if (!a.lock()) throw core::Error(core::ErrorKind::Lock, "test", "record not locked");
    a.deleteRecord();
    ws.closeAll();
  });
}

TEST_F(FaultTest, ExclusiveKeyChangeIsAllOrNothing) {
  everyCallFails([&] {
    dbftest::FieldWorkspace ws;
    Area& a = ws.open(table(), "", Share::Exclusive);
    a.goTo(5);
    a.put("KOD", Value(std::string("K00")));
    a.commit();
    ws.closeAll();
  });
}

TEST_F(FaultTest, CreateOverATableIsAllOrNothing) {
  everyCallFails([&] {
    dbf::Table::create(table(), {{"KOD", 'C', 4, 0}, {"NAZWA", 'C', 10, 0}, {"NR", 'N', 6, 2}, {"M", 'M', 10, 0}});
  });
}

}  // namespace

// An append whose memo text cannot be stored is no append at all: the caller
// is told, and whatever it does next (write, unlock, move, close) leaves no
// record with the fields put before the memo, in the table or its indexes.
TEST_F(FaultTest, AnAppendWhoseMemoCannotBeWrittenLeavesNoRecord) {
  auto visible = [](const Snapshot& s) {
    std::vector<std::string> rows;
    for (const std::string& r : s.rows)
      if (r[0] != '*') rows.push_back(r);
    return std::make_pair(rows, s.orders);
  };
  for (Share share : {Share::Shared, Share::Exclusive})
    for (int error : {ENOSPC, EIO}) {
      SCOPED_TRACE(std::string(share == Share::Shared ? "shared" : "exclusive") + " " + std::strerror(error));
      makeTable();
      const Snapshot before = snapshot();
      bool reported = false;
      {
        dbftest::FieldWorkspace ws;
        Area& a = ws.open(table(), "", share);
        {
          fio::FaultScope fault({fio::kWrite, dir_.string() + "/*.dbt", 0, error});
          a.appendBlank();
          a.put("KOD", Value(std::string("K99")));
          a.put("NAZWA", Value(std::string("Baran")));
          try {
            a.put("M", Value(std::string("Baran notes")));
          } catch (const core::Error&) {
            reported = true;
          }
        }
        a.commit();
        a.unlockAll();
        a.goTop();
        ws.closeAll();
      }
      EXPECT_TRUE(reported);
      const Snapshot now = snapshot();
      EXPECT_EQ(visible(now), visible(before)) << show(now);
      // the area goes on working: the same append without the fault is stored whole
      {
        dbftest::FieldWorkspace ws;
        Area& a = ws.open(table(), "", share);
        a.appendBlank();
        a.put("KOD", Value(std::string("K99")));
        a.put("M", Value(std::string("Baran notes")));
        a.commit();
        ws.closeAll();
      }
      const Snapshot later = snapshot();
      EXPECT_EQ(visible(later).first.size(), visible(before).first.size() + 1) << show(later);
    }
}

namespace {

// The appends of the fault tests: one record, with Area::appendRecord or with
// appendBlank and commit, or a bulk section of three, in either kind of open;
// and, beside them, the first record changed and saved.
struct AppendCase {
  const char* what;
  Share share;
  int records;          // in one bulk section when more than one
  bool wholeCall;       // Area::appendRecord rather than appendBlank and commit
  bool change = false;  // the first record changed and saved, not an append
};
const AppendCase kAppendCases[] = {
    {"shared, commit", Share::Shared, 1, false},
    {"shared, appendRecord", Share::Shared, 1, true},
    {"exclusive, commit", Share::Exclusive, 1, false},
    {"exclusive, appendRecord", Share::Exclusive, 1, true},
    {"shared, a section of three", Share::Shared, 3, false},
    {"exclusive, a section of three", Share::Exclusive, 3, false},
    {"shared, a change saved", Share::Shared, 1, false, true},
    {"exclusive, a change saved", Share::Exclusive, 1, false, true},
};

// The fields of the i-th new record.
void putNew(Area& a, int i) {
  a.put("KOD", Value("N" + std::to_string(i)));
  a.put("NAZWA", Value(std::string("Nowy")));
}

// Appends under a fault: the records are stored with their index entries, or
// not at all, also after the reopen that repairs a table its closer marked
// (records the section's end failed to count never come in later).
TEST_F(FaultTest, AppendsAreAllOrNothing) {
  for (const AppendCase& c : kAppendCases) {
    if (c.wholeCall || c.change) continue;
    SCOPED_TRACE(c.what);
    everyCallFails([&] {
      dbftest::FieldWorkspace ws;
      Area& a = ws.open(table(), "", c.share);
      if (c.records > 1 && c.share == Share::Shared && !a.table().lockFile())
        throw core::Error(core::ErrorKind::Lock, "test", "table not locked");
      if (c.records > 1) a.beginBulk();
      for (int i = 0; i < c.records; ++i) {
        a.appendBlank();
        putNew(a, i);
        a.commit();
      }
      if (c.records > 1) a.endBulk();
      ws.closeAll();
    });
    if (HasFailure()) return;
  }
}

}  // namespace

namespace {

// One append (or a change saved) failing at each of its file calls, on a
// table opened before: the table holds the new records (the changed record)
// afterwards (also after the reopen that repairs what the failure left)
// exactly when the call was told done, and every order agrees with the
// table. What the area does next (a move, the unlock, the close) brings
// nothing of a failed write back.
TEST_F(FaultTest, AnAppendToldFailedNeverComesBack) {
  for (const AppendCase& c : kAppendCases) {
    SCOPED_TRACE(c.what);
    auto append = [&c](Area& a) {
      if (c.change) {
        a.goTo(1);
        if (!a.lock(1u)) throw core::Error(core::ErrorKind::Lock, "test", "record not locked");
        putNew(a, 0);
        a.save();
        a.unlockAll();
      } else if (c.records > 1) {
        if (!a.beginBulk()) throw core::Error(core::ErrorKind::Lock, "test", "table not locked");
        for (int i = 0; i < c.records; ++i) {
          a.appendBlank();
          putNew(a, i);
        }
        a.endBulk();
        a.unlockAll();
      } else if (c.wholeCall) {
        a.appendRecord([&a] { putNew(a, 0); });
      } else {
        a.appendBlank();
        putNew(a, 0);
        try {
          a.commit();
        } catch (...) {
          a.revert();  // a failed commit's change is given up by its caller
          throw;
        }
        a.unlockAll();
      }
    };
    // the rows of the new records
    auto added = [](const Snapshot& s) {
      return static_cast<int>(std::count_if(s.rows.begin(), s.rows.end(),
                                            [](const std::string& r) { return r.starts_with(" |N"); }));
    };
    // one run: the append under the fault, then the area's next steps and
    // the close without it
    auto run = [&](const fio::Fault& f, long* calls) {
      makeTable();
      bool done = false;
      std::string failed;
      {
        dbftest::FieldWorkspace ws;
        Area& a = ws.open(table(), "", c.share);
        {
          fio::FaultScope fault(f);
          try {
            append(a);
            done = true;
          } catch (const core::Error&) {
          }
          failed = fault.log();
          if (calls) *calls = fault.calls();
        }
        try {
          a.unlockAll();
          a.goTop();
          ws.closeAll();
        } catch (const core::Error&) {
        }
      }
      SCOPED_TRACE(failed);
      const std::string raw = slurp(table());
      EXPECT_TRUE(raw.size() > 13 && raw[12] == 0 && raw[13] == 0) << "the open count stays";
      const Snapshot now = snapshot();
      EXPECT_EQ(added(now), done ? c.records : 0) << (done ? "told done" : "told failed") << "\n" << show(now);
    };
    long calls = 0;
    run({fio::kAnyOp, dir_.string() + "*", -1, 0}, &calls);
    ASSERT_GT(calls, 0);
    for (int error : {ENOSPC, EIO})
      for (long k = 1; k <= calls && !HasFailure(); ++k) {
        SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(calls) + " failing with " +
                     std::strerror(error));
        run({fio::kAnyOp, dir_.string() + "*", k, error}, nullptr);
      }
    const unsigned writes = fio::kWrite | fio::kSync | fio::kTruncate;
    for (std::string file : {"/*.dbf", "/*.cdx", ""}) {
      SCOPED_TRACE("every write to " + dir_.string() + file + " failing");
      run({writes, dir_.string() + file, 0, ENOSPC}, nullptr);
    }
    if (HasFailure()) return;
  }
}

}  // namespace

namespace {

// A write done with its index files left behind says so, with the failure
// that kept them: on a disk full from each write on, a write told done whole
// leaves indexes that read without a repair on that same full disk; one told
// done with its indexes behind stands in the table, and its indexes are made
// again by their next user; one told failed says nothing is behind.
TEST_F(FaultTest, AWriteDoneWithItsIndexesBehindSaysWhy) {
  struct Case {
    const char* what;
    std::function<void(Area&)> write;
    std::function<bool(const Snapshot&)> stands;
  };
  auto row = [](const Snapshot& s, std::size_t i) { return i < s.rows.size() ? s.rows[i] : std::string(); };
  const Case cases[] = {
      {"a change saved",
       [](Area& a) {
         a.goTo(2);
         if (!a.lock(2u)) throw core::Error(core::ErrorKind::Lock, "test", "record not locked");
         a.put("KOD", Value(std::string("K99")));
         a.save();
       },
       [&](const Snapshot& s) { return row(s, 1).starts_with(" |K99"); }},
      {"a delete",
       [](Area& a) {
         a.goTo(4);
         if (!a.lock(4u)) throw core::Error(core::ErrorKind::Lock, "test", "record not locked");
         a.deleteRecord();
       },
       [&](const Snapshot& s) { return row(s, 3).starts_with("*"); }},
      {"an append",
       [](Area& a) { a.appendRecord([&a] { putNew(a, 0); }); },
       [&](const Snapshot& s) { return row(s, 8).starts_with(" |N0"); }},
  };
  const unsigned writes = fio::kWrite | fio::kSync | fio::kTruncate;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = [&](const fio::Fault& f, long* calls) {
      makeTable();
      bool done = false, whole = false, readable = false;
      std::string behind, failed;
      {
        dbftest::FieldWorkspace ws;
        Area& a = ws.open(table(), "", Share::Shared);
        {
          fio::FaultScope fault(f);
          try {
            c.write(a);
            done = true;
          } catch (const core::Error&) {
          }
          if (const std::exception_ptr e = a.indexLeftBehind()) {
            try {
              std::rethrow_exception(e);
            } catch (const core::Error& err) {
              behind = err.what();
            } catch (...) {
              behind = "?";
            }
          }
          whole = done && behind.empty();
          // still on the full disk: the indexes read as they are, or need a repair
          try {
            a.setOrder("KOD");
            a.seek(Value(std::string("K05")));
            readable = a.found();
          } catch (const core::Error&) {
          }
          failed = fault.log();
          if (calls) *calls = fault.calls();
        }
        try {
          a.unlockAll();
          ws.closeAll();
        } catch (const core::Error&) {
        }
      }
      SCOPED_TRACE(failed);
      const Snapshot now = snapshot();  // each order checked against a sort of the table
      EXPECT_EQ(c.stands(now), done) << show(now);
      if (whole) { EXPECT_TRUE(readable) << "told whole, its indexes need a repair"; }
      if (!done) { EXPECT_EQ(behind, ""); }
      if (done && !behind.empty()) { EXPECT_NE(behind.find(dir_.string()), std::string::npos) << behind; }
      return done && !behind.empty();
    };
    long calls = 0;
    run({writes, dir_.string() + "*", -1, 0}, &calls);
    ASSERT_GT(calls, 0);
    int leftBehind = 0;
    for (long k = 1; k <= calls && !HasFailure(); ++k) {
      SCOPED_TRACE("write " + std::to_string(k) + " of " + std::to_string(calls) + " and on failing");
      fio::Fault f{writes, dir_.string() + "*", k, ENOSPC};
      f.onward = true;
      leftBehind += run(f, nullptr) ? 1 : 0;
    }
    EXPECT_GT(leftBehind, 0);
    if (HasFailure()) return;
  }
}

}  // namespace
