/*
 * Runs the employee data editor as two nested loops: the outer one picks an employee from MAIN,
 * the inner one picks a data set and calls ED_DANYCH until the choice is given up. Before that it
 * opens the tables, some of them optional, and fills the private variables czy_kedu, kdu_dok1 and
 * kdu_dok2, which later decide whether and where a changed identity field is logged. Tables and
 * variables are tied to scope objects, so their order of declaration also sets the order of
 * clean-up.
 */
#include "hrdata/editor.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "dictionary/data_sets.hpp"
#include "hrdata/work_area.hpp"
#include "screens.hpp"
#include "suite/employees.hpp"
#include "suite/scoped.hpp"
#include "term/console.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"

namespace hrdata {

using core::Value;

// Each variable changes only when its row is found; with no table or no row it keeps its earlier
// value. The caller therefore has to declare both first, and an empty text afterwards means that
// no field name was given.
void ZCZYT_KDU(context::App& app) {
  suite::Runtime::QuietOpen quiet(app.rt);
  suite::TableSet set(app.rt, "KEDUDANE", "S");
  if (!set) return;
  dbf::Area* k = app.ws.find("KEDUDANE");
  if (!k) return;
  if (k->seek(Value("03---3"))) app.var("kdu_dok1") = Value(core::ALLTRIM(k->text("n_pola")));
  if (k->seek(Value("03---4"))) app.var("kdu_dok2") = Value(core::ALLTRIM(k->text("n_pola")));
}

namespace {

// A table of the editor that may be missing: opened when its file exists.
bool optionalTable(context::App& app, const char* name, std::optional<suite::TableSet>& s) {
  suite::Runtime::QuietOpen quiet(app.rt);
  s.emplace(app.rt, name, "S");
  // A failed open leaves an empty optional, so nothing half-open stays behind and has_value alone
  // tells the outcome.
  if (!*s) s.reset();
  return s.has_value();
}

// The category tables OTWARCIE_BW opened, closed at the end of the scope.
class CategoryTables {
public:
  explicit CategoryTables(context::App& app) : app_(app), before_(app.rt.openSetAliases()) {}
  bool open() {
    if (!suite::OTWARCIE_BW(app_.rt, "S")) return false;
    // Only the difference between the two alias lists is remembered: with MAIN open before and
    // MAIN and SL after, just SL is closed later and the caller keeps MAIN.
    for (const std::string& a : app_.rt.openSetAliases())
      if (std::find(before_.begin(), before_.end(), a) == before_.end()) openedHere_.push_back(a);
    return true;
  }
  ~CategoryTables() {
    for (auto it = openedHere_.rbegin(); it != openedHere_.rend(); ++it)
      if (app_.rt.TEST_OPEN_(*it)) app_.rt.closeAtScopeEnd(*it, true);
  }
  CategoryTables(const CategoryTables&) = delete;
  CategoryTables& operator=(const CategoryTables&) = delete;

private:
  context::App& app_;
  std::vector<std::string> before_;
  // The category tables the open added (not open before it), closed at the end.
  std::vector<std::string> openedHere_;
};

}  // namespace

void EDYCJA_P(context::App& app) {
  KeepArea keep(app.ws);
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("czy_kedu") = Value(false);
  app.vars.declarePrivate("kdu_dok1") = Value("");
  app.vars.declarePrivate("kdu_dok2") = Value("");
  app.vars.declarePrivate("czy_pseudo") = Value(false);
  ui::KeepStatus keepStatus(app.ui);
  ui::ScopedWindow wait(app.ui, ui::KOM4(app.ui, "przygotowanie danych ..."));
  suite::TableSet set(app.rt, "DANEPLAC | MAIN | SLOWNIK | DANE_WE | ARCHIW | BAZY_KD | DANE_KD | ZESTAWY | ZEST_DK",
                      "SSSSSSSSS");
  if (!set) return;
  // Declared out here so that the optional tables stay open for the whole edit, not just for the
  // block that opens them.
  std::optional<suite::TableSet> kedu, urlopy, status;
  if (optionalTable(app, "KEDUMAIN", kedu)) {
    app.var("czy_kedu") = Value(true);
    ZCZYT_KDU(app);
    // the installation's own settings of the two fields, when the table gives none
    if (app.text("kdu_dok1").empty()) {
      const std::string inst = app.text("_path_inst");
      const std::filesystem::path file =
          core::resolvePath(app.currentDir(), core::joinPath(inst, std::string("kedupar") + std::string(context::App::memExt)));
      try {
        // Only a file within the current directory is restored; an installation path that leads
        // elsewhere is ignored.
        if (core::isInside(app.currentDir(), file)) app.restore(file);
      } catch (const core::Error&) {
        // a damaged settings file gives no field names
      }
    }
  }
  optionalTable(app, "URLOPY", urlopy);
  optionalTable(app, "STATUS", status);
  CategoryTables categories(app);
  if (!categories.open()) return;
  suite::TableSet main2(app.rt, "MAIN_2", "S");
  wait.close();
  if (!main2) return;
  dbf::Area* main = app.ws.find("MAIN");
  app.ws.select("MAIN");
  app.var("czy_pseudo") = Value(suite::nrPseudoWidth(app.rt) > 0);
  main->goTop();
  if (main->eof()) {
    app.message("Baza pracowniko`w jest pusta !", 3);
    return;
  }
  if (dbf::Area* dp = app.ws.find("DANEPLAC")) dp->setOrder(2);
  if (dbf::Area* bk = app.ws.find("BAZY_KD")) bk->setOrder(1);
  suite::ZAKLADANIE_REL(app.rt);
  app.ws.select("MAIN");
  // The order of MAIN and the start key below must agree: order 2 goes with nazwisko and imie,
  // order 1 with nr_prac.
  const bool alfa = app.flag("QOX_alfa");
  main->setOrder(alfa ? 2 : 1);
  main->goTop();
  const term::SavedRegion row23 = app.ui.screen().save(ui::kTitleRow, 0, ui::kTitleRow, 79);
  suite::PickExtras extras;
  extras.columns = suite::mainExtraColumns(app.rt);
  if (app.vars.find("lok_alfa")) app.var("lok_alfa") = Value(alfa);
  for (;;) {
    app.ws.select("MAIN");
    // Rebuilt on each pass, so the list can reopen at the record MAIN stands on. In alphabetical
    // order the key travels through ky_tab, and WYB_PRAC gets an empty start.
    const std::string start = main->eof() ? std::string()
                              : alfa      ? main->text("nazwisko") + main->text("imie")
                                          : main->text("nr_prac");
    if (app.vars.find("ky_tab")) app.var("ky_tab") = Value(start);
    const std::string chosen = suite::WYB_PRAC(app.rt, alfa ? std::string() : start, 6, extras);
    if (app.ui.console().lastKey() != term::key::Enter || chosen.empty()) break;
    app.ws.select("MAIN");
    bool group = false;
    const Value sw = app.get("kod_sw");
    if (sw.isString() && core::ALLTRIM(sw.str()) != "wszyscy" && !core::ALLTRIM(sw.str()).empty()) {
      group = suite::WSKAZ_GRUPY(app.rt, 10, 10, 3, false);
    }
    // Taken before the filter is set, because filtering may move MAIN; goTo then brings back the
    // chosen employee.
    const std::uint32_t rec = main->recno();
    const bool employedOnly = app.flag("p_status");
    if (employedOnly) {
      app.rt.CMFILTER("main->status >= 1");
      main->goTo(rec);
    }
    dbf::Area* zs = app.ws.find("ZESTAWY");
    if (!zs || zs->recCount() == 0) {
      app.message("Brak zestawo`w danych !", 3);
    } else {
      for (;;) {
        Value ok;
        {
          // the title belongs to the choice of the set, not to the editor after it
          ui::KeepTitleRow title(app.ui);
          app.ui.say(ui::kTitleRow, 0, core::padRightDisplay("Wybo`r zestawo`w danych kadrowych", 65),
                     app.ui.color(ui::kSetTitle, 1));
          ok = dictionary::ZESTAW_D(app, 3);
        }
        if (!ok.isLogical() || !ok.logical()) break;
        app.ws.select("MAIN");
        ED_DANYCH(app);
      }
      app.ui.screen().restore(row23);
    }
    app.ws.select("MAIN");
    // Both limits are lifted before the next pick, which would otherwise start from a narrowed
    // MAIN.
    if (group) main->clearScope();
    if (employedOnly) app.rt.CMFILTER(" ");
  }
  // Undoes ZAKLADANIE_REL; the earlier returns come before that call and have no relations to
  // undo.
  if (dbf::Area* m = app.ws.find("MAIN")) m->clearRelations();
}

}  // namespace hrdata
