#include "calendars/nominal.hpp"

#include <algorithm>
#include <functional>
#include <string>

#include "core/error.hpp"
#include "core/numbers.hpp"
#include "dbf/workspace.hpp"
#include "month_rows.hpp"
#include "suite/runtime.hpp"

namespace calendars {

namespace {

double dayMinutes(const MonthRows& rows, MonthRows::Position p, int m) {
  double sum = 0;
  for (int d = 1; d <= 31; ++d)
    if (const core::Value v = rows.get(p, m, "dzien_" + std::to_string(d)); v.isNumber()) sum += v.num();
  return sum;
}

// Runs fn on the rows the arrays hold (the grid's), or on the rows of the
// template where WZORCE stands, written as soon as fn is done.
void withRows(suite::Runtime& rt, YearArrays& a, const std::function<void(MonthRows&)>& fn) {
  if (a.rows) {
    fn(*a.rows);
    return;
  }
  dbf::Area* wz = rt.workspace().find("WZORCE");
  if (!wz || wz->eof()) return;
  MonthRows rows(rt, static_cast<int>(wz->get("rok").num()), wz->get("nr_wz").str());
  fn(rows);
  rows.write(false);
}

// Sums each month row of the position into out (plus add) and stores nom_godz.
void nominalHours(suite::Runtime& rt, YearArrays& a, MonthRows::Position p, std::array<double, 12>& out,
                  const std::array<double, 12>* add) {
  out.fill(0);
  withRows(rt, a, [&](MonthRows& rows) {
    for (int m = 1; m <= 12; ++m) {
      if (!rows.has(p, m)) continue;
      const auto i = static_cast<std::size_t>(m - 1);
      out[i] = dayMinutes(rows, p, m) + (add ? (*add)[i] : 0);
      rows.put(p, m, "nom_godz", core::Value(core::ROUND(out[i] / 60, 2)));
    }
  });
}

}  // namespace

void DNI_NOM(suite::Runtime& rt, YearArrays& a) {
  for (std::size_t m = 0; m < 12; ++m)
    a.dni_nomin[m] = static_cast<double>(std::count(a.zaw_pola[m].begin(), a.zaw_pola[m].end(), '0'));
  withRows(rt, a, [&](MonthRows& rows) {
    for (int m = 1; m <= 12; ++m) rows.put(MonthRows::kBasic, m, "nom_dni", core::Value(a.dni_nomin[static_cast<std::size_t>(m - 1)]));
  });
}

void WYP_NOMIN2(suite::Runtime& rt, YearArrays& a) { nominalHours(rt, a, MonthRows::kExtra, a.tab_nomin2, nullptr); }

void WYP_NOMIN(suite::Runtime& rt, YearArrays& a) { nominalHours(rt, a, MonthRows::kBasic, a.tab_nomin, &a.tab_nomin2); }

}  // namespace calendars
