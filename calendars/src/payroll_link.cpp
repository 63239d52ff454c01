#include "calendars/payroll_link.hpp"

#include <optional>
#include <vector>

#include "calendars/options.hpp"
#include "calendars/templates.hpp"
#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "expr/context.hpp"
#include "context/app.hpp"
#include "suite/company.hpp"
#include "suite/dictionaries.hpp"
#include "suite/payroll_values.hpp"
#include "suite/runtime.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/period.hpp"
#include "ui/read.hpp"

namespace calendars {

using core::Value;

namespace {

std::string text(const Value& v) { return core::textOr(v); }

// Element i (0-based) of a shared array of texts.
std::string element(const context::App& app, std::string_view name, std::size_t i) {
  const Value a = app.get(name);
  if (!a.isArray() || i >= a.arr()->size()) return {};
  return text((*a.arr())[i]);
}

// Position (0-based) of a code in dplac_kod; -1 when absent.
long itemIndex(const context::App& app, std::string_view code) {
  const Value a = app.get("dplac_kod");
  if (!a.isArray()) return -1;
  const auto& k = *a.arr();
  for (std::size_t i = 0; i < k.size(); ++i)
    if (k[i].isString() && k[i].str() == code) return static_cast<long>(i);
  return -1;
}

// Month and year of the chosen month value.
bool chosenMonth(context::App& app, const Value& miesp, int& year, int& month) {
  const core::Date work = ui::workingDate(app.vars);
  year = ui::ROK_(miesp, work);
  month = ui::MIESIAC_(miesp, work);
  return year > 0 && month >= 1 && month <= 12;
}

int classVar(const context::App& app, std::string_view name, int fallback) {
  const Value v = app.get(name);
  return v.isNumber() ? static_cast<int>(v.num()) : fallback;
}

// The pane above the item list, open while `pane` holds it: a label and its
// value in the highlight colour.
void itemPane(context::App& app, std::optional<ui::ScopedWindow>& pane,
              const std::vector<std::pair<std::string, std::string>>& parts) {
  ui::Ui& ui = app.ui;
  pane.emplace(ui, ui::kStyleFrame, 2, 1, 4, 78, "", ui::kSetDialog);
  ui::ScopedColourSet colours(ui, ui::kSetDialog);
  const term::Attr norm = ui.color(ui::kSetDialog, 1), hi = ui.color(ui::kSetDialog, 2);
  int col = 3;
  for (const auto& [label, value] : parts) {
    col = ui.say(3, col, label, norm);
    col = ui.say(3, col, value, hi) + 3;
  }
}

void KON_PRZ(context::App& app, const TransferCount& c) {
  std::vector<std::string> lines{"Operacja zostal`a zakon`czona."};
  if (c.daysSent) lines.emplace_back("Przepisano parametr systemowy dla dni");
  if (c.hoursSent) lines.emplace_back("Przepisano parametr systemowy dla godzin");
  lines.push_back("Liczba przetworzonych pracowniko`w: " + std::to_string(c.employees));
  lines.push_back("Liczba przepisanych parametro`w pracownika dla dni: " + std::to_string(c.dayValues));
  lines.push_back("Liczba przepisanych parametro`w pracownika dla godz.: " + std::to_string(c.hourValues));
  app.ui.console().clearKeyboard();
  ui::SKONCZYLEM(app.ui, lines, "Komunikat");
  if (core::Value* z = app.vars.find("QOX_zestaw")) *z = Value(0);
}

// DAJ_DKAL and DAJ_DBEZP.
void chooseSetting(context::App& app, suite::Runtime& rt, int list, std::string_view label, std::string_view setting,
                   int pickKind) {
  if (!rt.OPEN_SET_("DANEPLAC", "S")) return;
  suite::PayrollValues pv(rt);
  pv.DANEPLAC(list);
  const long now = itemIndex(app, app.text(setting));
  std::optional<ui::ScopedWindow> pane;
  itemPane(app, pane,
           {{"Dana pl`acowa: ", std::string(label)},
            {"Poprzednio wskazano: ", now >= 0 ? element(app, "dplac_skrot", static_cast<std::size_t>(now)) : std::string()}});
  const int pick = pv.SEL_SKL(pickKind);
  if (pick > 0) {
    app.var(setting) = Value(element(app, "dplac_kod", static_cast<std::size_t>(pick - 1)));
    app.saveMem("ZUNTA_wz", "wz_*");
  }
  pane.reset();
  rt.CLOSE_SET_("DANEPLAC");
}

}  // namespace

bool CZY_POWT_(suite::Runtime& rt, std::string_view code) {
  const auto item = suite::PayrollValues(rt).item(code);
  return item && item->powtorz;
}

void WSKAZ_DPL(context::App& app, suite::Runtime& rt, int column) {
  dbf::Area* wz = rt.workspace().find("WZORCE");
  if (!wz || wz->eof()) return;
  std::optional<ui::ScopedWindow> pane;
  itemPane(app, pane,
           {{"Dana pl`acowa: ", column == 4 ? "Dni nominalne" : "Godziny nominalne"},
            {"Wzorzec: ", wordName(app, wz->get("sl_kal").str())}});
  suite::PayrollValues pv(rt);
  const int pick = pv.SEL_SKL(6);
  if (pick > 0) {
    const std::string code = element(app, "dplac_kod", static_cast<std::size_t>(pick - 1));
    const int cls = pv.KLASA_SP(code);
    const int wej = classVar(app, "dp_wej", suite::kClassEmployeeParam);
    const int pars = classVar(app, "dp_par_s", suite::kClassSystemParam);
    if (cls != wej && cls != pars) {
      app.message("Nalex`y wskazac` dana` z klas Parametr Pracownika lub Parametr Systemowy", 4);
    } else if (cls == wej && CZY_POWT_(rt, code)) {
      app.message("Nalex`y wskazac` dana` niepowtarzalna`!", 4);
    } else if (column == 4 || column == 5) {
      wz->put(column == 4 ? "kod_dni" : "kod_godz", Value(code));
      wz->skip(0);
    }
  }
}

void KAS_WSK_DP(suite::Runtime& rt, int column) {
  dbf::Area* wz = rt.workspace().find("WZORCE");
  if (!wz || wz->eof() || (column != 4 && column != 5)) return;
  wz->put(column == 4 ? "kod_dni" : "kod_godz", Value("  "));
  wz->skip(0);
}

std::string DAJ_DPL(context::App& app, std::string_view code) {
  const long i = itemIndex(app, code);
  return i < 0 ? std::string(11, ' ') : suite::ROWNAJ_L(element(app, "dplac_skrot", static_cast<std::size_t>(i)), 11);
}

TransferCount PAR_DO_PL(context::App& app, suite::Runtime& rt) {
  TransferCount c;
  dbf::Workspace& ws = rt.workspace();
  const int keep = ws.selected();
  dbf::Area* wz = ws.find("WZORCE");
  dbf::Area* rows = ws.find("WZ_GODZ");
  int year = 0, month = 0;
  if (wz && !wz->eof() && rows && chosenMonth(app, app.get("miesp"), year, month)) {
    const std::string kodDni = wz->get("kod_dni").str(), kodGodz = wz->get("kod_godz").str();
    const std::string word = wz->get("sl_kal").str();
    if (rows->order() == 0 && rows->orderCount() > 0) rows->setOrder(1);
    const bool row =
        rows->seek(Value(core::STR(wz->get("rok").num(), 4) + wz->get("nr_wz").str() + core::STR(month, 2)));
    const double days = row ? rows->get("nom_dni").num() : 0, hours = row ? rows->get("nom_godz").num() : 0;
    suite::PayrollValues pv(rt);
    const int wej = classVar(app, "dp_wej", suite::kClassEmployeeParam);
    const int pars = classVar(app, "dp_par_s", suite::kClassSystemParam);
    const int dniClass = pv.KLASA_SP(kodDni), godzClass = pv.KLASA_SP(kodGodz);
    if (row && dniClass == pars) {
      pv.ZAP_PAR_ST(kodDni, days, year, month);
      c.daysSent = true;
    }
    if (row && godzClass == pars) {
      pv.ZAP_PAR_ST(kodGodz, hours, year, month);
      c.hoursSent = true;
    }
    dbf::Area* sl = ws.find("SLOWNIK");
    if (!sl) sl = ws.find("SL");
    dbf::Area* main = ws.find("MAIN");
    std::string link;
    if (row && (dniClass == wej || godzClass == wej) && sl && main && !word.empty()) {
      const int order = sl->order();
      const std::uint32_t at = sl->recno();
      sl->setOrder(1);
      if (sl->seek(Value(std::string(1, word[0]) + "  "))) link = "SL_" + core::ALLTRIM(sl->get("skrot").str());
      sl->setOrder(order);
      sl->goTo(at);
    }
    if (!link.empty() && main->fieldPos(link) > 0 && main->setOrder(link)) {
      main->seek(Value(word));
      while (!main->eof() && main->get(link).str() == word) {
        ws.select(main->number());
        if (main->get("status").num() > 0 && rt.REC_LOCK_()) {
          const std::string nr = suite::payEmployeeNumber(main->get("nr_prac"));
          if (ws.find("DANE_WE")) ws.select("DANE_WE");
          bool written = false;
          auto send = [&](const std::string& code, double value, int& counter) {
            const int r = CZY_POWT_(rt, code) ? pv.SAV_SKL(code, nr, value) : pv.CHG_SKL(code, nr, value);
            if (r == suite::kPayDone) {
              ++counter;
              written = true;
            }
          };
          if (dniClass == wej) send(kodDni, days, c.dayValues);
          if (godzClass == wej) send(kodGodz, hours, c.hourValues);
          if (written) {
            ++c.employees;
            main->put("stat_obl", Value(1));
            main->skip(0);
          }
        }
        main->skip(1);
      }
    }
  }
  ws.select(keep);
  KON_PRZ(app, c);
  return c;
}

void PRZEP_DKAL(context::App& app, suite::Runtime& rt) {
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("miesp") = Value(0);
  const std::string code = app.text("wz_kalen");
  if (core::ALLTRIM(code).empty()) {
    app.message("Nie wskazano parametru systemowego dla dni kalendarzowych!", 4);
    return;
  }
  if (!ui::DECYZJA(app.ui, false, "Czy przesl`ac` do MERVO liczbe` dni kalendarzowych?")) return;
  if (!ui::WYB_OKRESU(app.reader, app.vars, 8, 37, app.var("miesp"))) return;
  int year = 0, month = 0;
  if (!chosenMonth(app, app.get("miesp"), year, month)) return;
  if (!rt.OPEN_SET_("ARCHIW", "S")) return;
  const int days = core::daysInMonth(year, month);
  suite::PayrollValues(rt).ZAP_PAR_ST(code, days, year, month);
  rt.CLOSE_SET_("ARCHIW");
  app.message("Przepisano dni kalendarzowe dla miesia`ca " + core::ALLTRIM(element(app, "tab_mies", month - 1)) +
                  " = " + core::STR(days, 2),
              5);
}

void DAJ_DKAL(context::App& app, suite::Runtime& rt) {
  chooseSetting(app, rt, suite::kListSystemParams, "Dni kalendarzowe", "wz_kalen", 0);
}

void DAJ_DBEZP(context::App& app, suite::Runtime& rt) {
  chooseSetting(app, rt, suite::kListEmployeeValues, "Dni bezpl`.do jubileuszu", "wz_bezp", 2);
}

void registerPayrollLink(context::App& app) {
  using C = expr::CallContext;
  auto column = [](const C& c) {
    const Value& v = c.arg(0);
    return v.isNumber() ? static_cast<int>(v.num()) : 0;
  };
  app.registry.add("WSKAZ_DPL", [&app, column](C& c) {
    WSKAZ_DPL(app, app.rt, column(c));
    return Value();
  });
  app.registry.add("KAS_WSK_DP", [&app, column](C& c) {
    KAS_WSK_DP(app.rt, column(c));
    return Value();
  });
  app.registry.add("DAJ_DPL", [&app](C& c) { return Value(DAJ_DPL(app, text(c.arg(0)))); }, expr::Access::Stored);
  app.registry.add("_CZY_POWT", [&app](C& c) { return Value(CZY_POWT_(app.rt, text(c.arg(0)))); }, expr::Access::Stored);
  app.registry.add("PAR_DO_PL", [&app](C&) {
    PAR_DO_PL(app, app.rt);
    return Value(true);
  });
  app.registry.add("PRZEP_DKAL", [&app](C&) {
    PRZEP_DKAL(app, app.rt);
    return Value();
  });
  app.registry.add("DAJ_DKAL", [&app](C&) {
    DAJ_DKAL(app, app.rt);
    return Value();
  });
  app.registry.add("DAJ_DBEZP", [&app](C&) {
    DAJ_DBEZP(app, app.rt);
    return Value();
  });
}

}  // namespace calendars
