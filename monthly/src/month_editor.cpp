#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "monthly/formula.hpp"
#include "monthly/options.hpp"
#include "monthly/records.hpp"
#include "monthly/sheet.hpp"
#include "screens.hpp"
#include "suite/employees.hpp"
#include "suite/record_lock.hpp"
#include "suite/scoped.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/period.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"

namespace monthly {

using core::Value;
namespace key = term::key;

namespace {

constexpr const char* kTitle = "Ewidencja miesie`czna czasu rozliczeniowego";
constexpr int kGridTop = 7, kGridLeft = 9, kGridBottom = 16, kGridRight = 77;
constexpr int kCellWidth = 8;
constexpr int kYearBoxLeft = 56, kYearBoxRight = 78;
constexpr const char* kCellPicture = "9999.99";
// The grid's moves (Ctrl+End is Ctrl+W, the way out; Ctrl+arrows move the month and the employee).
constexpr std::array<int, 11> kMoves = {key::Down, key::Up,    key::PgDn, key::PgUp, key::CtrlPgUp, key::CtrlPgDn,
                                        key::Right, key::Left, key::Home, key::End,  key::CtrlHome};
// A month held by another workstation is shown for viewing only.
constexpr const char* kViewOnly = "Miesia`c otwarty tylko do podgla`du - zmiany nie sa` mox`liwe.";
constexpr const char* kViewOnlyMark = "TYLKO PODGLA`D";
constexpr int kMarkRow = 5, kMarkCol = 3;

std::string monthName(context::App& app, int m) {
  if (const auto name = ui::monthName(app.vars, m)) return core::TRIM(*name);
  return std::to_string(m);
}

// The name of the employee's status, as the status table gives it ("" when unknown).
std::string statusName(context::App& app, double status) {
  const Value tbl = app.get("tbl_stat");
  const std::string code = core::PADR(core::LTRIM(core::STR(status, 3, 0)), 3);
  if (tbl.isArray())
    for (const Value& v : *tbl.arr())
      if (v.isString() && v.str().compare(0, 3, code) == 0) return core::ALLTRIM(v.str().substr(3));
  return "";
}

// An hours text in the six characters of the hours entry: a negative one
// with two hours digits, hours that do not fit as asterisks.
std::string entryText(const std::string& full) {
  if (full.size() <= 6) return core::PADR(full, 6);
  const std::size_t colon = full.find(':');
  if (full.front() == '-' && colon == 4 && full[1] == '0') return "-" + full.substr(2);
  return "***" + full.substr(colon);
}

// The formulas as the panel shows them: each reference by its item's heading.
std::vector<std::string> formulaDisplays(const std::vector<Item>& items, const std::vector<std::string>& headings) {
  std::vector<std::string> displays;
  for (const Item& i : items)
    displays.push_back(core::TRIM(i.algorytm).empty() ? std::string() : displayText(i.algorytm, [&](std::string_view code) -> std::optional<std::string> {
      for (std::size_t k = 0; k < items.size(); ++k)
        if (items[k].kod == code) return headings[k];
      return std::nullopt;
    }));
  return displays;
}

// The grid of one employee's month (EDYT_PRAC).
class MonthScreen : public OpenMonthGrid {
public:
  MonthScreen(context::App& app, dbf::Area& main, MonthSheet& sheet, const std::vector<std::string>& headings,
              std::vector<std::string>& displays, int& year, int& month)
      : app_(app), main_(main), sheet_(sheet), headings_(headings), displays_(displays), year_(year), month_(month) {}
  void run(MonthGridSlot* slot);

  // the grid's steps by name
  void drawHeader(int row, int col) override { header(row, col); }
  std::string hoursText(int column) const override;
  bool move(bool forward, bool byEmployee) override;
  void editCell(int column, int typed) override;
  void editHours(int column) override;
  void reload() override;
  void store() override { save(); }
  void prepareTexts() override { displays_ = formulaDisplays(sheet_.items(), headings_); }
  void recalculate() override;
  int keyHandler(int mode, int column) override;

private:
  void load();
  void header(int row = 2, int col = 1);
  bool toColumn(int column);
  void panel();
  void declareKeys(ui::KeyTable& keys);
  // F8 in the grid's frame while the month can be changed; the frame's line
  // alone while it is only shown
  void frameKeys();
  bool saveAndLeave();
  bool save();
  bool savedOrGivenUp();
  bool editable();
  void editCell(int typed);
  void editMinutes();
  bool moveMonth(int dir);
  bool moveEmployee(int dir);
  std::size_t item() const { return static_cast<std::size_t>(b_->colPos() - 1); }
  int cellCol() const { return kGridLeft + (b_->colPos() - b_->leftVisible()) * (kCellWidth + 3); }

  context::App& app_;
  dbf::Area& main_;
  MonthSheet& sheet_;
  const std::vector<std::string>& headings_;
  std::vector<std::string>& displays_;
  int& year_;
  int& month_;
  int row_ = 1;
  std::unique_ptr<ui::Browse> b_;
  const ui::KeyTable* keys_ = nullptr;  // while the grid runs
  bool viewOnly_ = false;               // the table declared is the viewing one
};

void MonthScreen::load() {
  if (sheet_.load(main_.text("nr_prac"), year_, month_) == MonthSheet::Load::InUse)
    app_.message(std::vector<std::string>{suite::kRecordInUse, kViewOnly}, 3);
  row_ = 1;
  if (b_) {
    b_->goTop();
    b_->refreshAll();
  }
}

void MonthScreen::header(int row, int col) {
  const ui::Attr norm = app_.ui.color(ui::kSetDialog, 1), bold = app_.ui.color(ui::kSetDialog, 2);
  // left of the year box nothing is written past its frame
  auto pair = [&](int r, int c, const std::string& label, const std::string& value, int width) {
    const int at = c + static_cast<int>(core::displayWidth(label));
    const int last = c < kYearBoxLeft ? kYearBoxLeft - 1 : kYearBoxRight - 1;
    app_.ui.say(r, c, label, norm, last);
    app_.ui.say(r, at, core::padRightDisplay(value, static_cast<std::size_t>(width)), bold, last);
    return at + width;
  };
  // the rows left of the year box cleared: nothing of the employee shown before stays
  for (int r : {row + 1, row + 2}) app_.ui.say(r, col + 1, std::string(kYearBoxLeft - col - 1, ' '), norm);
  pair(row + 1, col + 2, "Numer pracownika: ", core::ALLTRIM(main_.text("nr_prac")), 6);
  pair(row + 1, 32, "Status: ", statusName(app_, main_.number("status")), 14);
  const std::string surname = core::TRIM(main_.text("nazwisko"));
  const int end = pair(row + 2, col + 2, "Nazwisko: ", surname, static_cast<int>(core::displayWidth(surname)));
  pair(row + 2, end + 1, "Imie`: ", core::TRIM(main_.text("imie")), 20);
  pair(row + 1, 58, "Rok: ", std::to_string(year_), 6);
  pair(row + 2, 58, "Miesia`c: ", monthName(app_, month_), 11);
  app_.ui.say(kMarkRow, kMarkCol, core::padRightDisplay(sheet_.inUse() ? kViewOnlyMark : "", 14), bold);
}

void MonthScreen::panel() {
  const std::size_t i = item();
  if (i >= sheet_.items().size()) return;
  const ui::Attr bold = app_.ui.color(ui::kSetDialog, 2);
  const Item& it = sheet_.items()[i];
  app_.ui.say(18, 15, core::padRightDisplay(it.nazwa, 30), bold);
  app_.ui.say(18, 64, core::padRightDisplay(sheet_.hoursText(i), 8), bold);
  app_.ui.say(19, 12, core::padRightDisplay(displays_[i], 66), bold);
  app_.ui.say(20, 42, it.czyDziu ? "Tak" : "Nie", bold);
}

// True when the month is stored (or had nothing to store); a save that
// cannot be made is told.
bool MonthScreen::save() {
  switch (sheet_.save()) {
    case MonthSheet::Save::InUse: app_.message(suite::kRecordInUse, 3); return false;
    case MonthSheet::Save::Failed: {
      std::vector<std::string> lines{"Nie zapisano danych miesia`ca !"};
      if (!sheet_.failure().empty()) lines.push_back(sheet_.failure());
      app_.message(lines, 3);
      return false;
    }
    default: return true;
  }
}

// The month saved before the grid is left or moves on. One that cannot be
// saved keeps its values on the grid, and the clerk decides: go on editing
// them (false), or leave them unsaved (true).
bool MonthScreen::savedOrGivenUp() {
  if (save()) return true;
  return !ui::DECYZJA(app_.ui, false, "Czy kontynuowac` edycje` ?", 0, 0, {"Dane nie zostal`y zapisane !"});
}

// A month held by another workstation is not edited: its values cannot be saved.
bool MonthScreen::editable() {
  if (!sheet_.retake()) {
    app_.message(std::vector<std::string>{suite::kRecordInUse, kViewOnly}, 3);
    return false;
  }
  header();
  b_->refreshAll();
  return true;
}

void MonthScreen::editCell(int typed) {
  const std::size_t i = item();
  if (sheet_.items()[i].computed()) {
    app_.message("Pole obliczane - brak mox`liwos`ci edycji !", 3);
    return;
  }
  if (!editable()) return;
  while (!b_->stabilize()) {
  }
  sheet_.markChanged();
  const bool days = row_ == 1;
  // the cell takes only a value its field can hold
  Value cell(days ? sheet_.cells()[i].days : sheet_.hours(i));
  auto number = [&] { return cell.isNumber() ? cell.num() : 0.0; };
  ui::Get g = ui::Get::accessor("Z" + sheet_.items()[i].digits(), [&] { return cell; },
                                [&](const Value& v) { cell = v; }, kGridTop + 1 + row_, cellCol(), kCellPicture);
  g.valid = ui::Check(std::function<bool()>(
      [&] { return days ? sheet_.fits(i, true, number()) : sheet_.fits(i, false, std::round(number() * 60)); }));
  g.valid.refusal = "Wartos`c` nie mies`ci sie` w polu !";
  if (typed) app_.ui.console().pushKey(typed);
  {
    // the cell's own keys while it is typed; the grid's come back after
    ui::Screen entry(app_.ui);
    ui::readerKeys(entry.keys(), app_.reader);
    entry.showStatus();
    app_.reader.editField(g);
  }
  if (app_.ui.console().lastKey() != key::Esc) {
    if (days)
      sheet_.setDays(i, number());
    else
      sheet_.setHours(i, number());
    app_.ui.console().pushKey(key::Right);
  }
  b_->refreshAll();
}

void MonthScreen::editMinutes() {
  const std::size_t i = item();
  if (!editable()) return;
  while (!b_->stabilize()) {
  }
  panel();
  // the entry holds six characters: hours it cannot hold are kept unless other hours are typed
  const Value shown(entryText(sheet_.hoursText(i)));
  const bool tooLong = shown.str().front() == '*';
  app_.ui.say(18, 64, std::string(8, ' '), app_.ui.color(ui::kSetDialog, 2));
  Value text = shown;
  vars::Store::Frame frame(app_.vars);
  app_.vars.declarePrivate("ktora_tab") = Value(1);
  ui::Get g = ui::Get::accessor("M" + sheet_.items()[i].digits(), [&] { return text; },
                                [&](const Value& v) { text = v; }, 18, 64, "999:99");
  g.valid = ui::Check(std::function<bool()>([&] {
    return (tooLong && core::textOr(text) == shown.str()) || textMinutes(core::textOr(text)).has_value();
  }));
  g.valid.refusal = "Dozwolone minuty: od 00 do 59 !";
  {
    ui::Screen entry(app_.ui);
    ui::readerKeys(entry.keys(), app_.reader);
    entry.showStatus();
    app_.reader.editField(g);
  }
  if (app_.ui.console().lastKey() == key::Esc) return;
  if (tooLong && core::textOr(text) == shown.str()) return;
  const std::string typed = core::textOr(text);
  if (const auto m = textMinutes(typed)) sheet_.setMinutes(i, *m, normalHoursText(typed));
  b_->refreshAll();
}

bool MonthScreen::moveMonth(int dir) {
  int y = year_, m = month_ + dir;
  if (m == 13) {
    m = 1;
    ++y;
  } else if (m == 0) {
    m = 12;
    --y;
  }
  if (!readMonth(sheet_.values(), {}, main_.text("nr_prac"), y, m)) {
    app_.ui.console().beep();
    return false;
  }
  year_ = y;
  month_ = m;
  load();
  header();
  return true;
}

bool MonthScreen::moveEmployee(int dir) {
  const std::uint32_t here = main_.recno();
  main_.skip(dir);
  if (main_.eof() || main_.bof()) {
    app_.ui.console().beep();
    main_.goTo(here);
    return false;
  }
  load();
  header();
  return true;
}

// Ctrl+W: the sums recomputed and the month saved (a month shown for
// viewing only is left as it is stored). False: the grid goes on, its
// values kept, since they could not be saved and the clerk goes on editing.
bool MonthScreen::saveAndLeave() {
  if (!editable()) return true;
  sheet_.recalc([&](const std::vector<std::string>& l) { formulaFailed(app_, l); });
  return savedOrGivenUp();
}

// A month shown for viewing only lists only the moves and the way out; its
// edit keys stay unlisted: each tries to take the month again and says why
// it cannot, and once the month is taken the full table comes back.
void MonthScreen::declareKeys(ui::KeyTable& keys) {
  viewOnly_ = sheet_.inUse();
  keys = ui::KeyTable();
  auto go = [](auto fn) {
    return [fn](int k) {
      fn(k);
      return ui::Next::Go;
    };
  };
  // A month that cannot be saved stays, unless the clerk gives its values up.
  // The row holds the labels in whole words; F8's is in the grid's frame.
  keys.add({key::CtrlUp, key::CtrlDown}, "Ctrl_\x18\x19", "Miesia`ce", go([this](int k) {
        if (savedOrGivenUp()) moveMonth(k == key::CtrlDown ? 1 : -1);
      }))
      .add({key::CtrlRight, key::CtrlLeft}, "Ctrl_\x1a\x1b", "Pracownik", go([this](int k) {
        if (savedOrGivenUp()) moveEmployee(k == key::CtrlRight ? 1 : -1);
      }));
  auto enter = go([this](int) { editCell(0); });
  auto minutes = go([this](int) { editMinutes(); });
  auto recount = go([this](int) {
    if (editable() && ui::DECYZJA(app_.ui, true, "Czy przeliczyc` sumy ?")) {
      sheet_.recalc([&](const std::vector<std::string>& l) { formulaFailed(app_, l); });
      b_->refreshAll();
    }
  });
  if (viewOnly_)
    keys.quiet({key::Enter}, enter).quiet({key::F4}, minutes).quiet({key::F8}, recount);
  else
    keys.add({key::Enter}, "Enter", "Edycja", enter).add({key::F4}, "F4", "Minuty", minutes).quiet({key::F8}, recount);
  // the browse's moves (Ctrl+End is Ctrl+W: the way out)
  keys.quiet(std::vector<int>(kMoves.begin(), kMoves.end()), go([this](int k) { b_->applyKey(k); }));
  // a digit starts the cell's entry with it
  keys.quiet({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}, go([this](int k) { editCell(k); }))
      .exit({key::Esc, key::CtrlW}, "Esc/Ctrl_W", "Wyjs`cie", [this](int k) {
        if (k == key::CtrlW) return saveAndLeave() ? ui::Next::Stop : ui::Next::Go;
        // a month only shown has nothing unsaved to ask about
        if (viewOnly_) return ui::Next::Stop;
        return ui::DECYZJA(app_.ui, false, "Czy kontynuowac` edycje` ?", 0, 0, {"Dane nie zostal`y zapisane !"})
                   ? ui::Next::Go
                   : ui::Next::Stop;
      });
}

void MonthScreen::frameKeys() {
  constexpr std::string_view label = " F8-Przelicz sumy ";
  const ui::Attr frame = app_.ui.color(ui::kSetFull, 3);
  if (viewOnly_)
    app_.ui.screen().fill(22, 2, 22, 1 + static_cast<int>(label.size()), U'\u2550', frame);
  else
    app_.ui.say(22, 2, std::string(label), frame);
}

std::string MonthScreen::hoursText(int column) const {
  if (column < 1 || column > static_cast<int>(sheet_.items().size())) return {};
  return sheet_.hoursText(static_cast<std::size_t>(column - 1));
}

bool MonthScreen::toColumn(int column) {
  if (!b_ || column < 1 || column > static_cast<int>(sheet_.items().size())) return false;
  if (b_->colPos() != column) {
    b_->setColPos(column);
    while (!b_->stabilize()) {
    }
  }
  return true;
}

bool MonthScreen::move(bool forward, bool byEmployee) {
  return byEmployee ? moveEmployee(forward ? 1 : -1) : moveMonth(forward ? 1 : -1);
}

void MonthScreen::editCell(int column, int typed) {
  if (toColumn(column)) editCell(typed == 9999 ? 0 : typed);
}

void MonthScreen::editHours(int column) {
  if (toColumn(column)) editMinutes();
}

void MonthScreen::reload() {
  load();
  header();
}

void MonthScreen::recalculate() {
  sheet_.recalc([&](const std::vector<std::string>& l) { formulaFailed(app_, l); });
  if (b_) b_->refreshAll();
}

int MonthScreen::keyHandler(int mode, int column) {
  if (!b_ || !keys_) return 1;
  toColumn(column);
  panel();
  if (mode != 0 && mode != 4) return 1;
  const int k = app_.ui.console().lastKey();
  // a move has been made by the browse already
  const bool move = std::find(kMoves.begin(), kMoves.end(), k) != kMoves.end();
  const ui::ScreenKey* entry = move ? nullptr : keys_->find(k);
  if (!entry || !entry->action) return entry && entry->exit ? 0 : 1;
  if (entry->action(k) == ui::Next::Stop) return 0;
  // a cell's entry goes on as it is; the other keys redraw the grid
  if (k == key::Enter || (k >= '0' && k <= '9')) return 1;
  b_->refreshAll();
  return 2;
}

void MonthScreen::run(MonthGridSlot* slot) {
  // open for the functions called by name until the grid is left
  struct Shown {
    MonthGridSlot* slot;
    OpenMonthGrid* before;
    Shown(MonthGridSlot* s, OpenMonthGrid* now) : slot(s), before(s ? s->open : nullptr) {
      if (slot) slot->open = now;
    }
    ~Shown() {
      if (slot) slot->open = before;
    }
  } shown(slot, this);
  load();
  ui::Screen screen(app_.ui);
  declareKeys(screen.keys());
  keys_ = &screen.keys();
  screen.openWindow(ui::kStyleDialog, 0, 0, 22, 79, kTitle, ui::kSetFull);
  frameKeys();
  screen.openWindow(ui::kStyleFrame, 2, 1, 6, 78, "", ui::kSetDialog);
  screen.openWindow(ui::kStyleFrame, 2, kYearBoxLeft, 5, kYearBoxRight, "", ui::kSetDialog);
  screen.openWindow(ui::kStyleFrame, 17, 1, 21, 78, "", ui::kSetDialog);
  screen.useColours(ui::kSetDialog);
  header();
  const ui::Attr norm = app_.ui.color(ui::kSetDialog, 1);
  app_.ui.say(18, 2, "Nazwa danej:", norm);
  app_.ui.say(18, 49, "Godz.i minuty:", norm);
  app_.ui.say(19, 2, "Algorytm:", norm);
  app_.ui.say(20, 2, "Czy naliczac` dni na podstawie godzin ?", norm);
  screen.openWindow(ui::kStyleFrame, 6, 1, 17, 78, "", ui::kSetPane);
  screen.useColours(ui::kSetPane);
  app_.ui.say(9, 2, "Dni", app_.ui.color(ui::kSetPane, 2));
  app_.ui.say(10, 2, "Godz.", app_.ui.color(ui::kSetPane, 2));
  b_ = std::make_unique<ui::Browse>(app_.ui, kGridTop, kGridLeft, kGridBottom, kGridRight);
  ui::attachArray(*b_, [] { return std::size_t(2); }, row_);
  b_->boxSeparators();
  for (std::size_t i = 0; i < sheet_.items().size(); ++i) {
    ui::Column c;
    c.heading = headings_[i];
    c.width = kCellWidth;
    c.picture = kCellPicture;
    c.block = [this, i] { return Value(row_ == 1 ? sheet_.cells()[i].days : sheet_.hours(i)); };
    b_->addColumn(std::move(c));
  }
  // the screen's keys before the browse's moves (Ctrl+arrows move the month and the employee)
  screen.rowKeys = false;
  screen.columnKeys = false;
  screen.refreshVanished = false;
  // the table follows the month: taken or shown for viewing only
  screen.idle = [this, &screen] {
    if (sheet_.inUse() != viewOnly_) {
      declareKeys(screen.keys());
      screen.showStatus();
      frameKeys();
    }
    panel();
  };
  // the console's close leaves unasked (term::ConsoleClosed): nothing unsaved is stored
  screen.run(b_.get());
  keys_ = nullptr;
  b_.reset();
}

}  // namespace

void ED_EWID(context::App& app, const std::string& kind, MonthGridSlot* slot) {
  if (app.rt.BLOKADA(1)) return;
  Value miesp(0);
  if (!ui::WYB_OKRESU(app.reader, app.vars, 7, 37, miesp)) return;
  const core::Date working = ui::workingDate(app.vars);
  int year = ui::ROK_(miesp, working), month = ui::MIESIAC_(miesp, working);
  const std::string table = valuesTable(kind);
  suite::TableSet set(app.rt, "MAIN | SLOWNIK | EW_DEF | " + table + " | KODY_NO", "SSSSS");
  if (!set) return;
  dbf::Area& main = *app.ws.find("MAIN");
  dbf::Area& values = *app.ws.find(table);
  if (values.fieldCount() <= 3) {
    app.message("Baza ewidencji miesie`cznej nie zostal`a zdefiniowana !", 3);
    return;
  }
  const std::vector<Item> items = readItems(*app.ws.find("EW_DEF"), kByPosition);
  if (items.empty()) {
    app.message("Niezdefiniowana baza ewidencji miesie`cznej.");
    return;
  }
  const std::vector<std::string> headings = itemHeadings(app, items);
  std::vector<std::string> displays = formulaDisplays(items, headings);
  ui::ScopedWindow window(app.ui, ui::kStyleDialog, 0, 0, 22, 79, std::string(kTitle) + " - wybierz pracownika", ui::kSetFull);
  MonthSheet sheet(values, items);
  // EDYT_PRAC by name while the employee list runs (not over an open grid)
  struct Employee {
    MonthGridSlot* slot;
    std::function<void()> before;
    ~Employee() {
      if (slot) slot->employee = std::move(before);
    }
  } byName{slot, slot ? slot->employee : nullptr};
  if (slot)
    slot->employee = [&, slot] {
      if (slot->open || main.eof()) return;
      MonthScreen(app, main, sheet, headings, displays, year, month).run(slot);
    };
  std::string numer;
  for (;;) {
    main.setOrder(1);
    main.unlockAll();
    sheet.release();
    numer = suite::WYB_PRAC(app.rt, numer, 3);
    if (core::TRIM(numer).empty()) break;
    MonthScreen(app, main, sheet, headings, displays, year, month).run(slot);
    main.clearScope();
  }
  sheet.release();
}

}  // namespace monthly
