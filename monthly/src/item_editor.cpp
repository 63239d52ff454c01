/*
 * Lets the user maintain the item definitions of the monthly records in a list with a details
 * pane, and offers the choice of a dictionary word on its own. run opens the tables, builds the
 * list and hands each key to an action that edits, adds or deletes; the same actions can be
 * reached by name through the slot. An item's definition and its print-layout records share one
 * code and are created and deleted together. The value tables are brought in line with the items
 * when the editor is left, but for a deletion at once, before the definition goes.
 */
#include <exception>
#include <memory>

#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "monthly/records.hpp"
#include "screens.hpp"
#include "suite/company.hpp"
#include "suite/dictionaries.hpp"
#include "suite/record_lock.hpp"
#include "suite/scoped.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/screen.hpp"
#include "ui/list_keys.hpp"
#include "ui/lists.hpp"
#include "ui/read.hpp"
#include "ui/tbrowse.hpp"

namespace monthly {

using core::Value;
namespace key = term::key;

namespace {

constexpr int kPaneRow = 11, kPaneCol = 1;  // xk, y
constexpr const char* kRestructuring = "konfiguracja bazy ewidencji miesie`cznej.";
// The order is fixed: showDetails, the saved values and the form address these fields by index, so
// 2 is f_mies and 6 is f_rokmie in all of them.
constexpr const char* kLayout[] = {"n_mies", "kol_mies", "f_mies", "kol_rok", "n_rokmie", "kol_rokmie", "f_rokmie"};

// One print-layout record held for the form: its place, lock and values as loaded.
struct Layout {
  // Zero means that no record is held; loadLayout sets it only once the lock is gained.
  std::uint32_t rec = 0;
  std::unique_ptr<suite::RecordLock> lock;
  std::vector<Value> saved;
  bool loaded() const { return rec != 0; }
};

class ItemEditor : public OpenItemEditor {
public:
  ItemEditor(context::App& app, const std::string& kind) : app_(app), kind_(kind) {}
  void run(ItemEditorSlot* slot);

  // the editor's steps by name
  int userFunction(int mode, int column) override;
  void chooseWord() override;
  void editItem() override { form(); }

private:
  bool showDetails();
  void declareKeys(ui::KeyTable& keys);
  bool dispatch(int k);
  void enter();
  void insert();
  bool remove();
  // ED_GETY; false when the second read ended with Esc.
  bool form();
  bool loadLayout(Layout& l, char which);
  void restoreLayout(Layout& l);
  std::vector<Item> items() { return readItems(*def_, kByCode); }
  bool leave();
  // Rows and columns count from the pane's corner: say(1, 8, ...) prints at screen row 12, column
  // 9.
  void say(int r, int c, const std::string& text, bool bold = false) {
    app_.ui.say(kPaneRow + r, kPaneCol + c, text, app_.ui.color(ui::kSetDialog, bold ? 2 : 1));
  }

  context::App& app_;
  std::string kind_;
  dbf::Area* def_ = nullptr;
  dbf::Area* lay_ = nullptr;
  std::unique_ptr<ui::Browse> b_;
};

// Paints the pane for the item where the definition table stands and returns false when there is
// none. Both layout blocks are blanked first, so an item with fewer layout records does not go on
// showing the values of the one before.
bool ItemEditor::showDetails() {
  const int w[] = {10, 3, 10, 3, 2, 3, 10};
  const int col[] = {30, 51, 63, 51, 36, 51, 63};
  const int rowOf[] = {0, 0, 0, 1, 2, 2, 2};
  for (int r : {4, 7})
    for (int i = 0; i < 7; ++i) say(r + rowOf[i], col[i], std::string(static_cast<std::size_t>(w[i]), ' '), true);
  if (def_->eof()) return false;
  say(1, 8, suite::ROWNAJ_L(def_->text("nazwa"), 30), true);
  say(1, 74, def_->get("czy_all").logical() ? "T" : "N", true);
  say(2, 11, core::PADR(def_->text("algorytm"), 60), true);
  say(3, 41, def_->get("czy_dziu").logical() ? "T" : "N", true);
  say(3, 71, core::STR(def_->number("kolej"), 2), true);
  dbf::KeepPlace keep(*lay_);
  lay_->setOrder(1);
  const std::string kod = def_->text("kod");
  if (!lay_->seek(Value(kod))) return true;
  // The first record of the code fills the block at row 4, the second the block at row 7. rowOf
  // shifts fields within a block: field 3 lands on row 5 or 8, fields 4 to 6 on row 6 or 9.
  for (int r : {4, 7}) {
    if (lay_->eof() || lay_->text("kod") != kod) break;
    for (int i = 0; i < 7; ++i) {
      const Value v = lay_->get(kLayout[i]);
      std::string t = v.isNumber() ? core::STR(v.num(), 3) : v.str();
      if (i == 4) t = core::PADR(core::TRIM(t), 2);
      say(r + rowOf[i], col[i], t, true);
    }
    lay_->skip();
  }
  return true;
}

// Takes the record where the layout table stands, so the caller has to seek or skip first. With
// another code or kind, or without the lock, the Layout stays unloaded and the form leaves its
// fields out. The values are saved after locking, so they are what the record held when the edit
// began.
bool ItemEditor::loadLayout(Layout& l, char which) {
  if (lay_->eof() || lay_->text("kod") != def_->text("kod") || lay_->text("czy_dzien") != std::string(1, which))
    return false;
  auto lock = std::make_unique<suite::RecordLock>(*lay_, lay_->recno());
  if (!lock->held()) return false;
  l.rec = lay_->recno();
  l.lock = std::move(lock);
  l.saved.clear();
  for (const char* f : kLayout) l.saved.push_back(lay_->get(f));
  return true;
}

// Writes back all seven fields, changed or not, because the form's accessors commit each value as
// it is set.
void ItemEditor::restoreLayout(Layout& l) {
  if (!l.loaded()) return;
  lay_->goTo(l.rec);
  for (std::size_t i = 0; i < 7; ++i) lay_->put(kLayout[i], l.saved[i]);
  lay_->commit();
}

// Name, algorithm, order number and layout fields are written straight to the tables, so giving up
// means writing the saved values back. The two T/N answers stay in local values and reach the
// record only when the edit is accepted. The days record is read first; the hours record is
// expected right after it, one skip further in code order.
bool ItemEditor::form() {
  // the form's own keys on the status row while it reads
  ui::Screen screen(app_.ui);
  screen.useColours(ui::kSetDialog);
  screen.keys()
      .add({key::Enter}, "Enter", "potwierdzenie", [](int) { return ui::Next::Go; })
      .exit({key::Esc}, "Esc", "rezygnacja");
  screen.showStatus();
  const Value savedName = def_->get("nazwa"), savedAlg = def_->get("algorytm"), savedKolej = def_->get("kolej");
  Value czyAll(def_->get("czy_all").logical() ? "T" : "N"), czyD(def_->get("czy_dziu").logical() ? "T" : "N");
  const std::uint32_t item = def_->recno();
  auto field = [&](const char* name, int r, int c, const char* pic) {
    return ui::Get::accessor(
        core::UPPER(name), [this, name] { return def_->get(name); },
        [this, name, item](const Value& v) {
          // Returns to the edited record first, so the value lands there wherever the table has
          // been moved meanwhile.
          def_->goTo(item);
          def_->put(name, v);
          def_->commit();
        },
        kPaneRow + r, kPaneCol + c, pic);
  };
  auto yesNo = [](Value& v, const char* name, int r, int c) {
    ui::Get g = ui::Get::accessor(name, [&v] { return v; }, [&v](const Value& x) { v = x; }, kPaneRow + r, kPaneCol + c, "!");
    // Only capital T and N pass; the end of the form compares with "T" to get the logical value.
    g.valid = ui::Check(std::function<bool()>([&v] { return v.isString() && (v.str() == "T" || v.str() == "N"); }));
    g.valid.refusal = ui::kYesNoRefusal;
    return g;
  };
  auto layoutField = [&](Layout& l, int i, int r, int c, const char* pic) {
    const char* name = kLayout[i];
    return ui::Get::accessor(
        core::UPPER(name),
        [this, &l, name] {
          dbf::KeepPlace keep(*lay_);
          lay_->goTo(l.rec);
          return lay_->get(name);
        },
        [this, &l, name](const Value& v) {
          lay_->goTo(l.rec);
          lay_->put(name, v);
          lay_->commit();
        },
        kPaneRow + r, kPaneCol + c, pic);
  };
  auto layoutValue = [this](Layout& l, const char* name) {
    dbf::KeepPlace keep(*lay_);
    lay_->goTo(l.rec);
    return lay_->get(name);
  };
  auto problem = [this](const std::optional<std::vector<std::string>>& p, double time) {
    if (p) app_.message(*p, time);
    return !p;
  };
  auto checked = [&](ui::Get g, Layout& l, std::function<bool()> ok) {
    (void)l;
    g.valid = ui::Check(std::move(ok));
    return g;
  };

  // The layout accessors refer to these two objects, so they must outlive both reads. They also
  // keep the record locks until the form returns, which covers the restoring after Esc.
  Layout days, hours;
  lay_->setOrder(1);
  lay_->seek(Value(def_->text("kod")));
  const bool found = !lay_->eof() && lay_->text("kod") == def_->text("kod");
  loadLayout(days, 'T');
  // first read: the item and its days record
  ui::GetList first;
  first.push_back(field("nazwa", 1, 8, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"));
  first.push_back(yesNo(czyAll, "_CZY_ALL", 1, 74));
  first.push_back(field("algorytm", 2, 11, std::string(60, 'X').c_str()));
  first.push_back(yesNo(czyD, "_CZY_D", 3, 41));
  {
    ui::Get g = field("kolej", 3, 71, "99");
    g.valid = ui::Check(std::function<bool()>([this] { return def_->number("kolej") >= 0; }));
    first.push_back(std::move(g));
  }
  if (days.loaded()) {
    first.push_back(layoutField(days, 0, 4, 30, "XXXXXXXXXX"));
    first.push_back(layoutField(days, 1, 4, 51, "999"));
    first.push_back(checked(layoutField(days, 2, 4, 63, "XXXXXXXXXX"), days, [&] {
      return problem(formatProblem(layoutValue(days, "f_mies").str(), layoutValue(days, "kol_mies").num()), 4);
    }));
    first.push_back(layoutField(days, 3, 5, 51, "999"));
    first.push_back(layoutField(days, 4, 6, 36, "XX"));
    first.push_back(layoutField(days, 5, 6, 51, "999"));
    first.push_back(checked(layoutField(days, 6, 6, 63, "XXXXXXXXXX"), days, [&] {
      return problem(formatProblem(layoutValue(days, "f_rokmie").str(), layoutValue(days, "kol_rokmie").num()), 4);
    }));
  }
  {
    // Esc in the first read goes on to the hours fields when the item has
    // them; only Esc there gives the edit up, and the row says so
    dbf::KeepPlace keep(*lay_);
    lay_->skip();
    const bool hoursNext = days.loaded() && !lay_->eof() && lay_->text("kod") == def_->text("kod") &&
                           lay_->text("czy_dzien") == "N";
    ui::Screen onward(app_.ui);
    if (hoursNext) {
      onward.keys()
          .add({key::Enter}, "Enter", "potwierdzenie", [](int) { return ui::Next::Go; })
          .exit({key::Esc}, "Esc", "przejs`cie do godzin");
      onward.showStatus();
    } else {
      onward.keys() = screen.keys();
    }
    ui::READMODAL(app_.reader, first);
  }
  bool daysHeading = false;
  if (found) {
    lay_->setOrder(1);
    lay_->seek(Value(def_->text("kod")));
    // Taken after the first read, so that the hours heading is judged against the days heading as
    // just typed.
    daysHeading = !core::TRIM(lay_->text("n_rokmie")).empty();
    lay_->skip();
    loadLayout(hours, 'N');
  }
  bool esc = false;
  // With an hours record, the loop ends on Esc or once heading and format both pass. Without one
  // there is no second read: the last key is then still that of the first read, so Esc there
  // cancels the edit.
  for (;;) {
    if (hours.loaded()) {
      ui::GetList second;
      second.push_back(layoutField(hours, 0, 7, 30, "XXXXXXXXXX"));
      second.push_back(layoutField(hours, 1, 7, 51, "999"));
      second.push_back(checked(layoutField(hours, 2, 7, 63, "XXXXXXXXXX"), hours, [&] {
        return problem(formatProblem(layoutValue(hours, "f_mies").str(), layoutValue(hours, "kol_mies").num()), 4);
      }));
      second.push_back(layoutField(hours, 3, 8, 51, "999"));
      second.push_back(checked(layoutField(hours, 4, 9, 36, "XX"), hours, [&] {
        return problem(headingProblem(daysHeading, layoutValue(hours, "n_rokmie").str()), 5);
      }));
      second.push_back(layoutField(hours, 5, 9, 51, "999"));
      second.push_back(checked(layoutField(hours, 6, 9, 63, "XXXXXXXXXX"), hours, [&] {
        return problem(hoursFormatProblem(layoutValue(hours, "f_rokmie").str(), layoutValue(hours, "kol_rokmie").num(),
                                          layoutValue(hours, "n_rokmie").str()),
                       4);
      }));
      ui::READMODAL(app_.reader, second);
    }
    if (app_.ui.console().lastKey() == key::Esc) {
      esc = true;
      break;
    }
    if (!hours.loaded()) break;
    const std::string heading = layoutValue(hours, "n_rokmie").str();
    // Checked once more on the final values: the format is judged together with the heading, and
    // the heading can be changed after the format field was accepted.
    if (!problem(headingProblem(daysHeading, heading), 5)) continue;
    if (!problem(hoursFormatProblem(layoutValue(hours, "f_rokmie").str(), layoutValue(hours, "kol_rokmie").num(), heading), 4))
      continue;
    break;
  }
  def_->goTo(item);
  if (esc) {
    restoreLayout(hours);
    restoreLayout(days);
    def_->goTo(item);
    def_->put("nazwa", savedName);
    def_->put("algorytm", savedAlg);
    def_->put("kolej", savedKolej);
    def_->commit();
  } else {
    def_->put("czy_dziu", Value(czyD.isString() && czyD.str() == "T"));
    def_->put("czy_all", Value(czyAll.isString() && czyAll.str() == "T"));
    def_->commit();
  }
  app_.ui.console().clearKeyboard();
  return !esc;
}

// Choice 1 clears the item's dictionary word, choice 2 stores a picked one; any other way out of
// the menu leaves the record as it was.
void ItemEditor::chooseWord() {
  static const std::vector<std::string> choices{"Brak sl`ownika", "Wskazanie pozycji sl`ownika"};
  ui::MenuOptions o;
  o.row = 10;
  o.col = 30;
  o.title = "Wybierz rodzaj";
  const int c = ui::MENU(app_.ui, choices, o);
  if (c == 1) {
    def_->put("kod_sl", Value("   "));
    def_->commit();
  } else if (c == 2) {
    suite::Dictionaries dict(app_.rt);
    ui::KeepStatus status(app_.ui);  // the editor's keys again after the choice
    const std::string word = WYB_SL(app_, core::TRIM(dict.SKROT(def_->text("kod_sl"))));
    if (core::TRIM(word).empty() || app_.ui.console().lastKey() == key::Esc) return;
    def_->put("kod_sl", Value(word));
    // Only a blank name is filled from the dictionary; a name already given stays.
    if (core::TRIM(def_->text("nazwa")).empty()) def_->put("nazwa", Value(dict.NAZWA(word)));
    def_->commit();
  }
}

// Column 3 shows the dictionary word and opens its choice, the other columns open the form. The
// lock is a local object, so it is held until the edit is over; without it nothing opens.
void ItemEditor::enter() {
  suite::RecordLock lock(*def_, def_->recno(), app_.ui);
  if (!lock.held()) return;
  if (b_->colPos() == 3)
    chooseWord();
  else
    form();
}

// The form edits stored records, so the item and its layout records are created before it opens
// and deleted again when it is given up. The value tables are not touched here, which means that a
// cancelled item needs no undoing there; leave adds what is needed.
void ItemEditor::insert() {
  const std::optional<std::string> kod = DAJ_KOD(*def_);
  if (!kod) {
    app_.message(kNoFreeCode, 4);
    return;
  }
  try {
    def_->appendBlank();
  } catch (const core::Error&) {
    return;
  }
  def_->put("kod", Value(*kod));
  def_->commit();
  const std::uint32_t rec = def_->recno();
  addLayoutRecords(*lay_, *kod, app_.text("wz_pict"), true);
  // the new code is the highest: the last row, with the rows before it in view
  b_->goBottom();
  if (def_->recno() != rec) {
    def_->goTo(rec);
    b_->refreshAll();
  }
  // The browse paints in steps; they are run to the end here so that the new row is on the screen
  // before the form opens.
  while (!b_->stabilize()) {
  }
  showDetails();
  if (!form()) {
    deleteLayoutRecords(*lay_, *kod);
    def_->goTo(rec);
    def_->deleteRecord();
    def_->commit();
    b_->goTop();
    return;
  }
  b_->refreshAll();
}

// Returns false only when the deletion has emptied the list, which ends the editor. A declined
// question, a code still in use or a failed drop returns true and keeps the item.
bool ItemEditor::remove() {
  if (def_->eof()) return true;
  if (!ui::DECYZJA(app_.ui, true, "Czy wykasowac` wskazana` dana` ?")) return true;
  const std::string kod = def_->text("kod");
  // A code that is still named blocks the deletion, since a formula whose reference has no value
  // evaluates to an "unknown item" error.
  if (const auto by = formulaNaming(*def_, kod)) {
    app_.message(cannotDeleteText(kod, *by), 5);
    return true;
  }
  const std::uint32_t rec = def_->recno();
  // the fields first: a failed drop keeps the item, so its code is not given out again
  SyncResult r;
  {
    ui::WaitBox wait(app_.ui, kRestructuring);
    // The first character of the code is left off: "A07" is passed as "07".
    r = syncValueTables(app_.rt, items(), kod.substr(1, 2), true);
    // The word choice looks this table up by name, so it is opened again if it is no longer open
    // after the restructuring.
    if (!app_.ws.find("KODY_NO")) app_.rt.OPEN_SET_("KODY_NO", "S");
  }
  app_.ws.select("EW_DEF");
  if (!r.ok) return true;
  deleteLayoutRecords(*lay_, kod);
  // The steps above may have left the table on another record, so the one to delete is looked up
  // by its number.
  def_->goTo(rec);
  def_->deleteRecord();
  def_->commit();
  def_->goTop();
  if (def_->eof()) return false;
  b_->refreshAll();
  return true;
}

// Returns false, which the exit key's action turns into Stop. run also calls it when the console
// closes.
bool ItemEditor::leave() {
  ui::WaitBox wait(app_.ui, kRestructuring);
  syncValueTables(app_.rt, items());
  return false;
}

// Both the running list and dispatch take their keys from here, so a key does the same whether
// pressed in the list or run by name. The helper redraws the list after each action and turns its
// false into Stop.
void ItemEditor::declareKeys(ui::KeyTable& keys) {
  auto then = [this](auto fn) {
    return [this, fn](int) {
      const bool more = fn();
      b_->refreshAll();
      return more ? ui::Next::Go : ui::Next::Stop;
    };
  };
  keys.add({key::Enter}, "Enter", "Edycja", then([this] {
        enter();
        return true;
      }))
      .add({key::Ins}, "Ins", "Dodanie nowej pozycji", then([this] {
        insert();
        return true;
      }))
      // the last item deleted ends the editor
      .add({key::Del}, "Del", "Kasowanie", then([this] { return remove(); }))
      // the browse's moves (Ctrl+End is Ctrl+W: the way out)
      .quiet({key::Down, key::Up, key::PgDn, key::PgUp, key::CtrlPgUp, key::CtrlPgDn, key::Right, key::Left, key::Home,
              key::End, key::CtrlHome, key::CtrlLeft, key::CtrlRight},
             [this](int k) {
               b_->applyKey(k);
               return ui::Next::Go;
             })
      .exit({key::Esc, key::CtrlW}, "Esc/Ctrl_W", "Wyjs`cie", [this](int) { return leave() ? ui::Next::Go : ui::Next::Stop; });
}

// A key as the list's own key table runs it (for the functions called by
// name); false when the editor is to end.
bool ItemEditor::dispatch(int k) {
  ui::KeyTable keys;
  declareKeys(keys);
  const ui::ScreenKey* e = keys.find(k);
  if (!e) return true;
  const ui::Next n = e->action ? e->action(k) : ui::Next::Stop;
  return n == ui::Next::Go;
}

// The list's keys as its user function sees them: the last key decides.
int ItemEditor::userFunction(int mode, int) {
  // There is no list before run has built it or after it has released it; 0 then tells the caller
  // to end.
  if (!b_) return 0;
  const int k = app_.ui.console().lastKey();
  showDetails();
  int result = 1;
  // Mode 4 runs Enter, Ins, Del and Esc, mode 0 only Ctrl+W; otherwise the details are repainted
  // and 1 is returned. A key that was run gives 2 for a redraw, or 0 when its action ends the
  // editor.
  if (mode == 4 && (k == key::Enter || k == key::Ins || k == key::Del || k == key::Esc))
    result = dispatch(k) ? 2 : 0;
  else if (mode == 0 && k == key::CtrlW)
    result = dispatch(k) ? 2 : 0;
  app_.ws.select("EW_DEF");
  return result;
}

// Returns without opening a window when BLOKADA(3) is true or the tables cannot be opened. def_
// and lay_ point into the table set, so they may be used only while that local object lives.
void ItemEditor::run(ItemEditorSlot* slot) {
  if (app_.rt.BLOKADA(3)) return;
  const std::string values = valuesTable(kind_);
  suite::TableSet set(app_.rt, "SLOWNIK | EW_DEF_P | EW_DEF | " + values + " | KODY_NO", "SSEES");
  if (!set) return;
  def_ = app_.ws.find("EW_DEF");
  lay_ = app_.ws.find("EW_DEF_P");
  def_->setOrder(kByCode);
  ui::Screen screen(app_.ui);
  declareKeys(screen.keys());
  screen.openWindow(ui::kStyleDialog, 0, 0, 22, 79, "Definicja bazy ewidencji miesie`cznej", ui::kSetFull);
  screen.openWindow(ui::kStyleFrame, 11, 1, 21, 78, "", ui::kSetDialog);
  {
    screen.useColours(ui::kSetDialog);
    say(1, 1, "Nazwa:");
    say(1, 39, "Czy dni kalendarzowe nieobecnos`ci?");
    say(2, 1, "Algorytm:");
    say(3, 1, "Czy naliczac` dni na podstawie godzin ?");
    say(3, 45, "Kolejnos`c` podczas edycji:");
    const char* left[] = {"Mies.karta. DNI    - Skro`t: ", "Rocz.karta. DNI", "Mies.roczna karta. DNI - Skro`t: ",
                          "Mies.karta.GODZINY - Skro`t: ", "Rocz.karta.GODZINY", "Mies.roczna karta.GODZINY - Skro`t: "};
    for (int r = 4; r <= 9; ++r) {
      say(r, 1, left[r - 4]);
      say(r, 41, "Kolejnos`c`: ");
      // Rows 5 and 8 hold kol_rok alone, so they get no format label.
      if (r != 5 && r != 8) say(r, 55, "Format: ");
    }
  }
  screen.openWindow(ui::kStyleFrame, 2, 1, 11, 78, "", ui::kSetPane);
  screen.useColours(ui::kSetPane);
  LADUJ_EW_P(*def_, *lay_, app_.text("wz_pict"));
  b_ = std::make_unique<ui::Browse>(app_.ui, 3, 2, 10, 77);
  ui::attachTable(*b_, *def_);
  b_->headSep = ui::kBoxHeadSep;
  dbf::Area& d = *def_;
  context::App& app = app_;
  b_->addColumn({"Kod", [&d] { return Value(d.text("kod")); }, 3, "", {}, "", ""});
  b_->addColumn({"Nazwa czasu rozliczeniowego", [&d] { return Value(core::PADR(d.text("nazwa"), 30)); }, 30, "", {}, "", ""});
  b_->addColumn({"Skro`t i nazwa wg sl`ownika", [&d, &app] {
                   return Value(suite::Dictionaries(app.rt).NAZ_ZAS(d.text("kod_sl")));
                 }, 0, "", {}, "", ""});
  def_->goTop();
  // An empty table starts as if Ins had been pressed, so the user is led straight to the first
  // item.
  if (def_->eof()) app_.ui.console().pushKey(key::Ins);
  // open for the functions called by name until the list is left
  struct Shown {
    ItemEditorSlot* slot;
    OpenItemEditor* before;
    // Remembers the editor that was open before, so a nested run gives the slot back to the outer
    // one, also when an exception leaves the list. A null slot is allowed and skipped.
    Shown(ItemEditorSlot* s, OpenItemEditor* now) : slot(s), before(s ? s->open : nullptr) {
      if (slot) slot->open = now;
    }
    ~Shown() {
      if (slot) slot->open = before;
    }
  } shown(slot, this);
  screen.rowKeys = false;
  screen.columnKeys = false;
  screen.refreshVanished = false;
  screen.prepare = [this] {
    app_.ws.select("EW_DEF");
    return ui::Next::Go;
  };
  screen.idle = [this] { showDetails(); };
  try {
    screen.run(b_.get());
  } catch (const term::ConsoleClosed&) {
    // the items stored keep their value tables, as on the way out by Ctrl+W
    try {
      leave();
    } catch (const std::exception&) {
      // the close goes on whatever the restructuring met
    }
    throw;
  }
  // The columns read from the open tables, so the list is released before the table set closes at
  // the end of the function.
  b_.reset();
}

}  // namespace

// The editor object lives for this call only; run has put the slot back by the time it is
// destroyed.
void ROB_EWID(context::App& app, const std::string& kind, ItemEditorSlot* slot) { ItemEditor(app, kind).run(slot); }

// Picks a dictionary first and then a word from it. The result is empty when the first list is
// left without a choice, when there are no dictionaries or when KODY_NO cannot be opened. A table
// that is already open is used as it stands; otherwise one is opened for the length of the call.
std::string WYB_SL(context::App& app, const std::string& skrZas) {
  dbf::Area* kody = app.ws.find("KODY_NO");
  std::optional<suite::TableSet> own;
  if (!kody) {
    own.emplace(app.rt, "KODY_NO", "S");
    if (!*own) return {};
    kody = app.ws.find("KODY_NO");
  }
  const int selected = app.ws.selected();
  suite::Dictionaries dict(app.rt);
  std::vector<std::pair<std::string, std::string>> list;  // header code, shown text
  {
    dbf::KeepPlace keep(*kody);
    for (kody->goTop(); !kody->eof(); kody->skip()) {
      const std::string kod = kody->text("kod");
      // the short name as wide on the screen as its field
      const std::string skrot = dict.SKROT(kod);
      list.emplace_back(kod, suite::ROWNAJ_L(skrot, static_cast<long>(skrot.size())) + " - " + dict.NAZWA(kod));
    }
  }
  std::string result;
  if (!list.empty()) {
    int pos = 1;
    // Set by Enter alone, which tells a choice from leaving the list. The inner block closes the
    // dictionary window before the word list opens.
    bool chosen = false;
    {
      ui::Screen screen(app.ui);
      screen.useColours(ui::kSetChoice);
      screen.openWindow(ui::kStyleDialog, 6, 24, 15, 55, "Wybierz sl`ownik", ui::kSetChoice);
      ui::Browse b(app.ui, 8, 25, 14, 54);
      ui::attachArray(b, [&] { return list.size(); }, pos);
      // pos counts from 1 and the vector from 0, hence the minus one here and after the choice.
      b.addColumn({"Skro`t i nazwa sl`ownika", [&] { return Value(list[static_cast<std::size_t>(pos - 1)].second); },
                   28, "", {}, "", ""});
      b.headSep = ui::kBoxHeadSep;
      screen.keys()
          .add({key::Enter}, "Enter", "Wybo`r pozycji",
               [&](int) {
                 chosen = true;
                 return ui::Next::Stop;
               })
          .exit({key::Esc, key::CtrlW}, "Esc/Ctrl_W", "Wyjs`cie");
      screen.columnKeys = false;
      screen.run(&b);
    }
    if (chosen) {
      // the word list's keys named as the dictionary list names them
      result = dict.POBSLOWO(8, 30, 10, list[static_cast<std::size_t>(pos - 1)].first, skrZas,
                             "Enter-Wybo`r pozycji, Esc-Wyjs`cie");
    }
  }
  // The lists may have selected another work area; the one noted before them is selected again.
  app.ws.setSelected(selected);
  return result;
}

}  // namespace monthly
