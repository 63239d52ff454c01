// The batch fill under storage faults: a full disk (ENOSPC) or a failing
// device (EIO) at file call k of the run, and a disk that stays full or a
// device that dies from call k on until the run has ended (every call, or
// about forty spread over a long run). The operator is told the standard
// message naming the file, the summary's employees add up to what another
// workstation finds stored, and a rerun gives what a run without the fault
// gives.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "fixture.hpp"
#include "monthly/fill.hpp"
#include "suite/employee_runs.hpp"
#include "worktime/register.hpp"
#include "zntest/fault_loop.hpp"

namespace {

using namespace mtest;

class FillFaults : public MonthlyTest {
protected:
  void SetUp() override {
    MonthlyTest::SetUp();
    demoItems();
  }

  // The run over every employee; what the operator was told is kept (stored
  // notation), the closing summary last.
  monthly::FillCounts fill() {
    const monthly::FillCounts c = fillRun();
    std::string summary;
    for (auto& l : monthly::summaryText(c)) summary += l + "\n";
    told.push_back(summary);
    return c;
  }
  monthly::FillCounts fillRun() {
    monthly::FillSettings s;
    s.jakie = "1";
    s.from = core::makeDate(2026, 12, 1);
    s.to = core::makeDate(2026, 12, 31);
    monthly::FillRun r(app(), s);
    // as the option runs it: a failure ends the walk, the close writes what
    // is left, and the summary comes after it
    try {
      if (!r.prepare()) return r.counts();
      dbf::Area& main = area("MAIN");
      for (std::uint32_t rec : suite::rangeRecords(rt(), suite::kRangeAll, Value(""), Value(false))) {
        main.goTo(rec);
        r.employee();
      }
    } catch (const std::exception& e) {
      told.push_back(core::errorText(e));
    }
    try {
      r.close();
    } catch (const std::exception& e) {
      told.push_back(core::errorText(e));
    }
    return r.counts();
  }

  // The month's records after a reopen (an employee with two of them fails
  // the test).
  long storedRows() {
    suite::TableSet set(rt(), "EW_MIES", "S");
    dbf::Area& v = area("EW_MIES");
    std::map<std::string, int> rows;
    for (v.goTop(); !v.eof(); v.skip())
      if (!v.deleted() && v.get("rok").num() == 2026 && v.get("mies").num() == 12) ++rows[v.text("nr_prac")];
    for (auto& [who, n] : rows) EXPECT_EQ(n, 1) << "records of employee " << who;
    return static_cast<long>(rows.size());
  }
  // The employees whose month another workstation finds stored, opening
  // the table afresh in a process of its own.
  long rowsElsewhere() {
    zntest::ChildStation other([r = root]() -> zntest::ChildStation::Answer {
      auto rt = mtest::stationRuntime(r, "EW_MIES", "S");
      return [rt](char) {
        dbf::Area& v = *rt->workspace().find("EW_MIES");
        std::set<std::string> who;
        for (v.goTop(); !v.eof(); v.skip())
          if (!v.deleted() && v.get("rok").num() == 2026 && v.get("mies").num() == 12) who.insert(v.text("nr_prac"));
        return static_cast<char>(who.size());
      };
    });
    return other.send('c');
  }
  // The summary of a broken run against the table: no values counted
  // without a record, all of them with every record.
  void expectSummaryOfStored(const monthly::FillCounts& c, long allRows, long allValues) {
    const long rows = storedRows();
    if (rows == 0) {
      EXPECT_EQ(c.values, 0) << "values counted, none stored";
    }
    if (rows == allRows) {
      EXPECT_EQ(c.values, allValues);
    }
    EXPECT_EQ(c.values == 0, rows == 0);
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

  // The tables under the data folder that no area holds open but whose
  // header still counts an open (bytes 12..13), and the files there that
  // this process has open.
  std::string leftOpen() {
    namespace fs = std::filesystem;
    std::set<fs::path> held;
    for (int n = 1; n <= 256; ++n)
      if (dbf::Area* a = app().ws.area(n)) held.insert(fs::path(a->table().path()).lexically_normal());
    std::string out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const fs::path p = e.path().lexically_normal();
      if (!e.is_regular_file() || core::UPPER(p.extension().string()) != ".DBF" || held.count(p)) continue;
      std::string head;
      if (core::fio::readAll(p.c_str(), head, 14) != 0 || head.size() < 14) continue;
      if (head[12] != 0 || head[13] != 0) out += p.string() + " counted open\n";
    }
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const fs::path to = fs::read_symlink(e.path(), ec);
      if (!ec && to.string().rfind(root.string(), 0) == 0) files.insert(to.string());
    }
    for (const auto& f : files) out += f + " left open\n";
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

TEST_F(FillFaults, AFailingCallOrAFullDiskIsToldByFileAndARerunMendsIt) {
  const std::string data = root.string() + "/*";
  wipe();
  fill();  // the first run also sets up what later runs find made
  wipe();
  monthly::FillCounts c;
  const long n = zntest::countCalls(data, [&] { c = fill(); });
  const std::string want = result(c);
  const long allRows = storedRows(), allValues = c.values;
  ASSERT_EQ(told.size(), 2u);
  ASSERT_EQ(c.processed, allRows);
  ASSERT_EQ(c.unavailable, 0);
  const std::string settled = leftOpen();
  // a message box: its text as the operator reads it, wrapped lines joined
  keys->onPresent([&] {
    if (const std::string box = boxText(); !box.empty()) told.push_back(core::storedFromUtf8(box));
  });
  zntest::eachFailingCall(
      data, n,
      [&] {
        wipe();
        told.clear();
      },
      [&] { c = fill(); },
      [&](const zntest::FaultRound& r) {
        // the standard message of the failure; a record that could not be
        // added leaves its employee to the summary's count instead
        bool shown = false;
        for (auto& t : told) shown = shown || r.toldWithin(t);
        shown = shown || told.back().find("Liczba pracowniko`w o niedoste`pnych danych: 1\n") != std::string::npos;
        // a failure that lost nothing (a call made again) needs no word
        const std::string left = result(c);
        EXPECT_TRUE(shown || left == want) << "expected: " << r.told << "\ntold:\n"
                                           << ::testing::PrintToString(told) << "\nleft:\n" << left;
        // the summary counts what the table holds after a reopen: every
        // employee processed is written or counted with unavailable data
        {
          SCOPED_TRACE(::testing::PrintToString(told) + left);
          expectSummaryOfStored(c, allRows, allValues);
          EXPECT_EQ(c.locked, 0);
          EXPECT_EQ(rowsElsewhere(), c.processed - c.unavailable);
        }
        told.clear();
        EXPECT_EQ(result(fill()), want) << "the rerun";
        EXPECT_EQ(told.size(), 1u) << told.front();
        EXPECT_EQ(storedRows(), allRows) << "the rerun";
        // every table's open count taken back, no descriptor left behind
        EXPECT_EQ(leftOpen(), settled);
      },
      {std::begin(zntest::kEachFaultFullDiskAndDeadDevice), std::end(zntest::kEachFaultFullDiskAndDeadDevice)});
  keys->onPresent({});
}

}  // namespace
