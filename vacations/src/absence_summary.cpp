/*
 * Counts calendar days per absence symbol over a date range the operator enters, summed over the
 * employees a worktime engine run passes, and shows the totals as a list. ZEST_ZBIOR opens the
 * tables and hands three steps to the engine. The first asks for the range and opens the progress
 * window, the second adds the current employee's days to rows shared by the whole run, and the
 * last sorts and shows them. The registered PRZED_W calls the first step through a slot that is
 * filled while a run is going.
 */
#include "vacations/absence_summary.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "core/dates.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "reports/catalogue.hpp"
#include "suite/dictionaries.hpp"
#include "suite/employee_runs.hpp"
#include "suite/employees.hpp"
#include "suite/runtime.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/period.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"
#include "vars/store.hpp"
#include "worktime/run_engine.hpp"

namespace vacations {

using core::Value;
namespace key = term::key;

// Works for the employee on whom MAIN stands and adds to `rows`, so calls for several employees
// accumulate. Both end dates count. A day without a record in `reg` counts as present: three days
// with one record on the second give OBEC 2 and that record's symbol 1.
void countDays(context::App& app, dbf::Area& reg, core::Date from, core::Date to, std::vector<SummaryRow>& rows,
               const std::function<void(core::Date)>& onDay) {
  dbf::Area* main = app.ws.find("MAIN");
  if (!main || main->eof() || from.empty() || to.empty()) return;
  dbf::KeepPlace keep(reg);
  suite::Dictionaries dict(app.rt);
  const std::string nr = main->text("nr_prac");
  reg.setOrder(1);
  for (core::Date d = from; d <= to; d = core::addDays(d, 1)) {
    if (onDay) onDay(d);
    SummaryRow row{"OBEC ", core::PADR("Obecny", 14), 1};
    // The number is compared again after the seek, so that another employee's record is not
    // counted as this one's.
    if (reg.seek(Value(nr + core::DTOS(d))) && reg.text("nr_prac") == nr) {
      const std::string kod = reg.text("kod");
      row = {dict.SKROT(kod), dict.NAZWA(kod), 1};
    }
    // the symbols padded alike: equal or not, never a prefix of another
    auto same = [&](const SummaryRow& r) { return core::TRIM(r.symbol) == core::TRIM(row.symbol); };
    // A linear search keeps one row per trimmed symbol; the name stays that of the day that first
    // brought the symbol.
    auto it = std::find_if(rows.begin(), rows.end(), same);
    if (it != rows.end())
      ++it->days;
    else
      rows.push_back(row);
  }
}

// Sorting comes before the renaming, so the blank symbol's row keeps its place ahead of the
// lettered ones although it then reads POZOS. One renaming is enough because countDays makes at
// most one row with a blank symbol.
void finishRows(std::vector<SummaryRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const SummaryRow& a, const SummaryRow& b) { return a.symbol < b.symbol; });
  for (SummaryRow& r : rows)
    if (core::TRIM(r.symbol).empty()) {
      // The symbol's own width is kept, but at least 5 so that POZOS is not cut; the name likewise
      // gets at least the 19 characters of its text.
      r.symbol = core::PADR("POZOS", static_cast<long>(std::max<std::size_t>(r.symbol.size(), 5)));
      r.name = core::PADR("Pozostal`e dni kal.", static_cast<long>(std::max<std::size_t>(r.name.size(), 19)));
      break;
    }
}

namespace {

// Holds what must survive between the engine's calls. ZEST_ZBIOR keeps it as a local object, so it
// must outlive the run.
class SummaryRun {
public:
  SummaryRun(context::App& app, std::string alias) : app_(app), alias_(std::move(alias)) {}
  bool before();
  Value each();
  void after();

private:
  bool dateRange();

  context::App& app_;
  std::string alias_;
  core::Date from_, to_;
  // Totals of all employees passed so far; before() empties them.
  std::vector<SummaryRow> rows_;
  // Set by Esc in each() and not cleared until the next before(); after() then shows no list.
  bool stop_ = false;
  // the progress window, open from the first employee to the list
  std::optional<ui::Screen> progress_;
  int top_ = 12, left_ = 22;
  bool byName_ = false;
  suite::DivisionRights rights_;
};

// Repeats the form until the range is valid; false comes only when the operator presses Esc and
// then declines to go on.
bool SummaryRun::dateRange() {
  ui::Screen form(app_.ui);
  ui::readerKeys(form.keys(), app_.reader);
  form.openWindow(ui::kStyleDialog, 11, 21, 15, 58, "Wprowadz` dane", ui::kSetDialog);
  form.useColours(ui::kSetDialog);
  for (;;) {
    form.showStatus();
    const ui::Attr n = app_.ui.color(ui::kSetDialog, 1);
    const std::string l1 = "Podaj date` pocza`tkowa`: ", l2 = "Podaj date` kon`cowa`:    ";
    app_.ui.say(13, 23, l1, n);
    app_.ui.say(14, 23, l2, n);
    ui::GetList list;
    // The fields write straight into from_ and to_, so a form shown again starts with what was
    // typed. A value that is not a date becomes an empty date.
    ui::Get g1 = ui::Get::accessor(
        "dp", [this] { return Value(from_); }, [this](const Value& v) { from_ = v.isDate() ? v.date() : core::Date{}; },
        13, 23 + ui::shownWidth(l1) + 1);
    g1.valid = ui::Check(std::function<bool()>([this] { return !from_.empty(); }));
    ui::Get g2 = ui::Get::accessor(
        "dk", [this] { return Value(to_); }, [this](const Value& v) { to_ = v.isDate() ? v.date() : core::Date{}; },
        14, 23 + ui::shownWidth(l2) + 1);
    // Equal dates pass, giving a range of one day.
    g2.valid = ui::Check(std::function<bool()>([this] { return !to_.empty() && !(to_ < from_); }));
    list.push_back(std::move(g1));
    list.push_back(std::move(g2));
    app_.reader.readModal(list);
    if (app_.ui.console().lastKey() == key::Esc) {
      if (!ui::MY_DECYZJA(app_.ui, true, "Czy kontynuowac` wprowadzanie daty ?", 0, 0)) return false;
      continue;
    }
    // The pair is checked once more because the first field's own check looks just for a blank:
    // the start may have been moved past an end date already accepted.
    if (to_ < from_ || from_.empty() || to_.empty()) {
      app_.message("Data pocza`tkowa nie mox`e byc` po`z`niejsza od daty kon`cowej", 3);
      continue;
    }
    return true;
  }
}

// Returns false when the operator gives up the range, before the progress window exists, so there
// is nothing to close.
bool SummaryRun::before() {
  stop_ = false;
  dbf::Area* main = app_.ws.find("MAIN");
  // Old relations go first, then MAIN_2 follows MAIN by nr_prac; the time register is tied in the
  // same way just when _kod_b is 5.
  main->clearRelations();
  if (dbf::Area* m2 = app_.ws.find("MAIN_2")) main->setRelation(*m2, "main->nr_prac");
  const Value kodB = app_.get("_kod_b");
  if (kodB.isNumber() && kodB.num() == 5)
    if (dbf::Area* reg = app_.ws.find(alias_)) main->setRelation(*reg, "main->nr_prac");
  rows_.clear();
  const core::Date working = ui::workingDate(app_.vars);
  // The range offered is the whole month of the working date: 17 May gives 1 to 31 May.
  from_ = core::BOM(working);
  to_ = core::EOM(working);
  if (!dateRange()) return false;
  const Value ktora = app_.get("r_ktora_ko");
  byName_ = ktora.isNumber() && ktora.num() == 1;
  const int width = byName_ ? 45 : 35;
  // Centres the window in 80 columns: width 45 starts at column 17, width 35 at 22.
  left_ = (80 - width) / 2;
  top_ = 12;
  progress_.emplace(app_.ui);
  progress_->keys().exit({key::Esc}, "Esc", "Przerwanie operacji");
  progress_->openWindow(ui::kStyleDialog, top_ - 1, left_, top_ + 3, left_ + width - 1, "Przebieg dzial`ania",
                        ui::kSetDialog);
  progress_->showStatus();
  const ui::Attr n = app_.ui.color(ui::kSetDialog, 1);
  app_.ui.say(top_ + 1, left_ + 2, byName_ ? "Nazwisko pracownika: " : "Numer pracownika: ", n);
  app_.ui.say(top_ + 2, left_ + 2, "Analizowany dzien`: ", n);
  app_.ws.select(main->number());
  return true;
}

// Handles one employee and returns "T" once the run is to stop, otherwise an empty value. An
// employee the rights check refuses adds nothing to the totals.
Value SummaryRun::each() {
  dbf::Area* main = app_.ws.find("MAIN");
  dbf::Area* reg = app_.ws.find(alias_);
  const ui::Attr b = app_.ui.color(ui::kSetDialog, 2);
  // inside the frame: from column 23 to the one before the right edge
  const int right = left_ + (byName_ ? 45 : 35) - 2;
  const std::string who = byName_ ? core::TRIM(main->text("nazwisko")) : core::ALLTRIM(main->text("nr_prac"));
  // Padding to the last inner column, 21 places for a name, wipes what is left of a longer
  // previous one.
  app_.ui.say(top_ + 1, left_ + 23, core::padRightDisplay(who, right - left_ - 22), b, right);
  // the operator's rights over the employee, as the cards check them
  if (reg && suite::SPRMAINUPR(app_.rt, rights_)) {
    countDays(app_, *reg, from_, to_, rows_,
              [&](core::Date d) { app_.ui.say(top_ + 2, left_ + 23, core::DTOC(d), b); });
  }
  app_.ws.select(main->number());
  // The keyboard is asked once per employee, after his days are counted, so Esc takes effect
  // between employees and not in the middle of a range.
  const int k = app_.ui.console().inkey();
  const ui::ScreenKey* entry = progress_ ? progress_->keys().find(k) : nullptr;
  if (entry && entry->exit) stop_ = true;
  return stop_ ? Value("T") : Value();
}

void SummaryRun::after() {
  // The progress window must go before any message or the list is drawn.
  progress_.reset();
  if (stop_) return;
  // Days of presence make rows too, so this means that no employee was counted at all, not that
  // nobody was absent.
  if (rows_.empty()) {
    app_.message("Brak nieobecnos`ci dla podanych parametro`w !!!", 3);
    return;
  }
  finishRows(rows_);
  ui::Screen screen(app_.ui);
  screen.keys().exit({key::Esc}, "Esc", "Przerwanie operacji");
  screen.openWindow(ui::kStyleDialog, 5, 9, 21, 70, "Zbiorczy wykaz nieobecnos`ci", ui::kSetPane);
  screen.useColours(ui::kSetPane);
  // The 1-based position shared by the browse and the column blocks; it is captured by reference
  // and must live until screen.run() returns.
  int row = 1;
  ui::Browse br(app_.ui, 7, 10, 20, 69);
  ui::attachArray(br, [this] { return rows_.size(); }, row);
  br.boxSeparators();
  // A position below 1 is read as the first row, which exists because an empty list returned
  // earlier.
  auto cur = [this, &row]() -> const SummaryRow& { return rows_[static_cast<std::size_t>(std::max(row, 1) - 1)]; };
  ui::Column c1;
  c1.heading = "Symbol nieob.";
  c1.block = [cur] { return Value(cur().symbol); };
  br.addColumn(std::move(c1));
  ui::Column c2;
  c2.heading = "Rodzaj nieob.";
  c2.block = [cur] { return Value(cur().name); };
  br.addColumn(std::move(c2));
  ui::Column c3;
  c3.heading = "Liczba dni kal.";
  c3.block = [cur] { return Value(cur().days); };
  br.addColumn(std::move(c3));
  screen.columnKeys = false;
  screen.run(&br);
}

}  // namespace

void ZEST_ZBIOR(context::App& app, worktime::RunStepsSlot* slot) {
  const std::string alias = app.flag("wz_czy_pa") ? "CZAS_PA" : "CZAS_P";
  if (app.flag("wz_czy_pa"))
    app.message(std::vector<std::string>{"Wydruk zostanie zrealizowany zgodnie z ustawieniem w opcji",
                 "Parametry Programu, na podstawie archiwalnej bazy czasu pracy"},
                4);
  vars::Store::Frame frame(app.vars);
  worktime::declareEngineVariables(app, ".kye");
  // The mode string has one letter per table, nine of each; a table added to the list needs its
  // letter.
  worktime::EngineTables tables(
      app, "DANEPLAC | MAIN | SLOWNIK | DANE_WE | ARCHIW | " + alias + " | BAZY_KD | DANE_KD | URLOPY", "SSSSSSSSS");
  if (!tables) return;
  if (!tables.employees(alias)) return;
  reports::Catalogue cat;
  reports::PRZYG_T_KD(app, cat, nullptr);
  SummaryRun run(app, alias);
  worktime::RunSteps steps;
  steps.before = [&run] { return run.before(); };
  steps.each = [&run] { return run.each(); };
  steps.after = [&run] { run.after(); };
  // Puts back the slot's former steps on every way out, exceptions included. It is declared after
  // `steps` and so destroyed before them: the slot never points at steps that are gone, and a
  // nested run gives the outer one its steps back.
  struct Shown {
    worktime::RunStepsSlot* slot;
    const worktime::RunSteps* before;
    ~Shown() {
      if (slot) slot->open = before;
    }
  } shown{slot, slot ? slot->open : nullptr};
  if (slot) slot->open = &steps;
  worktime::runEngine(app, "Przygotowanie i drukowanie zbiorczych zestawien` nieobecnos`ci", cat.pola, cat.typy,
                      cat.naglowki, steps);
}

void registerSummaryFunctions(context::App& app) {
  // Both registered functions hold the slot, so it lives as long as either of them.
  auto steps = std::make_shared<worktime::RunStepsSlot>();
  app.registry.add("ZEST_ZBIOR", [&app, steps](expr::CallContext&) {
    ZEST_ZBIOR(app, steps.get());
    return Value();
  });
  // the run's before step while the engine runs it; false with no run going
  app.registry.add("PRZED_W", [steps](expr::CallContext&) { return Value(steps->open && steps->open->before()); });
}

}  // namespace vacations
