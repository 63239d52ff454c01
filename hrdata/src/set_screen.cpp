// The data-set screen: the items of one set for one employee, the moves to
// other employees and the dispatch of each item to its entry.
#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "hrdata/vacation.hpp"
#include "hrdata/work_area.hpp"
#include "screens.hpp"
#include "suite/record_lock.hpp"
#include "term/console.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"

namespace hrdata {

using core::Value;
namespace key = term::key;

// Draws the employee's part of the header from MAIN's current record, and leaves the screen as it
// is when there is none. ZMIANA_STAT and names() change what it shows.
void paintHeader(Editor& e) {
  context::App& app = e.app;
  dbf::Area* main = app.ws.find("MAIN");
  if (!main || main->eof()) return;
  const term::Attr hi = app.ui.color(ui::kSetDialog, 2);
  // Blanked first, because the trimmed number can be shorter than the last one: 56 written over
  // 1234 would read 5634.
  app.ui.say(kHeadRow, kNumberCol, std::string(5, ' '), hi);
  app.ui.say(kHeadRow, kNumberCol, core::ALLTRIM(main->text("nr_prac")), hi);
  if (e.czyPseudo) app.ui.say(kPseudoRow, kPseudoCol, main->text("nr_pseudo"), hi);
  app.ui.say(kHeadRow, kStatusCol, std::string(kStatusWidth, ' '), hi);
  app.ui.say(kHeadRow, kStatusCol,
             core::padRightDisplay(statusName(e.statuses, static_cast<int>(main->number("status"))), kStatusWidth), hi);
  paintNames(e);
}

void paintNames(Editor& e) {
  context::App& app = e.app;
  dbf::Area* main = app.ws.find("MAIN");
  if (!main || main->eof()) return;
  const term::Attr hi = app.ui.color(ui::kSetDialog, 2);
  // Both names are written untrimmed, so their trailing blanks cover a longer name shown before.
  app.ui.say(kNameRow, kSurnameCol, main->text("nazwisko"), hi);
  app.ui.say(kNameRow, kFirstNameCol, main->text("imie"), hi);
}

namespace {

// The keys a letter or digit starts an entry with.
std::vector<int> alphanumerics() {
  std::vector<int> out;
  for (int k = 1; k < 128; ++k)
    if (std::isalnum(k)) out.push_back(k);
  return out;
}

// The rows' pane is filled exactly: a name of 33, a separator of 3 and a value of 40 make 76, the
// columns 2 to 77 between the frame's sides.
constexpr int kLeft = 1, kBottom = 21, kRight = 78;
constexpr int kNameWidth = 33, kValueWidth = 40;
// The employee box reaches past the first name (column 58); the set box
// stands beside it. Both grow by a row when the additional number is shown.
constexpr int kHeadTop = 2, kPersonRight = 59, kSetLeft = 60, kSetText = 61, kSetNameWidth = 17;

// Holds one run of the editor. The browse moves pos_ over e_.items, each key acts on current(),
// and MAIN's record decides whose values are shown. Payroll values live in the items and are
// written when the employee is left; other values are written by their own entries.
class SetScreen {
public:
  SetScreen(context::App& app, int setCode) : app_(app), e_(app), setCode_(setCode) {}
  void run();

private:
  void buildBrowse();
  void declareKeys(ui::Screen& screen);
  void moveTo(int k);
  void refreshHeader();
  // Compared before each key with a fresh reading; emptying it forces the rows to be drawn again.
  std::string shown_;  // the employee's records as the rows last showed them
  bool editRights();
  void edit(int k);
  void names();
  void clearDictionary();
  // Null when pos_ points at no item, as in an empty set, so callers test it before use.
  Item* current() { return pos_ >= 1 && static_cast<std::size_t>(pos_) <= e_.items.size() ? &e_.items[static_cast<std::size_t>(pos_ - 1)] : nullptr; }
  // one heading line and its separator above the rows
  int cellRow() const { return b_->top() + 2 + b_->rowPos() - 1; }
  // Past the frame, the name column and its separator: 1 + 1 + 33 + 3 = 38, the first column of
  // the value.
  int cellCol() const { return kLeft + 1 + kNameWidth + 3; }
  void readPayroll() {
    // A set without payroll items reads nothing and leaves blokada false. Otherwise blokada tells
    // edit() that the payroll values are held elsewhere.
    if (e_.danePw || e_.danePa) e_.blokada = ODCZYT_DP(app_, e_.items, e_.guard);
  }
  void writePayroll();
  void select() { app_.ws.select("MAIN"); }
  // The box ends on row 6 with the additional number and on row 5 without it. The pane below is
  // placed from this, so czyPseudo must be known before any window opens.
  int headBottom() const { return e_.czyPseudo ? kPseudoRow + 1 : kPseudoRow; }

  context::App& app_;
  Editor e_;
  int setCode_;
  std::unique_ptr<ui::Browse> b_;
  int pos_ = 1;
};

// Stores the payroll values of the employee MAIN stands on, so it has to run before the pointer
// moves. Sets without payroll input items skip it; a result other than 0 is shown until a key is
// pressed.
void SetScreen::writePayroll() {
  if (!e_.danePw) return;
  const int code = ZAPIS_DP(app_, e_.items, e_.guard);
  if (code != 0) {
    app_.message("Wynik: " + core::STR(code, 2), 3);
    app_.ui.inkey(0);
  }
}

// Loads the set, draws the header and the rows, then serves keys until Esc or Ctrl+W. The flags
// taken from the items come first, since readPayroll() depends on them.
void SetScreen::run() {
  KeepArea keep(app_.ws);
  e_.items = loadItems(app_, setCode_);
  for (const Item& it : e_.items) {
    e_.danePw = e_.danePw || it.kod_b == kCatPayInput;
    e_.danePa = e_.danePa || it.kod_b == kCatPayArchive;
  }
  e_.statuses = statusList(app_);
  // The additional number is shown when MAIN has the field at all, whatever its value.
  if (dbf::Area* main = app_.ws.find("MAIN")) e_.czyPseudo = main->fieldPos("nr_pseudo") > 0;
  readPayroll();
  ui::Screen screen(app_.ui);
  declareKeys(screen);
  screen.openWindow(ui::kStyleTitled, 0, 0, 22, 79, "Edycja zestawu danych", ui::kSetFull);
  app_.ui.say(22, 2, " F9-Dni urlopu ", app_.ui.color(ui::kSetFull, 3));
  screen.showStatus();
  screen.useColours(ui::kSetDialog);
  screen.openWindow(ui::kStyleFrame, kHeadTop, kLeft, headBottom(), kPersonRight, "", ui::kSetDialog);
  const term::Attr norm = app_.ui.color(ui::kSetDialog, 1);
  app_.ui.say(kHeadRow, 3, "Numer pracownika: ", norm);
  app_.ui.say(kHeadRow, 32, "Status: ", norm);
  app_.ui.say(kNameRow, 3, "Nazwisko: ", norm);
  app_.ui.say(kNameRow, kFirstNameCol - 6, "Imie`: ", norm);
  if (e_.czyPseudo) app_.ui.say(kPseudoRow, 3, "Numer dodatkowy: ", norm);
  paintHeader(e_);
  screen.openWindow(ui::kStyleFrame, kHeadTop, kSetLeft, headBottom(), kRight, "", ui::kSetDialog);
  app_.ui.say(kHeadRow, kSetText, "Nazwa zestawu: ", norm);
  if (dbf::Area* zs = app_.ws.find("ZESTAWY"))
    app_.ui.say(kNameRow, kSetText, core::padRightDisplay(core::TRIM(zs->text("nazwa")), kSetNameWidth), app_.ui.color(ui::kSetDialog, 2));
  screen.openWindow(ui::kStyleFrame, headBottom() + 1, kLeft, kBottom, kRight, "", ui::kSetPane);
  screen.useColours(ui::kSetPane);
  buildBrowse();
  // the moves left and right go to other employees, not to other columns
  screen.columnKeys = false;
  screen.prepare = [this] {
    select();
    refreshHeader();
    return ui::Next::Go;
  };
  // A file that cannot be read or written (the records read again before a
  // key, a write no entry told itself) is told, and the screen goes on with
  // its rows drawn again, on the same employee; when they fail again before
  // a key was read, the screen ends.
  bool keyRead = true;
  // A key was read, so the next failure counts as a new one, and the note of a stored value no
  // longer applies.
  screen.afterKey = [this, &keyRead] {
    keyRead = true;
    e_.stored.clear();
  };
  const auto tell = [this](const std::exception& err) {
    std::vector<std::string> lines{suite::recordFailureText(err)};
    // The note of a stored value goes above the failure and is emptied by the exchange, so it is
    // told once.
    if (!e_.stored.empty()) lines.insert(lines.begin(), std::exchange(e_.stored, {}));
    app_.message(lines, 3);
  };
  // the data in use on another workstation: told, and the screen stays on
  // the employee for the next key to try again
  screen.inUse = tell;
  // An empty shown_ differs from any employee's records, so refreshHeader() redraws all rows at
  // the next pass.
  screen.reread = [this] { shown_.clear(); };
  for (;;) {
    try {
      screen.run(b_.get());
      break;
    } catch (const core::Error& err) {
      tell(err);
      // The first failure clears keyRead and runs the screen again; a key read then sets it back.
      // A second failure with no key between finds it false and ends the loop, which would
      // otherwise repeat the message endlessly.
      if (!keyRead) break;
      keyRead = false;
      shown_.clear();
      b_->refreshAll();
    }
  }
  // Payroll values are written while the guard is still held, and only then is it given up.
  writePayroll();
  e_.guard.release();
}

void SetScreen::buildBrowse() {
  b_ = std::make_unique<ui::Browse>(app_.ui, headBottom() + 2, kLeft + 1, kBottom - 1, kRight - 1);
  ui::attachArray(*b_, [this] { return e_.items.size(); }, pos_);
  b_->boxSeparators();
  ui::Column name;
  name.heading = "Nazwa danej kadrowej";
  name.width = kNameWidth;
  // Blanks of the column's width stand in when there is no item at pos_.
  name.block = [this] { Item* it = current(); return Value(it ? it->nazwa : std::string(kNameWidth, ' ')); };
  b_->addColumn(std::move(name));
  ui::Column value;
  value.heading = "Wartos`c` danej";
  value.width = kValueWidth;
  value.block = [this] {
    Item* it = current();
    return Value(it ? core::LEFT(WAR_TAB(app_, *it), 40) : std::string(kValueWidth, ' '));
  };
  b_->addColumn(std::move(value));
  b_->setColPos(2);
}

// Each action gets the key that called it, since edit() and moveTo() serve several keys and tell
// them apart by it. Only Esc and Ctrl+W end the screen.
void SetScreen::declareKeys(ui::Screen& screen) {
  auto go = [](auto fn) {
    return [fn](int k) {
      fn(k);
      return ui::Next::Go;
    };
  };
  screen.keys()
      .add({key::Enter, key::CtrlF(2)}, "Enter", "Edycja", go([this](int k) { edit(k); }))
      .add({key::Left, key::Right, key::Home, key::End, key::CtrlLeft, key::CtrlRight},
           ui::UNICHR(27) + ui::UNICHR(26), "Pracownik", go([this](int k) { moveTo(k); }))
      .add({key::F3}, "F3", "Status", go([this](int) {
             // The status dialog opens when BLOKADA returns false; the rows are redrawn when the
             // dialog reports a change.
             if (!app_.rt.BLOKADA(2, std::string("Operator nie posiada uprawnien` do zmiany statusu pracownika !")))
               if (ZMIANA_STAT(e_)) b_->refreshAll();
           }))
      .add({key::F4}, "F4", "Nazwisko", go([this](int) { names(); }))
      // the row holds the labels in whole words; F9's is in the frame
      .quiet({key::F9}, go([this](int) { vacationDays(e_); }))
      .add({key::Del}, "Del", "Kasuj", go([this](int) { clearDictionary(); }))
      .quiet(alphanumerics(), go([this, &screen](int k) {
               edit(k);
               screen.showStatus();
             }))
      .exit({key::Esc, key::CtrlW}, "Esc/Ctrl_W", "Koniec");
}

// The employee's records read again before each key (MAIN's move takes
// MAIN_2 and the category tables with it): what another workstation changed
// is shown at once, in the header and in every row, not only in the row the
// cursor comes to.
void SetScreen::refreshHeader() {
  dbf::Area* main = app_.ws.find("MAIN");
  if (!main || main->eof()) return;
  // Going to the same record number reads the record anew and takes the related tables along.
  main->goTo(main->recno());
  std::vector<dbf::Area*> shown{main};
  // Payroll items have no table to compare here, and a table shared by several items is taken
  // once.
  for (const Item& it : e_.items)
    if (dbf::Area* a = it.payroll() ? nullptr : app_.ws.find(it.baza);
        a && std::find(shown.begin(), shown.end(), a) == shown.end())
      shown.push_back(a);
  std::string now;
  for (dbf::Area* a : shown) {
    // Each table adds its record number and its raw fields: 12: for a live record, 12*: for a
    // deleted one, 0: at the end. A change of row, of deletion or of any field thus makes the text
    // differ.
    now += a->eof() ? "0:" : std::to_string(a->recno()) + (a->deleted() ? "*:" : ":");
    if (!a->eof())
      for (int i = 1; i <= a->fieldCount(); ++i) now.append(a->raw(i));
  }
  // Rows are redrawn on a difference alone; the header is painted every time.
  if (now != shown_) {
    shown_ = std::move(now);
    b_->refreshAll();
  }
  paintHeader(e_);
}

bool SetScreen::editRights() {
  dbf::Area* zs = app_.ws.find("ZESTAWY");
  // The right is asked for by the set's code with an e after it, so set 12 gives 12e. The code
  // comes from the current row of ZESTAWY, or from the one the screen was started with.
  const std::string object = core::ALLTRIM(core::STR(zs ? zs->number("kod_zs") : setCode_)) + "e";
  if (app_.rt.SPR_UPRAW(object, "z")) return true;
  app_.message(kNoEditRights, 3);
  return false;
}

// Moves to another employee and stays within the table: a step past either end comes back to the
// last or first record, so 50 back from the 30th lands on the first.
void SetScreen::moveTo(int k) {
  dbf::Area* main = app_.ws.find("MAIN");
  if (!main) return;
  select();
  bool moveIt = true;
  // Already before the first record, a move back does nothing, and the payroll values are neither
  // written nor read again.
  if ((k == key::Left || k == key::Home || k == key::CtrlLeft) && main->bof()) moveIt = false;
  if (moveIt) {
    // The items still hold the values of the employee being left, so they are written before the
    // pointer moves.
    writePayroll();
    switch (k) {
      case key::Right:
        main->skip(1);
        if (main->eof()) main->goBottom();
        break;
      case key::Left:
        main->skip(-1);
        if (main->bof()) main->goTop();
        break;
      case key::Home: main->goTop(); break;
      case key::End: main->goBottom(); break;
      case key::CtrlLeft:
        main->skip(-50);
        if (main->bof()) main->goTop();
        break;
      case key::CtrlRight:
        main->skip(50);
        if (main->eof()) main->goBottom();
        break;
      default: break;
    }
    // the guard is taken again also when the pointer stayed
    readPayroll();
    b_->refreshAll();
  }
  paintHeader(e_);
}

// Edits both names in the header itself. The record stays locked from before the form until the
// method ends, through repeated attempts and the log entry.
void SetScreen::names() {
  if (!editRights()) return;
  dbf::Area* main = app_.ws.find("MAIN");
  if (!main || main->eof()) return;
  select();
  suite::RecordLock lock(*main, main->recno(), app_.ui);
  if (!lock.held()) return;
  // Kept for three uses: to replace a name left empty, to see what changed, and to log the former
  // values.
  const Value oldSurname = main->get("nazwisko"), oldFirst = main->get("imie");
  // Names whose write fails are told, and the form opens again with them;
  // Esc there leaves the names as they are stored.
  for (bool again = false;; again = true) {
    {
      ui::Screen form(app_.ui);
      ui::readerKeys(form.keys(), app_.reader);
      form.useColours(ui::kSetDialog);
      form.showStatus();
      ui::GetList list;
      list.push_back(ui::Get::field(*main, "nazwisko", kNameRow, kSurnameCol));
      list.push_back(ui::Get::field(*main, "imie", kNameRow, kFirstNameCol));
      for (ui::Get& g : list) {
        // Copied into the check, which runs later in READMODAL.
        const std::string f = g.name;
        g.valid = ui::Check(std::function<bool()>([this, main, f] {
          if (!core::EMPTY(main->get(f))) return true;
          app_.message(kNameRequired, 3);
          return false;
        }));
      }
      ui::READMODAL(app_.reader, list);
    }
    // Esc drops the names only in a form opened again after a failed write; in the first form the
    // code goes on to the save.
    if (again && app_.reader.lastExit() == ui::ReadExit::Escape) {
      main->discard();
      paintNames(e_);
      return;
    }
    // The form can end without passing the check, so an empty name gets its former value before
    // the save.
    if (core::EMPTY(main->get("nazwisko"))) main->put("nazwisko", oldSurname);
    if (core::EMPTY(main->get("imie"))) main->put("imie", oldFirst);
    // Taken before the save, because they are put back into the record after a failure for the
    // form to open with.
    const Value surname = main->get("nazwisko"), firstName = main->get("imie");
    try {
      main->save();
      break;
    } catch (const core::Error& err) {
      toldNotSaved(app_, err);
      main->put("nazwisko", surname);
      main->put("imie", firstName);
    }
  }
  // From here the names are stored; a later failure to read the rows is told together with this.
  e_.stored = std::string(kSaved) + ".";
  std::vector<std::pair<std::string, Value>> old;
  // Only a name that changed is handed to the log, with its old value.
  if (changed(oldSurname, main->get("nazwisko"))) old.emplace_back("old_naz", oldSurname);
  if (changed(oldFirst, main->get("imie"))) old.emplace_back("old_imie", oldFirst);
  try {
    if (app_.flag("czy_kedu")) logIdentity(app_, main->text("nr_prac"), old);
  } catch (const core::Error& err) {
    // The names stay saved when the log entry fails, and the message says both.
    app_.message(std::vector<std::string>{kSavedNotLogged, suite::recordFailureText(err)}, 5);
  }
  paintNames(e_);
}

void SetScreen::clearDictionary() {
  if (!editRights()) return;
  Item* it = current();
  // Payroll items, multi-valued items and typed values are left alone; only a single dictionary
  // value can be cleared.
  if (!it || it->payroll() || it->wiele || !it->slownik) return;
  try {
    const WriteResult w = writeValue(app_, *it, Value(std::string(3, ' ')));
    // A record locked elsewhere is told and keeps its value. A value that was blank already counts
    // as saved too.
    if (w == WriteResult::Locked) app_.message(suite::kRecordInUse, 3);
    if (w == WriteResult::Written || w == WriteResult::Unchanged) toldSaved(e_, *it);
  } catch (const core::Error& err) {
    toldNotSaved(app_, err);
  }
  b_->refreshCurrent();
}

// Sends the current item to its entry: archive items to none, payroll input to memory, vacation
// balances to EDYCJA_URL, single values to E_DANEJ_J and multi-valued items to E_DANEJ_W. The
// rights and the item's own edit mark are tested first.
void SetScreen::edit(int k) {
  Item* it = current();
  // The range is tested first, because isalnum is not defined for the large codes of function and
  // arrow keys.
  const bool typed = k > 0 && k < 128 && std::isalnum(k);
  if (!it) return;
  if (!editRights()) return;
  // Ctrl+F2 opens an item that is closed to editing, after the warning below; other keys are
  // refused.
  if (!it->edycja && k != key::CtrlF(2)) {
    app_.message(kEditForbidden, 3);
    return;
  }
  if (!it->edycja) {
    app_.message(std::vector<std::string>{"Edycja tego pola z zal`ox`enia nie jest przeznaczona do edycji.",
                                          "Dokonuja`c jej - nalex`y byc` s`wiadomym wykonywanej operacji."});
  }
  // the typed character opens the entry (put back only once the edit goes on)
  if (typed) app_.ui.console().pushKey(k);
  const int row = cellRow(), col = cellCol();
  if (it->kod_b == kCatPayArchive) {
    // The character put back above must be taken out, or the screen would read it as a new key and
    // come here again.
    if (typed) app_.ui.console().clearKeyboard();
    return;
  }
  if (it->payInput()) {
    if (e_.blokada) {
      if (typed) app_.ui.console().clearKeyboard();
      app_.message("Blokada danych pl`acowych przez innego ux`ytkownika", 3);
      return;
    }
    const Value v = E_DANEJ_J(e_, *it, row, col);
    // The value stays in the item until writePayroll() stores it; a result that is not a number
    // leaves the old one.
    if (v.isNumber()) it->value = v.num();
    b_->refreshCurrent();
    return;
  }
  if (!it->wiele && !it->slownik) {
    const std::string f = core::UPPER(it->atrybut);
    // An item counts as a vacation balance when it is of category kCatMain2 and its name starts
    // with U_, or its ZW_KOD code is listed in symb_ua. The list is looked up only when the prefix
    // does not match.
    if (it->kod_b == kCatMain2 && (f.rfind("U_", 0) == 0 || [&] {
          const std::string code = ZW_KOD(app_, f);
          const Value ua = app_.get("symb_ua");
          if (ua.isArray())
            for (const Value& c : *ua.arr())
              if (c.isString() && c.str() == code) return true;
          return false;
        }())) {
      EDYCJA_URL(e_, *it, row, col);
      // All rows are drawn again here, not just the current one as after a plain entry.
      b_->refreshAll();
      return;
    }
    E_DANEJ_J(e_, *it, row, col);
    b_->refreshCurrent();
    return;
  }
  if (!it->wiele) {
    E_DANEJ_J(e_, *it, 0, 0);
    b_->refreshCurrent();
    return;
  }
  // The rows' screen reads keys of its own, so the typed character must not reach it.
  if (typed) app_.ui.console().clearKeyboard();
  // pos_ counts from 1 and the items from 0.
  E_DANEJ_W(e_, static_cast<std::size_t>(pos_ - 1));
  b_->refreshAll();
}

}  // namespace

void ED_DANYCH(context::App& app) {
  SetScreen(app, static_cast<int>(app.num("kod_zestawu"))).run();
}

}  // namespace hrdata
