/*
 * Writes a month of time entries into CZAS_P for the demo's employees and lays out the daily card
 * that shows them. demoRegister first collects people and their fractions from MAIN, closes the
 * tables, then walks the month's day string for each person and adds vacation, sickness or
 * presence rows. It does nothing when CZAS_P already has records, and in that case the card layout
 * is not touched either.
 */
#include "upgrade/demo_worktime.hpp"
#include "core/file_io.hpp"
#include "demo_rows.hpp"
#include "demo_vacations.hpp"

#include <filesystem>
#include <fstream>

#include "core/dates.hpp"
#include "core/holidays.hpp"
#include "report/definition.hpp"
#include "upgrade/suite_tree.hpp"

namespace upgrade::demo {

using core::Value;

namespace {

constexpr int kYear = 2026, kMonth = 12, kEmployees = 30;

struct Shift {
  int from, to;  // hours
};

}  // namespace

bool demoRegister(Context& context) {
  if (!context.empty("CZAS_P")) return false;
  struct Person {
    std::string nr;
    bool shifts;
    int n;
  };
  std::vector<Person> people;
  const auto fractions = employeeFractions(context);
  {
    dbf::Area& mainTable = context.open("MAIN");
    for (mainTable.goTop(); !mainTable.eof(); mainTable.skip()) {
      // NR_PRAC must begin with a number, since std::stoi throws otherwise. kEmployees limits that
      // number, not the count of people found.
      const int n = std::stoi(mainTable.get("NR_PRAC").str());
      if (n > kEmployees || mainTable.get("STATUS").num() != 1) continue;
      people.push_back({mainTable.get("NR_PRAC").str(), mainTable.get("SL_KALEND").str() == std::string(1, calendarDict) + "02", n});
    }
    context.ws.closeAll();
  }
  const std::string presence = std::string(1, attendanceDict) + "01";
  const std::string extra = std::string(1, attendanceDict) + "02";
  const std::string vacation = std::string(1, absenceDict) + "01";
  const std::string sick = std::string(1, absenceDict) + "03";
  const std::string days = daysOfMonth(kMonth, kYear);
  dbf::Area& r = context.open("CZAS_P");
  auto add = [&](const std::string& nr, int d, const std::string& kod, int from, int to, int minutes,
                 const char* marker, const char* uwagi = "") {
    appendRow(r, {{"nr_prac", Value(nr)},
                  {"data", Value(core::makeDate(kYear, kMonth, d))},
                  {"kod", Value(kod)},
                  {"godz_roz", Value(from)},
                  {"godz_zak", Value(to)},
                  {"l_godz", Value(minutes)},
                  {"kod_wew", Value(marker)},
                  {"uwagi", Value(uwagi)}});
  };
  for (const Person& person : people) {
    const Shift shift = person.shifts ? Shift{6, 14} : Shift{8, 16};
    for (std::size_t i = 0; i < days.size(); ++i) {
      // The string has one character per day from the 1st, and just the days marked '0' get
      // entries.
      if (days[i] != '0') continue;
      const int d = static_cast<int>(i) + 1;
      // Numbers 1, 6, 11 and so on are on leave from the 7th to the 9th; at 7/8 time a day is
      // entered as 480 * 0.875 = 420 minutes.
      if (person.n % 5 == 1 && d >= 7 && d <= 9) {
        add(person.nr, d, vacation, 0, 0, static_cast<int>(kFullDay * fractions.at(person.nr)), "", "urlop na x`a`danie");
        continue;
      }
      // Numbers 3, 10, 17 and 24 are sick from the 14th to the 18th, at a fixed 480 minutes
      // whatever their fraction.
      if (person.n % 7 == 3 && d >= 14 && d <= 18) {
        add(person.nr, d, sick, 0, 0, 480, "");
        continue;
      }
      add(person.nr, d, presence, shift.from, shift.to, (shift.to - shift.from) * 60, "GM");
      // Shift workers get a further hour after the shift, from 14 to 15, on days that DOW numbers
      // 6; this row comes on top of that day's presence row.
      if (person.shifts && core::DOW(core::makeDate(kYear, kMonth, d)) == 6)
        add(person.nr, d, extra, shift.to, shift.to + 1, 60, "");
    }
  }
  context.ws.closeAll();
  dailyCardLayout(context);
  return true;
}

void dailyCardLayout(Context& c) {
  // the daily time card starts with the entries' hours: date, kind, its name,
  // start, end and all hours (the card's columns 1 to 6)
  const std::filesystem::path file = suitePath(c.root, "ZUNTA") / (std::string(report::kStartingDefinition) + ".DCP");
  // A layout that already exists is kept.
  if (std::filesystem::exists(file)) return;
  report::Definition layout;
  layout.columns = {{1, 10, false, "Data"}, {2, 6, false, "Skro`t"}, {3, 14, false, "Nazwa"},
               {4, 5, false, "Od"},    {5, 5, false, "Do"},     {6, 6, false, "Godz."}};
  // The folder may not exist yet, so it is made before the file is written.
  core::fio::makeDirs(file.parent_path().string(), "demo");
  core::fio::replaceFile(file.string(), report::serialize(layout), "demo");
}

}  // namespace upgrade::demo
