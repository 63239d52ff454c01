// The absence-period categories: links of multi-valued categories to
// absence codes, their marks, and the fill run over a range of employees.
#include <algorithm>
#include <memory>
#include <optional>

#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "hrdata/editor.hpp"
#include "hrdata/periods.hpp"
#include "hrdata/work_area.hpp"
#include "suite/dictionaries.hpp"
#include "suite/employee_runs.hpp"
#include "suite/record_lock.hpp"
#include "suite/scoped.hpp"
#include "term/console.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/lists.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"

namespace hrdata {

using core::Value;
namespace key = term::key;

namespace {

// A link text is this many slots of three characters, 24 in all. Slots are numbered from 1
// throughout this code.
constexpr int kSlots = 8;
constexpr const char* kRunTitle = "Wypel`nianie danych o datach nieobecnos`ci";

// Returns slot n, counted from 1, so slot 3 is the three characters from offset 6. A text that
// ends before or inside the slot gives three blanks, which callers treat as an unused slot: a
// 7-character text has no slot 3, because 9 > 7.
std::string slotCode(std::string_view kodSl, int n) {
  const std::size_t at = static_cast<std::size_t>(3 * (n - 1));
  return at + 3 <= kodSl.size() ? std::string(kodSl.substr(at, 3)) : std::string(3, ' ');
}

}  // namespace

// Goes through the categories for one employee. True also covers the cases with nothing to do (no
// employee, a blank number, a table not open). False means only a category table of the wrong
// structure; categories earlier in the list have been filled by then.
bool WYP_OKRESY(context::App& app, const std::vector<std::uint32_t>& categories, core::Date start, bool replaceAll,
                FillCount& count) {
  KeepArea keep(app.ws);
  dbf::Area* main = app.ws.find("MAIN");
  dbf::Area* bk = app.ws.find("BAZY_KD");
  if (!main || main->eof() || !bk) return true;
  const std::string nr = main->text("nr_prac");
  if (core::ALLTRIM(nr).empty()) return true;
  for (std::uint32_t rec : categories) {
    std::string table, link;
    {
      // The table name and link are copied out as strings here, so BAZY_KD is back on its own
      // record before the category table is opened and filled.
      KeepPlace place(*bk);
      bk->goTo(rec);
      if (bk->eof() || bk->deleted()) continue;
      table = core::ALLTRIM(bk->text("baza"));
      link = bk->text("kod_sl");
    }
    if (table.empty()) continue;
    // A table that is already open is used as it stands. Otherwise `set` opens it for this pass of
    // the loop only, that is for one category of one employee.
    const bool wasOpen = app.ws.find(table) != nullptr;
    std::optional<suite::TableSet> set;
    if (!wasOpen) {
      suite::Runtime::QuietOpen quiet(app.rt);
      set.emplace(app.rt, table, "S");
      // A table that cannot be opened is passed over without touching count.skipped, which counts
      // only rows held elsewhere.
      if (!*set) continue;
    }
    dbf::Area* t = app.ws.find(table);
    if (!t) continue;
    if (!periodTableOk(*t)) {
      app.message(kBadPeriodTable, 3);
      return false;
    }
    // The link text becomes a set of codes, the codes a set of days from `start` on, and the days
    // become runs. Days 3, 4, 5 and 9 of a month give two periods, 3 to 5 and 9 to 9.
    const std::vector<Period> periods = periodsOf(absenceDays(app, nr, linkCodes(link), start));
    // The result is not needed here: a refusal is already in `count`, and the remaining categories
    // are still tried for this employee.
    fillEmployee(app, *t, nr, periods, start, replaceAll, count);
  }
  return true;
}

// Runs in three stages: the form for date and mode, the choice of employees, then WYP_OKRESY for
// each of them. The form sits in its own block so that its window is gone before the range is
// asked for.
FillCount WYP_LUD_OKR(context::App& app, const std::vector<std::uint32_t>& categories, PeriodListSlot* slot) {
  FillCount count;
  KeepArea keep(app.ws);
  // The form's fields read and write these two through references, so they must outlive the field
  // list.
  Value start = Value(core::Date{});
  Value mode = Value("N");
  bool done = false;
  int kind = suite::kRangeCancel;
  {
    ui::Screen form(app.ui);
    ui::readerKeys(form.keys(), app.reader);
    form.openWindow(ui::kStyleFrame, 10, 5, 15, 74, "", ui::kSetDialog);
    // the pane's title in its top edge, centred as a titled window's
    const std::string title = " Podaj date` ";
    // The frame spans columns 5 to 74, which leaves 68 columns inside, starting at 6. A title 12
    // columns wide therefore starts at 6 + 28 = 34.
    app.ui.say(10, 6 + (68 - ui::shownWidth(title)) / 2, title, app.ui.color(ui::kSetDialog, 4));
    form.useColours(ui::kSetDialog);
    form.showStatus();
    const term::Attr norm = app.ui.color(ui::kSetDialog, 1);
    const std::string l1 = "Podaj date` pocza`tkuja`ca` wypel`nianie:";
    const std::string l3 = "Czy kasowac` poprzednio wypel`nione automatycznie dane? (T/N)";
    app.ui.say(12, 7, l1, norm);
    app.ui.say(13, 7, "(Pusta data oznacza pocza`tek ewidencji danych o nieobecnos`ciach)", norm);
    app.ui.say(14, 7, l3, norm);
    ui::GetList list;
    list.push_back(ui::Get::accessor("_DAT_POCZ", [&start] { return start; }, [&start](const Value& v) { start = v; },
                                     12, 7 + static_cast<int>(core::displayWidth(l1)) + 1));
    ui::Get tn = ui::Get::accessor("_CZY_KAS_P", [&mode] { return mode; }, [&mode](const Value& v) { mode = v; }, 14,
                                   7 + static_cast<int>(core::displayWidth(l3)) + 1, "!");
    tn.valid = ui::Check(std::function<bool()>([&mode] {
      const std::string m = core::textOr(mode);
      return m == "T" || m == "N";
    }));
    tn.valid.refusal = ui::kYesNoRefusal;
    list.push_back(std::move(tn));
    ui::READMODAL(app.reader, list);
    // Esc is recognised by the last key read, so this must come directly after the form's read,
    // before anything else takes a key.
    done = app.ui.console().lastKey() != key::Esc;
  }
  if (done) {
    core::Date from = start.isDate() ? start.date() : core::Date{};
    // An empty date stands for the beginning of the records, as the form tells the operator; a
    // fixed early date takes its place.
    if (from.empty()) from = core::makeDate(1990, 1, 1);
    const bool replaceAll = mode.isString() && mode.str() == "T";
    vars::Store::Frame frame(app.vars);
    Value tab(""), indeks(false);
    kind = suite::ZAKRES(app.rt, tab, indeks, true);
    // the run's date and mode, for WYP_OKRESY called by name meanwhile
    struct Running {
      PeriodListSlot* slot;
      ~Running() {
        if (slot) slot->run.reset();
      }
    } running{slot};
    if (slot) slot->run = PeriodListSlot::Run{categories, from, replaceAll};
    if (kind != suite::kRangeCancel) {
      ui::ScopedWindow wait(app.ui, ui::KOM4(app.ui, " wypel`nianie danych wielokrotnych okresami nieobecnos`ci.", 6));
      bool stop = false;
      // A false from WYP_OKRESY ends the whole walk and not just this employee: the table's
      // structure would be just as wrong for the next one.
      auto each = [&] {
        if (!WYP_OKRESY(app, categories, from, replaceAll, count)) stop = true;
        return !stop;
      };
      // range 4 ends on the engine's summary alone
      suite::runRange(app.rt, kind, tab, indeks, each, kRunTitle, true);
    }
  }
  // A cancelled form or range also comes here, with `kind` still kRangeCancel, and shows a count
  // of zero.
  if (kind != suite::kRangeEngine) {
    std::vector<std::string> lines = {"Liczba wypel`nionych pozycji: " + core::STR(static_cast<double>(count.rows), 4)};
    if (count.skipped > 0)
      lines.push_back("Pominie`to (dane ux`ywane na innym stanowisku): " + core::ALLTRIM(core::STR(static_cast<double>(count.skipped))));
    app.message(lines, 0);
  }
  return count;
}

namespace {

// The category list behind both modes. run() opens the tables, takes the filtered record numbers
// into rows_ and drives the browse; the key handlers then either write a code into a slot (link
// mode) or change marks_ and start the fill run. bk_ is null until run() has opened the tables,
// and the table set in run() owns what it points to.
class PeriodCategories {
public:
  PeriodCategories(context::App& app, int tryb, PeriodListSlot* slot) : app_(app), link_(tryb == 1), slot_(slot) {}
  void run();

private:
  bool marked() const;
  std::size_t markIndex();
  std::vector<std::uint32_t> chosen() const;
  std::string mark(std::string_view link) const;
  void lowerPanel(bool label, int x = 2, int y = 2);
  void pickCode(int column);
  std::string pickAbsence();
  void declareKeys(ui::Screen& screen);

  context::App& app_;
  bool link_;
  PeriodListSlot* slot_;
  dbf::Area* bk_ = nullptr;
  std::unique_ptr<ui::Browse> b_;
  // Record numbers of the listed categories, taken once under the filter. marks_ runs parallel to
  // it: the same index means the same category, so the two must keep the same length.
  std::vector<std::uint32_t> rows_;
  std::vector<bool> marks_;
};

// Index of the current BAZY_KD record in rows_, or rows_.size() when it is not listed. Callers
// must compare the result with marks_.size() before using it.
std::size_t PeriodCategories::markIndex() {
  const auto it = std::find(rows_.begin(), rows_.end(), bk_->recno());
  return it == rows_.end() ? rows_.size() : static_cast<std::size_t>(it - rows_.begin());
}

bool PeriodCategories::marked() const { return std::find(marks_.begin(), marks_.end(), true) != marks_.end(); }

std::vector<std::uint32_t> PeriodCategories::chosen() const {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (marks_[i]) out.push_back(rows_[i]);
  return out;
}

// DAJ_OZN: the mark of the listed category whose link text is `link`.
std::string PeriodCategories::mark(std::string_view link) const {
  if (!bk_) return " ";
  KeepPlace place(*bk_);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    bk_->goTo(rows_[i]);
    // The given text is padded to the field's width, so a caller may pass it without trailing
    // blanks. The first listed category with this link text decides the answer.
    if (!bk_->eof() && bk_->text("kod_sl") == core::PADR(link, bk_->text("kod_sl").size()))
      return marks_[i] ? ui::KODY_RAMEK("*") : std::string(" ");
  }
  return " ";
}

// The absence list of the register in its selection-only mode; "\x01" when
// nothing was chosen.
std::string PeriodCategories::pickAbsence() {
  // The hook returns a row counted from 1, or 0 for no choice. Row 2 is element 1 of `nieob`, and
  // the code is the third element of that entry. A row outside the array or an entry of another
  // shape counts as nothing chosen.
  const int row = app_.hooks<Hooks>().absenceList(10, 10, true);
  if (Value* w = app_.vars.find("wiersz_tab")) *w = Value(row);
  const Value nieob = app_.get("nieob");
  if (row <= 0 || !nieob.isArray() || static_cast<std::size_t>(row) > nieob.arr()->size()) return "\x01";
  const Value& e = (*nieob.arr())[static_cast<std::size_t>(row - 1)];
  if (!e.isArray() || e.arr()->size() < 3 || !(*e.arr())[2].isString()) return "\x01";
  return (*e.arr())[2].str();
}

// Column 1 of the browse shows the category's name, so column 2 is slot 1 and column 9 is slot 8.
// Other columns do nothing.
void PeriodCategories::pickCode(int column) {
  const int slot = column - 1;
  if (slot < 1 || slot > kSlots) return;
  // the category is held from the absence list's opening to the write
  const std::uint32_t rec = bk_->recno();
  suite::RecordLock lock(*bk_, rec, app_.ui);
  if (!lock.held()) return;
  const std::string code = pickAbsence();
  if (code == "\x01" || code.empty()) return;
  KeepArea keep(app_.ws);
  // The absence list has run since the record number was taken, so the area and record are set
  // again before the write instead of being relied on.
  app_.ws.select(bk_->number());
  bk_->goTo(rec);
  // Padding to the full 24 characters keeps the replacement in range even for slot 8, which starts
  // at offset 21. The code is brought to exactly three characters so that the later slots do not
  // shift: slot 3 replaces offsets 6 to 8 and nothing else.
  std::string kod = core::PADR(bk_->text("kod_sl"), 3 * kSlots);
  kod.replace(static_cast<std::size_t>(3 * (slot - 1)), 3, core::PADR(code, 3));
  bk_->put("kod_sl", Value(kod));
  bk_->commit();
}

// x is the row offset and y the column offset. With the defaults of 2 the text lands on rows 19
// and 20, inside the bottom window that run() opens.
void PeriodCategories::lowerPanel(bool label, int x, int y) {
  const term::Attr norm = app_.ui.color(ui::kSetDialog, 1), hi = app_.ui.color(ui::kSetDialog, 2);
  if (label) app_.ui.say(x + 17, y + 2, "Wskazano:", norm);
  std::string lines[2];
  int found = 0;
  const std::string kod = bk_->eof() ? std::string() : bk_->text("kod_sl");
  suite::Dictionaries d(app_.rt);
  for (int n = 1; n <= kSlots; ++n) {
    const std::string c = slotCode(kod, n);
    if (core::ALLTRIM(c).empty()) continue;
    const std::string s = core::TRIM(d.SKROT(c));
    if (s.empty()) continue;
    // `found` counts the abbreviations shown, not the slots, so unused slots leave no gaps: the
    // first four go on the upper line, the rest on the lower.
    lines[found < 4 ? 0 : 1] += s + " + ";
    ++found;
  }
  for (std::string& l : lines) {
    // Cuts the separator left after the last entry, so "AA + BB + " becomes "AA + BB". An empty
    // line has none and is left alone.
    if (l.size() >= 3) l.resize(l.size() - 3);
    // Padding to 40 columns wipes what a longer text of the previous category left on the screen.
    app_.ui.say((&l == &lines[0]) ? x + 17 : x + 18, y + 13, core::padRightDisplay(l, 40), hi);
  }
}

void PeriodCategories::run() {
  if (app_.rt.BLOKADA(3)) return;
  KeepArea keep(app_.ws);
  suite::TableSet set(app_.rt, "MAIN | SLOWNIK | KODY_NO | CZAS_P | CZAS_PA | BAZY_KD", "SSSSSS");
  if (!set) return;
  bk_ = app_.ws.find("BAZY_KD");
  if (!bk_) return;
  app_.ws.select(bk_->number());
  bk_->setOrder(1);
  // Link mode lists the categories flagged `usuwalna`; fill mode lists those that already have a
  // link.
  app_.rt.CMFILTER(link_ ? "bazy_kd->usuwalna" : "!empty(bazy_kd->kod_sl)");
  // Declared after the table set, so it is destroyed before it: the filter is removed while
  // BAZY_KD is still open.
  struct ClearFilter {
    context::App& app;
    dbf::Area& bk;
    ~ClearFilter() {
      app.ws.select(bk.number());
      app.rt.CMFILTER("");
    }
  } clear{app_, *bk_};
  for (bk_->goTop(); !bk_->eof(); bk_->skip()) rows_.push_back(bk_->recno());
  marks_.assign(rows_.size(), false);
  // open for the functions called by name until the list is left
  struct Shown {
    PeriodListSlot* slot;
    ~Shown() {
      if (slot) slot->mark = nullptr, slot->lowerPanel = nullptr, slot->marked = nullptr;
    }
  } shown{slot_};
  // These functions capture `this` and use the open tables, so they must not stay in the slot
  // after run() ends; `shown` empties them on every return and on an exception.
  if (slot_) {
    slot_->mark = [this](std::string_view link) { return mark(link); };
    // The slot passes the position first and the label last, the reverse of the member's own
    // order.
    slot_->lowerPanel = [this](int x, int y, bool label) {
      if (!bk_->eof()) lowerPanel(label, x, y);
    };
    slot_->marked = [this] { return chosen(); };
  }
  if (rows_.empty()) {
    app_.message(link_ ? "Brak danych wielokrotnych" : "Brak pol`a`czonych danych wielokrotnych", 4);
    return;
  }
  // The walk that filled rows_ left the table at its end.
  bk_->goTop();
  ui::Screen screen(app_.ui);
  declareKeys(screen);
  screen.openWindow(ui::kStyleTitled, 0, 0, 22, 79, "Dane wielokrotne", ui::kSetFull);
  screen.openWindow(ui::kStyleFrame, 2, 2, 18, 77, "", ui::kSetPane);
  screen.openWindow(ui::kStyleFrame, 18, 2, 21, 77, "", ui::kSetDialog);
  screen.useColours(ui::kSetPane);
  b_ = std::make_unique<ui::Browse>(app_.ui, 3, 4, 16, 75);
  ui::attachTable(*b_, *bk_);
  b_->boxSeparators();
  ui::Column name;
  name.heading = "Kategoria danej";
  name.block = [this] { return Value(bk_->text("opis")); };
  b_->addColumn(std::move(name));
  suite::Dictionaries dict(app_.rt);
  // Link mode gets a column for each slot, because pickCode finds the slot from the column. Fill
  // mode shows only the first code and adds the mark column below.
  for (int n = 1; n <= (link_ ? kSlots : 1); ++n) {
    ui::Column c;
    c.heading = "Nieobecnos`c` " + std::to_string(n);
    c.block = [this, n] { return Value(suite::Dictionaries(app_.rt).NAZWA(slotCode(bk_->text("kod_sl"), n))); };
    c.width = 14;
    b_->addColumn(std::move(c));
  }
  if (!link_) {
    ui::Column m;
    m.heading = "Ozn";
    m.width = 3;
    m.block = [this] {
      const std::size_t i = markIndex();
      return Value(i < marks_.size() && marks_[i] ? ui::KODY_RAMEK("*") : std::string(" "));
    };
    b_->addColumn(std::move(m));
  }
  b_->freeze = 1;
  b_->setColPos(1);
  lowerPanel(true);
  // Key handlers can open and select other tables, so BAZY_KD is selected again in both `prepare`
  // and `afterKey`.
  auto select = [this] { app_.ws.select(bk_->number()); };
  screen.prepare = [select] {
    select();
    return ui::Next::Go;
  };
  screen.afterKey = select;
  // Redraws the codes for the row now under the cursor; the label was drawn once and stays.
  screen.idle = [this] { lowerPanel(false); };
  screen.run(b_.get());
}

void PeriodCategories::declareKeys(ui::Screen& screen) {
  ui::KeyTable& keys = screen.keys();
  if (link_) {
    // Enter on the name column only redraws the row.
    keys.add({key::Enter}, "Enter", "Wybo`r", [this](int) {
          if (b_->colPos() > 1) pickCode(b_->colPos());
          b_->refreshCurrent();
          return ui::Next::Go;
        })
        .exit({key::Esc, key::CtrlW}, "Esc/Ctrl_W", "Koniec");
    return;
  }
  keys.add({key::Enter}, "Enter", "Wypel`nij", [this](int) {
        // With nothing marked, Enter takes the category under the cursor, so the run gets at least
        // that one. The list closes after the run.
        if (!marked()) {
          const std::size_t i = markIndex();
          if (i < marks_.size()) marks_[i] = true;
        }
        WYP_LUD_OKR(app_, chosen(), slot_);
        return ui::Next::Stop;
      })
      .add({key::Ins, key::F3}, "Ins/F3", "Zaznacz/Wszystkie", [this](int k) {
        // F3 marks every category and never unmarks. Ins flips the current one and moves down, so
        // repeated presses mark successive rows.
        if (k == key::F3) {
          marks_.assign(marks_.size(), true);
        } else {
          const std::size_t i = markIndex();
          if (i < marks_.size()) marks_[i] = !marks_[i];
          b_->down();
        }
        b_->refreshAll();
        return ui::Next::Go;
      })
      .exit({key::Esc, key::CtrlW}, "Esc/Ctrl_W", "Wyjs`cie");
}

}  // namespace

// The frame bounds the life of `wiersz_tab`, which pickAbsence sets to the chosen row. The list
// object is a temporary that lives until run() returns.
void ED_OKRESY(context::App& app, int tryb, PeriodListSlot* slot) {
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("wiersz_tab") = Value(1);
  PeriodCategories(app, tryb, slot).run();
}

}  // namespace hrdata
