// The service-length run and its per-employee step.
#include "service/staz.hpp"

#include <algorithm>
#include <cmath>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"
#include "run_common.hpp"
#include "context/app.hpp"
#include "suite/employee_runs.hpp"
#include "suite/scoped.hpp"
#include "ui/dialogs.hpp"

namespace service {

using core::Value;
using detail::columnType;

// Takes unpaid days off a length, borrowing years of 365 days. From 2 years 10 days less 30: the
// 10 days go first, 20 remain, a year is borrowed, and 365 - 20 leaves 1 year 345 days. An unpaid
// count of zero or less changes nothing.
suite::YearsDays subtractUnpaid(suite::YearsDays p, long unpaid) {
  long y = p.years, d = p.days, u = unpaid;
  while (u > 0) {
    if (d >= u) {
      d -= u;
      u = 0;
    } else {
      u -= d;
      d = 0;
      if (u > 0) {
        --y;
        d = 365;
      }
      // More unpaid days than the whole period gives zero, not a negative length.
      if (y < 0) {
        y = d = u = 0;
      }
    }
  }
  return {static_cast<int>(y), static_cast<int>(d)};
}

// Years before the point, days as thousandths: 5 years 120 days is 5.120. This is why a result
// column needs three decimals.
double stazValue(suite::YearsDays p) { return p.years + p.days / 1000.0; }

// Finds the history tables from the rows' result columns: an item with kod_b 50 lives in KDR_50,
// and rows sharing a category name their table once. The first cell that is no known column stops
// the search and is handed back in unknown.
std::optional<std::vector<std::string>> stazTables(context::App& app, const Scheme& scheme, std::string& unknown) {
  const ItemCategories cats = readCategories(app);
  std::vector<std::string> tables;
  for (const SchemeRow& r : scheme) {
    const std::string cell = r.empty() ? std::string() : r[0];
    const std::optional<int> b = cats.column(cell);
    if (!b) {
      unknown = cell;
      return std::nullopt;
    }
    const std::string alias = "KDR_" + std::to_string(*b);
    if (std::find(tables.begin(), tables.end(), alias) == tables.end()) tables.push_back(alias);
  }
  std::sort(tables.begin(), tables.end());
  return tables;
}

namespace {

// The columns of a row in one table, when the row applies there.
struct RowColumns {
  // Cells 0 to 4 of a scheme row, in this order; an empty unpaid means that no days are taken off.
  std::string result, from, to, flag, unpaid;
};

// A row applies to a table when its columns exist there with the right types: number, date, date,
// logical. That is how rows of another category drop out. A named unpaid column that is not
// numeric rules out the whole row.
std::optional<RowColumns> rowColumns(dbf::Area& t, const SchemeRow& r, bool withUnpaid) {
  auto cell = [&](std::size_t i) { return i < r.size() ? core::ALLTRIM(r[i]) : std::string(); };
  RowColumns c{cell(0), cell(1), cell(2), cell(3), withUnpaid ? cell(4) : std::string()};
  if (columnType(t, c.result) != 'N' || columnType(t, c.from) != 'D' || columnType(t, c.to) != 'D' ||
      columnType(t, c.flag) != 'L')
    return std::nullopt;
  if (!c.unpaid.empty() && columnType(t, c.unpaid) != 'N') return std::nullopt;
  return c;
}

// Writes one result into the current record of t under the semaphore and
// the record's lock: nullopt when it is written, else why not. A write that
// fails is given up, so that the record keeps what it had.
std::optional<core::Cause> writeResult(context::App& app, dbf::Area& t, const std::string& column, double value) {
  if (!app.rt.SEMAF_T(false)) return core::Cause::InUse;
  // Built only once the semaphore is taken, since its destructor gives the semaphore back whether
  // or not a record lock followed.
  detail::SemaphoreAndRecord held(app, t);
  app.ws.select(t.number());
  // A lock that already stands, or exclusive use, is enough. As held took no lock of its own then,
  // it leaves the existing one in place.
  const bool had = t.table().exclusive() || t.table().isLocked(held.record());
  if (!had && !held.lock()) return core::Cause::InUse;
  try {
    t.put(column, Value::number(value, 10, 3));
    t.save();
  } catch (const core::Error& e) {
    return e.cause();
  }
  return std::nullopt;
}

}  // namespace

// Run before the first write: with two decimals 5.123 would lose the last digit of its days.
// Returns the sentence for the first column that is too narrow, or "" when none is.
std::string checkResultColumns(context::App& app, const std::vector<std::string>& tables, const Scheme& scheme) {
  for (const std::string& name : tables) {
    dbf::Area* t = app.ws.find(name);
    if (!t) continue;
    for (const SchemeRow& r : scheme) {
      const auto c = rowColumns(*t, r, true);
      if (c && detail::columnDecimals(*t, c->result) < 3)
        return "Kolumna " + c->result + " tabeli " + name + " ma mniej nix` 3 miejsca po kropce";
    }
  }
  return {};
}

// Computes the periods of the employee MAIN stands on, in the given tables, which must be open and
// in an order by employee number. An employee is counted even when no record is found.
void OblStaz(context::App& app, const std::vector<std::string>& tables, const Scheme& scheme, StazCounts& counts) {
  detail::KeepArea keep(app.ws);
  ++counts.employees;
  const std::string nr = detail::mainNumber(app);
  if (nr.empty()) return;
  for (const std::string& name : tables) {
    dbf::Area* t = app.ws.find(name);
    if (!t) continue;
    app.ws.select(t->number());
    if (!t->seek(Value(nr))) continue;
    // The order keeps an employee's records together, so the first other number ends the walk.
    for (; !t->eof() && t->text("nr_prac") == nr; t->skip()) {
      for (const SchemeRow& r : scheme) {
        const auto c = rowColumns(*t, r, r.size() > 4);
        if (!c) continue;
        const core::Date from = t->get(c->from).date(), to = t->get(c->to).date();
        const bool counted = t->get(c->flag).logical();
        const long unpaid = c->unpaid.empty() ? 0 : static_cast<long>(std::lround(t->get(c->unpaid).num()));
        // A period whose flag is off is stored as zero, replacing an earlier result. Only its end
        // date has to be filled in; the start date is tested for counted periods alone.
        suite::YearsDays p{0, 0};
        if (to.empty()) {
          ++counts.badDates;  // an open period is not computed
          continue;
        }
        if (counted) {
          if (from.empty() || to < from) {
            ++counts.badDates;
            continue;
          }
          p = subtractUnpaid(suite::LATA_DNI(from, to), unpaid);
        }
        // A value here is the cause of a failure, nullopt is success. A failed write is tallied
        // and the walk goes on.
        if (const auto why = writeResult(app, *t, c->result, stazValue(p)))
          counts.unwritten.add(*why);
        else
          ++counts.written;
      }
    }
  }
}

std::vector<std::string> stazSummary(const StazCounts& c) {
  // This line must stay first: detail::summary overwrites it when the run was broken off.
  std::vector<std::string> lines{"Operacja zostal`a zakon`czona.",
                                 "Liczba obliczonych pracowniko`w: " + std::to_string(c.employees)};
  if (c.badDates > 0)
    lines.push_back("Pominie`te okresy (brak daty lub koniec przed pocza`tkiem): " + std::to_string(c.badDates));
  c.unwritten.lines(lines, "Niezapisane okresy");
  if (c.unsavedTables > 0) lines.push_back(suite::unsavedTablesLine(c.unsavedTables));
  return lines;
}

// Checks everything before it writes: scheme, items, tables, column widths, then the range.
// Leaving early returns the counts still at zero.
StazCounts GOTO_STAZ(context::App& app) {
  StazCounts counts;
  if (app.rt.BLOKADA(2)) return counts;
  detail::KeepArea keep(app.ws);
  const std::optional<SchemeFile> file = loadScheme(app, kStazFile);
  if (!file) return counts;
  if (!file->exists) {
    app.message("Brak pol`a`czenia w tabeli stax`y", 5);
    return counts;
  }
  const Scheme scheme = file->rows;
  if (scheme.empty()) return counts;
  suite::TableSet base(app.rt, "MAIN | SLOWNIK | DANE_KD", "SSS");
  if (!base) return counts;
  const bool yes = ui::DECYZJA(app.ui, true, "Czy chcesz obliczyc` stax` dla pracowniko`w ?");
  std::string unknown;
  const auto tables = stazTables(app, scheme, unknown);
  if (!tables) {
    app.message({"Wystapi`l problem z definicja` schematu obliczania stax`u", "Nieznana dana: " + unknown});
    return counts;
  }
  // The answer is acted on only here, so an unknown item in the scheme is reported even after a
  // no.
  if (!yes) return counts;
  std::string names, modes;
  for (const std::string& t : *tables) {
    // Builds the list and one mode letter per table, such as "KDR_50 | KDR_51" with "SS".
    names += (names.empty() ? "" : " | ") + t;
    modes += "S";
  }
  suite::TableSet history(app.rt, names, modes);
  if (!history) return counts;
  for (const std::string& t : *tables)
    if (dbf::Area* a = app.ws.find(t)) a->setOrder(1);
  if (const std::string bad = checkResultColumns(app, *tables, scheme); !bad.empty()) {
    app.message({"Wystapi`l problem z definicja` schematu obliczania stax`u", bad});
    return counts;
  }
  Value tab(""), indeks(false);
  const int kind = suite::ZAKRES(app.rt, tab, indeks, true);
  if (kind == suite::kRangeCancel) return counts;
  counts.broken = detail::runRangeTold(app, kind, tab, indeks, [&] {
    OblStaz(app, *tables, scheme, counts);
    return true;
  }, "Obliczanie stax`u dla pracowniko`w");
  // The tables are closed before the box is built, so that those left unsaved can be counted in
  // it. This happens for a broken run too, whose counts so far are still shown.
  counts.unsavedTables += suite::closeRunTables(app.rt, {&history, &base});
  detail::summary(app, stazSummary(counts), counts.broken);
  return counts;
}

// The same computation for the selected table and the current employee alone, without questions or
// messages: a condition that is not met simply ends it. Unpaid days are not taken off here, even
// when the scheme names a column for them.
void KLOBLSTAZ(context::App& app) {
  if (app.rt.BLOKADA(2)) return;
  dbf::Area* t = app.ws.current();
  if (!t) return;
  detail::KeepPlace place(*t);
  SchemeFile file;
  std::string error;
  if (!readScheme(schemePath(app, kStazFile), file, error) || file.rows.empty()) return;
  std::vector<std::pair<SchemeRow, RowColumns>> rows;
  // There is just one table, so the rows that fit it are picked once, before the walk over the
  // records.
  for (const SchemeRow& r : file.rows)
    if (auto c = rowColumns(*t, r, false)) rows.emplace_back(r, *c);
  if (rows.empty()) return;
  const std::string nr = detail::mainNumber(app);
  if (nr.empty() || !t->seek(Value(nr))) return;
  for (; !t->eof() && t->text("nr_prac") == nr; t->skip()) {
    for (const auto& [r, c] : rows) {
      const core::Date from = t->get(c.from).date(), to = t->get(c.to).date();
      if (to.empty()) continue;
      long days = 0;
      if (t->get(c.flag).logical()) {
        if (from.empty() || to < from) continue;
        days = core::diffDays(to, from);
      }
      // Splits plain days into years of 365: 800 days are 2 years 70 days, stored as 2.070. A
      // period with its flag off stays at 0 days and is stored as zero.
      writeResult(app, *t, c.result, stazValue({static_cast<int>(days / 365), static_cast<int>(days % 365)}));
    }
  }
}

}  // namespace service
