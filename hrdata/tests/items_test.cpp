// The editor's logic on the demo's tables: items of a set, display texts,
// writes with the identity log, payroll values, status and vacation balances.
#include <gtest/gtest.h>

#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "hrdata/payroll.hpp"
#include "hrdata/status.hpp"
#include "hrdata/vacation.hpp"
#include "hrdata_fixture.hpp"
#include "suite/payroll_values.hpp"
#include "suite/record_lock.hpp"
#include "suite/services.hpp"

namespace {

using core::Value;
using hrtest::HrTest;

// A matching pair of quotes is taken off together with the blanks around it. A lone quote has no
// partner and stays, and text shaped like a call comes back letter for letter instead of as the
// call's result.
TEST(HrItems, PicturesAreTakenAsTextNeverEvaluated) {
  const std::pair<const char*, const char*> cases[] = {
      {"'999.99'", "999.99"}, {"\"@!\"", "@!"}, {"  '99:99'  ", "99:99"}, {"", ""},
      {"999", "999"},         {"'", "'"},       {"FERASE('x')", "FERASE('x')"},
  };
  for (const auto& [stored, pic] : cases) EXPECT_EQ(hrdata::pictureOf(stored), pic) << stored;
}

TEST(HrItems, RangeCheck) {
  // `ok` means that no refusal is expected, and `line2` is the second line of the message when
  // there is one. Bounds of 0 and 0 set no range, 5 and 0 set a minimum alone, and 1 and 12 set
  // both ends, with 12 itself still accepted. Dates and texts pass whatever the bounds are.
  struct Case {
    Value v;
    double lo, hi;
    bool ok;
    std::string line2;
  };
  const Case cases[] = {
      {Value(4), 0, 0, true, ""},
      {Value(4), 5, 0, false, "Minimalna poprawna wartos`c` : 5"},
      {Value(5), 5, 0, true, ""},
      {Value(13), 1, 12, false, "Wartos`c` poprawna: 1 ... 12"},
      {Value(12), 1, 12, true, ""},
      {Value(-100), -5, 10, true, ""},
      {Value(core::makeDate(2020, 1, 1)), 1, 2, true, ""},
      {Value("abc"), 1, 2, true, ""},
  };
  for (const Case& c : cases) {
    // The result is empty when the value is accepted, so `!r` is compared with `ok` and the
    // message is looked at only after a refusal.
    const auto r = hrdata::rangeRefusal(c.v, c.lo, c.hi);
    EXPECT_EQ(!r, c.ok) << c.v.debugString();
    if (r) {
      EXPECT_TRUE(r->overridable);
      ASSERT_EQ(r->lines.size(), 2u);
      EXPECT_EQ(r->lines[1], c.line2);
    }
  }
  // This item has no range of its own, yet the value is refused. The size limit works apart from
  // the bounds and, unlike a range refusal, the user cannot override it.
  const auto big = hrdata::rangeRefusal(Value(2000000001.0), 0, 0);
  ASSERT_TRUE(big);
  EXPECT_FALSE(big->overridable);
  EXPECT_EQ(big->lines[0], hrdata::kTooLarge);
}

// The names of the two identity document fields are passed in by the caller, so they are matched
// against the arguments and not against fixed names. Blanks around either side do not matter: "
// IMIE " and "DOWOD " both match.
TEST(HrItems, IdentityLogFields) {
  const std::pair<const char*, const char*> cases[] = {
      {"NAZWISKO", "old_naz"}, {" IMIE ", "old_imie"}, {"DATA_UR", "old_ur"}, {"NR_NIP", "old_nip"},
      {"NR_PESEL", "old_pesel"}, {"DOWOD", "old_dow"}, {"PASZPORT", "old_pasz"}, {"CITY", ""}, {"", ""},
  };
  for (const auto& [field, log] : cases) EXPECT_EQ(hrdata::SPR_ATR(field, "DOWOD ", "PASZPORT"), log) << field;
  // With no document names given, DOWOD is an ordinary field and has no log column.
  EXPECT_EQ(hrdata::SPR_ATR("DOWOD", "", ""), "");
}

TEST_F(HrTest, TheItemsOfASetInTheirOrder) {
  openTables();
  const auto items = hrdata::loadItems(app(), 3);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].kodPl, "A2");
  // A length of 0 goes with an item entered as a payroll value, while the archive item below
  // carries -1. Code that uses the length has to allow for values that are not widths.
  EXPECT_EQ(items[0].dlugosc, 0);
  EXPECT_TRUE(items[0].payInput());
  EXPECT_EQ(items[2].kod_b, hrdata::kCatPayArchive);
  EXPECT_EQ(items[2].dlugosc, -1);
  const auto personal = hrdata::loadItems(app(), 1);
  ASSERT_GE(personal.size(), 6u);
  EXPECT_EQ(personal[0].atrybut, "NAZWISKO");
  EXPECT_EQ(personal[0].baza, "MAIN");
  EXPECT_EQ(item(personal, "OD_DNIA").wiele, true);
  EXPECT_EQ(item(personal, "OD_DNIA").nazwa, "Nieobecnos`c` od dnia");
  // The heading form of the name has a semicolon where the plain form has a space.
  EXPECT_EQ(item(personal, "OD_DNIA").nazwaNag, "Nieobecnos`c`;od dnia");
  // An unknown set gives an empty list, not an error.
  EXPECT_TRUE(hrdata::loadItems(app(), 99).empty());
}

TEST_F(HrTest, DisplayTexts) {
  openTables();
  goEmployee("    1");
  auto items = hrdata::loadItems(app(), 1);
  auto vac = hrdata::loadItems(app(), 2);
  const hrdata::Item& surname = item(items, "NAZWISKO");
  const std::string t = hrdata::WAR_TAB(app(), surname);
  // Polish letters can take more bytes than columns, so the byte count is corrected by the
  // difference. The equation holds exactly when the text is 40 columns wide on screen.
  EXPECT_EQ(t.size(), 40u + (t.size() - core::displayWidth(t)));
  EXPECT_EQ(core::TRIM(t), core::TRIM(main().text("nazwisko")));
  hrdata::Item logical = surname;
  logical.typ = "L";
  logical.szablon = "";
  const Value yes(true);
  EXPECT_EQ(hrdata::WAR_TAB(app(), logical, &yes), "T" + std::string(39, ' '));
  const hrdata::Item& division = item(items, "SL_DZIAL");
  // Blanks and a field filled with 0xFF both count as no choice and show as blanks. A code that
  // cannot be resolved for this item shows as question marks across the width of the dictionary's
  // codes, so the user can tell a bad code from an empty one.
  const Value none("   "), ff(std::string(3, '\xFF')), missing("D99"), other("A01");
  const int w = suite::PayrollValues(rt()).DAJ_DL_S("1");
  EXPECT_EQ(hrdata::WAR_TAB(app(), division, &none), std::string(40, ' '));
  EXPECT_EQ(hrdata::WAR_TAB(app(), division, &ff), std::string(40, ' '));
  EXPECT_EQ(core::TRIM(hrdata::WAR_TAB(app(), division, &missing)), std::string(static_cast<std::size_t>(w), '?'));
  EXPECT_EQ(core::TRIM(hrdata::WAR_TAB(app(), division, &other)), std::string(static_cast<std::size_t>(w), '?'));
  const Value adm("D01");
  EXPECT_EQ(core::TRIM(hrdata::WAR_TAB(app(), division, &adm)), "Administracja");
  const hrdata::Item& birth = item(items, "DATA_UR");
  const Value d(core::makeDate(1990, 3, 4));
  EXPECT_EQ(core::TRIM(hrdata::WAR_TAB(app(), birth, &d)), "04.03.1990");
  // balances in minutes shown as hours
  hrdata::Item nom = item(vac, "U_NOM_1");
  // 125 minutes are 2 hours and 5 minutes. Form 2 of `wz_roz_ur` shows "2:05", and form 1 shows
  // the whole hours, "2", and drops the rest. The variable is read at display time, so changing it
  // between the calls is enough.
  const Value m125(125);
  app().var("wz_roz_ur") = Value(2);
  EXPECT_EQ(hrdata::WAR_TAB(app(), nom, &m125), "  2:05" + std::string(34, ' '));
  app().var("wz_roz_ur") = Value(1);
  EXPECT_EQ(hrdata::WAR_TAB(app(), nom, &m125), "  2" + std::string(37, ' '));
  // multi-valued summary
  const hrdata::Item& from = item(items, "OD_DNIA");
  dbf::Area& kdr = area("KDR_40");
  kdr.setOrder(1);
  std::string with, without;
  // The walk stops once both kinds of employee have been met. Any text other than "brak danych"
  // lands in `with`, so an unexpected summary fails the comparison below instead of being passed
  // over, and a kind that is not met leaves its string empty and fails too.
  for (main().goTop(); !main().eof() && (with.empty() || without.empty()); main().skip()) {
    const std::string s = core::TRIM(hrdata::WAR_TAB(app(), from));
    (s == "brak danych" ? without : with) = s;
  }
  EXPECT_EQ(with, "wedl`ug listy");
  EXPECT_EQ(without, "brak danych");
}

TEST_F(HrTest, OnlyRealChangesOfIdentityItemsAreLogged) {
  openTables();
  goEmployee("    2");
  const auto items = hrdata::loadItems(app(), 1);
  const std::string before = core::TRIM(main().text("nazwisko"));
  const hrdata::Item& surname = item(items, "NAZWISKO");
  // unchanged: written back, nothing logged
  EXPECT_EQ(hrdata::writeValue(app(), surname, main().get("nazwisko")), hrdata::WriteResult::Unchanged);
  EXPECT_EQ(logged("    2", "old_naz"), "<none>");
  // emptied: refused, nothing logged, nothing written
  EXPECT_EQ(hrdata::writeValue(app(), surname, Value(std::string(25, ' '))), hrdata::WriteResult::EmptyName);
  EXPECT_EQ(logged("    2", "old_naz"), "<none>");
  EXPECT_EQ(core::TRIM(main().text("nazwisko")), before);
  // changed: the old surname is logged
  EXPECT_EQ(hrdata::writeValue(app(), surname, Value("Nowy")), hrdata::WriteResult::Written);
  EXPECT_EQ(core::TRIM(main().text("nazwisko")), "Nowy");
  EXPECT_EQ(logged("    2", "old_naz"), before);
  EXPECT_EQ(logged("    2", "old_imie"), "");
  // the birth date goes to MAIN too
  const hrdata::Item& birth = item(items, "DATA_UR");
  // The old date has to be read before the write, because the write replaces it in MAIN_2 and the
  // log is then compared with it.
  const Value oldBirth = area("MAIN_2").get("DATA_UR");
  EXPECT_EQ(hrdata::writeValue(app(), birth, Value(core::makeDate(1980, 1, 2))), hrdata::WriteResult::Written);
  EXPECT_EQ(core::DTOS(main().get("data_ur").date()), "19800102");
  EXPECT_EQ(logged("    2", "old_ur"), core::DTOS(oldBirth.date()));
  // a PESEL that stays the same logs nothing
  const hrdata::Item& pesel = item(items, "NR_PESEL");
  EXPECT_EQ(hrdata::writeValue(app(), pesel, area("MAIN_2").get("NR_PESEL")), hrdata::WriteResult::Unchanged);
  EXPECT_EQ(logged("    2", "old_pesel"), "");
}

TEST_F(HrTest, WithoutTheLogTableChangesAreStillWritten) {
  // The log table is not opened and `czy_kedu` is false, so a write that still reached for
  // KEDUMAIN would find no such area.
  openTables(false);
  goEmployee("    3");
  const auto items = hrdata::loadItems(app(), 1);
  EXPECT_EQ(hrdata::writeValue(app(), item(items, "IMIE"), Value("Ola")), hrdata::WriteResult::Written);
  EXPECT_EQ(core::TRIM(main().text("imie")), "Ola");
}

TEST_F(HrTest, PayrollValuesAreReadAndSentBack) {
  openTables();
  goEmployee("    1");
  auto items = hrdata::loadItems(app(), 3);
  // The guard carries the hold on the employee's MAIN record from the reading of the values to
  // their saving. `ODCZYT_DP` takes the hold, and a successful `ZAPIS_DP` lets it go.
  hrdata::PayrollGuard guard(app());
  EXPECT_FALSE(hrdata::ODCZYT_DP(app(), items, guard));
  EXPECT_TRUE(guard.held());
  suite::PayrollValues pv(rt());
  const auto a2 = pv.WEZ_WE("    1", "A2");
  ASSERT_TRUE(a2);
  EXPECT_EQ(items[0].value, *a2);
  EXPECT_EQ(items[0].readValue, *a2);
  const auto arch = pv.archive("    1", "A1");
  ASSERT_GE(arch.size(), 3u);
  // The archive item shows a sum, here of the first three archived amounts of A1, and not one
  // stored value.
  EXPECT_DOUBLE_EQ(items[2].value, arch[0] + arch[1] + arch[2]);
  // change A2, add C2 (when missing), then delete A2 again
  const bool hadC2 = pv.WEZ_WE("    1", "C2").has_value();
  items[0].value = 123.45;
  // Zero removes a stored value and any other number adds or changes it. The test picks the number
  // that flips the state of C2, so the check after saving expects the opposite of `hadC2` whatever
  // the demo holds.
  items[1].value = hadC2 ? 0 : 7;
  EXPECT_EQ(hrdata::ZAPIS_DP(app(), items, guard), 0);
  EXPECT_FALSE(guard.held());
  EXPECT_EQ(*pv.WEZ_WE("    1", "A2"), 123.45);
  EXPECT_EQ(pv.WEZ_WE("    1", "C2").has_value(), !hadC2);
  // Saving released the guard, so the values are read again to take a new hold before the second
  // save.
  EXPECT_FALSE(hrdata::ODCZYT_DP(app(), items, guard));
  items[0].value = 0;
  EXPECT_EQ(hrdata::ZAPIS_DP(app(), items, guard), 0);
  EXPECT_FALSE(pv.WEZ_WE("    1", "A2").has_value());
}

TEST_F(HrTest, ThePayrollGuardOutlivesTheOtherWritesOfMain) {
  openTables();
  goEmployee("    4");
  auto items = hrdata::loadItems(app(), 3);
  auto personal = hrdata::loadItems(app(), 1);
  hrdata::PayrollGuard guard(app());
  hrdata::ODCZYT_DP(app(), items, guard);
  ASSERT_TRUE(guard.held());
  // The record number is kept so that the lock is checked on this very record, both after the
  // writes and after the release.
  const std::uint32_t rec = main().recno();
  // Both writes touch MAIN, the birth date as a copy of the one in MAIN_2. If either of them
  // unlocked the record when it finished, the payroll values read under the guard would lose their
  // protection before they were saved.
  EXPECT_EQ(hrdata::writeValue(app(), item(personal, "IMIE"), Value("Ewa")), hrdata::WriteResult::Written);
  EXPECT_EQ(hrdata::writeValue(app(), item(personal, "DATA_UR"), Value(core::makeDate(1970, 5, 5))),
            hrdata::WriteResult::Written);
  EXPECT_TRUE(main().table().isLocked(rec));
  guard.release();
  EXPECT_FALSE(main().table().isLocked(rec));
}

TEST_F(HrTest, ABirthDateIsWrittenToBothRecordsOrToNeither) {
  openTables();
  goEmployee("    4");
  const auto personal = hrdata::loadItems(app(), 1);
  const std::string before = core::DTOS(area("MAIN_2").get("DATA_UR").date());
  // The other station holds only the MAIN record, so MAIN_2 could still be written. The refusal
  // must leave it alone, or the two birth dates would differ.
  hrtest::OtherStation other(root, Value("    4"));
  ASSERT_TRUE(other.ask('h'));
  EXPECT_EQ(hrdata::writeValue(app(), item(personal, "DATA_UR"), Value(core::makeDate(1970, 5, 5))),
            hrdata::WriteResult::Locked);
  EXPECT_EQ(core::DTOS(area("MAIN_2").get("DATA_UR").date()), before);
  ASSERT_TRUE(other.ask('r'));
  EXPECT_EQ(hrdata::writeValue(app(), item(personal, "DATA_UR"), Value(core::makeDate(1970, 5, 5))),
            hrdata::WriteResult::Written);
  EXPECT_EQ(core::DTOS(area("MAIN_2").get("DATA_UR").date()), "19700505");
  EXPECT_EQ(core::DTOS(main().get("data_ur").date()), "19700505");
}

TEST_F(HrTest, StatusChanges) {
  openTables();
  goEmployee("    5");
  const core::Date today = core::makeDate(2026, 3, 15);
  // not closed in payroll: refused, naming the month after the last archived one
  {
    // The lock lives only in this block, apart from the status change that follows. December 2004
    // is the last archived month, so the month to close is January 2005, which is why the refusal
    // must name the next year.
    suite::RecordLock l(main(), main().recno());
    main().put("stat_obl", Value(0));
    main().put("mies_arc", Value(12));
    main().put("rok_arc", Value(2004));
    main().put("status", Value(1));
    main().commit();
  }
  hrdata::StatusChange c = hrdata::changeStatus(app(), 0, "Zwolniony", today);
  EXPECT_EQ(c.result, hrdata::StatusResult::NotClosed);
  ASSERT_EQ(c.refusal.size(), 3u);
  EXPECT_NE(c.refusal[1].find(" 2005"), std::string::npos) << c.refusal[1];
  EXPECT_EQ(main().number("status"), 1);
  {
    suite::RecordLock l(main(), main().recno());
    main().put("stat_obl", Value(1));
    main().commit();
  }
  // The day is passed in, not taken from the clock, so the dismissal date can be compared with a
  // fixed text.
  c = hrdata::changeStatus(app(), 0, "Zwolniony", today);
  EXPECT_EQ(c.result, hrdata::StatusResult::Changed);
  EXPECT_TRUE(c.dateChanged);
  EXPECT_EQ(main().number("status"), 0);
  EXPECT_EQ(core::DTOS(main().get("data_zwol").date()), "20260315");
  EXPECT_EQ(hrdata::changeStatus(app(), 0, "Zwolniony", today).result, hrdata::StatusResult::Same);
  EXPECT_EQ(hrdata::changeStatus(app(), 1, "Zatrudniony", today).result, hrdata::StatusResult::Changed);
  // The first dismissal already stored this same day, so the second one changes the status but
  // reports no change of date.
  c = hrdata::changeStatus(app(), 0, "Zwolniony", today);
  EXPECT_FALSE(c.dateChanged);
  // the action log has both entries
  ASSERT_TRUE(rt().OPEN_SET_("RAPORT", "S"));
  dbf::Area& r = area("RAPORT");
  int n302 = 0, n332 = 0;
  std::string text332;
  // Every field of every entry is searched for the two numbers, so the test does not depend on
  // which column holds them. Three calls changed the status (to 0, to 1 and back to 0), and one of
  // them changed the date. The refused call and the one that found the same status add nothing.
  for (r.goTop(); !r.eof(); r.skip()) {
    for (int i = 1; i <= r.fieldCount(); ++i) {
      const Value v = r.get(i);
      if (v.isNumber() && v.num() == 302) ++n302;
      if (v.isNumber() && v.num() == 332) ++n332;
    }
  }
  EXPECT_EQ(n302, 3);
  EXPECT_EQ(n332, 1);
  rt().CLOSE_ONLY_("RAPORT");
}

TEST_F(HrTest, VacationBalancesMoveTheirLinkedBalance) {
  openTables();
  goEmployee("    6");
  const auto items = hrdata::loadItems(app(), 2);
  dbf::Area& m2 = area("MAIN_2");
  // Puts a balance straight into MAIN_2 without `writeVacation`, so the linked balance does not
  // move and the starting figures stay as given.
  auto set = [&](const char* f, double v) {
    suite::RecordLock l(m2, m2.recno());
    m2.put(f, Value(v));
    m2.commit();
  };
  set("U_NOM_1", 20);
  set("U_BDP_1", 10);
  set("U_BP_1", 10);
  set("U_ZDP_1", 5);
  set("U_ZP_1", 1);
  // `bdp` and `zdp` are the balances expected after the call. The rows build on each other, so a
  // row moved or added changes the figures of those below it.
  struct Case {
    const char* field;
    double value;
    hrdata::VacationResult result;
    double bdp, zdp;
  };
  // Raising U_NOM_1 from 20 to 26 adds 6 to U_BDP_1, giving 16. Raising U_BP_1 from 10 to 12 takes
  // 2 off, giving 14, and U_ZP_1 from 1 to 2 lowers U_ZDP_1 from 5 to 4. U_ZDP_1 and U_BDP_1 are
  // themselves set directly. In the last row 10 more would bring U_BDP_1 from 99990 to 100000,
  // which is too large.
  const Case cases[] = {
      {"U_NOM_1", 26, hrdata::VacationResult::Written, 16, 5},
      {"U_NOM_1", 26, hrdata::VacationResult::Unchanged, 16, 5},
      {"U_BP_1", 12, hrdata::VacationResult::Written, 14, 5},
      {"U_ZP_1", 2, hrdata::VacationResult::Written, 14, 4},
      {"U_ZDP_1", 9, hrdata::VacationResult::Written, 14, 9},
      {"U_BDP_1", 3, hrdata::VacationResult::Written, 3, 9},
      {"U_BP_1", 100000, hrdata::VacationResult::TooLarge, 3, 9},
      {"U_BDP_1", 99990, hrdata::VacationResult::Written, 99990, 9},
      {"U_NOM_1", 36, hrdata::VacationResult::LinkedTooLarge, 99990, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hrdata::writeVacation(app(), item(items, c.field), c.value), c.result) << c.field << " " << c.value;
    EXPECT_EQ(m2.number("U_BDP_1"), c.bdp) << c.field;
    EXPECT_EQ(m2.number("U_ZDP_1"), c.zdp) << c.field;
  }
  // The nominal balance stays at 26, so a linked balance that does not fit stops both writes, not
  // just its own.
  EXPECT_EQ(m2.number("U_NOM_1"), 26);
  EXPECT_EQ(hrdata::ZW_KOD(app(), "U_NOM_1"), "A01");
  EXPECT_EQ(hrdata::ZW_KOD(app(), "CITY"), " XX");
  set("U_ZDP_1", 3);
  set("U_ZP_1", 2);
  // An empty result means the value is acceptable. The overdue total is 3 + 2 = 5, so 5 may be
  // entered and 6 is refused.
  EXPECT_FALSE(hrdata::POPRAWNA_DU(app(), "U_ZP_1", 5));
  EXPECT_TRUE(hrdata::POPRAWNA_DU(app(), "U_ZP_1", 6));
  EXPECT_TRUE(hrdata::POPRAWNA_DU(app(), "U_NOM_1", -1));
  // the overdue total of an annual leave kept in minutes is told in hours,
  // as the balance is entered, and whole
  ASSERT_TRUE(suite::CZY_U_WYPOCZ(rt(), "MAIN_2", "U_ZP_1"));
  // 9600 + 480 = 10080 minutes make 168 hours, and 60000 + 30 make 1000:30, which checks that four
  // digits of hours are not cut.
  const struct {
    double zdp, zp;
    int form;
    const char* total;
  } totals[] = {{9600, 480, 2, "168:00"}, {9600, 480, 1, "168"}, {60000, 30, 2, "1000:30"}};
  for (const auto& t : totals) {
    set("U_ZDP_1", t.zdp);
    set("U_ZP_1", t.zp);
    app().vars.assign("wz_roz_ur", Value(t.form));
    // One minute above the total is the smallest value that brings up the message.
    EXPECT_EQ(hrdata::POPRAWNA_DU(app(), "U_ZP_1", t.zdp + t.zp + 1),
              std::string("Cal`kowita liczba godzin urlopu zalegl`ego wynosi ") + t.total);
  }
}

}  // namespace
