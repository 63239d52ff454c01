// Payroll items, input values and archive over the demo employer.
#include "suite/payroll_values.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/dates.hpp"
#include "core/file_io.hpp"
#include "core/strings.hpp"
#include "dbf/table.hpp"
#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "suite/runtime.hpp"
#include "term/console.hpp"
#include "term/headless.hpp"
#include "term/keys.hpp"
#include "ui/ui.hpp"
#include "zntest/child_station.hpp"
#include "zntest/lock_probe.hpp"

#include "suitetest/demo_suite.hpp"

namespace {

namespace fs = std::filesystem;
namespace key = term::key;

// Drives suite::PayrollValues, and the same functions called by name through expr::evaluate,
// against the demo tables, and checks both the returned codes and what the tables and runtime
// variables hold afterwards. The set-up trims and flags the item table DANEPLAC first and then
// opens MAIN, DANE_WE and ARCHIW, so expected item counts and the repeatable and long behaviour
// rest on it. Results reach the tests by two paths: return values, and arrays such as dplac_kod or
// we_sym that the calls fill in the runtime's variables. Later tests add a second process holding
// a lock and file calls made to fail, to check that a refused write changes nothing.
class PayrollValues : public suitetest::DemoSuite {
protected:
  void SetUp() override {
    DemoSuite::SetUp();
    // A repeatable item and a long amount; the items of the payroll classes
    // A to C only (subsystems' demo steps add their own).
    ASSERT_TRUE(rt_->OPEN_SET_("DANEPLAC", "S"));
    dbf::Area& dp = *rt_->workspace().find("DANEPLAC");
    // Each record that gets changed is locked on its own and unlocked again before the loop moves
    // on, so no lock from the set-up is left to disturb tests that look at locks.
    for (dp.goTop(); !dp.eof(); dp.skip()) {
      const std::string kod = dp.get("kod").str();
      if (kod.empty() || kod[0] < 'A' || kod[0] > 'C') {
        ASSERT_TRUE(dp.lock());
        dp.deleteRecord();
        dp.unlockAll();
        continue;
      }
      if (kod != "B1" && kod != "A1") continue;
      ASSERT_TRUE(dp.lock());
      // One flag is set per item: B1 becomes repeatable through powtorz and A1 long through dlugi.
      // The other kept items stay as the demo data has them.
      dp.put(kod == "B1" ? "powtorz" : "dlugi", core::Value(true));
      if (kod == "A1") dp.put("kwota_p", core::Value(true));
      dp.commit();
      dp.unlockAll();
    }
    ASSERT_TRUE(rt_->OPEN_SET_("MAIN | DANE_WE | ARCHIW", "SSS"));
  }
  // The alias must already be open, because the result of find is dereferenced unchecked.
  dbf::Area& area(const char* alias) { return *rt_->workspace().find(alias); }
  // Live records of DANE_WE.
  int inputRecords() {
    // Counting moves the record pointer and leaves DANE_WE at end of file, so a caller that needs
    // its position must restore it.
    dbf::Area& we = area("DANE_WE");
    int n = 0;
    for (we.goTop(); !we.eof(); we.skip()) ++n;
    return n;
  }
  // Returns a copy, so a later call that refills the variable does not alter it. A missing
  // variable, a value that is no array and an empty array all come back empty.
  std::vector<core::Value> array(const char* name) {
    core::Value* v = rt_->vars().find(name);
    if (!v || !v->isArray()) return {};
    return *v->arr();
  }

};

TEST(PayrollValueCoding, RoundTrips) {
  // The last two values are the limits of a signed 32-bit count of hundredths: 21474836.47 * 100 =
  // 2147483647, and the negative one gives -2147483648.
  for (double v : {0.0, 1.0, -1.0, 12.34, 21474836.47, -21474836.48}) {
    auto b = suite::encodeValue(v, false);
    ASSERT_TRUE(b) << v;
    EXPECT_EQ(b->size(), 4u);
    EXPECT_DOUBLE_EQ(suite::decodeValue(*b, false), v);
  }
  // One hundredth above the limit would need 2147483648, so encoding gives no result instead of a
  // wrapped number.
  EXPECT_FALSE(suite::encodeValue(21474836.48, false));
  auto l = suite::encodeValue(123456789012.34, true);
  ASSERT_TRUE(l);
  EXPECT_DOUBLE_EQ(suite::decodeValue(*l, true), 123456789012.34);
  // Infinity is refused even in the long form, so the wider range does not mean that every double
  // is accepted.
  EXPECT_FALSE(suite::encodeValue(std::numeric_limits<double>::infinity(), true));
}

// The tables the object opens are its own, closed when it goes; a call by
// name closes what it opened when it returns; a table open before stays.
TEST_F(PayrollValues, WhatTheObjectOpensClosesWithIt) {
  using Aliases = std::vector<std::string>;
  // Naming DANEPLAC alone is expected to leave nothing open, although the set-up opened three more
  // tables after it. The checks below need this empty start.
  rt_->CLOSE_SET_("DANEPLAC");
  ASSERT_EQ(rt_->openAliases(), Aliases{});
  {
    // The inner block ends the object's life before the next check. DANEPLAC is opened by the
    // first call that needs it, and the destructor has to close it.
    suite::PayrollValues pv(*rt_);
    EXPECT_EQ(pv.KLASA_SP("B1"), suite::kClassInput);
    EXPECT_EQ(rt_->openAliases(), (Aliases{"DANEPLAC"}));
  }
  EXPECT_EQ(rt_->openAliases(), Aliases{});
  EXPECT_EQ(expr::evaluate(rt_->context(), "KLASA_SP('B1')").num(), suite::kClassInput);
  EXPECT_EQ(rt_->openAliases(), Aliases{});
  ASSERT_TRUE(rt_->OPEN_SET_("DANEPLAC", "S"));
  {
    // DANEPLAC is open already this time, so the object only uses it and must leave it open when
    // it goes.
    suite::PayrollValues pv(*rt_);
    EXPECT_EQ(pv.KLASA_SP("B1"), suite::kClassInput);
  }
  EXPECT_EQ(rt_->openAliases(), (Aliases{"DANEPLAC"}));
}

TEST_F(PayrollValues, SaveTakeChangeDelete) {
  suite::PayrollValues pv(*rt_);
  const std::string nr = "   17";  // dismissed: no demo values
  EXPECT_FALSE(pv.WEZ_WE(nr, "C1"));
  // Deleting where nothing is stored is reported with its own code, distinct from an unknown item
  // or employee.
  EXPECT_EQ(pv.DEL_SKL("C1", nr, 8.0), suite::kPayNothing);
  EXPECT_EQ(pv.SAV_SKL("C1", nr, 168.5), suite::kPayDone);
  EXPECT_EQ(pv.WEZ_WE(nr, "C1"), 168.5);
  EXPECT_FALSE(pv.WEZ_WE("    4", "C1"));
  // not repeatable: a second save replaces the value
  EXPECT_EQ(pv.SAV_SKL("C1", nr, 160), suite::kPayDone);
  EXPECT_EQ(pv.WEZ_WE(nr, "C1"), 160);
  // The size shows that the second save replaced the record; reading the value alone could not
  // tell that from an added one.
  EXPECT_EQ(pv.inputValues(nr).size(), 1u);
  EXPECT_EQ(pv.CHG_SKL("C1", nr, 152.25), suite::kPayDone);
  EXPECT_EQ(pv.WEZ_WE(nr, "C1"), 152.25);
  // a change of a value that is not there adds it
  EXPECT_EQ(pv.CHG_SKL("C2", nr, 4), suite::kPayDone);
  EXPECT_EQ(pv.WEZ_WE(nr, "C2"), 4);
  // delete: only the value given
  EXPECT_EQ(pv.DEL_SKL("C1", nr, 1.0), suite::kPayNothing);
  EXPECT_EQ(pv.DEL_SKL("C1", nr, 152.25), suite::kPayDone);
  EXPECT_FALSE(pv.WEZ_WE(nr, "C1"));
  EXPECT_EQ(pv.DEL_SKL("C1", nr, 152.25), suite::kPayNothing);
  // Without a value the delete does not compare amounts and removes what is stored for the item.
  EXPECT_EQ(pv.DEL_SKL("C2", nr, std::nullopt), suite::kPayDone);
  EXPECT_TRUE(pv.inputValues(nr).empty());
}

TEST_F(PayrollValues, RepeatableAndLongItems) {
  suite::PayrollValues pv(*rt_);
  const std::string nr = "   27";
  // B1 was flagged repeatable in the set-up, so the second save adds a record where C1 would have
  // had its value replaced.
  EXPECT_EQ(pv.SAV_SKL("B1", nr, 100), suite::kPayDone);
  EXPECT_EQ(pv.SAV_SKL("B1", nr, 250), suite::kPayDone);
  auto vals = pv.inputValues(nr);
  ASSERT_EQ(vals.size(), 2u);
  // The sum is compared because the order of two values of one item is not something this test
  // relies on.
  EXPECT_EQ(vals[0].value + vals[1].value, 350);
  EXPECT_EQ(pv.DEL_SKL("B1", nr, 250.0), suite::kPayDone);
  vals = pv.inputValues(nr);
  ASSERT_EQ(vals.size(), 1u);
  EXPECT_EQ(vals[0].value, 100);
  // a long item holds what a short one cannot
  EXPECT_EQ(pv.SAV_SKL("A1", nr, 98765432.10), suite::kPayDone);
  EXPECT_EQ(pv.WEZ_WE(nr, "A1"), 98765432.10);
  // In hundredths the amount is 9876543210, above the 2147483647 a short item can hold. The
  // refusal must come before anything is stored, which the next check confirms.
  EXPECT_EQ(pv.SAV_SKL("C1", nr, 98765432.10), suite::kPayBadValue);
  EXPECT_FALSE(pv.WEZ_WE(nr, "C1"));
}

TEST_F(PayrollValues, RefusedWritesChangeNothing) {
  suite::PayrollValues pv(*rt_);
  const int before = inputRecords();
  struct Case {
    const char* code;
    const char* nr;
    int result;
  };
  // Z9 lies outside the classes A to C kept by the set-up, so it cannot exist in DANEPLAC. The
  // same code is expected from save, change and delete, so the item and the employee are checked
  // whatever the operation.
  for (const Case& c : {Case{"Z9", "    3", suite::kPayUnknownItem}, Case{"C1", "  999", suite::kPayNoEmployee},
                        Case{"", "    3", suite::kPayUnknownItem}}) {
    EXPECT_EQ(pv.SAV_SKL(c.code, c.nr, 1), c.result) << c.code << c.nr;
    EXPECT_EQ(pv.CHG_SKL(c.code, c.nr, 1), c.result) << c.code << c.nr;
    EXPECT_EQ(pv.DEL_SKL(c.code, c.nr, 1.0), c.result) << c.code << c.nr;
  }
  EXPECT_EQ(inputRecords(), before);
  EXPECT_FALSE(suite::payResultText(suite::kPayLocked).empty());
}

TEST_F(PayrollValues, WritesKeepPlacesAndOwnLock) {
  suite::PayrollValues pv(*rt_);
  dbf::Area& main = area("MAIN");
  // MAIN gets a non-default order, a position and a lock before the writes, so that a write which
  // moves, reorders or unlocks it shows up below.
  main.setOrder("MAINNAZW");
  main.goTop();
  main.skip(5);
  const std::uint32_t at = main.recno();
  const std::string nr = main.get("nr_prac").str();
  // REC_LOCK_ takes no table and works on the current area, so MAIN has to be selected first.
  // DANE_WE is selected afterwards to check that the writes restore the current area.
  rt_->workspace().select("MAIN");
  ASSERT_TRUE(rt_->REC_LOCK_());
  rt_->workspace().select("DANE_WE");
  // This employee's record is already locked by the caller. The write has to use that lock and not
  // release it at the end.
  EXPECT_EQ(pv.SAV_SKL("C1", nr, 7), suite::kPayDone);
  EXPECT_EQ(pv.SAV_SKL("C2", "    9", 7), suite::kPayDone);
  // the caller's lock stays, the one taken for the other employee is gone
  const auto& held = main.table().lockedRecords();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0], at);
  EXPECT_EQ(main.recno(), at);
  EXPECT_EQ(main.order(), main.orderOf("MAINNAZW"));
  EXPECT_EQ(rt_->workspace().current()->alias(), "DANE_WE");
  // employed people only: the one MAIN stands on is still written
  rt_->workspace().select("MAIN");
  ASSERT_TRUE(rt_->CMFILTER("main->status >= 1"));
  // The filter is set on MAIN, so the pointer is put back on the chosen record explicitly before
  // the write is tried.
  main.goTo(at);
  EXPECT_EQ(pv.CHG_SKL("C1", nr, 8), suite::kPayDone);
  EXPECT_EQ(pv.WEZ_WE(nr, "C1"), 8);
  EXPECT_EQ(main.recno(), at);
}

TEST_F(PayrollValues, InputValuesIntoArrays) {
  suite::PayrollValues pv(*rt_);
  const std::string nr = "   37";
  ASSERT_EQ(pv.SAV_SKL("C1", nr, 160), 0);
  ASSERT_EQ(pv.SAV_SKL("A2", nr, 500), 0);
  ASSERT_EQ(pv.SAV_SKL("B4", nr, 3), 0);
  // A value of another employee, which must not be counted in the results for this one.
  ASSERT_EQ(pv.SAV_SKL("C1", "   47", 99), 0);
  // every value of the employee without a list
  EXPECT_EQ(pv.POB_PR_WE(nr), 3);
  // the listed items only
  rt_->vars().declarePrivate("dplac_kod") = core::Value::array({core::Value("A2"), core::Value("C1"), core::Value()});
  // Of the three stored values B4 is not listed, which leaves two; the empty third entry of the
  // list matches nothing.
  EXPECT_EQ(pv.POB_PR_WE(nr), 2);
  auto sym = array("we_sym");
  auto w1 = array("we_w1");
  ASSERT_EQ(sym.size(), 2u);
  ASSERT_EQ(w1.size(), 2u);
  EXPECT_EQ(sym[0].str(), "A2");
  EXPECT_EQ(w1[0].num(), 500);
  EXPECT_EQ(sym[1].str(), "C1");
  EXPECT_EQ(w1[1].num(), 160);
  EXPECT_EQ(array("we_sk").size(), 2u);
  // A call that finds nothing still resets the arrays, so values of the employee asked for before
  // cannot be taken for this one's.
  EXPECT_EQ(pv.POB_PR_WE("   57"), 0);
  EXPECT_TRUE(array("we_sym").empty());
}

TEST_F(PayrollValues, PayrollDataOfTheCurrentEmployee) {
  suite::PayrollValues pv(*rt_);
  const std::string nr = "   37";
  ASSERT_EQ(pv.SAV_SKL("C1", nr, 160), 0);
  ASSERT_EQ(pv.SAV_SKL("A1", nr, 123456.78), 0);
  ASSERT_EQ(pv.SAV_SKL("C1", "   47", 99), 0);
  dbf::Area& main = area("MAIN");
  // POB_DP takes no employee number but uses the record MAIN stands on, so MAIN is moved to the
  // employee by hand. The comparison needs the number padded with leading spaces.
  for (main.goTop(); !main.eof() && main.get("nr_prac").str() != nr;) main.skip();
  ASSERT_FALSE(main.eof());
  const std::uint32_t at = main.recno();
  // the caller's own (private) arrays receive the data
  rt_->vars().declarePrivate("dplac_kod") = core::Value::array({});
  EXPECT_EQ(pv.POB_DP(), 2);
  auto kod = array("dplac_kod");
  auto kwota = array("dplac_kwota");
  auto dlug = array("dplac_dlug");
  ASSERT_EQ(kod.size(), 2u);
  ASSERT_EQ(kwota.size(), 2u);
  ASSERT_EQ(dlug.size(), 2u);
  // in the order of DANE_WE's employee index: by item code
  EXPECT_EQ(kod[0].str(), "A1");
  EXPECT_DOUBLE_EQ(kwota[0].num(), 123456.78);
  // A1 is long because the set-up flagged it, and dplac_dlug passes that on next to the amount.
  EXPECT_TRUE(dlug[0].logical());
  EXPECT_EQ(kod[1].str(), "C1");
  EXPECT_EQ(kwota[1].num(), 160);
  EXPECT_FALSE(dlug[1].logical());
  EXPECT_EQ(main.recno(), at);
  // past the last employee: nothing
  main.goBottom();
  // Skipping on from the last record puts MAIN at end of file, where there is no current employee.
  // The arrays filled above must then be emptied.
  main.skip();
  EXPECT_EQ(pv.POB_DP(), 0);
  EXPECT_TRUE(array("dplac_kod").empty());
  EXPECT_TRUE(array("dplac_kwota").empty());
}

TEST_F(PayrollValues, ItemLists) {
  suite::PayrollValues pv(*rt_);
  ASSERT_TRUE(pv.DANEPLAC(suite::kListAll));
  auto kod = array("dplac_kod");
  // The count holds because the set-up deleted items outside the classes A to C.
  ASSERT_EQ(kod.size(), 14u);
  EXPECT_EQ(kod[0].str(), "A1");
  EXPECT_EQ(kod[13].str(), "C5");
  // Short names arrive padded to the full ten characters, so the expected text is padded before
  // comparing.
  EXPECT_EQ(array("dplac_skrot")[0].str(), core::PADR("ZASADN", 10));
  EXPECT_TRUE(array("dplac_kwota")[0].logical());
  EXPECT_TRUE(array("dplac_dlug")[0].logical());
  EXPECT_FALSE(array("dplac_dlug")[1].logical());
  EXPECT_EQ(array("dplac_nazwa").size(), 14u);
  EXPECT_GT(array("dplac_zk1g")[1].num(), array("dplac_zk1d")[1].num());
  // system parameters only, and everything else
  ASSERT_TRUE(pv.DANEPLAC(suite::kListSystemParams));
  // The two partial lists split the full one: 5 system parameters and 9 other items make the 14
  // above.
  EXPECT_EQ(array("dplac_kod").size(), 5u);
  ASSERT_TRUE(pv.DANEPLAC(suite::kListInput));
  EXPECT_EQ(array("dplac_kod").size(), 9u);
  // classes
  EXPECT_EQ(pv.KLASA_SP("A3"), suite::kClassEmployeeParam);
  EXPECT_EQ(pv.KLASA_SP("C5"), suite::kClassSystemParam);
  // An unknown item has class 0 and raises no error, so callers have to test for 0.
  EXPECT_EQ(pv.KLASA_SP("Q7"), 0);
  EXPECT_EQ(rt_->vars().find("dp_wej")->num(), suite::kClassEmployeeParam);
  EXPECT_EQ(rt_->vars().find("dp_par_s")->num(), suite::kClassSystemParam);
  EXPECT_EQ(rt_->vars().find("zaglarch")->num(), suite::kArchiveMonths - 1);
}

TEST_F(PayrollValues, ItemPicker) {
  suite::PayrollValues pv(*rt_);
  ASSERT_TRUE(pv.DANEPLAC(suite::kListAll));
  // The keys are queued before the call that reads them. Two steps down from the first row give
  // the third item, and positions count from 1.
  hb_->keys({key::Down, key::Down, key::Enter});
  EXPECT_EQ(pv.SEL_SKL(6), 3);
  EXPECT_EQ(rt_->vars().find("nr_dp")->num(), 3);
  hb_->keys({key::Down, key::Esc});
  EXPECT_EQ(pv.SEL_SKL(4), 0);
  // Leaving with Esc also sets nr_dp to 0, so the earlier choice of 3 does not linger.
  EXPECT_EQ(rt_->vars().find("nr_dp")->num(), 0);
  // nothing loaded: nothing to pick
  *rt_->vars().find("dplac_kod") = core::Value::array();
  // No keys are queued here: with an empty dplac_kod the picker has to return 0 by itself.
  EXPECT_EQ(pv.SEL_SKL(), 0);
}

TEST_F(PayrollValues, ArchiveMonthByMonth) {
  suite::PayrollValues pv(*rt_);
  // two records of one employee and item add up
  dbf::Area& ar = area("ARCHIW");
  for (double base : {100.0, 0.5}) {
    // The field holds 120 months of 4 bytes each, 480 in all. Only the first three slots are
    // filled, and the rest stay zero bytes.
    std::string slots(480, '\0');
    // Month m starts at byte m * 4. The first record gets 100, 200 and 300, the second 0.5, 1 and
    // 1.5.
    for (int m = 0; m < 3; ++m) slots.replace(static_cast<std::size_t>(m) * 4, 4, *suite::encodeValue(base * (m + 1), false));
    ar.appendBlank();
    ar.put("nr_prac", core::Value("   40"));
    ar.put("sk_plac", core::Value("A2"));
    ar.put("wartosci", core::Value(slots));
    ar.commit();
    ar.unlockAll();
  }
  auto v = pv.archive("   40", "A2");
  ASSERT_EQ(v.size(), 120u);
  // The sums go month by month: 100 + 0.5 = 100.5 here, and 300 + 1.5 = 301.5 in the third slot.
  EXPECT_DOUBLE_EQ(v[0], 100.5);
  EXPECT_DOUBLE_EQ(v[2], 301.5);
  EXPECT_DOUBLE_EQ(v[3], 0);
  // Without a record archive returns an empty vector, while POB_RC_AR below fills its array with
  // 120 zeros.
  EXPECT_TRUE(pv.archive("   40", "A3").empty());
  // from the current ARCHIW record, the item of dplac_kod[1]
  ar.setOrder("ARCH_PRAC");
  // The index key is the padded employee number followed directly by the item code.
  ASSERT_TRUE(ar.seek(core::Value("   40A2")));
  rt_->vars().declarePrivate("dplac_kod") = core::Value::array({core::Value("A2")});
  rt_->workspace().select("ARCHIW");
  EXPECT_EQ(pv.POB_RC_AR("r_arch"), 120);
  auto r = array("r_arch");
  ASSERT_EQ(r.size(), 120u);
  // The second month is 200 + 1 = 201, so both records are added up although ARCHIW stands on just
  // one of them.
  EXPECT_DOUBLE_EQ(r[1].num(), 201);
  // an employee without archive: zeros
  ar.goBottom();
  ar.skip();
  EXPECT_EQ(pv.POB_RC_AR("r_arch"), 120);
  EXPECT_EQ(array("r_arch")[0].num(), 0);
}

TEST_F(PayrollValues, SystemParameterOfAMonth) {
  suite::PayrollValues pv(*rt_);
  // the demo year's calendar days
  EXPECT_EQ(pv.systemParam("C5", 2026, 2), 28);
  EXPECT_EQ(pv.systemParam("C5", 2026, 12), 31);
  EXPECT_EQ(pv.ZAP_PAR_ST("C4", 28, 2027, 2), suite::kPayDone);
  EXPECT_EQ(pv.ZAP_PAR_ST("C4", 31, 2027, 3), suite::kPayDone);
  // Writing February again replaces 28 with 29 and leaves the value for March alone.
  EXPECT_EQ(pv.ZAP_PAR_ST("C4", 29, 2027, 2), suite::kPayDone);
  EXPECT_EQ(pv.systemParam("C4", 2027, 2), 29);
  EXPECT_EQ(pv.systemParam("C4", 2027, 3), 31);
  // A month not yet written in an existing year record reads as 0, while a year without a record,
  // as in the next check, gives no value at all.
  EXPECT_EQ(pv.systemParam("C4", 2027, 4), 0);
  EXPECT_FALSE(pv.systemParam("C4", 2026, 2));
  EXPECT_EQ(pv.ZAP_PAR_ST("C4", 1, 2027, 13), suite::kPayNoMonth);
  EXPECT_EQ(pv.ZAP_PAR_ST("Q1", 1, 2027, 1), suite::kPayUnknownItem);
  // one record for the year, with the item's class
  dbf::Area& ar = area("ARCHIW");
  int n = 0;
  for (ar.goTop(); !ar.eof(); ar.skip()) {
    // System parameters share ARCHIW with the employees; their records carry # and the year in
    // place of an employee number.
    if (ar.get("nr_prac").str() != "#2027") continue;
    ++n;
    EXPECT_EQ(ar.get("NR_KL").str(), "C");
  }
  EXPECT_EQ(n, 1);
  // the month from miesp
  rt_->vars().declarePrivate("miesp") = core::Value(core::makeDate(2027, 5, 1));
  // The call leaves out year and month, so both come from miesp, here May 2027.
  EXPECT_EQ(expr::evaluate(rt_->context(), "ZAP_PAR_ST('C4', 31)").num(), 0);
  EXPECT_EQ(pv.systemParam("C4", 2027, 5), 31);
}

TEST_F(PayrollValues, CalledFromTexts) {
  expr::Context& ctx = rt_->context();
  rt_->vars().declarePrivate("w") = core::Value(0);
  EXPECT_EQ(expr::evaluate(ctx, "SAV_SKL('C1', '', '    8', 12.5)").num(), 0);
  // A value that is not a number is refused with a code and does not raise an evaluation error.
  EXPECT_EQ(expr::evaluate(ctx, "SAV_SKL('C1', '', '    8', 'x')").num(), suite::kPayBadValue);
  // The @ passes w by reference: the call returns only whether a value was found and puts the
  // value itself into w.
  EXPECT_TRUE(expr::evaluate(ctx, "WEZ_WE('    8', 'C1', @w, .T.)").logical());
  EXPECT_EQ(rt_->vars().find("w")->num(), 12.5);
  // The employee number may also be a plain number: 8 finds the same record as the text with
  // leading spaces.
  EXPECT_EQ(expr::evaluate(ctx, "CHG_SKL('C1', space(6), 8, 13, 0, 0, .F., .T.)").num(), 0);
  EXPECT_TRUE(expr::evaluate(ctx, "WEZ_WE(8, 'C1', @w)").logical());
  EXPECT_EQ(rt_->vars().find("w")->num(), 13);
  EXPECT_EQ(expr::evaluate(ctx, "DEL_SKL('C1', '', '    8', 13)").num(), 0);
  EXPECT_EQ(expr::evaluate(ctx, "DEL_SKL('C1', '', '    8', 13)").num(), 4);
  // no value: the variable keeps what it had
  EXPECT_FALSE(expr::evaluate(ctx, "WEZ_WE('    8', 'C1', @w)").logical());
  EXPECT_EQ(rt_->vars().find("w")->num(), 13);
  EXPECT_TRUE(expr::evaluate(ctx, "DANEPLAC(1)").logical());
  EXPECT_EQ(expr::evaluate(ctx, "KLASA_SP('C5') == dp_par_s").logical(), true);
  // The expected 9 fits the longer of the two parts around the semicolon, whose ten characters
  // include a backtick that takes no room of its own.
  EXPECT_EQ(expr::evaluate(ctx, "S_NAG('Dni;bezpl`atne')").num(), 9);
  EXPECT_EQ(expr::evaluate(ctx, "DAJ_DL_S('2')").num(), 20);
  EXPECT_EQ(expr::evaluate(ctx, "DAJ_DL_S('1')").num(), 14);
}

TEST_F(PayrollValues, DemoValues) {
  suite::PayrollValues pv(*rt_);
  // employed: a bonus to pay and a year of closed months
  auto bonus = pv.WEZ_WE("    1", "A2");
  ASSERT_TRUE(bonus);
  auto pay = pv.archive("    1", "A1");
  ASSERT_EQ(pay.size(), 120u);
  // The demo bonus is a tenth of the pay in the first archive slot. Slots 0 to 11 are the closed
  // year, so slot 12 is the first empty one.
  EXPECT_DOUBLE_EQ(*bonus, pay[0] / 10);
  EXPECT_EQ(pay[11], pay[0]);
  EXPECT_EQ(pay[12], 0);
  EXPECT_GE(pv.archive("    1", "C1")[0], 160);
  // dismissed: nothing
  EXPECT_FALSE(pv.WEZ_WE("    7", "A2"));
  EXPECT_TRUE(pv.archive("    7", "A1").empty());
}

using zntest::Pipe;

TEST_F(PayrollValues, WriteWaitsForTheEmployeesLock) {
  const std::string nr = "    7";
  suite::PayrollValues pv(*rt_);
  ASSERT_EQ(pv.SAV_SKL("C2", nr, 10), suite::kPayDone);
  const int before = inputRecords();
  // The pipes must exist before the fork so that both processes share them. They fix the order:
  // lock held, writes refused, lock released, writes repeated.
  Pipe locked, release, released;
  // Another workstation holds the employee's MAIN record.
  pid_t pid = ::fork();
  if (pid == 0) {
    // The child reports failure unless it gets through the whole lock and release sequence.
    int rc = 1;
    {
      // The child opens its own runtime, so its lock belongs to another process. The block
      // destroys that runtime before _exit, which would run no destructors.
      auto rt = runtime();
      if (rt->OPEN_SET_("MAIN", "S")) {
        dbf::Area& m = *rt->workspace().find("MAIN");
        m.setOrder("MAINPRAC");
        if (m.seek(core::Value(nr)) && rt->REC_LOCK_()) {
          locked.signal();
          release.waitSignal();
          rt->DB_UNLOCK_();
          released.signal();
          rc = 0;
        }
      }
    }
    ::_exit(rc);
  }
  ASSERT_GT(pid, 0);
  // Without this wait the writes below could run before the child holds the lock and would then
  // succeed.
  ASSERT_TRUE(locked.waitSignal());
  // All three operations need the employee's MAIN record. Reading does not, so the old values can
  // still be checked while the lock is held.
  EXPECT_EQ(pv.SAV_SKL("C1", nr, 168), suite::kPayLocked);
  EXPECT_EQ(pv.CHG_SKL("C2", nr, 11), suite::kPayLocked);
  EXPECT_EQ(pv.DEL_SKL("C2", nr, 10.0), suite::kPayLocked);
  EXPECT_FALSE(pv.WEZ_WE(nr, "C1"));
  EXPECT_EQ(pv.WEZ_WE(nr, "C2"), 10);
  EXPECT_EQ(inputRecords(), before);
  // another employee is free
  EXPECT_EQ(pv.SAV_SKL("C1", "    6", 1), suite::kPayDone);
  release.signal();
  // Waiting for the child's unlock, not just asking for it, keeps the repeated writes from meeting
  // the old lock.
  ASSERT_TRUE(released.waitSignal());
  EXPECT_EQ(pv.SAV_SKL("C1", nr, 168), suite::kPayDone);
  EXPECT_EQ(pv.CHG_SKL("C2", nr, 11), suite::kPayDone);
  EXPECT_EQ(pv.WEZ_WE(nr, "C1"), 168);
  EXPECT_EQ(pv.WEZ_WE(nr, "C2"), 11);
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

// Each write of a payroll value, and the log's entry, with file call k
// failing (a full disk, a failing device) for every k: one that says done
// is in the file; one that failed left the file as it was; afterwards no
// lock is left (asked from a second process) and a later move writes
// nothing.
TEST_F(PayrollValues, AWriteFailingAtAnyFileCallLeavesNoLockAndNothingUntold) {
  namespace fio = core::fio;
  ASSERT_TRUE(rt_->OPEN_SET_("RAPORT", "S"));
  suite::PayrollValues pv(*rt_);
  const std::string nr = "   17";  // dismissed: no demo values
  auto pathOf = [&](const char* alias) { return area(alias).table().path(); };
  // the live records' fields, as a fresh open of the table reads them
  auto state = [&](const char* alias, std::vector<std::string> fields) {
    // A separate open reads what reached the file, not what the area under test may still hold in
    // memory.
    auto t = dbf::Table::open(pathOf(alias), dbf::Share::Shared);
    std::vector<char> buf(t->recordLength());
    std::vector<std::string> rows;
    for (std::uint32_t r = 1; r <= t->recordCount(true); ++r) {
      // The first byte of a dbf record is its deletion mark, and an asterisk means deleted.
      if (!t->readRecord(r, buf.data()) || buf[0] == '*') continue;
      std::string row;
      for (const std::string& f : fields) {
        core::Value v;
        t->getField(buf.data(), t->fieldIndex(f), v);
        row += (v.isString() ? v.str() : v.isNumber() ? std::to_string(v.num()) : std::string("?")) + "|";
      }
      rows.push_back(row);
    }
    // Sorting makes the result independent of where records lie, so a reset that leaves live
    // records in other places still compares equal.
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const std::string& r : rows) out += r + "\n";
    return out;
  };
  // the live records of a table where `mine` holds, deleted
  auto clear = [&](const char* alias, const std::function<bool(dbf::Area&)>& mine) {
    dbf::Area& a = area(alias);
    // Record numbers are collected first and deleted afterwards, so deleting cannot disturb the
    // scan that finds them.
    std::vector<std::uint32_t> recs;
    a.setOrder(0);
    for (a.goTop(); !a.eof(); a.skip())
      if (mine(a)) recs.push_back(a.recno());
    for (std::uint32_t r : recs) {
      a.goTo(r);
      ASSERT_TRUE(a.lock(r, true));
      a.deleteRecord();
      a.release(r);
    }
  };
  const auto weOf = [&](dbf::Area& a) { return a.get("NR_PRAC").str() == nr; };
  // One write to be tested: reset brings the table to a known start and can be repeated, write
  // returns true only if the call reports success, and fields names what is compared in the file.
  struct Case {
    const char* what;
    const char* alias;
    std::vector<std::string> fields;
    std::function<void()> reset;
    std::function<bool()> write;
  } cases[] = {
      {"input value added", "DANE_WE", {"NR_PRAC", "KOD", "WARTOSC"}, [&] { clear("DANE_WE", weOf); },
       [&] { return pv.SAV_SKL("C1", nr, 168.5) == suite::kPayDone; }},
      {"input value changed", "DANE_WE", {"NR_PRAC", "KOD", "WARTOSC"},
       [&] {
         clear("DANE_WE", weOf);
         ASSERT_EQ(pv.SAV_SKL("C1", nr, 100), suite::kPayDone);
       },
       [&] { return pv.CHG_SKL("C1", nr, 152.25) == suite::kPayDone; }},
      {"input value deleted", "DANE_WE", {"NR_PRAC", "KOD", "WARTOSC"},
       [&] {
         clear("DANE_WE", weOf);
         ASSERT_EQ(pv.SAV_SKL("C1", nr, 100), suite::kPayDone);
       },
       [&] { return pv.DEL_SKL("C1", nr, std::nullopt) == suite::kPayDone; }},
      {"archive year added", "ARCHIW", {"nr_prac", "sk_plac", "wartosci"},
       [&] { clear("ARCHIW", [](dbf::Area& a) { return a.get("nr_prac").str() == "#2027"; }); },
       [&] { return pv.ZAP_PAR_ST("C4", 28, 2027, 2) == suite::kPayDone; }},
      {"log entry", "RAPORT", {"kod", "opis"}, [&] { clear("RAPORT", [](dbf::Area&) { return true; }); },
       [&] { return rt_->RAPORT(7, "wpis"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string table = pathOf(c.alias);
    // The index file is probed too; its name comes from replacing the four characters of the
    // table's extension. MAIN is included because input value writes lock the employee's record
    // there.
    zntest::LockProbe probe({table, table.substr(0, table.size() - 4) + ".cdx", pathOf("MAIN")});
    const std::string files = fs::path(table).parent_path().string() + "/*";
    c.reset();
    const std::string was = state(c.alias, c.fields);
    long n = 0;
    {
      // This run lets every call succeed and only counts them. The count n then tells how many
      // positions have to fail in turn below.
      fio::FaultScope count({fio::kAnyOp, files, -1});
      ASSERT_TRUE(c.write());
      n = count.calls();
    }
    const std::string want = state(c.alias, c.fields);
    // If the write changed nothing in the compared fields, the check for success or failure
    // further down could not tell the two apart.
    ASSERT_NE(want, was);
    int failed = 0;
    zntest::eachCallLeavesNoLock(
        files, n, probe,
        [&] {
          // Each round must start from the same state, or a leftover of the previous failure would
          // be blamed on the next one.
          c.reset();
          ASSERT_EQ(state(c.alias, c.fields), was);
        },
        c.write,
        [&](const zntest::LockRound& r) {
          failed += r.done ? 0 : 1;
          // a later move writes nothing of a failed write
          area(c.alias).goTop();
          const std::string now = state(c.alias, c.fields);
          // A failure leaves the file as it was, whatever call failed.
          EXPECT_EQ(now, r.done ? want : was) << r.log;
        });
    // An ASSERT inside a lambda leaves only that lambda, so the test is stopped here before the
    // next case runs on a broken state.
    if (HasFailure()) return;
    // At least one round must really have failed; otherwise the injected faults never reached the
    // write and the case proved nothing.
    EXPECT_GT(failed, 0);
  }
}

}  // namespace
