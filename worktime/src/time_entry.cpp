/*
 * Runs the daily working-time editor and registers the screen functions for expressions.
 * TimeEntry::run opens the tables, asks for the day, ties the register to MAIN by relation and
 * then loops between the employee list and the calendar. The private data_p carries the chosen day
 * into the relation key, so it must be set before the relation is used. The registered functions
 * turn loosely typed arguments into plain values before calling the C++ routines.
 */
#include <filesystem>

#include "core/dates.hpp"
#include "core/paths.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "suite/employees.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "worktime/entry_edit.hpp"
#include "worktime/presence_fill.hpp"
#include "worktime/register.hpp"
#include "worktime/screens.hpp"

namespace worktime {

using core::Value;
namespace fs = std::filesystem;
namespace key = term::key;

namespace {

// run() is the only entry and fixes the order: open() before askDay(), askDay() before loop().
// loop() takes MAIN and CZAS_P without testing them and relies on day_ being filled.
class TimeEntry {
public:
  TimeEntry(context::App& app, DayPanel& panel) : app_(app), panel_(panel) {}
  void run();

private:
  bool open();
  bool askDay();
  void loop();

  context::App& app_;
  DayPanel& panel_;
  core::Date day_;
};

bool TimeEntry::open() { return openRegisterSet(app_, "CZAS_P", true); }

bool TimeEntry::askDay() {
  const Value biez = app_.get("data_biez");
  // A missing or empty data_biez falls back to today, so the date field opens filled in.
  day_ = biez.isDate() && !biez.date().empty() ? biez.date() : app_.today();
  return askRegisterDate(app_, "Podpowiedz` daty edycji dziennego czasu pracy:", "DATA_E", day_, false);
}

void TimeEntry::loop() {
  dbf::Area& main = *app_.ws.find("MAIN");
  dbf::Area& czas = *app_.ws.find("CZAS_P");
  ui::ScopedWindow w(app_.ui, ui::kStyleTitled, 0, 0, 22, 79, "Edycja czasu pracy - wybierz pracownika", ui::kSetFull);
  ui::ScopedWindow pane(app_.ui, ui::kStyleFrame, 18, 1, 21, 78, "", ui::kSetDialog);
  panel_.labels(app_, 18, 0);
  app_.ws.select(czas.number());
  panel_.values(app_, 18, 0, true);
  // The starting search text is 20 blanks for the alphabetical list, or a number padded to five
  // characters.
  app_.var("ky_tab") = app_.flag("QOX_alfa") ? Value(std::string(20, ' ')) : Value(std::string("    0"));
  app_.var("lok_alfa") = Value(app_.flag("QOX_alfa"));
  app_.var("czy_pseudo") = Value(suite::nrPseudoWidth(app_.rt) > 0);
  for (;;) {
    app_.ws.select(main.number());
    // Set again on each pass, so the calendar starts from the month of the asked day whatever the
    // previous pass left behind.
    app_.var("miesiac") = Value(core::MONTH(day_));
    app_.var("rok") = Value(core::YEAR(day_));
    const Value start = app_.get("ky_tab");
    suite::PickExtras extras;
    extras.columns = suite::mainExtraColumns(app_.rt);
    // Called as the list moves. The relation from MAIN has brought CZAS_P along, so the panel can
    // show that employee's day; MAIN is selected again because the list works on it.
    extras.moved = [&] {
      app_.ws.select(czas.number());
      panel_.values(app_, 18, 0);
      app_.ws.select(main.number());
    };
    const std::string chosen =
        suite::WYB_PRAC(app_.rt, core::TRIM(core::textOr(start)), 2, extras);
    app_.ws.select(main.number());
    if (app_.flag("p_status")) {
      // The picked row's number is taken before the filter is set and returned to afterwards, so
      // the edit below concerns the employee who was chosen.
      const std::uint32_t rec = main.recno();
      app_.rt.CMFILTER("main->status >= 1");
      main.goTo(rec);
    }
    // Both tests are needed: a list left by another key, or Enter without an employee, ends the
    // editing.
    if (app_.ui.console().lastKey() != key::Enter || chosen.empty()) break;
    app_.ws.select(czas.number());
    EDYCJA_KAL(app_, panel_, false);
    app_.ws.select(czas.number());
    // Editing may leave CZAS_P on another row or order, so the day is sought again by number plus
    // data_p before the panel is redrawn.
    czas.setOrder(1);
    czas.seek(Value(main.text("nr_prac") + app_.text("data_p")));
    panel_.values(app_, 18, 0, true);
  }
}

void TimeEntry::run() {
  // Declared first, so it is destroyed last: data_p, which the relation key reads, still exists
  // while the tables close.
  vars::Store::Frame frame(app_.vars);
  const Value qox = app_.get("QOX_data");
  const core::Date work = qox.isDate() ? qox.date() : app_.today();
  app_.vars.declarePrivate("data_p") = Value(core::DTOS(work));
  app_.vars.declarePrivate("miesiac") = Value(core::MONTH(work));
  app_.vars.declarePrivate("rok") = Value(core::YEAR(work));
  app_.vars.declarePrivate("czy_pseudo") = Value(false);
  // Leaves before the closing guard exists, so that guard acts only for a set that did open.
  if (!open()) return;
  // The option's tables close on every way out; one that cannot be closed
  // is told and the program goes on.
  struct CloseSet {
    context::App& app;
    ~CloseSet() {
      // the filter and relations go with the area
      app.rt.closeAtScopeEnd("MAIN");
    }
  } close{app_};
  dbf::Area& main = *app_.ws.find("MAIN");
  if (main.recCount() == 0) {
    app_.message("Baza pracowniko`w jest pusta !", 3);
    return;
  }
  if (!askDay()) return;
  // Replaces the starting date with the chosen one before the relations below are set, since the
  // CZAS_P key is built from it.
  app_.var("data_p") = Value(core::DTOS(day_));
  main.clearRelations();
  main.setRelation(*app_.ws.find("MAIN_2"), "main->nr_prac");
  main.setRelation(*app_.ws.find("CZAS_P"), "main->nr_prac + data_p");
  loop();
}

}  // namespace

// Builds the table list from what exists in the pathKadr directory. MAIN, SLOWNIK, the register,
// DANE_KD and MAIN_2 are always named, while the others join only when their file is there, so an
// installation without them can still open the set.
bool openRegisterSet(context::App& app, const std::string& registerTable, bool secondHours) {
  auto exists = [&](const char* file) { return core::fileExists(fs::path(app.pathKadr()), file); };
  std::string names = "MAIN | SLOWNIK | ";
  if (exists("wz_godz.dbf")) names += "WZ_GODZ | ";
  if (secondHours && exists("wz_godz2.dbf")) names += "WZ_GODZ2 | ";
  names += registerTable + " | DANE_KD | ";
  for (const auto& [file, table] : {std::pair{"wzorce.dbf", "WZORCE"}, std::pair{"trans_kd.dbf", "TRANS_KD"},
                                    std::pair{"urlopy.dbf", "URLOPY"}})
    if (exists(file)) names += std::string(table) + " | ";
  names += "MAIN_2";
  // One share letter per table: a letter for each bar plus one for the last name. With no optional
  // files there are four bars, giving "SSSSS".
  std::string shares;
  for (char c : names)
    if (c == '|') shares += 'S';
  shares += 'S';
  return app.rt.OPEN_SET_(names, shares);
}

// Edits day in place, so the caller's value may have changed even when the answer is false. True
// needs both a date and an exit other than Esc.
bool askRegisterDate(context::App& app, const std::string& prompt, const std::string& field, core::Date& day,
                     bool atMonth) {
  ui::Screen screen(app.ui);
  screen.keys()
      .add({key::Enter}, "Enter", "potwierdzenie", [](int) { return ui::Next::Go; })
      .exit({key::Esc}, "Esc", "rezygnacja");
  screen.openWindow(ui::kStyleDialog, 14, 8, 17, 71, "Wprowadz` date`", ui::kSetDialog);
  screen.useColours(ui::kSetDialog);
  screen.showStatus();
  app.ui.say(16, 10, prompt, app.ui.color(ui::kSetDialog, 1));
  if (atMonth) {
    // Queued before the form is read, so the field takes them as its first keys and the cursor
    // starts two moves to the right.
    app.ui.console().pushKey(key::Right);
    app.ui.console().pushKey(key::Right);
  }
  ui::GetList list;
  // Anything that is not a date is stored as an empty one, which the check below refuses. The
  // column uses the prompt's shown width, not its string length, which can differ.
  ui::Get g = ui::Get::accessor(
      field, [&day] { return Value(day); }, [&day](const Value& v) { day = v.isDate() ? v.date() : core::Date{}; }, 16,
      10 + ui::shownWidth(prompt) + 1);
  g.valid = ui::Check(std::function<bool()>([&day] { return !day.empty(); }));
  g.valid.refusal = ui::kDateNeededRefusal;
  list.push_back(std::move(g));
  app.reader.readModal(list);
  return app.ui.console().lastKey() != key::Esc && !day.empty();
}

void CZAS_PRACY(context::App& app, DayPanel& panel) { TimeEntry(app, panel).run(); }

// The callbacks outlive this call, so the helpers flag and num are captured by value, and the
// copied shared pointer keeps the panel alive. app is held by reference and must outlast the
// registry.
void registerScreenFunctions(context::App& app, std::shared_ptr<DayPanel> panel) {
  using C = expr::CallContext;
  auto flag = [](const Value& v) { return v.isLogical() && v.logical(); };
  auto num = [](const Value& v) { return v.isNumber() ? static_cast<int>(v.num()) : 0; };
  app.registry.add("CZAS_PRACY", [&app, panel](C&) {
    CZAS_PRACY(app, *panel);
    return Value();
  });
  app.registry.add("EDYCJA_KAL", [&app, panel, flag](C& c) {
    EDYCJA_KAL(app, *panel, flag(c.arg(0)));
    return Value();
  });
  app.registry.add("W_UWAG", [&app, panel, flag](C& c) {
    const Value& d = c.arg(0);
    // The first argument may be text or a number: "7" and 7.9 both give 7, and text without
    // leading digits gives 0.
    W_UWAG(app, *panel, d.isString() ? std::atoi(d.str().c_str()) : d.isNumber() ? static_cast<int>(d.num()) : 0,
           flag(c.arg(1)), flag(c.arg(2)));
    return Value();
  });
  app.registry.add("WAR_KAL", [&app, num](C& c) {
    const int row = num(c.arg(0)), col = num(c.arg(1));
    // Even rows lie between the weeks and give seven blanks, before any range check. Odd rows 1 to
    // 11 map to weeks 0 to 5, so row 5, column 3 reads g[2][2].
    if (row % 2 == 0) return Value(std::string(7, ' '));
    dbf::Area* reg = app.ws.current();
    const int y = static_cast<int>(app.num("rok")), m = static_cast<int>(app.num("miesiac"));
    // These limits keep the grid indexes in range and the month valid; outside them the cell is
    // eight blanks.
    if (!reg || col < 1 || col > 7 || row < 1 || row > 11 || m < 1 || m > 12) return Value(std::string(8, ' '));
    const MonthGrid g = monthGrid(y, m);
    return Value(calendarCell(app, *reg, y, m, g[static_cast<std::size_t>(row / 2)][static_cast<std::size_t>(col - 1)]));
  });
  // the argument (an employee number) is not used
  app.registry.add("WYPELNIENIE_KALENDARZA", [&app](C&) {
    WYPELNIENIE_KALENDARZA(app);
    return Value();
  });
  // ED_UWAG(poz, _znak): the field opens where the caller left the cursor
  app.registry.add("ED_UWAG", [&app, num](C& c) {
    const std::string digit = c.arg(1).isString() ? core::ALLTRIM(c.arg(1).str()) : std::string();
    ED_UWAG(app, num(c.arg(0)), digit, app.ui.screen().cursorRow(), app.ui.screen().cursorCol());
    return Value();
  });
  app.registry.add("NAZWA_DNIA", [](C& c) {
    return Value(dayName(c.arg(0).isDate() ? c.arg(0).date() : core::Date{}));
  }, expr::Access::Stored);
  app.registry.add("PODAJ_CZAS", [num](C& c) {
    return Value(timeText(num(c.arg(0)), num(c.arg(1)), c.text(2)));
  }, expr::Access::Stored);
  app.registry.add("WART_CZAS", [num](C& c) {
    return Value(WART_CZAS(num(c.arg(0)), num(c.arg(1)), num(c.arg(2)), num(c.arg(3))));
  }, expr::Access::Stored);
  app.registry.add("DAJ_INS", [&app, flag](C& c) { return Value(DAJ_INS(app, flag(c.arg(0)))); });
  app.registry.add("WYP_FACIA", [&app](C&) {
    // The month comes from the register row CZAS_P stands on; at end of file, or with an empty
    // date, it is the first day of miesiac and rok.
    dbf::Area* czas = app.ws.find("CZAS_P");
    const Value d = czas && !czas->eof() ? czas->get("data") : Value();
    const core::Date month = d.isDate() && !d.date().empty()
                                 ? d.date()
                                 : core::makeDate(static_cast<int>(app.num("rok")), static_cast<int>(app.num("miesiac")), 1);
    WYP_FACIA(app, month);
    return Value();
  });
  app.registry.add("KAS_FACIA", [&app](C& c) {
    // Given a date, the month is cleared without a message and the count returned. Without one,
    // the month is found from the register row or the variables, and the count is also shown to
    // the operator.
    if (c.arg(0).isDate()) return Value(clearMonth(app, c.arg(0).date()));
    dbf::Area* czas = app.ws.find("CZAS_P");
    const Value d = czas && !czas->eof() ? czas->get("data") : Value();
    const core::Date month = d.isDate() && !d.date().empty()
                                 ? d.date()
                                 : core::makeDate(static_cast<int>(app.num("rok")), static_cast<int>(app.num("miesiac")), 1);
    const int n = clearMonth(app, month);
    app.message("Liczba wykasowanych pozycji: " + std::to_string(n), 4);
    return Value(n);
  });
}

}  // namespace worktime
