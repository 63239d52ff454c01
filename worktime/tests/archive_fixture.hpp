// The register with its archive and the payroll control records, open
// exclusive as the archive run has them, and entries of past years.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "core/dates.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "testkit/zunta_fixture.hpp"
#include "worktime/archive.hpp"
#include "worktime/options.hpp"
#include "worktime/register.hpp"
#include "zntest/rows.hpp"

namespace archtest {

using core::Value;

inline std::string nr(int n) { return worktime::employeeKey(std::to_string(n)); }
inline core::Date day(int y, int m, int d) { return core::makeDate(y, m, d); }

// Every field the archive keeps, as one comparable row.
using Row = std::tuple<std::string, std::string, std::string, int, int, int, int, double, std::string>;
inline Row rowOf(const worktime::Entry& e) {
  return {e.nrPrac, core::DTOS(e.data), e.kod, e.godzRoz, e.minRoz, e.godzZak, e.minZak, e.lGodz, e.uwagi};
}

struct Seed {
  int employee;
  core::Date data;
  const char* kod;
  int gr, mr, gz, mz;
  double minutes;
  const char* uwagi;
  const char* kodWew;
};

// Two employees with entries around the end of 2025 and control records of
// their months.
inline const std::vector<Seed> kSeeds = {
    {1, day(2025, 3, 5), "A01", 7, 30, 15, 45, 495, "zmiana ranna", "!RC"},
    {1, day(2025, 3, 6), "B03", 0, 0, 0, 0, 480, "", ""},
    {1, day(2025, 12, 31), "A01", 8, 0, 16, 0, 480, "sylwester", "GM"},
    {1, day(2026, 1, 1), "A01", 8, 0, 16, 0, 480, "nowy rok", ""},
    {2, day(2024, 6, 3), "B01", 0, 0, 0, 0, 0, "", ""},
    {2, day(2025, 6, 1), "A01", 6, 0, 14, 0, 480, "", ""},
    {3, day(2026, 2, 2), "A01", 6, 0, 14, 0, 480, "", ""},
};
struct Control {
  int year, month, employee;
  const char* kod;
};
inline const std::vector<Control> kControls = {
    {2025, 3, 1, "A01"}, {2025, 3, 1, "B03"}, {2025, 12, 1, "A01"}, {2026, 1, 1, "A01"},
    {2024, 6, 2, "B01"}, {2025, 6, 2, "A01"}, {2025, 3, 2, "A01"},
};

inline constexpr const char* kTables = "MAIN | SLOWNIK | CZAS_P | CZAS_PA | KONTR_KD";
inline constexpr const char* kShares = "SSEEE";

// Puts the seeds in place of what the three tables hold (open exclusive).
inline void seed(dbf::Workspace& ws) {
  dbf::Area& czas = *ws.find("CZAS_P");
  dbf::Area& archive = *ws.find("CZAS_PA");
  dbf::Area& control = *ws.find("KONTR_KD");
  czas.zap();
  archive.zap();
  control.zap();
  for (const Seed& s : kSeeds)
    zntest::appendRow(czas, {{"nr_prac", nr(s.employee)},
                             {"data", s.data},
                             {"kod", s.kod},
                             {"godz_roz", s.gr},
                             {"min_roz", s.mr},
                             {"godz_zak", s.gz},
                             {"min_zak", s.mz},
                             {"l_godz", s.minutes},
                             {"uwagi", s.uwagi},
                             {"kod_wew", s.kodWew}});
  for (const Control& c : kControls)
    zntest::appendRow(control, {{"rok", c.year}, {"mies", c.month}, {"nr_prac", nr(c.employee)}, {"kod_sl", c.kod}});
}

// The live records of a table, sorted.
inline std::vector<Row> rows(dbf::Area& a) {
  std::vector<Row> out;
  a.setOrder(0);
  for (a.goTop(); !a.eof(); a.skip()) out.push_back(rowOf(worktime::readEntry(a)));
  std::sort(out.begin(), out.end());
  return out;
}
inline std::vector<std::tuple<int, int, std::string>> controls(dbf::Area& a) {
  std::vector<std::tuple<int, int, std::string>> out;
  a.setOrder(0);
  for (a.goTop(); !a.eof(); a.skip())
    out.emplace_back(static_cast<int>(a.number("rok")), static_cast<int>(a.number("mies")), a.text("nr_prac"));
  std::sort(out.begin(), out.end());
  return out;
}

// Every seeded entry is in exactly one of the register and the archive, and
// a month's control records are gone only when none of the employee's
// entries of that month is left in the register.
inline void expectWhole(dbf::Workspace& ws, const std::string& where) {
  std::vector<Row> all = rows(*ws.find("CZAS_P"));
  const std::vector<Row> archived = rows(*ws.find("CZAS_PA"));
  all.insert(all.end(), archived.begin(), archived.end());
  std::sort(all.begin(), all.end());
  std::vector<Row> seeded;
  for (const Seed& s : kSeeds) {
    worktime::Entry e;
    e.nrPrac = nr(s.employee);
    e.data = s.data;
    e.kod = s.kod;
    e.godzRoz = s.gr, e.minRoz = s.mr, e.godzZak = s.gz, e.minZak = s.mz;
    e.lGodz = s.minutes;
    e.uwagi = core::PADR(s.uwagi, 40);
    seeded.push_back(rowOf(e));
  }
  std::sort(seeded.begin(), seeded.end());
  ASSERT_EQ(all, seeded) << where;
  const auto left = rows(*ws.find("CZAS_P"));
  const auto kept = controls(*ws.find("KONTR_KD"));
  for (const Control& c : kControls) {
    bool inRegister = false;
    for (const Row& r : left) {
      const core::Date d = core::STOD(std::get<1>(r));
      inRegister = inRegister || (std::get<0>(r) == nr(c.employee) && core::YEAR(d) == c.year && core::MONTH(d) == c.month);
    }
    const bool controlKept = std::find(kept.begin(), kept.end(), std::tuple{c.year, c.month, nr(c.employee)}) != kept.end();
    bool anyEntry = false;
    for (const Seed& s : kSeeds)
      anyEntry = anyEntry || (s.employee == c.employee && core::YEAR(s.data) == c.year && core::MONTH(s.data) == c.month);
    if (anyEntry && inRegister) { EXPECT_TRUE(controlKept) << where << ": " << c.year << "/" << c.month << " " << c.employee; }
  }
}

// What a station reads of employee 1's move of 2025: "b" when his three
// entries of 2025 are in the register and none in the archive, with his
// three control records of 2025; "a" when all three are in the archive and
// none in the register, his control records of 2025 gone; "?" and the counts
// otherwise. Then, after a blank, the remarks of his entry of 5 March 2025
// wherever it is live.
inline std::string moveView(dbf::Workspace& ws) {
  int inRegister = 0, inArchive = 0, kept = 0;
  std::string remark = "-";
  for (const char* alias : {"CZAS_P", "CZAS_PA"}) {
    dbf::Area& a = *ws.find(alias);
    a.setOrder(0);
    for (a.goTop(); !a.eof(); a.skip()) {
      const worktime::Entry e = worktime::readEntry(a);
      if (e.nrPrac != nr(1) || core::YEAR(e.data) > 2025) continue;
      ++(std::string(alias) == "CZAS_P" ? inRegister : inArchive);
      if (e.data == day(2025, 3, 5)) remark = core::TRIM(e.uwagi);
    }
  }
  dbf::Area& control = *ws.find("KONTR_KD");
  control.setOrder(0);
  for (control.goTop(); !control.eof(); control.skip())
    kept += control.text("nr_prac") == nr(1) && static_cast<int>(control.number("rok")) == 2025;
  std::string v = inRegister == 3 && inArchive == 0 && kept == 3   ? "b"
                  : inRegister == 0 && inArchive == 3 && kept == 0 ? "a"
                                                                   : "?" + std::to_string(inRegister) + "/" +
                                                                         std::to_string(inArchive) + "/" +
                                                                         std::to_string(kept);
  return v + " " + remark;
}

// The remarks of employee 1's entry of 5 March 2025 set to `text` under its
// lock, wherever it is live: 'y', 'l' when the lock is refused, 'n' when the
// entry is nowhere.
inline char remarkOn5March(dbf::Workspace& ws, const std::string& text) {
  for (const char* alias : {"CZAS_P", "CZAS_PA"}) {
    dbf::Area& a = *ws.find(alias);
    a.setOrder(0);
    for (a.goTop(); !a.eof(); a.skip()) {
      const worktime::Entry e = worktime::readEntry(a);
      if (e.nrPrac != nr(1) || e.data != day(2025, 3, 5)) continue;
      const std::uint32_t r = a.recno();
      if (!a.lock(r, true)) return 'l';
      a.put("uwagi", Value(text));
      a.commit();
      a.unlock(r);
      return 'y';
    }
  }
  return 'n';
}

}  // namespace archtest
