// ZUNTA on a copy of the demo with the register's tables open.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "dbf/workspace.hpp"
#include "testkit/zunta_fixture.hpp"
#include "shell/startup.hpp"
#include "upgrade/demo.hpp"
#include "upgrade/demo_worktime.hpp"
#include "upgrade/suite_tree.hpp"
#include "worktime/options.hpp"
#include "worktime/register.hpp"
#include "zntest/child_station.hpp"
#include "zntest/rows.hpp"
#include "testkit/worktime_hooks.hpp"

namespace wttest {

using core::Value;

// Another workstation on the demo under root, with `tables` open shared;
// `answers` gives its replies once the tables are open.
class Station : public zntest::ChildStation {
public:
  Station(const std::filesystem::path& root, std::string tables, std::function<Answer(context::App&)> answers)
      : ChildStation([root, tables, answers]() -> Answer {
          auto station = std::make_shared<testkit::StationProgram>(root);
          context::App& app = station->app();
          const auto count = static_cast<std::size_t>(std::count(tables.begin(), tables.end(), '|')) + 1;
          if (!app.rt.OPEN_SET_(tables, std::string(count, 'S'))) throw std::runtime_error("open " + tables);
          Answer answer = answers(app);
          return [station, answer](char c) { return answer(c); };
        }) {}
};

inline const std::string kPresence = std::string(1, upgrade::demo::attendanceDict) + "01";  // symbol_ob
inline const std::string kOvertime = std::string(1, upgrade::demo::attendanceDict) + "02";
inline const std::string kVacation = std::string(1, upgrade::demo::absenceDict) + "01";
inline const std::string kSick = std::string(1, upgrade::demo::absenceDict) + "03";

inline core::Date day(int y, int m, int d) { return core::makeDate(y, m, d); }

class RegisterTest : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    {
      // the register holds the demo's register month only
      dbf::Workspace ws;
      upgrade::KeyCompiler compiler(ws);
      upgrade::demo::Context c{root, ws, {}};
      c.open("CZAS_P").zap();
      c.ws.closeAll();
      upgrade::demo::demoRegister(c);
    }
    worktime::registerOptions(app(), testkit::worktimeWithout());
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
    ASSERT_TRUE(zntest::updateRow(a, {{field, std::move(v)}}));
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
    zntest::appendRow(*czas, {{"nr_prac", nr(n)},
                              {"data", d},
                              {"kod", kod},
                              {"godz_roz", gr},
                              {"min_roz", mr},
                              {"godz_zak", gz},
                              {"min_zak", mz},
                              {"l_godz", minutes},
                              {"kod_wew", kodWew}});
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

// December 2026 of the demo: the 1st is a Tuesday.
inline const core::Date kDec1 = day(2026, 12, 1), kDec2 = day(2026, 12, 2);

// The screens on employee 1 of the demo.
class Screens : public RegisterTest {
protected:
  void SetUp() override {
    RegisterTest::SetUp();
    // employee 1 of the demo: general template, full time, a vacation on the 7th to 9th
    employee(1);
    put(*main, "SL_KALEND", Value(std::string(1, upgrade::demo::calendarDict) + "01"));
    put(*main, "SL_ETAT", Value(std::string(1, upgrade::demo::fractionDict) + "01"));
  }
  void run(const std::string& fn, std::vector<Value> args = {}) {
    app().ws.select(czas->number());
    shell::runPublic(app(), fn, args);
  }
  // The calendar of employee n for the month, cursor on the day.
  void calendar(int n, core::Date d, bool review = false, bool pseudo = false) {
    employee(n);
    vars::Store::Frame frame(app().vars);
    app().vars.declarePrivate("miesiac") = Value(core::MONTH(d));
    app().vars.declarePrivate("rok") = Value(core::YEAR(d));
    app().vars.declarePrivate("data_p") = Value(core::DTOS(d));
    app().vars.declarePrivate("czy_pseudo") = Value(pseudo);
    run("EDYCJA_KAL", {Value(review)});
  }
  std::string row(int r) { return keys->line(r); }
  // Looks at the screen when the script reaches this point.
  void look(std::function<void()> f) { keys->then(std::move(f)); }
};

}  // namespace wttest
