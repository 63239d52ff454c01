// The batch fill under storage faults: a full disk (ENOSPC) or a failing
// device (EIO) at file call k of the run (every call, or about forty spread
// over a long run). The operator is told the standard
// message naming the file, and a rerun gives what a run without the fault
// gives.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/polish.hpp"
#include "fixture.hpp"
#include "monthly/fill.hpp"
#include "suite/employee_runs.hpp"
#include "worktime/register.hpp"

namespace {

using namespace mtest;
namespace fio = core::fio;
namespace fs = std::filesystem;

// The first n characters of a UTF-8 text.
std::string firstChars(const std::string& s, std::size_t n) {
  std::size_t i = 0;
  for (; i < s.size() && n > 0; --n) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s.substr(0, i);
}

class FillFaults : public MonthlyTest {
protected:
  void SetUp() override {
    MonthlyTest::SetUp();
    demoItems();
  }

  // The run over every employee; what the operator was told is kept, the
  // closing summary last.
  monthly::FillCounts fill() {
    const monthly::FillCounts c = fillRun();
    std::string summary;
    for (auto& l : monthly::summaryText(c)) summary += core::P_(l) + "\n";
    told.push_back(summary);
    return c;
  }
  monthly::FillCounts fillRun() {
    monthly::FillSettings s;
    s.jakie = "1";
    s.from = core::makeDate(2026, 12, 1);
    s.to = core::makeDate(2026, 12, 31);
    monthly::FillRun r(app(), s);
    try {
      if (!r.prepare()) return r.counts();
      dbf::Area& main = area("MAIN");
      for (std::uint32_t rec : suite::rangeRecords(rt(), suite::kRangeAll, Value(""), Value(false))) {
        main.goTo(rec);
        r.employee();
      }
      r.close();
    } catch (const std::exception& e) {
      told.push_back(core::P_(core::errorText(e)));
    }
    return r.counts();
  }

  // The month's values of every employee, the record counts and what the
  // run counted.
  std::string result(const monthly::FillCounts& c) {
    std::string out = "processed " + std::to_string(c.processed) + " unavailable " +
                      std::to_string(c.unavailable + c.locked) + " values " + std::to_string(c.values) + "\n";
    suite::TableSet set(rt(), "EW_DEF | EW_MIES", "SS");
    const auto items = monthly::readItems(area("EW_DEF"));
    dbf::Area& v = area("EW_MIES");
    int live = 0;
    for (v.goTop(); !v.eof(); v.skip()) live += !v.deleted();
    out += "records " + std::to_string(live) + "\n";
    for (int n = 1; n <= 12; ++n) {
      auto m = monthly::readMonth(v, items, nr(n), 2026, 12);
      if (!m) continue;
      out += nr(n) + ":";
      for (auto& [kod, val] : m->values) out += " " + kod + "=" + std::to_string(val.minutes) + "/" + std::to_string(val.days);
      out += "\n";
    }
    return out;
  }

  void wipe() {
    suite::TableSet set(rt(), "EW_MIES | EW_MIES1", "EE");
    ASSERT_TRUE(set);
    area("EW_MIES").zap();
    area("EW_MIES1").zap();
  }

  std::vector<std::string> told;
};

TEST_F(FillFaults, AFailingCallIsToldByFileAndARerunMendsIt) {
  const std::string data = root.string() + "/*";
  wipe();
  fill();  // the first run also sets up what later runs find made
  wipe();
  long n;
  std::string want;
  monthly::FillCounts c;
  {
    fio::FaultScope count({fio::kAnyOp, data, -1});
    c = fill();
    n = count.calls();
  }
  want = result(c);
  ASSERT_EQ(told.size(), 2u);
  told.clear();
  ASSERT_GT(n, 10);
  // every call of a short run, else about forty of them spread evenly
  const long stride = std::max(1L, n / 40);
  keys->onPresent([&] { told.push_back(screen()); });
  for (int error : {ENOSPC, EIO}) {
    for (long k = 1; k <= n; k += stride) {
      SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(n) + " failing with " +
                   std::strerror(error));
      wipe();
      told.clear();
      std::string failed;
      {
        fio::FaultScope fault({fio::kAnyOp, data, k, error});
        c = fill();
        failed = fault.log();
      }
      ASSERT_FALSE(failed.empty());
      // the standard message of the failure; a record that could not be
      // added leaves its employee to the summary's count instead
      const std::string file = failed.substr(failed.find(' ') + 1, failed.find('\n') - failed.find(' ') - 1);
      const std::string message = core::P_(core::causeText(core::causeOfErrno(error), file, error));
      // (a message box shows what fits in its width)
      const std::string visible = firstChars(message, 76);
      bool shown = false;
      for (auto& t : told) shown = shown || t.find(visible) != std::string::npos;
      shown = shown || told.back().find("Liczba pracowników o niedostępnych danych: 1\n") != std::string::npos;
      // a failure that lost nothing (a call made again) needs no word
      const std::string left = result(c);
      EXPECT_TRUE(shown || left == want) << "expected: " << message << "\ntold:\n"
                                         << told.front() << "\nleft:\n" << left << failed;
      told.clear();
      EXPECT_EQ(result(fill()), want) << "the rerun";
      EXPECT_EQ(told.size(), 1u) << told.front();
    }
  }
  keys->onPresent({});
}

}  // namespace
