/*
 * Turns single days of absence into continuous periods and stores them as an employee's automatic
 * rows in a period table. linkCodes splits the stored code list, absenceDays collects the matching
 * days, periodsOf joins neighbouring days, and fillEmployee brings the table into line with the
 * result. Rows not flagged as automatic are left alone.
 */
#include "hrdata/periods.hpp"

#include <algorithm>
#include <optional>

#include "core/dates.hpp"
#include "core/strings.hpp"
#include "dbf/table.hpp"
#include "dbf/workspace.hpp"
#include "hrdata/work_area.hpp"
#include "suite/record_lock.hpp"

namespace hrdata {

using core::Value;

std::set<std::string> linkCodes(std::string_view kodSl) {
  std::set<std::string> out;
  // Codes sit in slots of three characters and keep their blanks, because absenceDays compares
  // them with the untrimmed kod field. Blank slots and an incomplete last slot are dropped.
  for (std::size_t i = 0; i + 3 <= kodSl.size(); i += 3) {
    const std::string slot(kodSl.substr(i, 3));
    if (!core::ALLTRIM(slot).empty()) out.insert(slot);
  }
  return out;
}

std::vector<Period> periodsOf(const std::set<core::Date>& days) {
  std::vector<Period> out;
  for (const core::Date d : days) {
    // Relies on the set being sorted: days 1, 2, 3 and 5 give the periods 1 to 3 and 5 to 5. A
    // free day in between always splits a period.
    if (!out.empty() && core::addDays(out.back().to, 1) == d) out.back().to = d;
    else out.push_back({d, d});
  }
  return out;
}

std::set<core::Date> absenceDays(context::App& app, std::string_view nr, const std::set<std::string>& codes,
                                 core::Date start, const std::vector<std::string>& tables) {
  std::set<core::Date> days;
  if (codes.empty()) return days;
  for (const std::string& name : tables) {
    dbf::Area* a = app.ws.find(name);
    if (!a) continue;
    KeepPlace place(*a);
    a->setOrder(1);
    const std::string key(nr);
    // Order 1 must be keyed by employee number and then date; the soft seek lands on the first day
    // at or after start, even when start itself has no row.
    for (a->seek(Value(key + core::DTOS(start)), dbf::SeekMode::Soft); !a->eof() && a->text("nr_prac") == key;
         a->skip()) {
      const Value d = a->get("data");
      if (d.isDate() && !d.date().empty() && d.date() >= start && codes.count(a->text("kod"))) days.insert(d.date());
    }
  }
  return days;
}

bool periodTableOk(dbf::Area& t) {
  const int n = t.fieldCount();
  if (n != 4 && n != 5) return false;
  // The types are checked by position because fillEmployee also reads and writes these fields by
  // number.
  if (t.field(2).type != 'D' || t.field(3).type != 'D' || t.field(4).type != 'L') return false;
  return n == 4 || t.field(5).type == 'C';
}

bool fillEmployee(context::App& app, dbf::Area& t, std::string_view nr, const std::vector<Period>& periods,
                  core::Date start, bool replaceAll, FillCount& count) {
  KeepArea keep(app.ws);
  app.ws.select(t.number());
  t.setOrder(1);
  const std::string key(nr);
  struct Row {
    std::uint32_t recno;
    Period p;
  };
  std::vector<Row> automatic;
  // The rows are gathered before anything is deleted or added, so the walk through the index is
  // not disturbed.
  for (t.seek(Value(key)); !t.eof() && t.text("nr_prac") == key; t.skip()) {
    const Value flag = t.get(4);
    if (!flag.isLogical() || !flag.logical()) continue;
    const Value a = t.get(2), b = t.get(3);
    automatic.push_back({t.recno(), {a.isDate() ? a.date() : core::Date{}, b.isDate() ? b.date() : core::Date{}}});
  }
  // what goes: mode T every automatic row from the start on; mode N the
  // automatic rows that a period found now covers (found again or grown)
  std::vector<std::uint32_t> drop;
  std::vector<Period> write;
  for (const Row& r : automatic) {
    if (replaceAll) {
      if (r.p.from >= start) drop.push_back(r.recno);
      continue;
    }
  }
  if (replaceAll) {
    write = periods;
  } else {
    for (const Period& p : periods) {
      bool same = false;
      for (const Row& r : automatic) {
        // For a found period from 3 to 7, a row from 3 to 7 is kept and nothing is written, a row
        // from 3 to 5 is dropped in favour of the longer one, and a row from 1 to 5 stays because
        // it is not fully covered.
        if (r.p == p) same = true;
        else if (r.p.from >= p.from && r.p.to <= p.to) drop.push_back(r.recno);
      }
      if (!same) write.push_back(p);
    }
  }
  std::sort(drop.begin(), drop.end());
  drop.erase(std::unique(drop.begin(), drop.end()), drop.end());
  // Every row to be dropped is locked before the first deletion, so a refused lock leaves the
  // employee's rows as they were and only raises skipped.
  std::vector<std::unique_ptr<suite::RecordLock>> locks;
  for (std::uint32_t r : drop) {
    locks.push_back(std::make_unique<suite::RecordLock>(t, r));
    if (!locks.back()->held()) {
      ++count.skipped;
      return false;
    }
  }
  for (std::uint32_t r : drop) {
    t.goTo(r);
    t.deleteRecord();
    t.commit();
  }
  locks.clear();
  for (const Period& p : write) {
    // a new row's lock goes back on every way out
    try {
      t.appendRecord([&] {
        t.put(1, Value(key));
        t.put(2, Value(p.from));
        t.put(3, Value(p.to));
        t.put(4, Value(true));
      });
    } catch (const core::Error& e) {
      if (e.kind() == core::ErrorKind::Lock) continue;  // the table is held elsewhere
      throw;
    }
    ++count.rows;
  }
  return true;
}

}  // namespace hrdata
