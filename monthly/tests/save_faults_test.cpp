// The month editor's save under storage faults: a full disk (ENOSPC) or a
// failing device (EIO) at each file call of the save of a month not stored
// yet (an append) and of one stored (an overwrite). A save that says Saved
// stored the month as typed, one that says it failed left the month as it
// was, and afterwards no lock of the save is left (asked from a second
// process).
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "core/file_io.hpp"
#include "fixture.hpp"
#include "monthly/records.hpp"
#include "monthly/sheet.hpp"
#include "suite/scoped.hpp"
#include "zntest/lock_probe.hpp"

namespace {

using namespace mtest;
namespace fio = core::fio;

class SaveFaults : public MonthlyTest {};

TEST_F(SaveFaults, ASaveFailingAtAnyFileCallStoresWhatItSaysAndLeavesNoLock) {
  defineItems({{"X01", "Praca", kPresence, "", 1}, {"X02", "Inne", "   ", "", 2}});
  std::optional<suite::TableSet> set;
  set.emplace(rt(), "EW_DEF | EW_MIES", "SS");
  const auto items = monthly::readItems(area("EW_DEF"), monthly::kByPosition);
  const std::string path = area("EW_MIES").table().path();
  zntest::LockProbe probe({path, path.substr(0, path.size() - 4) + ".cdx"});
  const std::string files = root.string() + "/*";
  // X01's days of employee 1 in December 2026; -1 when no month is stored
  auto stored = [&]() -> double {
    const auto r = monthly::readMonth(area("EW_MIES"), items, nr(1), 2026, 12);
    return r ? r->value("X01").days : -1;
  };
  // the month loaded and edited, then saved with the fault (when given)
  // armed for the save; what the fault saw goes to out
  struct Seen {
    long calls = 0;
    std::string log, trace;
  };
  auto save = [&](double days, const fio::Fault* f = nullptr, Seen* out = nullptr) {
    monthly::MonthSheet s(area("EW_MIES"), items);
    s.load(nr(1), 2026, 12);
    s.setDays(0, days);
    monthly::MonthSheet::Save r;
    {
      std::optional<fio::FaultScope> fault;
      if (f) fault.emplace(*f);
      r = s.save();
      if (f && out) *out = {fault->calls(), fault->log(), fault->trace()};
    }
    s.release();
    return r;
  };
  auto reopen = [&] {
    set.reset();
    set.emplace(rt(), "EW_DEF | EW_MIES", "SS");
    ASSERT_TRUE(*set);
  };
  for (const bool was : {false, true}) {
    SCOPED_TRACE(was ? "stored month" : "new month");
    // the month as it stands before each round: absent, or 1 day
    auto prepare = [&] {
      dbf::Area& v = area("EW_MIES");
      for (v.goTop(); !v.eof(); v.skip()) {
        ASSERT_TRUE(v.lock(v.recno(), true));
        v.deleteRecord();
        v.unlock(v.recno());
      }
      if (was) {
        ASSERT_EQ(save(1), monthly::MonthSheet::Save::Saved);
      }
      ASSERT_EQ(stored(), was ? 1 : -1);
    };
    prepare();
    Seen counted;
    const fio::Fault count{fio::kAnyOp, files, -1};
    ASSERT_EQ(save(7, &count, &counted), monthly::MonthSheet::Save::Saved);
    const long n = counted.calls;
    ASSERT_GT(n, 0);
    int saved = 0, failed = 0;
    for (int error : {ENOSPC, EIO}) {
      for (long k = 1; k <= n; ++k) {
        SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(n) + ", " + std::strerror(error));
        prepare();
        fio::Fault f{fio::kAnyOp, files, k, error};
        f.trace = true;
        Seen seen;
        const monthly::MonthSheet::Save r = save(7, &f, &seen);
        const std::string& log = seen.log;
        const std::string& trace = seen.trace;
        ++(r == monthly::MonthSheet::Save::Saved ? saved : failed);
        if (!zntest::releaseAt(trace, k)) {
          EXPECT_TRUE(probe.none()) << log;
        }
        reopen();
        // told saved, the file holds the month as typed; told failed, as it was
        EXPECT_EQ(stored(), r == monthly::MonthSheet::Save::Saved ? 7 : (was ? 1 : -1)) << log;
        if (HasFailure()) return;
      }
    }
    EXPECT_GT(saved, 0);
    EXPECT_GT(failed, 0);
  }
}

// The layout records of an item, added and deleted in the shared EW_DEF_P
// with file call k failing (a full disk, a failing device) for every k:
// afterwards a second process finds no write lock on the table or its
// index, and after a later move and a reopen the table holds what the call
// said: both records when told done, the records as before when told failed.
TEST_F(SaveFaults, LayoutRecordsFailingAtAnyFileCallLeaveNoLockAndWhatTheCallSaid) {
  defineItems({{"X01", "Praca", kPresence, "", 1}, {"X02", "Inne", "   ", "", 2}});
  std::optional<suite::TableSet> set;
  auto reopen = [&] {
    set.reset();
    set.emplace(rt(), "EW_DEF | EW_DEF_P", "SS");
    ASSERT_TRUE(*set);
  };
  reopen();
  const std::string path = area("EW_DEF_P").table().path();
  zntest::LockProbe probe({path, path.substr(0, path.size() - 4) + ".cdx"});
  const std::string files = root.string() + "/*";
  // the code's layout records, as a fresh open reads them
  auto records = [&](const char* kod) {
    dbf::Area& p = area("EW_DEF_P");
    int n = 0;
    for (p.goTop(); !p.eof(); p.skip()) n += p.text("kod") == kod ? 1 : 0;
    return n;
  };
  struct Case {
    const char* what;
    const char* kod;
    std::function<bool(dbf::Area&)> run;
    int done, before;  // the code's records when the call returned true, and before it
  } cases[] = {
      {"add", "X07", [](dbf::Area& p) { return monthly::addLayoutRecords(p, "X07", "999.99", true); }, 2, 0},
      {"delete", "X01", [](dbf::Area& p) { return monthly::deleteLayoutRecords(p, "X01"); }, 0, 2},
  };
  // the table as it stands before each round
  auto prepare = [&] {
    dbf::Area& p = area("EW_DEF_P");
    for (p.goTop(); !p.eof(); p.skip())
      if (p.text("kod") == "X07" || p.text("kod") == "X01") {
        ASSERT_TRUE(p.lock(p.recno(), true));
        p.deleteRecord();
        p.unlock(p.recno());
      }
    ASSERT_TRUE(monthly::addLayoutRecords(p, "X01", "999.99", true));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare();
    long n = 0;
    {
      fio::FaultScope count({fio::kAnyOp, files, -1});
      ASSERT_TRUE(c.run(area("EW_DEF_P")));
      n = count.calls();
    }
    zntest::eachCallLeavesNoLock(
        files, n, probe,
        [&] {
          prepare();
          ASSERT_EQ(records(c.kod), c.before);
        },
        [&] { return c.run(area("EW_DEF_P")); },
        [&](const zntest::LockRound& r) {
          area("EW_DEF_P").goTop();
          reopen();
          EXPECT_EQ(records(c.kod), r.done ? c.done : c.before) << r.log;
        });
    if (HasFailure()) return;
  }
}

}  // namespace
