// The rows of a multi-valued item: the browse of the employee's rows of its
// category table, and the entry of a whole row written only on Ctrl+W.
#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "hrdata/periods.hpp"
#include "hrdata/work_area.hpp"
#include "screens.hpp"
#include "suite/payroll_values.hpp"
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

namespace {

// The keys a letter or digit starts an entry with.
std::vector<int> alphanumerics() {
  std::vector<int> out;
  // k stops below 128, so isalnum only gets values it is defined for; keys with larger codes are
  // not collected here.
  for (int k = 1; k < 128; ++k)
    if (std::isalnum(k)) out.push_back(k);
  return out;
}

// When MAIN is absent or at its end the result is empty, and the windows open with just their
// fixed title.
std::string employeeTitle(context::App& app) {
  dbf::Area* main = app.ws.find("MAIN");
  if (!main || main->eof()) return {};
  return core::ALLTRIM(main->text("imie")) + " " + core::ALLTRIM(main->text("nazwisko")) +
         "  Nr: " + core::ALLTRIM(main->text("nr_prac"));
}

// The row being entered: values of the columns, written on Ctrl+W.
class RowEntry {
public:
  // The editor, the table and the column list are held by reference and must outlive the object;
  // DOPISANIE_DW keeps to this by running a temporary within one statement.
  RowEntry(Editor& e, dbf::Area& table, const std::vector<std::size_t>& columns, bool edit)
      : e_(e), app_(e.app), t_(table), cols_(columns), edit_(edit) {}
  bool run();

private:
  // i counts from 1 like pos_, so item(1) is the item of cols_[0]; 0 would index outside the list.
  const Item& item(int i) const { return e_.items[cols_[static_cast<std::size_t>(i - 1)]]; }
  bool write();
  // A period row whose end lies before its start.
  bool periodReversed();
  void declareKeys(ui::Screen& screen);
  void enter(int k);

  Editor& e_;
  context::App& app_;
  dbf::Area& t_;
  const std::vector<std::size_t>& cols_;
  bool edit_;
  // Runs parallel to cols_: pending_[i] is the value for the item cols_[i]. The table keeps its
  // old values until write() puts them all.
  std::vector<Value> pending_;
  int pos_ = 1;
  std::optional<ui::Browse> b_;
  // saved_ is set by Ctrl+W, entered_ by an entry or a clearing. run() needs both, so Ctrl+W on an
  // untouched form stores nothing.
  bool saved_ = false, entered_ = false;
};

// Runs the form and returns true when the row was written. A refused lock, a row deleted
// meanwhile, Esc, an untouched form and a failed write give false.
bool RowEntry::run() {
  // 0 stands for a table at its end, where there is no row to hold or to come back to.
  const std::uint32_t at = t_.eof() ? 0 : t_.recno();
  // an edited row is held from the form's start to its write
  std::optional<suite::RecordLock> held;
  // The lock is declared outside the block below, so it still holds while write() runs in the
  // return statement.
  if (edit_ && at) {
    held.emplace(t_, at, app_.ui);
    if (!held->held()) return false;
    if (t_.deleted()) return false;  // deleted on another station meanwhile
  }
  // A new row starts at the table's end, so the values read below come from no existing row. An
  // empty table is at its end already after goBottom and needs no skip.
  if (!edit_) {
    t_.goBottom();
    if (!t_.eof()) t_.skip();
  }
  {
    ui::Screen screen(app_.ui);
    declareKeys(screen);
    screen.showStatus();
    for (std::size_t c : cols_) pending_.push_back(t_.get(e_.items[c].atrybut));
    // With the starting values taken, the table goes back to the row it stood on, so giving up a
    // new row does not lose the place in the list.
    if (!edit_) {
      if (at) t_.goTo(at);
    }
    screen.openWindow(ui::kStyleTitled, 0, 0, 22, 79, "Dopisanie wiersza danych wielokrotnych  " + employeeTitle(app_),
                      ui::kSetFull);
    screen.title(core::padRightDisplay("Dopisanie wiersza danych wielokrotnych", 65));
    screen.openWindow(ui::kStyleFrame, 2, 1, 21, 78, "", ui::kSetPane);
    b_.emplace(app_.ui, 3, 2, 20, 77);
    ui::Browse& b = *b_;
    ui::attachArray(b, [this] { return cols_.size(); }, pos_);
    b.boxSeparators();
    ui::Column n;
    n.heading = "Nazwa danej kadrowej";
    n.width = 33;
    n.block = [this] { return Value(item(pos_).nazwa); };
    b.addColumn(std::move(n));
    ui::Column v;
    v.heading = "Wartos`c` danej";
    v.width = 40;
    v.block = [this] {
      // The pending value is handed over, so the column shows what was entered and not what the
      // table holds.
      return Value(core::LEFT(WAR_TAB(app_, item(pos_), &pending_[static_cast<std::size_t>(pos_ - 1)]), 40));
    };
    b.addColumn(std::move(v));
    b.setColPos(2);
    // the form's two columns stay put; a letter or digit opens the entry
    screen.columnKeys = false;
    screen.refreshVanished = false;
    screen.run(&b);
    // The browse is dropped while its screen still exists; neither b nor a key handler may use it
    // after this.
    b_.reset();
  }
  return saved_ && entered_ && write();
}

void RowEntry::declareKeys(ui::Screen& screen) {
  screen.keys()
      .add({key::Enter}, "Enter", "Edycja", [this](int k) {
        enter(k);
        return ui::Next::Go;
      })
      .add({key::Del}, "Del", "Kasuj", [this](int) {
        // Clearing applies to dictionary items, whose value becomes three blanks, as in
        // SetScreen::clearDictionary. Setting entered_ lets a clearing alone be saved.
        if (item(pos_).slownik) {
          pending_[static_cast<std::size_t>(pos_ - 1)] = Value(std::string(3, ' '));
          entered_ = true;
          b_->refreshCurrent();
        }
        return ui::Next::Go;
      })
      .quiet(alphanumerics(),
             [this, &screen](int k) {
               enter(k);
               screen.showStatus();
               return ui::Next::Go;
             })
      .exit({key::CtrlW}, "Ctrl_W", "Zapis", [this](int) {
        // Tested before saved_ is set: a refused period keeps the form open with its values, ready
        // to be corrected.
        if (periodReversed()) {
          app_.message(ui::kEndBeforeStartRefusal, 3);
          return ui::Next::Go;
        }
        saved_ = true;
        return ui::Next::Stop;
      })
      .exit({key::Esc}, "Esc", "Rezygnacja", [this](int) {
        // The question is whether to go on, so yes returns to the form, and no ends it with saved_
        // still false.
        const bool goOn = ui::MY_DECYZJA(app_.ui, false,
                                         edit_ ? "Czy kontynuowac` edycje` wiersza danych ?"
                                               : "Czy kontynuowac` dopisywanie wiersza danych ?",
                                         0, 0);
        return goOn ? ui::Next::Go : ui::Next::Stop;
      });
}

// The entry of the current item's value (a typed key starts it).
void RowEntry::enter(int k) {
  ui::Browse& b = *b_;
  Value& p = pending_[static_cast<std::size_t>(pos_ - 1)];
  const Item& it = item(pos_);
  // A typed character goes back to the keyboard so that the entry reads it as its first one; Enter
  // merely opens the entry.
  if (k != key::Enter) app_.ui.console().pushKey(k);
  if (!it.slownik) {
    // Finds the value's cell: two lines of heading and separator, then the name column of 33 and a
    // separator of 3. With the browse at 3,2 and its first row current, this is row 5, column 38.
    const int row = b.top() + 2 + b.rowPos() - 1, col = b.left() + 33 + 3;
    app_.ui.say(row, col, std::string(40, ' '), app_.ui.drawColor());
    p = E_DANEJ_J(e_, it, row, col, &p);
    entered_ = true;
  } else {
    // The pick has its own place on the screen, so row and col are 0. Left with Esc, it does not
    // count as an entry, while a typed item above counts whatever key ended it.
    p = E_DANEJ_J(e_, it, 0, 0, &p);
    if (app_.ui.console().lastKey() != key::Esc) entered_ = true;
  }
  b.refreshCurrent();
}

// Looks for the entered dates of the table's second and third fields, the start and the end of the
// period. A start on the 10th with an end on the 9th is reversed; equal days pass, and so does a
// period with either date blank or not among the columns.
bool RowEntry::periodReversed() {
  if (!periodTableOk(t_)) return false;
  core::Date from, to;
  for (std::size_t i = 0; i < cols_.size(); ++i) {
    const Value& v = pending_[i];
    if (!v.isDate()) continue;
    const std::string& name = e_.items[cols_[i]].atrybut;
    if (core::UPPER(name) == core::UPPER(t_.field(2).name)) from = v.date();
    if (core::UPPER(name) == core::UPPER(t_.field(3).name)) to = v.date();
  }
  return !from.empty() && !to.empty() && to < from;
}

// Puts the pending values into the held row or into an appended one. The table must be the
// selected area meanwhile; keep restores the caller's area on each way out.
bool RowEntry::write() {
  KeepArea keep(app_.ws);
  app_.ws.select(t_.number());
  auto fill = [this] {
    for (std::size_t i = 0; i < cols_.size(); ++i) t_.put(e_.items[cols_[i]].atrybut, pending_[i]);
  };
  try {
    if (edit_) {
      if (t_.eof()) return false;
      suite::RecordLock lock(t_, t_.recno(), app_.ui);
      if (!lock.held()) return false;
      fill();
      t_.save();
      return true;
    }
    dbf::Area* main = app_.ws.find("MAIN");
    t_.appendRecord([&] {
      // The employee's number is put in the same append as the values, so the new row belongs to
      // the employee from the start.
      t_.put("nr_prac", Value(main ? main->text("nr_prac") : std::string()));
      fill();
    });
  } catch (const core::Error& e) {
    // The failure is told here and not thrown further; callers see it as false, the same as a form
    // given up.
    app_.message(suite::recordFailureText(e), 3);
    return false;
  }
  return true;
}

bool DOPISANIE_DW(Editor& e, dbf::Area& t, const std::vector<std::size_t>& cols, bool edit) {
  return RowEntry(e, t, cols, edit).run();
}

}  // namespace

// Shows the employee's rows of the chosen item's table, one column for each item of the set kept
// in that table. Enter edits one cell in the table, F4 and Ins go through the row form, and
// actions that change the list either redraw it or set leave to end the screen.
void E_DANEJ_W(Editor& e, std::size_t index) {
  context::App& app = e.app;
  KeepArea keep(app.ws);
  const Item& chosen = e.items.at(index);
  dbf::Area* t = app.ws.find(chosen.baza);
  dbf::Area* main = app.ws.find("MAIN");
  if (!t || !main || main->eof()) return;
  // Fixed for the whole screen: a row belongs to the list while its nr_prac equals this text
  // exactly, so it is kept untrimmed.
  const std::string nr = main->text("nr_prac");
  std::vector<std::size_t> cols;
  int width = 0;
  suite::PayrollValues pv(app.rt);
  std::vector<int> widths;
  for (std::size_t i = 0; i < e.items.size(); ++i) {
    const Item& it = e.items[i];
    if (it.payroll() || it.baza != chosen.baza) continue;
    cols.push_back(i);
    const int w = it.slownik ? pv.DAJ_DL_S(it.typSl) : it.dlugosc;
    widths.push_back(w);
    // A column is as wide as its data or its heading, whichever is wider, plus 3 for the
    // separator: data of 10 under a heading of 12 adds 15.
    width += std::max(w, suite::PayrollValues::S_NAG(core::TRIM(it.nazwaNag))) + 3;
  }
  width = std::min(width + 5, 80);
  app.ws.select(t->number());
  // Set before any positioning: the checks below take a row with another number as the end of the
  // employee's rows.
  t->setOrder(1);
  {
    ui::Screen screen(app.ui);
    screen.openWindow(ui::kStyleTitled, 0, 0, 22, 79, "Edycja danych wielokrotnych: " + employeeTitle(app),
                      ui::kSetFull);
    ui::NA_GORE(*t, nr);
    // An employee without rows gets the entry form at once; when no row comes of it, there is no
    // list to show.
    if (t->eof() || t->text("nr_prac") != nr) {
      if (!DOPISANIE_DW(e, *t, cols, false)) return;
    }
    screen.title(core::padRightDisplay("Edycja danych wielokrotnych", 65));
    // the key row holds whole words; the copy is named in the frame
    app.ui.say(22, 2, " Ctrl+Ins-Kopia wiersza ", app.ui.color(ui::kSetFull, 3));
    // Centred first, then cut to the screen. A width of 40 gives a frame from column 20 to 60; a
    // width of 80 gives left 0, which becomes 1, and a width of 77, so the frame ends at 78.
    int left = (80 - width) / 2;
    width = std::min(width, 77);
    left = std::max(left, 1);
    screen.openWindow(ui::kStyleFrame, 2, left, 21, std::min(79, left + width), "", ui::kSetPane);
    ui::Browse b(app.ui, 3, left + 1, 20, std::min(78, left + width - 1));
    ui::attachTable(b, *t, nr);
    b.boxSeparators();
    for (std::size_t c = 0; c < cols.size(); ++c) {
      const Item& it = e.items[cols[c]];
      ui::Column col;
      col.heading = core::TRIM(it.nazwaNag);
      col.width = std::max(widths[c], suite::PayrollValues::S_NAG(col.heading));
      // The block refers to the item inside e.items, so that vector must not grow or shrink while
      // the browse lives.
      col.block = [&app, &it] { return cellValue(app, it); };
      b.addColumn(std::move(col));
    }
    // A semicolon breaks a heading into lines, so the tallest heading sets the height: one
    // semicolon makes 2 lines. The cell's row is counted from this when Enter opens an entry.
    int headLines = 1;
    for (std::size_t c : cols)
      headLines =
          std::max(headLines, 1 + static_cast<int>(std::count(e.items[c].nazwaNag.begin(), e.items[c].nazwaNag.end(), ';')));
    b.goTop();
    bool leave = false;
    // A row another station deleted meanwhile: the list from its top again,
    // left when the employee has no rows now.
    auto gone = [&] {
      // True means the list was moved, and the caller must not go on with the row it had.
      if (t->eof() || !t->deleted()) return false;
      b.goTop();
      if (t->eof() || t->text("nr_prac") != nr) leave = true;
      return true;
    };
    auto own = [&] { return !t->eof() && t->text("nr_prac") == nr; };
    auto go = [](auto fn) {
      return [fn](int) {
        fn();
        return ui::Next::Go;
      };
    };
    screen.keys()
        .add({key::Enter}, "Enter", "Edycja", go([&] {
               if (!own()) return;
               const int c = b.colPos();
               if (c < 1 || static_cast<std::size_t>(c) > cols.size()) return;
               const Item& it = e.items[cols[static_cast<std::size_t>(c - 1)]];
               if (!it.edycja) {
                 app.message(kEditForbidden, 3);
                 return;
               }
               if (it.slownik) {
                 E_DANEJ_J(e, it, 0, 0);
               } else {
                 // Adds up the visible columns left of the cursor, each with its separator of 3:
                 // from left 10, columns of 10 and 8 put the entry at column 34.
                 int x = b.left();
                 for (int v = b.leftVisible(); v < c; ++v) x += b.column(v).width + 3;
                 E_DANEJ_J(e, it, b.top() + headLines + 1 + b.rowPos() - 1, x, nullptr, false);
               }
               // The entry may have selected another area; gone() and the redraw are to work with
               // the rows' table again.
               app.ws.select(t->number());
               if (gone()) return;
               b.refreshCurrent();
               b.colRight();
             }))
        .add({key::F4}, "F4", "Wiersz", go([&] {
               if (own()) DOPISANIE_DW(e, *t, cols, true);
               if (!gone()) b.refreshAll();
             }))
        .add({key::Ins}, "Ins", "Dopisanie", go([&] {
               // a new row is the employee's last: shown below the rows before it
               if (DOPISANIE_DW(e, *t, cols, false)) b.goBottom();
               else b.refreshAll();
             }))
        .quiet({key::CtrlIns}, go([&] {
               if (!own()) return;
               // The row is read before the append, which moves the table to the new record; from
               // keeps the way back if the append fails.
               const Value rec = app.rt.READ_REKORD();
               const std::uint32_t from = t->recno();
               try {
                 t->appendRecord([&] { app.rt.WRITE_REKORD(rec); });
               } catch (const core::Error& err) {
                 t->goTo(from);
                 app.message(suite::recordFailureText(err), 3);
                 return;
               }
               // The copy is already stored when the form opens on it, so Esc in the form keeps it
               // as it was copied.
               DOPISANIE_DW(e, *t, cols, true);
               b.goBottom();
             }))
        .add({key::Del}, "Del", "Usunie`cie", go([&] {
               if (!own() || !ui::MY_DECYZJA(app.ui, true, "Czy usuna`c` wiersz danych ?", 0, 0)) return;
               suite::RecordLock lock(*t, t->recno(), app.ui);
               // Looked at again under the lock, because another station could delete the row
               // while the question was open.
               if (!lock.held() || gone()) return;
               try {
                 t->deleteRecord();
               } catch (const core::Error& err) {
                 app.message(suite::recordFailureText(err), 3);
                 return;
               }
               lock.release();
               // The list goes on from the row before the deleted one, or from the employee's
               // first row when there was none. With no row left, leave ends the screen.
               t->skip(-1);
               if (t->bof() || t->text("nr_prac") != nr) ui::NA_GORE(*t, nr);
               b.refreshAll();
               if (!own()) leave = true;
             }))
        .exit({key::Esc, key::CtrlW}, "Esc/Ctrl_W", "Koniec");
    // Runs before each key, so a leave set by the last action ends the screen here.
    screen.prepare = [&] {
      app.ws.select(t->number());
      return leave ? ui::Next::Stop : ui::Next::Go;
    };
    screen.afterKey = [&] { app.ws.select(t->number()); };
    screen.refreshVanished = false;  // each action looks for a row gone meanwhile
    screen.run(&b);
    app.ws.select(t->number());
    if (t->eof() || t->text("nr_prac") != nr) {
      t->goBottom();
      if (!t->eof()) t->skip();
    }
    // the employee's first row again, as MAIN's relation keeps it
    ui::NA_GORE(*t, nr);
  }
}

}  // namespace hrdata
