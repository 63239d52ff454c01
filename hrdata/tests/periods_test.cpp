// Absence periods: runs of days, the fill of a category table in both modes,
// a row held by another workstation, and the run from its screen over the
// range kinds.
#include <gtest/gtest.h>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/utf8.hpp"
#include "hrdata/periods.hpp"
#include "hrdata_fixture.hpp"
#include "testkit/hrdata_hooks.hpp"
#include "ui/screen.hpp"
#include "upgrade/demo.hpp"
#include "zntest/child_station.hpp"

namespace {

using core::Value;
using hrdata::Period;

core::Date mar(int d) { return core::makeDate(2026, 3, d); }

TEST(HrPeriods, RunsOfConsecutiveDays) {
  struct Case {
    std::set<core::Date> days;
    std::vector<Period> want;
  };
  const Case cases[] = {
      {{}, {}},
      {{mar(3), mar(5)}, {{mar(3), mar(3)}, {mar(5), mar(5)}}},
      {{mar(3), mar(4), mar(5)}, {{mar(3), mar(5)}}},
      {{mar(31), core::makeDate(2026, 4, 1), mar(30)}, {{mar(30), core::makeDate(2026, 4, 1)}}},
  };
  for (const Case& c : cases) EXPECT_EQ(hrdata::periodsOf(c.days), c.want);
  EXPECT_EQ(hrdata::linkCodes("A03A04   A03" + std::string(12, ' ')), (std::set<std::string>{"A03", "A04"}));
  EXPECT_TRUE(hrdata::linkCodes(std::string(24, ' ')).empty());
}

class HrFill : public hrtest::HrTest {
protected:
  void SetUp() override {
    HrTest::SetUp();
    ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | KODY_NO | CZAS_P | CZAS_PA | BAZY_KD | KDR_40", "SSSSSSS"));
    bk = &area("BAZY_KD");
    bk->setOrder(1);
    ASSERT_TRUE(bk->seek(Value(40)));
    category = bk->recno();
    main().setOrder(1);
  }
  void TearDown() override { rt().CLOSE_SET_("MAIN"); }

  void day(const char* table, const char* nr, core::Date d, const char* kod) {
    dbf::Area& a = area(table);
    ASSERT_TRUE(rt().OPEN_SET_(table, "S"));
    app().ws.select(a.number());
    ASSERT_TRUE(rt().APPE_BLAN_());
    a.put("nr_prac", Value(nr));
    a.put("data", Value(d));
    a.put("kod", Value(kod));
    a.commit();
    a.unlockAll();
  }
  // The employee's rows as "from-to*" (a star for an automatic row).
  std::vector<std::string> rows(const std::string& nr) {
    dbf::Area& t = area("KDR_40");
    t.setOrder(1);
    std::vector<std::string> out;
    for (t.seek(Value(nr)); !t.eof() && t.text("nr_prac") == nr; t.skip())
      out.push_back(core::DTOS(t.get(2).date()).substr(4) + "-" + core::DTOS(t.get(3).date()).substr(4) +
                    (t.get(4).logical() ? "*" : ""));
    std::sort(out.begin(), out.end());
    return out;
  }
  long fill(const std::string& nr, bool replaceAll, core::Date start = core::makeDate(1990, 1, 1)) {
    EXPECT_TRUE(main().seek(Value(nr)));
    hrdata::FillCount c;
    EXPECT_TRUE(hrdata::WYP_OKRESY(app(), {category}, start, replaceAll, c));
    return c.rows;
  }

  dbf::Area* bk = nullptr;
  std::uint32_t category = 0;
};

TEST_F(HrFill, ArchiveAndRegisterDaysMergeAndRerunsWriteNoDuplicates) {
  // the demo: sick leave 9-13 March, care 16-17 March in the register
  day("CZAS_PA", "    1", mar(8), "A03");
  day("CZAS_PA", "    1", mar(13), "A03");   // in both tables
  day("CZAS_P", "    1", mar(13), "A04");    // two entries on one day
  day("CZAS_P", "    1", mar(20), "A01");    // a code the category does not take
  const std::vector<std::string> want = {"0308-0313*", "0316-0317*"};
  EXPECT_EQ(fill("    1", true), 2);
  EXPECT_EQ(rows("    1"), want);
  EXPECT_EQ(fill("    1", true), 2);
  EXPECT_EQ(rows("    1"), want);
  EXPECT_EQ(fill("    1", false), 0);
  EXPECT_EQ(rows("    1"), want);
  // a grown period replaces its row in mode N
  day("CZAS_P", "    1", mar(14), "A03");
  EXPECT_EQ(fill("    1", false), 1);
  EXPECT_EQ(rows("    1"), (std::vector<std::string>{"0308-0314*", "0316-0317*"}));
  // two single days; the next employee's days never extend a period
  EXPECT_EQ(fill("    2", false), 2);
  EXPECT_EQ(rows("    2"), (std::vector<std::string>{"0203-0203*", "0205-0205*"}));
}

TEST_F(HrFill, HandRowsAndRowsBeforeTheStartStay) {
  dbf::Area& t = area("KDR_40");
  app().ws.select(t.number());
  for (auto [from, to, automatic] : {std::tuple{mar(1), mar(2), false}, std::tuple{mar(1), mar(3), true}}) {
    ASSERT_TRUE(rt().APPE_BLAN_());
    t.put(1, Value("    1"));
    t.put(2, Value(from));
    t.put(3, Value(to));
    t.put(4, Value(automatic));
    t.commit();
    t.unlockAll();
  }
  EXPECT_EQ(fill("    1", true, mar(10)), 2);
  EXPECT_EQ(rows("    1"), (std::vector<std::string>{"0301-0302", "0301-0303*", "0310-0313*", "0316-0317*"}));
  // an employee without days loses his automatic rows from the start on
  EXPECT_EQ(fill("    1", true, mar(1)), 2);
  EXPECT_EQ(rows("    1"), (std::vector<std::string>{"0301-0302", "0309-0313*", "0316-0317*"}));
}

TEST_F(HrFill, AnEmployeeWhoseRowIsHeldElsewhereIsSkipped) {
  EXPECT_EQ(fill("    1", true), 2);
  const std::filesystem::path r = root;
  zntest::ChildStation other([r]() -> zntest::ChildStation::Answer {
    auto rt = testkit::stationRuntime(r, "KDR_40", "S");
    dbf::Area& t = *rt->workspace().find("KDR_40");
    t.setOrder(1);
    t.seek(Value("    1"));
    const std::uint32_t rec = t.recno();
    return [rt, &t, rec](char) { return t.lock(rec, true) ? 'y' : 'n'; };
  });
  ASSERT_TRUE(other.ask('l'));
  EXPECT_TRUE(main().seek(Value("    1")));
  hrdata::FillCount c;
  EXPECT_TRUE(hrdata::WYP_OKRESY(app(), {category}, core::makeDate(1990, 1, 1), true, c));
  EXPECT_EQ(c.rows, 0);
  EXPECT_EQ(c.skipped, 1);
  EXPECT_EQ(rows("    1"), (std::vector<std::string>{"0309-0313*", "0316-0317*"}));
}

class HrFillScreen : public hrtest::HrTest {
protected:
  int automaticRows() {
    dbf::Area& t = area("KDR_40");
    int n = 0;
    for (t.goTop(); !t.eof(); t.skip()) n += t.get(4).logical() ? 1 : 0;
    return n;
  }
};

TEST_F(HrFillScreen, TheScreenFillsTheCurrentCategory) {
  keys->script("Enter Enter \"T\" Enter Enter");
  hrdata::ED_OKRESY(app(), 0);
  EXPECT_TRUE(keys->scriptDone());
  ASSERT_TRUE(rt().OPEN_SET_("KDR_40", "S"));
  EXPECT_EQ(automaticRows(), 4);
  rt().CLOSE_SET_("KDR_40");
}

// The date form of the fill shows its own keys, not the list's, and its
// pane's title in the pane's top edge.
TEST_F(HrFillScreen, TheDateFormListsItsOwnKeys) {
  std::string row, top, why = "no key table";
  keys->script("Enter").then([&] {
    row = keys->line(ui::kStatusRow);
    top = keys->line(10);
    if (const ui::KeyTable* t = app().ui.activeKeys()) why = ui::keyTableMismatch(*t, row);
  });
  keys->script("Ins Ins Enter \"T\" Enter Enter");
  hrdata::ED_OKRESY(app(), 0);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_EQ(why, "");
  EXPECT_EQ(core::TRIM(row), "Enter-Zatwierdzenie, Ins-Tryb wstawiania, Esc-Rezygnacja");
  const std::u32string edge = core::decodeUtf8(top).substr(5, 70);
  EXPECT_EQ(edge.front(), U'┌') << top;
  EXPECT_EQ(edge.back(), U'┐') << top;
  EXPECT_NE(edge.find(U"─ Podaj datę ─"), std::u32string::npos) << top;
  ASSERT_TRUE(rt().OPEN_SET_("KDR_40", "S"));
  EXPECT_EQ(automaticRows(), 4);
  rt().CLOSE_SET_("KDR_40");
}

TEST_F(HrFillScreen, TheRunOverTheRangeKinds) {
  app().var("QOX_alfa") = Value(false);
  ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | KODY_NO | CZAS_P | CZAS_PA | BAZY_KD | KDR_40", "SSSSSSS"));
  dbf::Area& bk = area("BAZY_KD");
  bk.setOrder(1);
  ASSERT_TRUE(bk.seek(Value(40)));
  const std::vector<std::uint32_t> cats{bk.recno()};
  struct Case {
    const char* keys;
    long rows;
    int total;
  };
  const Case cases[] = {
      {"Enter \"T\" Enter Enter", 4, 4},          // all employees, delete mode
      {"Enter \"N\" Enter Enter", 0, 4},          // again, keep mode: nothing new
      {"Enter \"T\" Enter J Enter", 2, 4},        // one employee (number 1)
      {"Enter \"T\" Enter L Ins Ins Enter", 4, 4},  // a list of two marked
      {"Enter \"T\" Enter W J Enter Enter", 2, 4},  // one chosen in the employee-run engine
      {"Esc", 0, 4},                          // Esc in the form
  };
  for (const Case& c : cases) {
    keys->script(c.keys);
    const hrdata::FillCount n = hrdata::WYP_LUD_OKR(app(), cats);
    EXPECT_EQ(n.rows, c.rows) << c.keys;
    EXPECT_EQ(automaticRows(), c.total) << c.keys;
    EXPECT_TRUE(keys->scriptDone()) << c.keys;
  }
  rt().CLOSE_SET_("MAIN");
}

}  // namespace

namespace {

TEST_F(HrFillScreen, LinkModeReplacesOneSlot) {
  // the first row of the absence list stands for no absence: it empties the slot
  keys->script("Enter Right Enter Enter Right Enter Ctrl+PgDn Enter Esc");
  hrdata::ED_OKRESY(app(), 1);
  EXPECT_TRUE(keys->scriptDone());
  ASSERT_TRUE(rt().OPEN_SET_("BAZY_KD", "S"));
  dbf::Area& bk = area("BAZY_KD");
  bk.setOrder(1);
  ASSERT_TRUE(bk.seek(Value(40)));
  const std::string kod = bk.text("kod_sl");
  rt().CLOSE_SET_("BAZY_KD");
  EXPECT_EQ(kod.substr(0, 3), "   ");
  EXPECT_NE(core::ALLTRIM(kod.substr(3, 3)), "");
  EXPECT_NE(kod.substr(3, 3), "A04") << "slot 2 took the last absence";
}

TEST_F(HrFillScreen, ALinkSlotHoldsItsCategoryFromTheAbsenceListToTheWrite) {
  auto slot1 = [&] {
    EXPECT_TRUE(rt().OPEN_SET_("BAZY_KD", "S"));
    dbf::Area& bk = area("BAZY_KD");
    bk.setOrder(1);
    EXPECT_TRUE(bk.seek(Value(40)));
    const std::string kod = bk.text("kod_sl").substr(0, 3);
    rt().CLOSE_SET_("BAZY_KD");
    return kod;
  };
  const std::string before = slot1();
  ASSERT_NE(core::ALLTRIM(before), "");
  {
    // held by the other: told before the absence list opens, nothing written
    hrtest::OtherStation other(root, Value(40), "BAZY_KD");
    ASSERT_TRUE(other.ask('h'));
    std::string shown;
    keys->script("Right Enter").then([&] { shown = screen(); });
    keys->script("#0 Esc");
    hrdata::ED_OKRESY(app(), 1);
    EXPECT_TRUE(keys->scriptDone());
    EXPECT_NE(shown.find("Pozycja jest używana na innym stanowisku"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Wybierz nieobecność"), std::string::npos) << shown;
    EXPECT_EQ(slot1(), before);
  }
  // free: held while the list is open, let go once the choice is written
  hrtest::OtherStation other(root, Value(40), "BAZY_KD");
  bool during = true, after = false;
  keys->script("Right Enter").then([&] { during = other.ask('t'); });
  keys->script("Enter").then([&] { after = other.ask('t'); });
  keys->script("Esc");
  hrdata::ED_OKRESY(app(), 1);
  EXPECT_TRUE(keys->scriptDone());
  EXPECT_FALSE(during);
  EXPECT_TRUE(after);
  EXPECT_EQ(slot1(), "   ");
}

// The HR data start only with both calls into the register wired: one left
// empty is an error at start naming it.
TEST_F(HrFill, AHookLeftEmptyStopsTheStart) {
  using H = hrdata::Hooks;
  const std::vector<std::pair<std::string, void (*)(H&)>> cases = {
      {"fractionOfDay", [](H& h) { h.fractionOfDay = nullptr; }},
      {"absenceList", [](H& h) { h.absenceList = nullptr; }},
  };
  for (const auto& [name, clear] : cases) {
    H h = testkit::hrdataWithout(app());
    clear(h);
    try {
      hrdata::registerFunctions(app(), std::move(h));
      ADD_FAILURE() << name << " left empty was accepted";
    } catch (const core::Error& e) {
      EXPECT_NE(std::string(e.what()).find("hrdata::" + name), std::string::npos) << e.what();
    }
  }
}

}  // namespace
