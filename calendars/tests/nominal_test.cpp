#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>

#include "calendars/nominal.hpp"
#include "core/file_io.hpp"
#include "core/holidays.hpp"
#include "dbf/workspace.hpp"
#include "suite/runtime.hpp"
#include "testkit/zunta_fixture.hpp"
#include "zntest/lock_probe.hpp"

namespace {

namespace fs = std::filesystem;
using core::Value;

class Nominal : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = testkit::copyDemo();
    program_ = open();
    rt_ = &program_->runtime();
    ASSERT_TRUE(rt_->OPEN_SET_("WZORCE | WZ_GODZ | WZ_GODZ2", "SSS"));
    dbf::Area& wz = *rt_->workspace().find("WZORCE");
    rt_->workspace().select("WZORCE");
    ASSERT_TRUE(rt_->APPE_BLAN_());
    wz.put("rok", Value(2024));
    wz.put("nr_wz", Value("  7"));
    wz.put("nazwa_wz", Value("Podstawowy"));
    wz.skip(0);
    for (int m = 1; m <= 12; ++m) a_.zaw_pola[static_cast<std::size_t>(m - 1)] = core::DAJ_ZAW(m, 2024);
  }
  void TearDown() override {
    rt_ = nullptr;
    program_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::unique_ptr<context::Program> open() {
    return testkit::makeProgram(root_, nullptr,
                                [](suite::RuntimeOptions& o) { o.recLockRetry = std::chrono::milliseconds(20); });
  }
  dbf::Area& rows(const char* alias) { return *rt_->workspace().find(alias); }
  // A month row of template 7 of 2024 with the given minutes on its first days.
  void addRow(const char* alias, int month, std::initializer_list<int> minutes) {
    rt_->workspace().select(alias);
    ASSERT_TRUE(rt_->APPE_BLAN_());
    dbf::Area& a = rows(alias);
    a.put("rok", Value(2024));
    a.put("nr_wz", Value("  7"));
    a.put("mies", Value(month));
    int d = 0;
    for (int v : minutes) a.put("dzien_" + std::to_string(++d), Value(v));
    a.skip(0);
  }
  bool seekRow(const char* alias, int month) {
    dbf::Area& a = rows(alias);
    a.setOrder(1);
    return a.seek(Value("2024  7" + std::string(month < 10 ? " " : "") + std::to_string(month)));
  }

  fs::path root_;
  std::unique_ptr<context::Program> program_;
  suite::Runtime* rt_ = nullptr;
  calendars::YearArrays a_;
};

TEST_F(Nominal, WorkingDaysCreateMissingMonthRows) {
  addRow("WZ_GODZ", 5, {480});
  const std::uint32_t before = rows("WZ_GODZ").recCount();  // the demo's templates have theirs
  rt_->workspace().select("WZ_GODZ2");
  const int selected = rt_->workspace().selected();
  calendars::DNI_NOM(*rt_, a_);
  EXPECT_EQ(rt_->workspace().selected(), selected);
  EXPECT_EQ(rows("WZ_GODZ").recCount(), before + 11);
  for (int m = 1; m <= 12; ++m) {
    const std::string& s = a_.zaw_pola[static_cast<std::size_t>(m - 1)];
    const double zeros = static_cast<double>(std::count(s.begin(), s.end(), '0'));
    EXPECT_EQ(a_.dni_nomin[static_cast<std::size_t>(m - 1)], zeros) << m;
    ASSERT_TRUE(seekRow("WZ_GODZ", m)) << m;
    EXPECT_EQ(rows("WZ_GODZ").get("nom_dni").num(), zeros) << m;
  }
  EXPECT_EQ(a_.dni_nomin[10], 19);  // November 2024
  ASSERT_TRUE(seekRow("WZ_GODZ", 5));
  EXPECT_EQ(rows("WZ_GODZ").get("dzien_1").num(), 480);  // the existing row kept its minutes
}

TEST_F(Nominal, HoursOfBothPositions) {
  std::initializer_list<int> twenty = {480, 480, 480, 480, 480, 480, 480, 480, 480, 480,
                                       480, 480, 480, 480, 480, 480, 480, 480, 480, 480};
  addRow("WZ_GODZ", 3, twenty);
  addRow("WZ_GODZ2", 3, {60, 60});
  addRow("WZ_GODZ2", 4, {45});  // no basic row: the month stays 0
  addRow("WZ_GODZ", 6, {1, 1});
  ASSERT_TRUE(seekRow("WZ_GODZ", 6));
  const std::uint32_t stood = rows("WZ_GODZ").recno();
  calendars::WYP_NOMIN2(*rt_, a_);
  calendars::WYP_NOMIN(*rt_, a_);
  EXPECT_EQ(rows("WZ_GODZ").recno(), stood);
  EXPECT_EQ(a_.tab_nomin2[2], 120);
  EXPECT_EQ(a_.tab_nomin2[3], 45);
  EXPECT_EQ(a_.tab_nomin[2], 9720);
  EXPECT_EQ(a_.tab_nomin[3], 0);
  EXPECT_EQ(a_.tab_nomin[5], 2);
  ASSERT_TRUE(seekRow("WZ_GODZ", 3));
  EXPECT_DOUBLE_EQ(rows("WZ_GODZ").get("nom_godz").num(), 162.00);
  ASSERT_TRUE(seekRow("WZ_GODZ2", 3));
  EXPECT_DOUBLE_EQ(rows("WZ_GODZ2").get("nom_godz").num(), 2.00);
  ASSERT_TRUE(seekRow("WZ_GODZ2", 4));
  EXPECT_DOUBLE_EQ(rows("WZ_GODZ2").get("nom_godz").num(), 0.75);
  ASSERT_TRUE(seekRow("WZ_GODZ", 6));
  EXPECT_DOUBLE_EQ(rows("WZ_GODZ").get("nom_godz").num(), 0.03);  // 2 / 60 rounded
}

// A row locked by another workstation keeps its stored value; the array is
// filled all the same.
TEST_F(Nominal, LockedRowIsNotWritten) {
  addRow("WZ_GODZ", 3, {600});
  addRow("WZ_GODZ", 4, {300});
  rt_->DB_UNLOCK_();
  auto otherProgram = open();
  suite::Runtime& other = otherProgram->runtime();
  ASSERT_TRUE(other.OPEN_SET_("WZ_GODZ", "S"));
  dbf::Area& o = *other.workspace().find("WZ_GODZ");
  o.setOrder(1);
  ASSERT_TRUE(o.seek(Value("2024  7 3")));
  ASSERT_TRUE(other.REC_LOCK_());
  calendars::WYP_NOMIN2(*rt_, a_);
  calendars::WYP_NOMIN(*rt_, a_);
  EXPECT_EQ(a_.tab_nomin[2], 600);
  EXPECT_EQ(a_.tab_nomin[3], 300);
  ASSERT_TRUE(seekRow("WZ_GODZ", 3));
  EXPECT_EQ(rows("WZ_GODZ").get("nom_godz").num(), 0);
  ASSERT_TRUE(seekRow("WZ_GODZ", 4));
  EXPECT_EQ(rows("WZ_GODZ").get("nom_godz").num(), 5);
}

// The month rows' writes with file call k failing (a full disk, a failing
// device) for every k: afterwards a second process finds no write lock on
// the rows' tables, and after a later move a row is whole: an appended row
// that was told failed is not there, one that is there has its days.
TEST_F(Nominal, AWriteFailingAtAnyFileCallLeavesNoLockAndNoHalfRow) {
  namespace fio = core::fio;
  const std::string basic = rows("WZ_GODZ").table().path(), extra = rows("WZ_GODZ2").table().path();
  auto cdx = [](const std::string& dbf) { return dbf.substr(0, dbf.size() - 4) + ".cdx"; };
  zntest::LockProbe probe({basic, cdx(basic), extra, cdx(extra)});
  const std::string files = fs::path(basic).parent_path().string() + "/*";
  auto unlock = [&] {
    for (const char* t : {"WZORCE", "WZ_GODZ", "WZ_GODZ2"}) rows(t).unlockAll();
  };
  // template 7 with the basic and the additional row of March only
  auto prepare = [&] {
    unlock();
    for (const char* t : {"WZ_GODZ", "WZ_GODZ2"}) {
      dbf::Area& a = rows(t);
      for (a.goTop(); !a.eof(); a.skip())
        if (a.get("rok").num() == 2024 && a.get("nr_wz").str() == "  7") {
          ASSERT_TRUE(a.lock(a.recno(), true));
          a.deleteRecord();
          a.unlock(a.recno());
        }
    }
    addRow("WZ_GODZ", 3, {600});
    addRow("WZ_GODZ2", 3, {60});
    unlock();
  };
  auto zeros = [&](int m) {
    const std::string& s = a_.zaw_pola[static_cast<std::size_t>(m - 1)];
    return static_cast<double>(std::count(s.begin(), s.end(), '0'));
  };
  struct Case {
    const char* what;
    std::function<void()> run;
    std::function<void(bool done)> check;
  } cases[] = {
      {"working days", [&] { calendars::DNI_NOM(*rt_, a_); },
       [&](bool done) {
         for (int m = 1; m <= 12; ++m) {
           if (!seekRow("WZ_GODZ", m)) {
             EXPECT_FALSE(done) << m;
           } else if (done || m != 3) {
             EXPECT_EQ(rows("WZ_GODZ").get("nom_dni").num(), zeros(m)) << m;
           }
         }
       }},
      {"hours", [&] {
         calendars::WYP_NOMIN2(*rt_, a_);
         calendars::WYP_NOMIN(*rt_, a_);
       },
       [&](bool done) {
         ASSERT_TRUE(seekRow("WZ_GODZ", 3));
         if (done) {
           EXPECT_DOUBLE_EQ(rows("WZ_GODZ").get("nom_godz").num(), 11.00);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare();
    long n = 0;
    {
      fio::FaultScope count({fio::kAnyOp, files, -1});
      c.run();
      n = count.calls();
    }
    c.check(true);
    zntest::eachCallLeavesNoLock(
        files, n, probe, prepare,
        [&] {
          c.run();
          return true;
        },
        [&](const zntest::LockRound& r) {
          for (const char* t : {"WZ_GODZ", "WZ_GODZ2"}) rows(t).goTop();
          c.check(r.done);
        });
    if (HasFailure()) return;
  }
}

}  // namespace
