/*
 * Set-up and teardown around a card run: ask the period, choose a header document, open and relate
 * the tables, then walk the employees with a caller's card function. The caller keeps the returned
 * table set alive while runCards works, because MAIN's position and its relation to MAIN_2 come
 * from openCardTables. WorkingDay and OrderScope put shared state back in their destructors, so
 * their place among the locals decides when that happens.
 */
#include "year_common.hpp"

#include <algorithm>

#include "cards/card_format.hpp"
#include "core/dates.hpp"
#include "dbf/workspace.hpp"
#include "suite/employee_runs.hpp"
#include "suite/scoped.hpp"
#include "core/strings.hpp"
#include "suite/header_documents.hpp"
#include "context/app.hpp"
#include "ui/dialogs.hpp"
#include "ui/period.hpp"
#include "ui/ui.hpp"

namespace cards::detail {

using core::Value;

bool benefitsDictionary(context::App& app) {
  // Declared before the call, since its content afterwards is what decides the result; the private
  // belongs to the frame the caller opened.
  app.vars.declarePrivate("zsx_slow1") = Value("   ");
  ZCZYT_ZSX(app);
  if (!core::ALLTRIM(app.text("zsx_slow1")).empty()) return true;
  app.message(kNoBenefits, 3);
  return false;
}

bool askPeriod(context::App& app, int row, int col, int& year, int& first, int& last) {
  // Kept outside the loop, so a refused period is handed back to the next question. November 2023
  // to February 2024 is refused, for example, because the years differ.
  Value p(0), k(0);
  for (;;) {
    if (!ui::WYB_OKRESU(app.reader, app.vars, row, col, p, &k))
      return false;
    const core::Date work = ui::workingDate(app.vars);
    year = ui::ROK_(p, work);
    first = ui::MIESIAC_(p, work);
    last = ui::MIESIAC_(k, work);
    if (ui::ROK_(k, work) == year) return true;
    app.message(kOneYear, 3);
  }
}

std::string chooseHeader(context::App& app, std::string_view kind) {
  return suite::HeaderDocuments(app.rt).DAJ_NAG_K(std::string{kind});
}

std::optional<std::vector<std::string>> printHeader(context::App& app, const std::string& name) {
  // Both values are read before the documents are prepared and printed, and written back before
  // the result is examined, so the stopping way out restores them too.
  const Value maxfaceta = app.get("maxfaceta");
  const Value dplac = app.get("dplac_kod");
  app.vars.assign("nazwa_pliku", Value(app.pathKadr() + core::TRIM(name) + ".dok"));
  suite::HeaderDocuments docs(app.rt);
  docs.PRZYG_DOKI(false);
  const std::string r = docs.DRUKUJ_D();
  if (app.vars.find("maxfaceta")) app.vars.assign("maxfaceta", maxfaceta);
  if (dplac.isArray()) app.vars.assign("dplac_kod", dplac);
  if (r == "T") return std::nullopt;
  return docs.prepared();
}

// kept_ takes the old date in the initialiser list, before the body overwrites data_biez.
WorkingDay::WorkingDay(context::App& app, int year, int month) : app_(app), kept_(app.get("data_biez")) {
  app_.vars.assign("data_biez", Value(core::makeDate(year, month, 1)));
}

WorkingDay::~WorkingDay() { app_.vars.assign("data_biez", kept_); }

std::unique_ptr<suite::TableSet> openCardTables(context::App& app, bool archive, bool headerDocument, WaitBox* wait) {
  std::string names = "DANEPLAC | MAIN | SLOWNIK | DANE_WE | ARCHIW | EW_DEF_P | EW_DEF | EW_MIES | WZ_GODZ | CZAS_P ";
  if (archive) names += "| CZAS_PA ";
  if (headerDocument) names += "| BAZY_KD | DANE_KD | DOKUMENT ";
  names += "| WZORCE | URLOPY | STATUS | MAIN_2";
  // One 'S' is needed per table name. Without the optional tables there are 13 bars, hence 14
  // names and 14 letters.
  const std::size_t count = static_cast<std::size_t>(std::count(names.begin(), names.end(), '|')) + 1;
  auto set = std::make_unique<suite::TableSet>(app.rt, names, std::string(count, 'S'));
  if (!*set) {
    if (wait) wait->close();
    return nullptr;
  }
  dbf::Area& main = *app.ws.find("MAIN");
  dbf::Area& main2 = *app.ws.find("MAIN_2");
  main.clearRelations();
  main2.setOrder(1);
  main.setRelation(main2, "main->nr_prac");
  main2.clearRelations();
  // Standing at the end right after goTop means the table is empty. Returning null here also
  // destroys the set just opened.
  dbf::Area& lay = *app.ws.find("EW_DEF_P");
  lay.goTop();
  if (lay.eof()) {
    if (wait) wait->close();
    app.message(kNoLayout, 4);
    return nullptr;
  }
  main.setOrder("MAINPRAC");
  main.goTop();
  return set;
}

void runCards(context::App& app, std::string_view title, const std::function<bool()>& card) {
  // An empty value lets the run go on and "T" stops it. The block holds card by reference, so it
  // must not outlive this call.
  const Value block(core::makeBlock([&card](std::span<Value>) { return card() ? Value() : Value("T"); }));
  suite::GEN_MERVO(app.rt, "zus_kart", block, title);
  if (dbf::Area* main = app.ws.find("MAIN")) main->clearRelations();
}

std::string registerAlias(context::App& app) { return app.flag("wz_czy_pa") ? "CZAS_PA" : "CZAS_P"; }

bool graphic(context::App& app) {
  const Value g = app.get("p_graf");
  return !g.isLogical() || g.logical();
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

OrderScope::OrderScope(dbf::Area& a)
    : ws_(a.workspace()), area_(a.number()), table_(&a.table()), order_(a.order()) {}

OrderScope::~OrderScope() {
  dbf::Area* a = ws_.area(area_);
  // The area number may meanwhile belong to another table, so the table's address is compared as
  // well.
  if (!a || &a->table() != table_) return;
  try {
    // The remembered order is made the controlling one just long enough to clear its scope, then
    // the reader's present order returns. Exceptions stop here because a destructor must not let
    // them out.
    const int now = a->order();
    if (now != order_) a->setOrder(order_);
    a->clearScope();
    if (now != order_) a->setOrder(now);
  } catch (...) {
    // an area that cannot take its order back keeps the scope
  }
}

void OrderScope::set(const Value& top, const Value& bottom) {
  dbf::Area* a = ws_.area(area_);
  if (!a || &a->table() != table_) return;
  // The same detour as in the destructor: the bounds go on the remembered order, and the caller's
  // current order stays in control.
  const int now = a->order();
  if (now != order_) a->setOrder(order_);
  a->setScope(top, bottom);
  if (now != order_) a->setOrder(now);
}

WaitBox::WaitBox(context::App& app, std::string_view text) : ui::WaitBox(app.ui, text) {}

}  // namespace cards::detail
