// The month editor's save under storage faults: a full disk (ENOSPC) or a
// failing device (EIO) at each file call of the save of a month not stored
// yet (an append) and of one stored (an overwrite). A save that says Saved
// stored the month as typed, and afterwards no lock of the save is left
// (asked from a second process).
#include <cstring>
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
        // a record written before its index failed stays though the save failed
        if (r == monthly::MonthSheet::Save::Saved) {
          EXPECT_EQ(stored(), 7) << log;
        } else {
          EXPECT_TRUE(stored() == 7 || stored() == (was ? 1 : -1)) << log;
        }
        if (HasFailure()) return;
      }
    }
    EXPECT_GT(saved, 0);
    EXPECT_GT(failed, 0);
  }
}

}  // namespace
