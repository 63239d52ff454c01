// ZUNTA on a copy of the demo with the register's and the vacations' tables
// open. The demo has one vacation type (A01) settled in hours, linked to the
// MAIN_2 counters of the first type.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/dates.hpp"
#include "dbf/workspace.hpp"
#include "testkit/zunta_fixture.hpp"
#include "upgrade/demo.hpp"
#include "vacations/balances.hpp"
#include "vacations/options.hpp"
#include "vacations/types.hpp"
#include "worktime/options.hpp"
#include "worktime/register.hpp"
#include "zntest/rows.hpp"
#include "zunta/registry.hpp"

namespace vactest {

using core::Value;

inline const std::string kAnnual = std::string(1, upgrade::demo::absenceDict) + "01";
inline const std::string kOnRequest = std::string(1, upgrade::demo::absenceDict) + "02";
inline const std::string kSick = std::string(1, upgrade::demo::absenceDict) + "03";
inline const std::string kPresence = std::string(1, upgrade::demo::attendanceDict) + "01";

inline core::Date day(int y, int m, int d) { return core::makeDate(y, m, d); }

// The register wired to the vacation register as ZUNTA wires it; no daily card.
inline worktime::Hooks vacationsTestHooks(context::App& app) {
  worktime::Hooks h = zunta::worktimeHooks(app);
  h.dailyCard = [](core::Date, bool) {};
  return h;
}

class VacationTest : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    worktime::registerOptions(app(), vacationsTestHooks(app()));
    vacations::registerOptions(app());
    ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | KODY_NO | BAZY_KD | DANE_KD | CZAS_P | WZORCE | WZ_GODZ | WZ_GODZ2 | URLOPY | MAIN_2",
                               "SSSSSSSSSSS"));
    main = &area("MAIN");
    main2 = &area("MAIN_2");
    czas = &area("CZAS_P");
    main->setRelation(*main2, "main->nr_prac");
  }
  dbf::Area& area(std::string_view alias) {
    dbf::Area* a = app().ws.find(alias);
    if (!a) throw std::runtime_error("not open: " + std::string(alias));
    return *a;
  }
  static std::string nr(int n) { return worktime::employeeKey(std::to_string(n)); }
  // MAIN (and MAIN_2 with it) on employee n.
  void employee(int n) {
    main->setOrder(1);
    ASSERT_TRUE(main->seek(Value(nr(n))));
    ASSERT_EQ(main2->text("nr_prac"), nr(n));
  }
  // The first type's counters of employee n: NOM, ZDP, ZP, BDP, BP.
  vacations::Counters balances(int n) {
    employee(n);
    return vacations::readCounters(*main2, vacations::fixedMapping());
  }
  void setBalances(int n, vacations::Counters c) {
    employee(n);
    const auto m = vacations::fixedMapping();
    ASSERT_TRUE(main2->lock(main2->recno(), true));
    for (int i = 0; i < vacations::kKinds; ++i) main2->put(m.kinds[static_cast<std::size_t>(i)].field, Value(c[static_cast<std::size_t>(i)]));
    main2->commit();
    main2->unlock(main2->recno());
  }
  // Numeric items a1..e1 of category 2 over the first type's counters.
  void addBalanceItems(int width = 5) {
    dbf::Area& dk = area("DANE_KD");
    const char* items[][2] = {{"a1 ", "U_NOM_1"}, {"b1 ", "U_ZDP_1"}, {"c1 ", "U_ZP_1"}, {"d1 ", "U_BDP_1"}, {"e1 ", "U_BP_1"}};
    for (auto& [kod, field] : items)
      zntest::Row(dk)
          .set("kod_dk", kod)
          .set("nazwa", std::string("Urlop ") + field)
          .set("kod_b", 2)
          .set("atrybut", field)
          .set("typ", "N")
          .set("dlugosc", width)
          .set("edycja", true)
          .appendAndUnlock();
  }
  // Links the rows of a type to the first type's counters.
  void linkFixed(const std::string& type) {
    const char* fields[] = {"U_NOM_1", "U_ZDP_1", "U_ZP_1", "U_BDP_1", "U_BP_1"};
    dbf::Area& u = area("URLOPY");
    u.setOrder(2);
    for (int i = 0; i < vacations::kKinds; ++i) {
      ASSERT_TRUE(u.seek(Value(type + vacations::kKindCodes[static_cast<std::size_t>(i)])));
      ASSERT_TRUE(u.lock(u.recno(), true));
      u.put("n_bazy", Value("MAIN_2"));
      u.put("n_pola", Value(fields[i]));
      u.commit();
      u.unlock(u.recno());
    }
  }
  // Appends a register entry.
  void addEntry(int n, core::Date d, const std::string& kod, double minutes = 0, const std::string& kodWew = "") {
    zntest::Row(*czas)
        .set("nr_prac", nr(n))
        .set("data", d)
        .set("kod", kod)
        .set("l_godz", minutes)
        .set("kod_wew", kodWew)
        .appendAndUnlock();
  }
  // Deletes the entries of employee n on the day.
  void clearDay(int n, core::Date d) {
    for (const auto& e : entries(n, d)) {
      czas->goTo(e.recno);
      ASSERT_TRUE(czas->lock(e.recno, true));
      czas->deleteRecord();
      czas->commit();
      czas->unlock(e.recno);
    }
  }
  std::vector<worktime::Entry> entries(int n, core::Date d) { return worktime::dayEntries(*czas, nr(n), d); }
  void look(std::function<void()> f) { keys->then(std::move(f)); }

  dbf::Area* main = nullptr;
  dbf::Area* main2 = nullptr;
  dbf::Area* czas = nullptr;
};

}  // namespace vactest
