// The link editor of one vacation type (EDYC_URL), its item picker and the
// runs it starts over employees.
#include <memory>
#include <optional>

#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "suite/record_lock.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/lists.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"
#include "vacations/balances.hpp"
#include "vacations/carry_over.hpp"
#include "vacations/screens.hpp"
#include "vacations/types.hpp"

namespace vacations {

using core::Value;
namespace key = term::key;

// The caption is padded to ten columns even for an unknown code, which gives ten blanks, so what
// showType prints after it keeps its place.
std::string O_TYP(std::string_view typ) {
  const char* caption = typ == "C" ? "Znakowy" : typ == "N" ? "Numeryczny" : typ == "L" ? "Logiczny" : typ == "D" ? "Data" : "";
  return core::padRightDisplay(caption, 10);
}

// Answers 0 for the current leave, 1 for the overdue one and 9 for any other outcome of the menu.
// zero() takes whatever is above 1 as leaving without action.
int wyb_typ_ur(context::App& app) {
  ui::MenuOptions o;
  o.title = " Wybierz urlop ";
  const int chosen = ui::MENU(app.ui, {" Urlop biex`acy ", " Urlop zalegl`y "}, o);
  return chosen == 1 ? 0 : chosen == 2 ? 1 : 9;
}

namespace {

// The linked item of a URLOPY row (DANE_KD on it); false when none.
bool seekItem(context::App& app, dbf::Area& u) {
  // Moves DANE_KD and leaves it in DK_KOD order, so a caller that needs its place kept wraps the
  // call in a KeepPlace, as itemName does. A row at end of file or with a blank code returns
  // before the order is touched. The code is compared again after the seek, so a partial key match
  // does not count as a link.
  dbf::Area* dk = app.ws.find("DANE_KD");
  const std::string kod = u.eof() ? std::string() : u.text("kod_dk");
  if (!dk || core::TRIM(kod).empty()) return false;
  dk->setOrder("DK_KOD");
  return dk->seek(Value(kod)) && dk->text("kod_dk") == kod;
}

// Called while the list is painted and while the screen idles, so it must leave DANE_KD where it
// was. The name is read before `keep` goes out of scope and moves the area back. No table or no
// link gives an empty name.
std::string itemName(context::App& app, dbf::Area& u) {
  dbf::Area* dk = app.ws.find("DANE_KD");
  if (!dk) return {};
  dbf::KeepPlace keep(*dk);
  return seekItem(app, u) ? dk->text("nazwa") : std::string();
}

// Takes the row's lock into `lock`; false, after telling that another
// workstation holds the row, when it cannot.
bool holdRow(context::App& app, dbf::Area& u, std::optional<suite::RecordLock>& lock) {
  // The caller owns the optional and so decides how long the row stays held. A lock that was not
  // obtained is dropped at once, which leaves the optional filled only when the row is really
  // held.
  lock.emplace(u, u.recno(), app.ui);
  if (lock->held()) return true;
  lock.reset();
  return false;
}

// The item picker: DANE_KD's numeric items of category 2 by name, with a
// search text; Enter links the item to the row.
class ItemPicker {
public:
  ItemPicker(context::App& app, dbf::Area& u, const std::string& typeName) : app_(app), u_(u), typeName_(typeName) {}
  void run(PickerSlot* slot);

private:
  void showType();
  void search();
  void declareKeys(ui::KeyTable& keys);
  ui::Next choose();
  ui::Next onKey(int k);
  // KDR_FUN: the list's state and the last key; 0 ends, 1 goes on.
  int handle(int mode);

  context::App& app_;
  dbf::Area& u_;
  std::string typeName_;
  std::string typed_;
  dbf::Area* dk_ = nullptr;
  // May stay null when BAZY_KD is not open; the category is then blank and choose() stores an
  // empty n_bazy.
  dbf::Area* bk_ = nullptr;
  // Points at the list that is local to run() and is null outside it; the key actions may use it
  // only while the list is open.
  ui::Browse* b_ = nullptr;
  // The key table of the open screen, through which onKey reaches the same actions as the
  // keyboard. Null outside run().
  const ui::KeyTable* keys_ = nullptr;
};

// A numeric item of length 8 with 2 decimals reads "Numeryczny  8.2". With no decimals two blanks
// stand in for the point and the digit. The padding to 20 wipes the text of the item shown before,
// and at end of file the line is blanked.
void ItemPicker::showType() {
  ui::Ui& u = app_.ui;
  std::string text;
  if (!dk_->eof()) {
    const double po = dk_->number("po_kropce");
    text = O_TYP(dk_->text("typ")) + " " + core::STR(dk_->number("dlugosc"), 2) +
           (po == 0 ? std::string("  ") : "." + core::STR(po, 1));
  }
  u.say(19, 23, core::PADR(text, 20), u.color(ui::kSetDialog, 2));
}

// The soft seek stops at the first name not below the typed text, and a text beyond the last name
// puts the cursor on the last one. The seek relies on the DK_PL order that run() has set. Column
// 16 is the first one after the 16-character label "Tekst szukania: ".
void ItemPicker::search() {
  dk_->seek(Value(core::PL_(typed_)), dbf::SeekMode::Soft);
  if (dk_->eof()) dk_->goBottom();
  app_.ui.say(ui::kTitleRow, 16, core::PADR(typed_, 60), app_.ui.color(33, 1));
}

// Leaves without a window when DANE_KD is not open or the row is held elsewhere. The order of the
// local objects matters: on the way out the slot is given back first, then the list and the
// windows close, the filter is cleared, DANE_KD returns to its place, and the row's lock is let go
// last.
void ItemPicker::run(PickerSlot* slot) {
  dk_ = app_.ws.find("DANE_KD");
  if (!dk_) return;
  // the row is held from the opening of the choice to its write
  std::optional<suite::RecordLock> lock;
  if (!holdRow(app_, u_, lock)) return;
  dbf::KeepPlace keep(app_.ws, *dk_);
  // A filter that was already set is left in force and is not cleared on the way out; Unfilter
  // undoes just the one set here.
  const bool filtered = !dk_->filterText().empty();
  if (!filtered) dk_->setFilter("dane_kd->kod_b = 2 .AND. dane_kd->typ == 'N'");
  struct Unfilter {
    dbf::Area* dk;
    bool on;
    ~Unfilter() {
      if (on) dk->clearFilter();
    }
  } unfilter{dk_, !filtered};
  // Opens the list on the item already linked. Without one, the order is set before goTop so that
  // the top is the first item by name and not the first in some other order.
  if (!seekItem(app_, u_)) {
    dk_->setOrder("DK_PL");
    dk_->goTop();
  }
  // seekItem leaves the DK_KOD order behind. Changing the order keeps the current record, so the
  // cursor stays on the linked item while the list runs by name.
  dk_->setOrder("DK_PL");
  std::string kind;
  for (int i = 0; i < kKinds; ++i)
    if (u_.text("rodzaj") == kKindCodes[static_cast<std::size_t>(i)]) kind = kindCaption(static_cast<Kind>(i));
  ui::Screen screen(app_.ui);
  screen.openWindow(ui::kStyleTitled, 0, 0, 22, 79,
                    "Pol`a`czenie danej: \"" + core::TRIM(typeName_) + " - " + core::TRIM(kind) + "\" z dana` kadrowa`",
                    ui::kSetFull);
  app_.ui.say(ui::kTitleRow, 0, core::PADR("Tekst szukania: ", 60), app_.ui.color(33, 1));
  screen.openWindow(ui::kStyleFrame, 17, 1, 21, 78, "", ui::kSetDialog);
  app_.ui.say(19, 2, "Typ danej i dl`ugos`c`:", app_.ui.color(ui::kSetDialog, 1));
  screen.openWindow(ui::kStyleFrame, 2, 1, 17, 78, "", ui::kSetPane);
  screen.useColours(ui::kSetPane);
  ui::Browse b(app_.ui, 3, 2, 16, 77);
  ui::attachTable(b, *dk_);
  b.boxSeparators();
  dbf::Area* bk = app_.ws.find("BAZY_KD");
  ui::Column name;
  name.heading = "Nazwa danej";
  name.width = 40;
  name.block = [this] { return Value(core::padRightDisplay(dk_->text("nazwa"), 40)); };
  b.addColumn(std::move(name));
  ui::Column cat;
  cat.heading = "Kategoria danej";
  cat.width = 27;
  // The category is looked up by kod_b at the painting of a row, so the place in BAZY_KD is kept
  // around the seek.
  cat.block = [this, bk] {
    if (!bk) return Value(std::string());
    dbf::KeepPlace k(*bk);
    bk->setOrder(1);
    return Value(bk->seek(Value(dk_->number("kod_b"))) ? bk->text("opis") : std::string());
  };
  b.addColumn(std::move(cat));
  declareKeys(screen.keys());
  screen.idle = [this] { showType(); };
  b_ = &b;
  bk_ = bk;
  keys_ = &screen.keys();
  // Puts the slot's former handler back on leaving. It is declared after the list and the screen
  // and so is destroyed before them, while everything the handler reaches still exists.
  struct Shown {
    PickerSlot* slot;
    std::function<int(int)> before;
    ~Shown() {
      if (slot) slot->open = std::move(before);
    }
  } shown{slot, slot ? slot->open : nullptr};
  if (slot) slot->open = [this](int mode) { return handle(mode); };
  screen.run(&b);
  b_ = nullptr;
  keys_ = nullptr;
}

// The search text is typed over the list: letters add to it, Backspace
// takes the last one back, F10 clears it.
void ItemPicker::declareKeys(ui::KeyTable& keys) {
  // Wraps a change of the text so that the search and the repaint follow it in that order; the
  // list stays open.
  auto typed = [this](auto change) {
    return [this, change](int k) {
      change(k);
      search();
      b_->refreshAll();
      return ui::Next::Go;
    };
  };
  std::vector<int> letters;
  for (int k = 32; k <= 174; ++k) letters.push_back(k);
  keys.add({key::Enter}, "Enter", "Wybo`r", [this](int) { return choose(); })
      .quiet(std::move(letters), typed([this](int k) { typed_ += static_cast<char>(k); }))
      .quiet({key::Backspace}, typed([this](int) {
               if (!typed_.empty()) typed_.pop_back();
             }))
      .quiet({key::F10}, typed([this](int) { typed_.clear(); }))
      .exit({key::Esc, key::CtrlW}, "Esc/Ctrl_W", "Wyjs`cie");
}

// Enter: the item under the cursor linked to the row.
ui::Next ItemPicker::choose() {
  // An empty list has nothing to link, so Enter closes it and the row is left as it was.
  if (dk_->eof()) return ui::Next::Stop;
  std::string baza;
  if (bk_) {
    dbf::KeepPlace kb(*bk_);
    bk_->setOrder(1);
    if (bk_->seek(Value(dk_->number("kod_b")))) baza = bk_->text("baza");
  }
  // The three fields describe one link and are written together; unlink() clears the same three.
  // The row's lock taken in run() still covers this write.
  u_.put("kod_dk", Value(dk_->text("kod_dk")));
  u_.put("n_bazy", Value(baza));
  u_.put("n_pola", Value(dk_->text("atrybut")));
  u_.commit();
  // an item holding the current balance is no longer edited by hand
  if (u_.text("rodzaj") == "BDP") {
    // The item is a record of another table and needs its own lock. If that is not obtained,
    // edycja stays as it was while the link, already committed above, stands.
    suite::RecordLock itemLock(*dk_, dk_->recno());
    if (itemLock.held()) {
      dk_->put("edycja", Value(false));
      dk_->commit();
    }
  }
  return ui::Next::Stop;
}

// A key given by KDR_FUN: what the list does on it; the way out is left to
// the caller.
ui::Next ItemPicker::onKey(int k) {
  // Keys not in the table, exit keys and keys without an action all answer Go, so only an action
  // of the list itself can end it from here.
  const ui::ScreenKey* e = keys_ ? keys_->find(k) : nullptr;
  if (!e || e->exit || !e->action) return ui::Next::Go;
  return e->action(k);
}

// The type line is redrawn in whatever mode the call comes. Mode 4 passes the last key to onKey:
// Enter runs choose(), whose Stop becomes 0, while a letter extends the search and gives 1.
// Outside mode 4 only Ctrl+W in mode 0 ends the list.
int ItemPicker::handle(int mode) {
  const int k = app_.ui.console().lastKey();
  showType();
  if (mode == 4) {
    if (k == key::Esc) return 0;
    return onKey(k) == ui::Next::Stop ? 0 : 1;
  }
  return mode == 0 && k == key::CtrlW ? 0 : 1;
}

// Shared by the item column and by editConstant, which counts its edit field's position from it;
// the two must stay equal.
constexpr int kItemWidth = 19;

class LinkEditor {
public:
  LinkEditor(context::App& app, const std::string& kod, PickerSlot* picker) : app_(app), kod_(kod), picker_(picker) {}
  void run();

private:
  void panel(bool label);
  void declareKeys(ui::KeyTable& keys);
  void unlink();
  void editCell(int column);
  void editConstant();
  bool nomRow(const char* message);
  void fill();
  void zero();
  Mapping mapping();

  context::App& app_;
  std::string kod_;
  PickerSlot* picker_;
  // Set at the start of run(); the other methods use it without a test, so they may be called only
  // from there on.
  dbf::Area* u_ = nullptr;
  // Lives from run()'s building of the list to its end. The edit positions and the column tests
  // are read from it.
  std::unique_ptr<ui::Browse> b_;
  std::string typeName_;
};

// The label is drawn once at the opening; the idle calls pass false and repaint just the name,
// which follows the cursor.
void LinkEditor::panel(bool label) {
  ui::Ui& u = app_.ui;
  if (label) u.say(19, 4, "Nazwa:", u.color(ui::kSetDialog, 1));
  u.say(19, 11, core::padRightDisplay(itemName(app_, *u_), 60), u.color(ui::kSetDialog, 2), 76);
}

bool LinkEditor::nomRow(const char* message) {
  if (u_->text("rodzaj") == "NOM") return true;
  app_.message(message, 4);
  return false;
}

// Works on a copy of the constant, so Esc leaves the row untouched. The lock is taken before the
// value is read and held until the write, which keeps another workstation from changing it in
// between.
void LinkEditor::editConstant() {
  std::optional<suite::RecordLock> lock;
  if (!holdRow(app_, *u_, lock)) return;
  double stala = u_->number("stala");
  ui::Screen form(app_.ui);
  ui::readerKeys(form.keys(), app_.reader);
  form.showStatus();
  ui::GetList list;
  // the cell of the constant: under the two heading lines, after the kind
  // and item columns
  const int row = b_->top() + 3 + b_->rowPos() - 1;
  list.push_back(ui::Get::accessor(
      "STALA", [&stala] { return Value(stala); }, [&stala](const Value& v) { stala = v.isNumber() ? v.num() : stala; },
      row, b_->left() + 19 + 3 + kItemWidth + 3, "999999.99"));
  // The upper bound is the largest number the picture "999999.99" can hold; negative constants are
  // refused.
  list.back().valid = ui::rangeCheck(app_.reader, Value(0), Value(999999.99));
  app_.reader.readModal(list);
  if (app_.ui.console().lastKey() == key::Esc) return;
  u_->put("stala", Value(stala));
  u_->commit();
}

// Columns count from 1 in the order in which run() adds them. A column put in between shifts these
// cases and the test for column 2 in unlink().
void LinkEditor::editCell(int column) {
  switch (column) {
    case 1:
    case 2: ItemPicker(app_, *u_, DAJ_O_SL(app_, kod_, 2)).run(picker_); break;
    case 3:
      if (nomRow("Przypisanie stal`ej mox`liwe jedynie dla wartos`ci nominalnej !")) editConstant();
      break;
    case 4: {
      if (!nomRow("Kontrola mox`liwa jedynie dla wartos`ci nominalnej !")) break;
      std::optional<suite::RecordLock> lock;
      // The row is held before the question is asked, so nobody else can change it while the
      // answer is awaited. A negative answer is written too, which is how the setting is switched
      // off.
      if (!holdRow(app_, *u_, lock)) break;
      const bool yes = ui::DECYZJA(app_.ui, true, "Czy kontrolowac` przekroczenie nominalnej wartos`ci ?", 0, 0,
                                   {"W czasie kontroli program zgl`asza przekroczenie", "dopuszczalnej liczby dni."});
      u_->put("kontrola", Value(yes));
      u_->commit();
      break;
    }
    case 5: {
      if (!nomRow("Ustawienie mox`liwe tylko dla wartos`ci nominalnej !")) break;
      std::optional<suite::RecordLock> lock;
      if (!holdRow(app_, *u_, lock)) break;
      const bool yes = ui::DECYZJA(app_.ui, true, "Czy urlop rozliczany w godzinach?", 0, 0,
                                   {"Ustawienie potrzebne tylko dla urlopu wypoczynkowego", "rozliczanego w godzinach."});
      u_->put("czy_wypocz", Value(yes));
      u_->commit();
      break;
    }
    default: break;
  }
}

// Built anew at each call, so a caller may alter its own copy, as fill() does with the constant.
Mapping LinkEditor::mapping() {
  const int pos = typePosition(app_, kod_);
  return LADUJ_ZM(app_, pos);
}

void LinkEditor::fill() {
  if (!ui::DECYZJA(app_.ui, false, "Czy kontynuowac` operacje` ?", 0, 0,
                   {"Funkcja spowoduje wypel`nienie pozycji", "'nominalne' i 'do pobrania' dla wskazanych pracowniko`w",
                    "Prosze` sie` upewnic` czy wskazano wl`as`ciwa` dana` typu URLOP."}))
    return;
  // Both goTop and the run over employees can move URLOPY, so the record is remembered and gone
  // back to before the repaint.
  const std::uint32_t rec = u_->recno();
  // The constant and the hours flag come from the first row of the list, whichever row the cursor
  // was on.
  b_->goTop();
  const double stala = u_->number("stala");
  const Value hours = u_->get("czy_wypocz");
  // Either question decides only whether the run overwrites; a negative answer does not call it
  // off. The zero case has a wording of its own because it would write zeros.
  bool nadpisuj;
  if (stala == 0)
    nadpisuj = ui::DECYZJA(app_.ui, false, "Czy wpisywac` wartos`ci zerowe?", 0, 0,
                           {"Przypisano zerowa` stal`a` dla pozycji 'nominalne'"});
  else
    nadpisuj = ui::DECYZJA(app_.ui, false, "Czy wpisywac` podana` wartos`\x86?", 0, 0,
                           {"Przypisano stal`a` dla pozycji 'nominalne' = " + core::STR(stala, 9, 2)});
  // The multiplication below changes this copy and not the stored row: a constant of 160 hours
  // goes to the run as 9600 minutes, while `stala` stays 160 in the table.
  Mapping m = mapping();
  // the constant is in hours, the balances of such a type in minutes
  if (hours.isLogical() && hours.logical()) m.stala *= 60;
  // The last argument tells the run what to fill: 2 here, against the 0 or 1 that zero() passes.
  WYP_LUDZI(app_, m, nadpisuj, 2);
  u_->goTo(rec);
  b_->refreshAll();
}

// Leaving the menu gives 9 and ends here before any question. The 0 or 1 chosen picks the wording
// of the question and is then handed on to WYP_LUDZI.
void LinkEditor::zero() {
  const int which = wyb_typ_ur(app_);
  if (which > 1) return;
  if (!ui::DECYZJA(app_.ui, false,
                   std::string("Czy kontynuowac` operacje` zerowania dla urlopo`w ") + (which == 0 ? "biex`a`cych ?" : "zalegl`ych ?"),
                   0, 0,
                   {"Funkcja spowoduje wypel`nienie zerami pozycji",
                    which == 0 ? "'nominalne', 'do pobrania' i 'pobrane' dla wskazanych pracowniko`w"
                               : "'do pobrania' i 'pobrane' dla wskazanych pracowniko`w",
                    "Prosze` sie` upewnic` czy wskazano wl`as`ciwa` dana` typu URLOP."}))
    return;
  const std::uint32_t rec = u_->recno();
  WYP_LUDZI(app_, mapping(), false, which);
  u_->goTo(rec);
  b_->refreshAll();
}

// The full line is 118 columns: each label shortened to a word.
void LinkEditor::declareKeys(ui::KeyTable& keys) {
  // Turns an action without a result into a key handler that keeps the list open.
  auto go = [](auto f) {
    return [f](int) {
      f();
      return ui::Next::Go;
    };
  };
  keys.add({key::Enter}, "Enter", "Pol`a`cz", go([this] {
         editCell(b_->colPos());
         b_->refreshAll();
       }))
      .add({key::F4}, "F4", "Wypel`nij", go([this] { fill(); }))
      .add({key::CtrlF(4)}, "Ctrl+F4", "Zeruj", go([this] { zero(); }))
      .add({key::Del}, "Del", "Odl`a`cz", go([this] { unlink(); }))
      .add({key::F10}, "F10", "Przelicz", go([this] {
             Zakres_przel(app_);
             b_->refreshAll();
           }))
      .exit({key::Esc, key::CtrlW}, "Esc/Ctrl_W", "Koniec");
}

// Del in the item's column: the row's item let go after the question.
void LinkEditor::unlink() {
  // The tests run from left to right, so the question appears only in the item column and only
  // when there is a link to remove.
  if (b_->colPos() != 2 || core::TRIM(u_->text("kod_dk")).empty() ||
      !ui::DECYZJA(app_.ui, true, "Czy odl`a`czyc` przypisana` dana` kadrowa` ?"))
    return;
  std::optional<suite::RecordLock> lock;
  if (!holdRow(app_, *u_, lock)) return;
  u_->put("kod_dk", Value(std::string()));
  u_->put("n_bazy", Value(std::string()));
  u_->put("n_pola", Value(std::string()));
  u_->commit();
  // Just this row has changed, so the others need no repaint.
  b_->refreshCurrent();
}

void LinkEditor::run() {
  u_ = app_.ws.find("URLOPY");
  if (!u_) return;
  dbf::KeepPlace keep(app_.ws, *u_);
  u_->setOrder(1);
  // The code is compared again because a seek may accept a partial key. For a type without rows,
  // DOD_POZ and then WYP_POZ are run before the list opens.
  if (!u_->seek(Value(kod_)) || u_->text("kod_sl") != kod_) {
    DOD_POZ(app_, kod_);
    WYP_POZ(app_, kod_);
  }
  typeName_ = core::TRIM(DAJ_O_SL(app_, kod_, 1)) + " - " + core::TRIM(DAJ_O_SL(app_, kod_, 2));
  ui::Screen screen(app_.ui);
  screen.openWindow(ui::kStyleTitled, 0, 0, 22, 79, "Pol`a`czenie dla pozycji: \"" + typeName_ + "\"", ui::kSetFull);
  screen.openWindow(ui::kStyleFrame, 2, 2, 17, 77, "", ui::kSetPane);
  screen.openWindow(ui::kStyleFrame, 17, 2, 21, 77, "", ui::kSetDialog);
  screen.useColours(ui::kSetPane);
  // The list is bound to the rows of kod_ through the key of order 1, so the order is set again
  // after the calls above, which work in the same workspace.
  u_->setOrder(1);
  b_ = std::make_unique<ui::Browse>(app_.ui, 3, 4, 15, 75);
  ui::attachTable(*b_, *u_, kod_);
  b_->boxSeparators();
  auto column = [&](const char* heading, int width, std::function<Value()> block) {
    b_->addColumn(heading, std::move(block), width);
  };
  // A value that is not logical shows as blank, just like false.
  auto flag = [this](const char* f) {
    const Value v = u_->get(f);
    return Value(std::string(v.isLogical() && v.logical() ? "Tak" : "   "));
  };
  column("Rodzaj", 19, [this] { return Value(O_RODZ(u_->text("rodzaj"))); });
  column("Dana kadrowa", kItemWidth, [this] { return Value(core::padRightDisplay(itemName(app_, *u_), kItemWidth)); });
  column("Stal`a;liczbowa", 9, [this] { return Value(core::STR(u_->number("stala"), 9, 2)); });
  column("Kontrola", 8, [flag] { return flag("kontrola"); });
  column("Czy w;godz?", 5, [flag] { return flag("czy_wypocz"); });
  // The kind column stays in view when the list is scrolled sideways.
  b_->freeze = 1;
  panel(true);
  declareKeys(screen.keys());
  screen.idle = [this] { panel(false); };
  screen.run(b_.get());
  // The list is released while the screen it was drawn on still exists.
  b_.reset();
}

}  // namespace

void EDYC_URL(context::App& app, const std::string& kod, PickerSlot* picker) { LinkEditor(app, kod, picker).run(); }

// Picks for the row URLOPY stands on at the call, without the link editor around it. The answer is
// true even when there is no row or nothing was chosen, so it does not tell whether a link was
// made.
bool WYBOR_KD(context::App& app, PickerSlot* picker) {
  dbf::Area* u = app.ws.find("URLOPY");
  if (!u || u->eof()) return true;
  ItemPicker(app, *u, DAJ_O_SL(app, u->text("kod_sl"), 2)).run(picker);
  return true;
}

}  // namespace vacations
