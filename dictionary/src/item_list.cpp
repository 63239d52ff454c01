/*
 * Shows the items of DANE_KD in a browse, with values from their category and dictionary records,
 * and lets the user edit, add, delete and search. INST_DANYCH takes single-station work, opens the
 * tables, fills the choice lists and relates the tables before the browse starts; afterwards it
 * packs, closes and goes back to shared work. The column blocks refer to the variable dk and not
 * to a fixed area, so they keep working when a form has reopened the tables and retake has
 * replaced the pointer.
 */
#include <optional>
#include <vector>

#include "core/numbers.hpp"
#include "core/picture.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "dictionary/item_list.hpp"
#include "dictionary/items.hpp"
#include "dictionary/restructure.hpp"
#include "dictionary/item_forms.hpp"
#include "item_tables.hpp"
#include "context/app.hpp"
#include "suite/scoped.hpp"
#include "term/keys.hpp"
#include "ui/dbedit.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"
#include "ui/ui.hpp"

namespace dictionary {

using core::Value;
namespace key = term::key;

namespace {

// The three readers accept a null area, because the category and dictionary areas are looked up by
// name and may not be found; a value of the wrong type gives the default too.
std::string text(const dbf::Area* a, std::string_view field) {
  if (!a) return {};
  const Value v = a->get(field);
  return core::textOr(v);
}

double num(const dbf::Area* a, std::string_view field) {
  if (!a) return 0;
  const Value v = a->get(field);
  return v.isNumber() ? v.num() : 0;
}

bool flag(const dbf::Area* a, std::string_view field) {
  if (!a) return false;
  const Value v = a->get(field);
  return v.isLogical() && v.logical();
}

// A stored text for a cell: one blank for each backquote keeps the width.
std::string cell(const std::string& stored) {
  return stored + std::string(static_cast<std::size_t>(ILE_WYSTAPIEN(stored, "`")), ' ');
}

}  // namespace

namespace detail {

// Single-station work for a structural option. On a refusal the message is
// shown and the guard has already gone back to shared work; a failed return
// (RAPORT or UPR_OPER not reopened, told by the library) ends the program.
bool singleStation(context::App& app, suite::SingleStation& station, std::string_view refusal) {
  if (station.held()) return true;
  app.message(std::string(refusal), 3);
  if (!station.end()) app.rt.MFKONIEC();
  return false;
}

// To be called after the tables are closed; as in singleStation, a failed return to shared work
// ends the program.
void sharedAgain(context::App& app, suite::SingleStation& station) {
  if (!station.end()) app.rt.MFKONIEC();
}

}  // namespace detail

void INST_DANYCH(context::App& app) {
  // Opened before col is declared, so that the private variable goes away on each return from this
  // function.
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("col") = Value(1);
  detail::FormLists lists;
  if (app.rt.BLOKADA(3)) return;
  suite::SingleStation station(app.rt, "MERVO");
  if (!detail::singleStation(app, station, "Operacja wymaga zakon`czenia pracy na pozostal`ych stanowiskach !")) return;
  if (!app.rt.OPEN_SET_("RAPORT|UPR_OPER", "ss")) app.rt.MFKONIEC();
  suite::TableSet tables(app.rt, "DANEPLAC | SLOWNIK | BAZY_KD | DANE_KD | ZESTAWY | ZEST_DK", "EEEEEE");
  if (!tables) app.rt.MFKONIEC();
  // Copies rows out of SL and BAZY_KD, so it has to follow the opening of the tables.
  detail::fillLists(app, lists, app.flag("sa_MERVO"));

  dbf::Area* dk = &app.ws.select("DANE_KD");
  detail::relateItems(app.ws);
  // Optional so that the windows can be taken down by reset() before the tables are closed, and
  // not only at the end of the function.
  std::optional<ui::Screen> screen(std::in_place, app.ui);
  screen->openWindow(ui::kStyleTitled, 0, 0, 22, 79, "Edycja danych kadrowych", ui::kSetFull);
  screen->openWindow(ui::kStyleFrame, 2, 1, 21, 78, "", ui::kSetPane);
  screen->useColours(ui::kSetPane);

  // Looked up at each use and not kept, since a form may reopen the tables and leave an older
  // pointer invalid.
  auto bk = [&app] { return app.ws.find("BAZY_KD"); };
  auto sl = [&app] { return app.ws.find("SL"); };
  ui::Browse browse(app.ui, 3, 2, 20, 77);
  browse.boxSeparators();
  browse.addColumn("Nazwa danej kadrowej", [&dk] { return Value(cell(core::STRTRAN(text(dk, "nazwa"), ";", " "))); });
  browse.addColumn("Kategoria danej", [&bk] { return Value(cell(text(bk(), "opis"))); });
  browse.addColumn("Typ", [&dk] { return Value(text(dk, "typ")); });
  browse.addColumn("Dl`ugos`c`", [&app, &dk] { return Value(PODAJ_DL(*dk, static_cast<int>(app.num("SLOWNIK_MNEMO")))); });
  // Decimals and limits mean something only for type N; other types get blanks, 13 for a limit,
  // the width of "9 999 999 999".
  auto numeric = [&dk] { return core::UPPER(text(dk, "typ")) == "N"; };
  browse.addColumn("Liczba miejsc;po kropce", [&dk, numeric] {
                 return Value(numeric() ? core::TRANSFORM(Value(num(dk, "po_kropce")), "9") : std::string(" "));
               });
  browse.addColumn("Szablon, zgodnie z kto`rym wys`wietlana;jest dana kadrowa",
               [&dk] { return Value(detail::PODAJ_S(text(dk, "szablon"))); });
  for (const char* f : {"zakres_d", "zakres_g"})
    browse.addColumn(std::string(f) == "zakres_d" ? "Zakres dolny" : "Zakres go`rny", [&dk, numeric, f] {
                   return Value(numeric() ? core::TRANSFORM(Value(num(dk, f)), "9 999 999 999") : std::string(13, ' '));
                 });
  browse.addColumn("Sl`ownikowa", [&dk] { return Value(detail::DajTakNie(flag(dk, "slownik"))); });
  browse.addColumn("Wielokrotna", [&bk] { return Value(detail::DajTakNie(flag(bk(), "wiele"))); });
  browse.addColumn("Sl`ownik", [&sl] { return Value(text(sl(), "skrot")); });
  browse.addColumn("Wys`wietlana;nazwa", [&dk, &lists] {
                 if (!flag(dk, "slownik")) return Value(std::string(7, ' '));
                 // A filled typ_sl is a position in tbl_dl counted from 1, so "2" shows "dl`uga";
                 // a number outside the list shows blanks. An empty one leaves the choice to the
                 // mnemo flag.
                 const std::string t = core::ALLTRIM(text(dk, "typ_sl"));
                 if (!t.empty()) {
                   const int k = static_cast<int>(core::VAL(t).v);
                   if (k >= 1 && k <= static_cast<int>(lists.tbl_dl.size()))
                     return Value(lists.tbl_dl[static_cast<std::size_t>(k - 1)]);
                   return Value(std::string(7, ' '));
                 }
                 return Value(flag(dk, "mnemo") ? "dl`uga" : "kro`tka");
               });
  browse.freeze = 1;
  ui::attachTable(browse, *dk);
  browse.goTop();

  ui::IncrementalSearch search;
  search.show(app.ui);
  // the forms may reopen the item tables: take DANE_KD again after each
  auto retake = [&] {
    dk = &app.ws.select("DANE_KD");
    ui::attachTable(browse, *dk);
  };
  auto go = [](auto fn) {
    return [fn](int k) {
      fn(k);
      return ui::Next::Go;
    };
  };
  std::vector<int> letters{key::Backspace};
  // Every code from 32 to 254 is taken as search text, which includes letters above the ASCII
  // range.
  for (int k = 32; k <= 254; ++k) letters.push_back(k);
  screen->keys()
      .add({key::Enter}, "Enter", "Edycja", go([&](int) {
             // The column is noted before the form runs, as it decides how much is redrawn
             // afterwards.
             const int col = browse.colPos();
             const bool changed = detail::MOD_DK(app, lists, col, app.ui.screen().cursorCol());
             retake();
             if (changed) {
               // Column 1 is the name, and a new name can change the row's place in the list, so
               // all rows are redrawn; other columns affect just this row.
               if (col == 1) browse.refreshAll();
               else browse.refreshCurrent();
             }
           }))
      .add({key::Ins}, "Ins", "Dopisanie", go([&](int) {
             const bool added = detail::DOP_DK(app, lists);
             retake();
             if (added) browse.refreshAll();
           }))
      .add({key::Del}, "Del", "Usunie`cie", go([&](int) {
             const bool gone = USUN_DK(app);
             retake();
             if (gone) browse.refreshAll();
           }))
      // the search text
      .quiet(std::move(letters), go([&](int k) {
               // Only Backspace with nothing typed falls through to the beep and the soft seek
               // below; other keys go to the search.
               if (k != key::Backspace || !search.text.empty()) {
                 search.key(browse, *dk, k);
                 return;
               }
               app.ui.console().beep();
               search.show(app.ui);
               dk->seek(Value(std::string()), dbf::SeekMode::Soft);
               // A soft seek can end past the last record, where the browse would have no row to
               // stand on.
               if (dk->eof()) dk->goBottom();
               browse.refreshAll();
             }))
      .exit({key::Esc}, "Esc", "Koniec");
  // Keeps the private variable col equal to the browse column while the screen waits for keys.
  screen->idle = [&] { app.var("col") = Value(browse.colPos()); };
  screen->run(&browse);
  // Removes the records marked as deleted, so it must come while DANE_KD is still open; dk is
  // current here because each form is followed by retake.
  dk->pack();
  screen.reset();
  app.rt.CLOSE_SET_("DANEPLAC");
  tables.close();
  detail::sharedAgain(app, station);
}

}  // namespace dictionary
