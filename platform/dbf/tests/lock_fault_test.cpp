// A record or table lock call that fails on the device (not one held by
// another process) is an I/O error of the table's file. A change that fails
// at any file call gives back every lock it took and writes nothing the
// caller was told failed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "dbf/workspace.hpp"
#include "testutil.hpp"
#include "zntest/lock_probe.hpp"

namespace {

class LockFault : public dbftest::TempDir {
protected:
  // The table made anew with an index on KOD and the records K1, K2, K3.
  static void makeIndexed(const std::string& table, const std::string& index, const dbf::Structure& fields) {
    std::filesystem::remove(table);
    std::filesystem::remove(index);
    dbf::Table::create(table, fields);
    dbftest::FieldWorkspace ws;
    dbf::Area& a = ws.open(table, "", dbf::Share::Exclusive);
    a.indexOn("KOD", "KOD");
    for (const char* k : {"K1", "K2", "K3"}) a.appendRecord([&] { a.put("KOD", core::Value(std::string(k))); });
  }
  // The records as a fresh open reads them, deleted ones marked: KOD, and NR
  // where the table has it; with byIndex, the keys in the index's order
  // after them.
  static std::string rows(const std::string& table, bool byIndex) {
    dbftest::FieldWorkspace ws;
    dbf::Area& a = ws.open(table, "", dbf::Share::Shared);
    const bool nr = a.fieldPos("NR") > 0;
    std::string out;
    for (std::uint32_t r = 1; r <= a.recCount(); ++r) {
      a.goTo(r);
      out += (a.deleted() ? "*" : "") + core::textOr(a.get("KOD")) +
             (nr ? std::to_string(static_cast<int>(a.number("NR"))) : std::string()) + " ";
    }
    if (!byIndex) return out;
    a.setOrder("KOD");
    out += "|";
    for (a.goTop(); !a.eof(); a.skip()) out += " " + core::textOr(a.get("KOD"));
    return out;
  }
  // The live records as another process's fresh open reads them (KOD and
  // NR in the table's order), then "|" and the keys of the KOD order.
  static std::string liveElsewhere(const std::string& table) {
    return dbftest::inChild([table] {
      dbftest::FieldWorkspace ws;
      dbf::Area& a = ws.open(table, "", dbf::Share::Shared);
      std::string out;
      for (std::uint32_t r = 1; r <= a.recCount(); ++r) {
        a.goTo(r);
        if (!a.deleted()) out += core::textOr(a.get("KOD")) + std::to_string(static_cast<int>(a.number("NR"))) + " ";
      }
      a.setOrder("KOD");
      out += "|";
      for (a.goTop(); !a.eof(); a.skip()) out += " " + core::textOr(a.get("KOD"));
      return out;
    });
  }
  // round(k, error) for every call k of n failing as a full disk, then as a
  // failing device; stops at the first round that failed a test.
  static void eachFailingCall(long n, const std::function<void(long k, int error)>& round) {
    for (int error : {ENOSPC, EIO})
      for (long k = 1; k <= n; ++k) {
        SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(n) + ", " + std::strerror(error));
        round(k, error);
        if (HasFailure()) return;
      }
  }
};

TEST_F(LockFault, AFailingLockCallIsToldAsAnIoErrorOfTheFile) {
  const std::string p = path("t.dbf");
  dbf::Table::create(p, {{"KOD", 'C', 4, 0}});
  for (int error : {EIO, ENOLCK}) {
    dbf::Workspace ws;
    dbf::Area& a = ws.open(p, "", dbf::Share::Shared);
    a.appendBlank();
    a.commit();
    a.unlockAll();
    core::fio::FaultScope fault({core::fio::kLock, p, 0, error});
    try {
      a.goTo(1);
      a.lock();
      ADD_FAILURE() << "the lock was taken";
    } catch (const core::Error& e) {
      EXPECT_EQ(e.kind(), core::ErrorKind::Io);
      EXPECT_EQ(core::errorText(e), core::causeText(core::Cause::OtherIo, p, error));
    }
  }
}

// Each change of a shared, indexed table, with file call k failing (a full
// disk, a failing device) for every k, once or from there on: afterwards a
// second process finds no write lock on the table or its index, and its
// fresh open finds a change told done whole and one told failed not at all.
TEST_F(LockFault, AChangeFailingAtAnyFileCallLeavesNoLockBehind) {
  namespace fio = core::fio;
  const std::string p = path("t.dbf"), cdx = path("t.cdx");
  using core::Value;
  auto make = [&] { makeIndexed(p, cdx, {{"KOD", 'C', 4, 0}, {"NR", 'N', 4, 0}}); };
  zntest::LockProbe probe({p, cdx});
  struct Case {
    const char* what;
    std::function<void(dbf::Area&)> change;
    bool whole = true;  // the table holds the change whole or not at all
  } cases[] = {
      {"append", [](dbf::Area& a) { a.appendRecord([&] { a.put("KOD", Value(std::string("K4"))); }); }},
      {"overwrite",
       [](dbf::Area& a) {
         a.goTo(2);
         if (!a.lock(2, true)) throw std::runtime_error("not locked");
         a.put("NR", Value(7));
         struct Release {
           dbf::Area& a;
           ~Release() { a.release(2); }
         } release{a};
         a.save();
       }},
      {"delete",
       [](dbf::Area& a) {
         a.goTo(3);
         if (!a.lock(3, true)) throw std::runtime_error("not locked");
         struct Release {
           dbf::Area& a;
           ~Release() { a.release(3); }
         } release{a};
         a.deleteRecord();
       }},
      {"group delete",
       [](dbf::Area& a) {
         struct Release {
           dbf::Area& a;
           ~Release() {
             a.release(1);
             a.release(3);
           }
         } release{a};
         for (std::uint32_t r : {1u, 3u})
           if (!a.lock(r, true)) throw std::runtime_error("not locked");
         dbf::deleteAllOrNone({{&a, 1}, {&a, 3}});
       }},
      {"new records recalled together",
       [](dbf::Area& a) {
         // written marked deleted one by one, then made live as one group
         struct Release {
           dbf::Area& a;
           std::vector<std::uint32_t> recs;
           ~Release() {
             for (std::uint32_t r : recs) a.release(r);
           }
         } release{a, {}};
         std::vector<std::pair<dbf::Area*, std::uint32_t>> group;
         for (const char* kod : {"K5", "K6"}) {
           a.appendBlank();
           a.put("KOD", Value(std::string(kod)));
           a.deleteRecord();
           group.emplace_back(&a, a.recno());
           release.recs.push_back(a.recno());
         }
         for (auto [area, r] : group)
           if (!area->table().isLocked(r) && !area->lock(r, true)) throw std::runtime_error("not locked");
         dbf::recallAllOrNone(group);
       }},
      {"reserved record",
       [](dbf::Area& a) {
         a.appendBlank();
         a.put("KOD", Value(std::string("K4")));
         a.put("NR", Value(4));
         // its number asked for before the save: the record is in the file
         const std::uint32_t n = a.recno();
         struct Release {
           dbf::Area& a;
           std::uint32_t n;
           ~Release() { a.release(n); }
         } release{a, n};
         a.save();
       }},
      {"bulk section",
       [](dbf::Area& a) {
         if (!a.beginBulk()) throw std::runtime_error("no bulk section");
         // the caller ends the section on every way out
         struct End {
           dbf::Area& a;
           ~End() {
             try {
               a.unlockAll();
             } catch (const std::exception&) {
             }
           }
         } end{a};
         a.goTo(1);
         a.put("NR", Value(5));
         a.unlockAll();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make();
    const std::string before = rows(p, false);
    std::string after;
    long n = 0;
    {
      dbftest::FieldWorkspace ws;
      dbf::Area& a = ws.open(p, "", dbf::Share::Shared);
      fio::FaultScope count({fio::kAnyOp, path("*"), -1});
      c.change(a);
      n = count.calls();
    }
    after = rows(p, false);
    ASSERT_NE(after, before);
    make();
    const std::string beforeLive = liveElsewhere(p);
    {
      dbftest::FieldWorkspace ws;
      dbf::Area& a = ws.open(p, "", dbf::Share::Shared);
      c.change(a);
    }
    const std::string afterLive = liveElsewhere(p);
    ASSERT_GT(n, 2);
    std::optional<dbftest::FieldWorkspace> ws;
    dbf::Area* a = nullptr;
    zntest::eachCallLeavesNoLock(
        path("*"), n, probe,
        [&] {
          make();
          ws.emplace();
          a = &ws->open(p, "", dbf::Share::Shared);
        },
        [&] {
          c.change(*a);
          return true;
        },
        [&](const zntest::LockRound& r) {
          // nothing unwritten is left to be written by a later move
          try {
            a->goTop();
            ws->closeAll();
          } catch (const std::exception& e) {
            ADD_FAILURE() << "after the failure: " << e.what() << "\n" << r.log;
          }
          ws.reset();
          // told done is all there, told failed none of it, as another
          // process's fresh open finds the table
          const std::string live = liveElsewhere(p);
          if (r.done) {
            EXPECT_EQ(live, afterLive) << r.log;
          } else if (c.whole) {
            EXPECT_EQ(live, beforeLive) << r.log;
          } else {
            EXPECT_TRUE(live == beforeLive || live == afterLive) << live << "\n" << r.log;
          }
        });
    if (HasFailure()) return;
  }
}

}  // namespace

// A delete and a recall of a shared, indexed table's locked record, with
// file call k failing (a full disk, a failing device) for every k: one that
// failed leaves the record as it was, in the file, in the index and in the
// area (nothing left to be written by a later move), and its lock still
// held; one that returned is in the table.
TEST_F(LockFault, AFailedDeleteOrRecallLeavesTheRecordAsItWas) {
  namespace fio = core::fio;
  const std::string p = path("m.dbf"), cdx = path("m.cdx");
  // the second record deleted
  auto make = [&] {
    makeIndexed(p, cdx, {{"KOD", 'C', 4, 0}});
    dbftest::FieldWorkspace ws;
    dbf::Area& a = ws.open(p, "", dbf::Share::Exclusive);
    a.goTo(2);
    a.deleteRecord();
  };
  struct Case {
    const char* what;
    std::uint32_t recno;
    bool deletes;
  } cases[] = {{"delete", 3, true}, {"recall", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto change = [&c](dbf::Area& a) {
      if (c.deletes) a.deleteRecord();
      else a.recall();
    };
    make();
    const std::string before = rows(p, true);
    long n = 0;
    {
      dbftest::FieldWorkspace ws;
      dbf::Area& a = ws.open(p, "", dbf::Share::Shared);
      a.goTo(c.recno);
      ASSERT_TRUE(a.lock(c.recno, true));
      fio::FaultScope count({fio::kAnyOp, path("*"), -1});
      change(a);
      n = count.calls();
    }
    const std::string after = rows(p, true);
    ASSERT_NE(after, before);
    ASSERT_GT(n, 2);
    int failed = 0;
    eachFailingCall(n, [&](long k, int error) {
      make();
      bool done = false;
      std::string log;
      {
        dbftest::FieldWorkspace ws;
        dbf::Area& a = ws.open(p, "", dbf::Share::Shared);
        a.goTo(c.recno);
        ASSERT_TRUE(a.lock(c.recno, true));
        {
          fio::FaultScope fault({fio::kAnyOp, path("*"), k, error});
          try {
            change(a);
            done = true;
          } catch (const std::exception&) {
          }
          log = fault.log();
        }
        if (!done) {
          ++failed;
          EXPECT_EQ(a.recno(), c.recno) << log;
          EXPECT_EQ(a.deleted(), !c.deletes) << log;
          EXPECT_TRUE(a.table().isLocked(c.recno)) << log;
        }
        // a later move and the close write nothing of a failed change
        try {
          a.goTop();
          a.unlockAll();
          ws.closeAll();
        } catch (const std::exception& e) {
          ADD_FAILURE() << "after the failure: " << e.what() << "\n" << log;
        }
      }
      EXPECT_EQ(rows(p, true), done ? after : before) << log;
    });
    if (HasFailure()) return;
    EXPECT_GT(failed, 0);
  }
}
