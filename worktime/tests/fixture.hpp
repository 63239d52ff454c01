// ZUNTA on a copy of the demo with the register's tables open.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/dates.hpp"
#include "dbf/workspace.hpp"
#include "testkit/zunta_fixture.hpp"
#include "upgrade/demo.hpp"
#include "worktime/options.hpp"
#include "worktime/register.hpp"

namespace wttest {

using core::Value;

inline const std::string kPresence = std::string(1, upgrade::demo::attendanceDict) + "01";  // symbol_ob
inline const std::string kOvertime = std::string(1, upgrade::demo::attendanceDict) + "02";
inline const std::string kVacation = std::string(1, upgrade::demo::absenceDict) + "01";
inline const std::string kSick = std::string(1, upgrade::demo::absenceDict) + "03";

inline core::Date day(int y, int m, int d) { return core::makeDate(y, m, d); }

class RegisterTest : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    worktime::registerOptions(app());
    ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | CZAS_P | WZORCE | WZ_GODZ | WZ_GODZ2", "SSSSSS"));
    main = app().ws.find("MAIN");
    czas = app().ws.find("CZAS_P");
    ASSERT_TRUE(main && czas);
  }
  dbf::Area& area(std::string_view alias) {
    dbf::Area* a = app().ws.find(alias);
    if (!a) throw std::runtime_error("not open: " + std::string(alias));
    return *a;
  }
  // Writes a field of the current record of the area.
  static void put(dbf::Area& a, std::string_view field, Value v) {
    ASSERT_TRUE(a.lock(a.recno(), true));
    a.put(field, std::move(v));
    a.commit();
    a.unlock(a.recno());
  }
  // MAIN on employee n.
  void employee(int n) {
    main->setOrder(1);
    ASSERT_TRUE(main->seek(Value(worktime::employeeKey(std::to_string(n)))));
  }
  static std::string nr(int n) { return worktime::employeeKey(std::to_string(n)); }
  // Appends an entry; the register stays on it.
  void addEntry(int n, core::Date d, const std::string& kod, int gr = 0, int mr = 0, int gz = 0, int mz = 0,
                double minutes = 0, const std::string& kodWew = "") {
    czas->appendBlank();
    czas->put("nr_prac", Value(nr(n)));
    czas->put("data", Value(d));
    czas->put("kod", Value(kod));
    czas->put("godz_roz", Value(gr));
    czas->put("min_roz", Value(mr));
    czas->put("godz_zak", Value(gz));
    czas->put("min_zak", Value(mz));
    czas->put("l_godz", Value(minutes));
    czas->put("kod_wew", Value(kodWew));
    czas->commit();
    czas->unlock(czas->recno());
  }
  std::vector<worktime::Entry> entries(int n, core::Date d) { return worktime::dayEntries(*czas, nr(n), d); }
  // The first employee whose field holds the value; MAIN stays on him.
  int employeeWith(std::string_view field, const std::string& value) {
    for (main->goTop(); !main->eof(); main->skip())
      if (main->text(field) == value && main->number("status") > 0) return std::stoi(main->text("nr_prac"));
    return 0;
  }

  dbf::Area* main = nullptr;
  dbf::Area* czas = nullptr;
};

}  // namespace wttest
