// The transfer-table editor: the table chosen in the maintenance list, its
// rows brought in line, then a grid of its rows with one column per payroll
// item field, the direction and the summing flag.
#include <algorithm>
#include <memory>

#include "calendars/statuses.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "payroll/editor.hpp"
#include "payroll/options.hpp"
#include "payroll/tables.hpp"
#include "suite/company.hpp"
#include "suite/dictionaries.hpp"
#include "suite/payroll_values.hpp"
#include "suite/record_lock.hpp"
#include "suite/scoped.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/lists.hpp"
#include "ui/screen.hpp"

namespace payroll {

using core::Value;
namespace key = term::key;

// Codes and names are parallel arrays: the index where dplac_kod equals the code picks the name
// from dplac_skrot. The code is compared with its blanks, so a one-letter code must be padded
// alike on both sides.
std::string DAJ_DP(context::App& app, std::string_view kod, int nr) {
  const std::string code = core::SUBSTR(kod, nr, 2);
  const Value* codes = app.vars.find("dplac_kod");
  const Value* names = app.vars.find("dplac_skrot");
  // A blank code, which is what KAS_WSKAZANIE stores, never reaches the search and so cannot match
  // an item whose own code is blank.
  if (codes && codes->isArray() && !core::TRIM(code).empty()) {
    const auto& k = *codes->arr();
    for (std::size_t i = 0; i < k.size(); ++i) {
      if (!k[i].isString() || k[i].str() != code) continue;
      std::string name;
      if (names && names->isArray() && i < names->arr()->size() && (*names->arr())[i].isString())
        name = (*names->arr())[i].str();
      return suite::ROWNAJ_L(core::TRIM(name), 11);
    }
  }
  return std::string(11, ' ');
}

std::string DAJ_KIER(std::string_view kierunek) { return kierunek == "K" ? "Do ZUNTA" : "Do MERVO"; }

// The flag comes from the caller but the formula mark from TRANS_KD's current row, so the area
// must stand on the row the flag was read from.
std::string DAJ_SUM(context::App& app, bool czyNiesum) {
  const dbf::Area* t = app.ws.find("TRANS_KD");
  const bool alg = t && !t->eof() && t->get("czy_alg").logical();
  return !czyNiesum && !alg ? "Tak" : "Nie";
}

namespace {

constexpr int kX = 2, kY = 2;
constexpr int kKindWidth = 16;
constexpr const char* kNoAlgorithm = "Brak mox`liwos`ci edycji pola dla danej typu ALGORYTM !";

// The current row of TRANS_KD as the editor's steps see it.
struct Row {
  context::App& app;
  dbf::Area& t;
  suite::Dictionaries dict;
  explicit Row(context::App& a, dbf::Area& area) : app(a), t(area), dict(a.rt) {}
  bool alg() const { return t.get("czy_alg").logical(); }
  bool presence() { return dict.CZY_OBEC(t.text("kod_sl")); }
  std::string kindName() {
    const std::string kod = t.text("kod_sl");
    if (alg()) {
      dbf::Area* d = app.ws.find("EW_DEF");
      if (d) {
        // The seek moves EW_DEF and changes its order; keep puts them back on return, after the
        // name has been read. A code that is not found is shown as it is.
        dbf::KeepPlace keep(*d);
        d->setOrder(1);
        if (d->seek(Value(kod))) return core::TRIM(d->text("nazwa"));
      }
      return kod;
    }
    return core::TRIM(dict.NAZWA(kod));
  }
  void message(const std::string& text) { ui::KOM3(app.ui, text, 0, 0, 4); }
  // A menu of two choices at row 10; 0 on Esc.
  int choose(int col, const char* title, const std::vector<std::string>& items) {
    ui::MenuOptions o;
    o.row = 10;
    o.col = col;
    o.title = title;
    return ui::MENU(app.ui, items, o);
  }
};

// The payroll item field of a grid column ("" for the other columns).
std::string fieldOf(int col, int ilStat) {
  // With 5 statuses, column 2 is kod_dni, 3 to 7 are kod_stat1 to kod_stat5, 8 is kod_godz and 9
  // is kod_godz1. Columns 1, 10 and 11 give "", which callers take as nothing to write.
  if (col == 2) return "kod_dni";
  if (col >= 3 && col <= ilStat + 2) return "kod_stat" + std::to_string(col - 2);
  if (col == ilStat + 3) return "kod_godz";
  if (col == ilStat + 4) return "kod_godz1";
  return {};
}

// Holds the grid for one table. run sets t_ and b_ and then gives control to the screen; the key
// handlers call edit, which relies on both being set and passes the work to the WSKAZ_ and KAS_
// functions.
class Editor {
public:
  // ilStat_ is counted from st_, as the parameter has been moved from by then. This needs st_ to
  // stay declared before ilStat_.
  Editor(context::App& app, calendars::StatusList st)
      : app_(app), st_(std::move(st)), ilStat_(static_cast<int>(st_.names.size())) {}
  void run(const std::string& idTab);

private:
  int dirCol() const { return ilStat_ + 5; }
  int sumCol() const { return ilStat_ + 6; }
  // What Enter does on a column: the kind's column takes no key
  enum class Cell { Kind, Item, Direction, Summing };
  Cell cellAt(int col) const {
    return col == 1 ? Cell::Kind : col == dirCol() ? Cell::Direction : col == sumCol() ? Cell::Summing : Cell::Item;
  }
  std::string kindName() { return Row(app_, *t_).kindName(); }
  // the keys of the column's cell; the row follows the column
  void declareKeys(ui::KeyTable& keys, Cell cell);
  // Enter, Del or the space on the current cell
  ui::Next edit(int k);

  context::App& app_;
  calendars::StatusList st_;
  int ilStat_;
  dbf::Area* t_ = nullptr;
  // Filled in the order the columns are added, so the heading of grid column col is at index col -
  // 1.
  std::vector<std::string> headings_;
  std::unique_ptr<ui::Browse> b_;
};

}  // namespace

// The labels are painted once and the values again at each idle pass. Each value is therefore
// given a fixed width, so that a shorter text wipes out the longer one before it.
void OKNO_DOL(context::App& app, int x, int y, bool labels) {
  dbf::Area* t = app.ws.find("TRANS_KD");
  if (!t) return;
  Row row(app, *t);
  ui::ScopedColourSet set(app.ui, ui::kSetDialog);
  const ui::Attr norm = app.ui.color(ui::kSetDialog, 1), bold = app.ui.color(ui::kSetDialog, 2);
  if (labels) {
    app.ui.say(x + 17, y + 2, "Czas pracy: ", norm);
    app.ui.say(x + 17, y + 42, "Rodzaj czasu pracy:", norm);
    app.ui.say(x + 18, y + 2, "Kierunek przesyl`u:", norm);
    app.ui.say(x + 18, y + 32, "Czy sumowac` do dziennego czasu pracy?", norm);
  }
  const bool empty = t->eof();
  app.ui.say(x + 17, y + 14, core::padRightDisplay(empty ? "" : row.kindName(), 26), bold);
  const std::string category = empty ? "" : row.alg() ? "ALGORYTM" : row.presence() ? "Obecnos`c`" : "Nieobecnos`c`";
  app.ui.say(x + 17, y + 62, suite::ROWNAJ_L(category, 11), bold);
  app.ui.say(x + 18, y + 21, empty ? std::string(8, ' ') : DAJ_KIER(t->text("kierunek")), bold);
  // A formula row shows blanks here, while the grid's own column shows "Nie" for it through
  // DAJ_SUM.
  app.ui.say(x + 18, y + 70, empty || row.alg() ? std::string(3, ' ') : DAJ_SUM(app, t->get("czy_niesum").logical()),
             bold);
}

void WSKAZ_DP(context::App& app, int col, const std::string& heading, int ilStat) {
  dbf::Area* t = app.ws.find("TRANS_KD");
  if (!t || t->eof()) return;
  Row row(app, *t);
  // Only the status columns depend on the kind: formula and presence rows are refused there,
  // before a window opens. The days and hours columns take an item for every kind.
  if (col >= 3 && col <= ilStat + 2) {
    if (row.alg()) return row.message(kNoAlgorithm);
    if (row.presence()) return row.message("Brak mox`liwos`ci edycji pola dla obecnos`ci !");
  }
  const std::string field = fieldOf(col, ilStat);
  if (field.empty()) return;
  ui::ScopedWindow w(app.ui, ui::kStyleFrame, 2, 1, 4, 78, "", ui::kSetDialog);
  {
    ui::ScopedColourSet set(app.ui, ui::kSetDialog);
    const ui::Attr norm = app.ui.color(ui::kSetDialog, 1), bold = app.ui.color(ui::kSetDialog, 2);
    std::string shown = heading;
    for (char& c : shown)
      if (c == ';') c = ' ';
    shown = "\"" + shown + "\"";
    app.ui.say(3, 2, "Dana pl`acowa: ", norm);
    app.ui.say(3, 16, shown, bold);
    // Measured in display columns, not bytes, since the two can differ for Polish letters. The
    // heading Godziny is 9 wide with its quotes, so the label starts at 16 + 9 + 2 = 27 and the
    // kind at 39, after the label's 12 columns.
    const int at = 16 + static_cast<int>(core::displayWidth(shown)) + 2;
    app.ui.say(3, at, "Czas pracy: ", norm);
    app.ui.say(3, at + 12, row.kindName(), bold);
  }
  suite::PayrollValues pay(app.rt);
  const int nr = pay.SEL_SKL(7);
  // Leaving the list without a choice keeps the row's present item.
  if (nr == 0) return;
  const Value* codes = app.vars.find("dplac_kod");
  // nr counts from 1 and the array from 0. The bound is checked because the number comes from the
  // list and the code from a separately held array.
  if (!codes || !codes->isArray() || static_cast<std::size_t>(nr) > codes->arr()->size()) return;
  t->put(field, (*codes->arr())[static_cast<std::size_t>(nr - 1)]);
  t->commit();
}

void WSKAZ_KIER(context::App& app, int tryb) {
  dbf::Area* t = app.ws.find("TRANS_KD");
  if (!t || t->eof()) return;
  Row row(app, *t);
  if (row.alg()) return row.message(kNoAlgorithm);
  if (!row.presence()) return row.message("Brak mox`liwos`ci edycji pola dla nieobecnos`ci !");
  // Anything but "K" counts as "P", as in DAJ_KIER, so toggling an empty direction gives "K". This
  // value stands unless the menu replaces it.
  std::string value = t->text("kierunek") == "K" ? "P" : "K";
  if (tryb == 1) {
    const int c = row.choose(30, "Wybierz kierunek", {"Przesyl` z ZUNTA do MERVO", "Wczytanie z MERVO do ZUNTA"});
    if (c == 0) return;
    value = c == 1 ? "P" : "K";
  }
  t->put("kierunek", Value(value));
  t->commit();
}

void WSKAZ_SUM(context::App& app, int tryb) {
  dbf::Area* t = app.ws.find("TRANS_KD");
  if (!t || t->eof()) return;
  Row row(app, *t);
  if (row.alg()) return row.message(kNoAlgorithm);
  // The field says "do not sum", the reverse of what the operator sees: "Tak", choice 1, stores
  // false and "Nie", choice 2, stores true. Unlike the direction, it can be changed for absences
  // too.
  bool niesum = !t->get("czy_niesum").logical();
  if (tryb == 1) {
    const int c = row.choose(62, "Wybierz", {"Tak", "Nie"});
    if (c == 0) return;
    niesum = c == 2;
  }
  t->put("czy_niesum", Value(niesum));
  t->commit();
}

// The kind of the row is not looked at, so an item can be cleared even where WSKAZ_DP would refuse
// to set one. On the direction and summing columns fieldOf gives "" and nothing is written.
void KAS_WSKAZANIE(context::App& app, int col, int ilStat) {
  dbf::Area* t = app.ws.find("TRANS_KD");
  const std::string field = fieldOf(col, ilStat);
  if (!t || t->eof() || field.empty()) return;
  t->put(field, Value(std::string("  ")));
  t->commit();
}

namespace {

void Editor::declareKeys(ui::KeyTable& keys, Cell cell) {
  // Starting from an empty table drops the keys of the previous cell; adding to the old one would
  // leave its descriptions behind.
  keys = ui::KeyTable();
  auto act = [this](int k) { return edit(k); };
  switch (cell) {
    // The keys stay bound here but end in edit, which returns at once for column 1.
    case Cell::Kind: keys.quiet({key::Enter, key::Del, ' '}, act); break;
    case Cell::Item:
      keys.add({key::Enter}, "Enter", "wskazanie danej pl`acowej", act)
          .add({key::Del}, "Del", "kasuj wskazanie", act)
          .quiet({' '}, act);
      break;
    case Cell::Direction:
    case Cell::Summing:
      keys.add({key::Enter}, "Enter", cell == Cell::Direction ? "wybo`r kierunku" : "wybo`r sumowania", act)
          .add({' '}, "Spacja", "zmiana", act)
          .quiet({key::Del}, act);
      break;
  }
  keys.exit({key::Esc, key::CtrlW}, "Esc/Ctrl_W", "koniec");
}

ui::Next Editor::edit(int k) {
  const int col = b_->colPos();
  if (t_->eof() || col == 1) return ui::Next::Go;
  if (k == ' ' && col != dirCol() && col != sumCol()) return ui::Next::Go;
  // The steps called below do not lock, so the lock is taken here and lasts until return,
  // including the time a menu or the payroll list is open. Without it nothing is changed.
  suite::RecordLock lock(*t_, t_->recno(), app_.ui);
  if (!lock.held()) return ui::Next::Go;
  if (k == ' ') {
    // The space was turned away above for other columns, so what is not the direction is the
    // summing flag.
    col == dirCol() ? WSKAZ_KIER(app_, 2) : WSKAZ_SUM(app_, 2);
  } else if (k == key::Del) {
    KAS_WSKAZANIE(app_, col, ilStat_);
  } else if (col == dirCol()) {
    WSKAZ_KIER(app_, 1);
  } else if (col == sumCol()) {
    WSKAZ_SUM(app_, 1);
  } else {
    WSKAZ_DP(app_, col, headings_[static_cast<std::size_t>(col - 1)], ilStat_);
  }
  b_->refreshCurrent();
  return ui::Next::Go;
}

void Editor::run(const std::string& idTab) {
  t_ = app_.ws.find("TRANS_KD");
  t_->setOrder(kBySymbolKind);
  // Both ends of the scope are the table's row symbol, so the grid meets this table's rows only.
  // The guard below clears the scope on every way out, also when an error is thrown.
  t_->setScope(Value(idTab), Value(idTab));
  struct ClearScope {
    dbf::Area* t;
    ~ClearScope() { t->clearScope(); }
  } clearScope{t_};
  // The result is not used: when the semaphore is held elsewhere, the grid opens on the rows as
  // they are.
  bringInLine(app_, idTab, [this](char, const std::string& skrot) {
    return ui::DECYZJA(app_.ui, false, "Czy wykasowac` pozycje` tego sl`ownika ?", 0, 0,
                       {"Sl`ownika: " + skrot + " nie ma na lis`cie sl`owniko`w nieobecnos`ci."});
  });
  app_.ws.select(t_->number());
  t_->goTop();
  ui::Screen screen(app_.ui);
  screen.useColours(ui::kSetPane);
  screen.openWindow(ui::kStyleTitled, 0, 0, 22, 79, "Edycja tabeli przesyl`o`w", ui::kSetFull);
  screen.openWindow(ui::kStyleFrame, kX, kY, kX + 16, 79 - kY, "", ui::kSetPane);
  // The panel covers rows 18 to 21 and shares row 18 with the bottom of the grid's frame; OKNO_DOL
  // writes on rows 19 and 20 inside it.
  screen.openWindow(ui::kStyleFrame, kX + 16, kY, kX + 19, 79 - kY, "", ui::kSetDialog);
  // the panel's top line closes the grid: joined at both ends
  const term::Attr frame = app_.ui.color(ui::kSetDialog, 3);
  app_.ui.say(kX + 16, kY, ui::UNICHR(195), frame);
  app_.ui.say(kX + 16, 79 - kY, ui::UNICHR(180), frame);
  app_.ui.say(22, 2, " Spacja-zmiana (kierunek, sumowanie) ", app_.ui.color(ui::kSetFull, 3));
  b_ = std::make_unique<ui::Browse>(app_.ui, kX + 1, kY + 2, kX + 14, 77 - kY);
  ui::attachTable(*b_, *t_);
  b_->boxSeparators();
  // a column is as wide as its widest heading line at least
  auto column = [&](std::string heading, int width, std::function<Value()> block) {
    // Copied before the heading is moved into the column below, since WSKAZ_DP needs its text
    // later.
    headings_.push_back(heading);
    for (std::size_t from = 0; from <= heading.size();) {
      // Without a further ";" the search gives npos, cut to the size, and from then passes the end
      // and stops the loop. For "Godziny" to is 7 and from becomes 8; the width stays 11.
      const std::size_t to = std::min(heading.find(';', from), heading.size());
      width = std::max(width, static_cast<int>(core::displayWidth(core::TRIM(heading.substr(from, to - from)))));
      from = to + 1;
    }
    ui::Column c;
    c.heading = std::move(heading);
    c.width = width;
    c.block = std::move(block);
    b_->addColumn(std::move(c));
  };
  // The field name is captured by value and the row is read when the block runs, so one block
  // serves whichever row is being drawn.
  auto item = [this](std::string field) { return [this, field] { return Value(DAJ_DP(app_, t_->text(field), 1)); }; };
  // The order of these calls sets the column numbers that fieldOf, dirCol and sumCol count on.
  // With 5 statuses there are 11 columns, the direction being 10 and the summing flag 11. A column
  // added or moved here must be matched there.
  column("Rodzaj;czasu pracy  ", kKindWidth,
         [this] { return Value(core::padRightDisplay(t_->eof() ? "" : kindName(), kKindWidth)); });
  column("Dni;czasu pracy;l`a`cznie", 11, item("kod_dni"));
  for (int n = 1; n <= ilStat_; ++n)
    column("Dni;wg statusu:;" + core::UPPER(core::LEFT(st_.names[static_cast<std::size_t>(n - 1)], 11)), 11,
           item("kod_stat" + std::to_string(n)));
  column("Godziny", 11, item("kod_godz"));
  column("Godziny zalegl`e", 11, item("kod_godz1"));
  column("Kierunek;przesyl`u", 9, [this] { return Value(DAJ_KIER(t_->text("kierunek"))); });
  column("Czy sumowac`;do dziennego;czasu pracy", 15,
         [this] { return Value(DAJ_SUM(app_, t_->get("czy_niesum").logical())); });
  b_->freeze = 1;
  OKNO_DOL(app_, kX, kY, true);
  Cell keysOf = cellAt(b_->colPos());
  declareKeys(screen.keys(), keysOf);
  // Every visible row is read again at each key, so that another
  // workstation's change shows on every row, not only on the current one.
  screen.afterKey = [this] {
    app_.ws.select(t_->number());
    b_->refreshAll();
  };
  screen.idle = [this, &screen, &keysOf] {
    // The keys are declared again only when the sort of cell changes, so moving between two item
    // columns leaves the status line alone.
    if (cellAt(b_->colPos()) != keysOf) {
      keysOf = cellAt(b_->colPos());
      declareKeys(screen.keys(), keysOf);
      screen.showStatus();
    }
    OKNO_DOL(app_, kX, kY, false);
  };
  screen.run(b_.get());
  // b_ is a member and would outlive the screen and the scope, so the grid is dropped while both
  // still exist.
  b_.reset();
}

}  // namespace

// The checks run from the cheapest on: rights and the status list need no table, then the set is
// opened and KODY_NO must have a record. Only then is a table chosen and edited.
void ED_PRZESYL(context::App& app) {
  if (app.rt.BLOKADA(3)) return;
  calendars::StatusList st = calendars::ZCZYT_STAT(app.text("wz_stat"));
  if (st.names.empty()) {
    ui::KOM3(app.ui, "Liczba statuso` nieobecnos`ci ro`wna zero !", 0, 0, 3);
    return;
  }
  // Declared before the table set, so it is destroyed after it and puts the places back once the
  // set is gone.
  dbf::KeepPlace keep(app.ws);
  suite::TableSet set(app.rt, "DANEPLAC | SLOWNIK | EW_DEF | KODY_NO | TRANS_KD", "SSSSS");
  if (!set) return;
  dbf::Area* kody = app.ws.find("KODY_NO");
  kody->goTop();
  if (kody->eof()) {
    ui::KOM3(app.ui, "Nalex`y wskazac` sl`owniki nieobecnos`ci !");
    return;
  }
  // Loads the item codes and names that DAJ_DP and WSKAZ_DP look up. It has to come before the
  // grid, whose item columns would otherwise have no names to show.
  suite::PayrollValues(app.rt).DANEPLAC(1);
  const std::string idTab = WYB_TABELI(app, true);
  if (idTab.empty()) return;
  Editor(app, std::move(st)).run(idTab);
}

}  // namespace payroll
