/*
 * Checks and writes vacation balances kept in minutes, together with the balance that has to move
 * with them. The URLOPY table describes which MAIN_2 field holds which kind of leave;
 * linkedBalance uses it to find the partner field and the sign of its change. POPRAWNA_DU judges
 * an entry before it is stored. writeVacation then applies the difference to both fields in one
 * save under the record lock.
 */
#include "hrdata/vacation.hpp"

#include <cmath>

#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/table.hpp"
#include "dbf/workspace.hpp"
#include "hrdata/work_area.hpp"
#include "shell/hours.hpp"
#include "suite/record_lock.hpp"
#include "suite/services.hpp"

namespace hrdata {

using core::Value;

namespace {

// The URLOPY row of a MAIN_2 field; URLOPY is left on it.
bool findRow(dbf::Area& u, std::string_view field) {
  const std::string f = core::ALLTRIM(field);
  for (u.goTop(); !u.eof(); u.skip())
    if (core::ALLTRIM(u.text("n_bazy")) == "MAIN_2" && core::ALLTRIM(u.text("n_pola")) == f) return true;
  return false;
}

// Measures the value as text with the field's own decimals, so a minus sign and a decimal point
// take up room too: with length 5 and no decimals 12540 fits and -12540 does not.
bool fits(dbf::Area& a, std::string_view field, double v) {
  const int pos = a.fieldPos(field);
  if (pos <= 0) return false;
  const auto& f = a.field(pos);
  return static_cast<int>(core::ALLTRIM(core::STR(v, 20, f.dec)).size()) <= f.len;
}

}  // namespace

// Moves URLOPY and switches it to order 0 without restoring either, unlike linkedBalance. The
// result is untrimmed, and " XX" stands for both a missing table and a missing row.
std::string ZW_KOD(context::App& app, std::string_view field) {
  dbf::Area* u = app.ws.find("URLOPY");
  if (!u) return " XX";
  u->setOrder(0);
  return findRow(*u, field) ? u->text("kod_sl") : std::string(" XX");
}

// The sign tells how the partner follows: raising U_NOM_1 by 60 adds 60 to U_BDP_1, raising U_BP_1
// by 60 takes 60 from it. An empty field name means nothing is linked.
LinkedBalance linkedBalance(context::App& app, std::string_view field) {
  const std::string f = core::ALLTRIM(field);
  if (f == "U_NOM_1") return {"U_BDP_1", 1};
  if (f == "U_BP_1") return {"U_BDP_1", -1};
  if (f == "U_ZP_1") return {"U_ZDP_1", -1};
  // The remaining U_..._1 fields have no partner and must not reach the URLOPY lookup below.
  if (f.rfind("U_", 0) == 0 && f.size() > 2 && f.back() == '1' && f[f.size() - 2] == '_') return {};
  dbf::Area* u = app.ws.find("URLOPY");
  if (!u) return {};
  KeepPlace place(*u);
  u->setOrder(0);
  if (!findRow(*u, f)) return {};
  // Copied before the second scan, which moves URLOPY off this row. The code is compared
  // untrimmed, both with symb_ua and with the other rows.
  const std::string type = u->text("kod_sl");
  const std::string kind = core::ALLTRIM(u->text("rodzaj"));
  const Value ua = app.get("symb_ua");
  bool known = false;
  if (ua.isArray())
    for (const Value& c : *ua.arr())
      if (c.isString() && c.str() == type) known = true;
  if (!known) return {};
  int sign = kind == "NOM" ? 1 : kind == "BP" ? -1 : 0;
  if (sign == 0) return {};
  for (u->goTop(); !u->eof(); u->skip())
    if (u->text("kod_sl") == type && core::ALLTRIM(u->text("rodzaj")) == "BDP" &&
        core::ALLTRIM(u->text("n_bazy")) == "MAIN_2")
      return {core::ALLTRIM(u->text("n_pola")), sign};
  return {};
}

// An empty optional means the entry is accepted; otherwise it holds the text to show.
std::optional<std::string> POPRAWNA_DU(context::App& app, std::string_view field, double minutes) {
  if (minutes < 0) return std::string("Wprowadzona liczba dni urlopu nie mox`e byc` ujemna !");
  if (core::ALLTRIM(field) == "U_ZP_1") {
    dbf::Area* m2 = app.ws.find("MAIN_2");
    if (m2 && !m2->eof()) {
      // Overdue leave left plus overdue leave taken is the whole, and moving minutes between the
      // two keeps it. With 600 left and 300 taken, up to 900 may be entered as taken.
      const double sum = m2->number("u_zdp_1") + m2->number("u_zp_1");
      if (minutes > sum) {
        // whole; an annual leave kept in minutes in hours, as it is entered
        std::string total = core::ALLTRIM(core::STR(sum, 10));
        std::string unit = "dni";
        if (suite::CZY_U_WYPOCZ(app.rt, "MAIN_2", "U_ZP_1")) {
          unit = "godzin";
          const int form = app.wzRozUr();
          const Value h = shell::NA_GODZINY(Value(sum), Value(form == 2 ? "99999999:99" : "99999999"), Value(), form);
          if (h.isString()) total = core::ALLTRIM(h.str());
        }
        return "Cal`kowita liczba " + unit + " urlopu zalegl`ego wynosi " + total;
      }
    }
  }
  return std::nullopt;
}

VacationResult writeVacation(context::App& app, const Item& item, double value) {
  dbf::Area* t = app.ws.find(item.baza);
  if (!t || t->eof() || t->fieldPos(item.atrybut) <= 0) return VacationResult::NoTable;
  const double stored = t->number(item.atrybut);
  if (value == stored) return VacationResult::Unchanged;
  if (!fits(*t, item.atrybut, value)) return VacationResult::TooLarge;
  const LinkedBalance link = linkedBalance(app, core::UPPER(item.atrybut));
  KeepArea keep(app.ws);
  app.ws.select(t->number());
  suite::RecordLock lock(*t, t->recno());
  if (!lock.held()) return VacationResult::Locked;
  // The stored value is read again under the lock, so the difference rests on what is being
  // replaced. From 12000 to 12540 it is 540, and a partner with sign -1 loses 540.
  const double diff = value - t->number(item.atrybut);
  if (!link.field.empty() && t->fieldPos(link.field) > 0) {
    const double linked = t->number(link.field) + link.sign * diff;
    // Returns before either put, so the two balances change together or not at all.
    if (!fits(*t, link.field, linked)) return VacationResult::LinkedTooLarge;
    t->put(link.field, Value(linked));
  }
  t->put(item.atrybut, Value(value));
  t->save();
  return VacationResult::Written;
}

}  // namespace hrdata
