#include "calendars/nominal.hpp"

#include <algorithm>
#include <string>

#include "core/error.hpp"
#include "core/numbers.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "suite/runtime.hpp"

namespace calendars {

namespace {

std::string padNum(int v, std::size_t width) {
  std::string s = std::to_string(v);
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

struct TemplateKey {
  int rok = 0;
  std::string nr_wz;
  std::string month(int m) const { return padNum(rok, 4) + nr_wz + padNum(m, 2); }
};

bool templateKey(dbf::Workspace& ws, TemplateKey& k) {
  dbf::Area* wz = ws.find("WZORCE");
  if (!wz || wz->eof()) return false;
  k.rok = static_cast<int>(wz->get("rok").num());
  k.nr_wz = wz->get("nr_wz").str();
  return true;
}

// The month-row table selected, on its key order.
dbf::Area* selectRows(dbf::Workspace& ws, std::string_view alias) {
  if (!ws.find(alias)) return nullptr;
  dbf::Area& a = ws.select(alias);
  if (a.order() == 0 && a.orderCount() > 0) a.setOrder(1);
  return &a;
}

// Writes the value into the current row under its lock. A lock taken here
// goes back on every way out, and a write that failed is given up.
void putLocked(suite::Runtime& rt, dbf::Area& rows, const char* field, double v) {
  const std::uint32_t r = rows.recno();
  const bool had = rows.table().isLocked(r);
  if (!rt.REC_LOCK_()) return;
  struct Release {
    dbf::Area& a;
    std::uint32_t r;
    bool had;
    ~Release() {
      if (!had) a.release(r);
    }
  } release{rows, r, had};
  rows.put(field, core::Value(v));
  rows.save();
}

double dayMinutes(const dbf::Area& a) {
  double sum = 0;
  for (int d = 1; d <= 31; ++d) sum += a.get("dzien_" + std::to_string(d)).num();
  return sum;
}

// Sums each month row of the table into out (plus add) and stores nom_godz.
void nominalHours(suite::Runtime& rt, std::string_view alias, std::array<double, 12>& out,
                  const std::array<double, 12>* add) {
  out.fill(0);
  dbf::Workspace& ws = rt.workspace();
  dbf::KeepPlace keep(ws);
  TemplateKey k;
  if (!templateKey(ws, k)) return;
  dbf::Area* rows = selectRows(ws, alias);
  if (!rows) return;
  const std::uint32_t stood = rows->recno();
  for (int m = 1; m <= 12; ++m) {
    if (!rows->seek(core::Value(k.month(m)))) continue;
    out[m - 1] = dayMinutes(*rows) + (add ? (*add)[m - 1] : 0);
    putLocked(rt, *rows, "nom_godz", core::ROUND(out[m - 1] / 60, 2));
  }
  rows->goTo(stood);
}

}  // namespace

void DNI_NOM(suite::Runtime& rt, YearArrays& a) {
  for (std::size_t m = 0; m < 12; ++m)
    a.dni_nomin[m] = static_cast<double>(std::count(a.zaw_pola[m].begin(), a.zaw_pola[m].end(), '0'));
  dbf::Workspace& ws = rt.workspace();
  dbf::KeepPlace keep(ws);
  TemplateKey k;
  if (!templateKey(ws, k)) return;
  dbf::Area* rows = selectRows(ws, "WZ_GODZ");
  if (!rows) return;
  for (int m = 1; m <= 12; ++m) {
    if (!rows->seek(core::Value(k.month(m)))) {
      // a row that could not be written is not made, and its lock goes back
      try {
        rows->appendRecord([&] {
          rows->put("rok", core::Value(k.rok));
          rows->put("nr_wz", core::Value(k.nr_wz));
          rows->put("mies", core::Value(m));
          rows->put("nom_dni", core::Value(a.dni_nomin[m - 1]));
        });
      } catch (const core::Error& e) {
        if (e.kind() != core::ErrorKind::Lock) throw;
        return;  // no later month is stored either
      }
      continue;
    }
    putLocked(rt, *rows, "nom_dni", a.dni_nomin[m - 1]);
  }
}

void WYP_NOMIN2(suite::Runtime& rt, YearArrays& a) { nominalHours(rt, "WZ_GODZ2", a.tab_nomin2, nullptr); }

void WYP_NOMIN(suite::Runtime& rt, YearArrays& a) { nominalHours(rt, "WZ_GODZ", a.tab_nomin, &a.tab_nomin2); }

}  // namespace calendars
