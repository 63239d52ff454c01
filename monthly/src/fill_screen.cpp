/*
 * Takes the operator through the questions for pre-filling the daily work-time records, then
 * drives a FillRun over the chosen employees. WYP_EWID gathers the options, a confirmation and the
 * period into FillSettings, and giving up at one of these steps returns before the run is built.
 * The run must then be prepared, fed one employee at a time through suite::runRange, and closed
 * before its counts are turned into the closing summary.
 */
#include <optional>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "monthly/fill.hpp"
#include "screens.hpp"
#include "suite/employee_runs.hpp"
#include "suite/runtime.hpp"
#include "suite/scoped.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/screen.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/lists.hpp"
#include "ui/period.hpp"
#include "ui/read.hpp"
#include "ui/tbrowse.hpp"

namespace monthly {

using core::Value;
namespace key = term::key;

namespace {

constexpr const char* kRunTitle = "Wste`pne wypel`nianie ewidencji dziennej czasu pracy";

// WSKAZ_WYPKI: "0" on Esc, else the digits of the marked options.
std::string chooseOptions(context::App& app) {
  // texts, marks and the digits built at the end share one index, so a new option also means
  // changing the row count and the literal 3s below.
  static const char* texts[] = {"Wypel`nianie wg ewidencji dziennej", "Wypel`nianie wg ew. dziennej i kalendarza",
                                "Wczytanie danych z modul`u MERVO"};
  bool marks[] = {true, false, true};
  ui::Screen screen(app.ui);
  screen.openWindow(ui::kStyleDialog, 11, 10, 16, 69, "Wskax` pozycje`", ui::kSetChoice);
  screen.useColours(ui::kSetChoice);
  // One-based row shared by reference with the browse and the callbacks; array access uses pos -
  // 1.
  int pos = 1;
  ui::Browse b(app.ui, 13, 13, 15, 68);
  ui::attachArray(b, [] { return std::size_t(3); }, pos);
  b.addColumn({"", [&] {
                 const std::size_t i = static_cast<std::size_t>(pos - 1);
                 return Value(core::PADR(texts[i], 50) + (marks[i] ? " *" : "  "));
               },
               54, "", {}, "", ""});
  // OPER_M by name while the list is open: Ins marks the option and steps
  // down, Enter ends the list, Esc ends it giving up; any other key goes on
  bool givenUp = false;
  // Puts the previous handler back on every way out, exceptions included. The installed lambda
  // refers to locals of this function, so it must not stay in the slot after the return.
  struct Open {
    OptionListSlot& slot;
    std::function<int(int, int, int)> before;
    ~Open() { slot.open = std::move(before); }
  } open{app.slot<OptionListSlot>(), app.slot<OptionListSlot>().open};
  open.slot.open = [&](int, int option, int) {
    term::Console& con = app.ui.console();
    switch (con.lastKey()) {
      case key::Ins:
        // The option number comes from the caller, so it is checked before it indexes marks.
        if (option >= 1 && option <= 3) marks[option - 1] = !marks[option - 1];
        b.refreshAll();
        // The redraw is finished before Down is queued, so the new mark shows before the cursor
        // moves on.
        while (!b.stabilize()) {
        }
        con.pushKey(key::Down);
        return 1;
      case key::Enter: return 0;
      case key::Esc:
        givenUp = true;
        return 0;
      default: return 2;
    }
  };
  bool chosen = false;
  screen.keys()
      .add({key::Ins}, "Ins", "Oznacz/Anuluj",
           [&](int) {
             marks[pos - 1] = !marks[pos - 1];
             if (pos < 3) b.down();
             b.refreshAll();
             return ui::Next::Go;
           })
      .add({key::Enter}, "Enter", "potwierdzenie",
           [&](int) {
             chosen = true;
             return ui::Next::Stop;
           })
      .exit({key::Esc}, "Esc", "rezygnacja");
  screen.columnKeys = false;
  screen.run(&b);
  // Both flags count: leaving without the Enter action, or Esc seen by the slot handler, gives
  // "0".
  if (!chosen || givenUp) return "0";
  std::string out;
  // The starting marks {true, false, true} give "13"; with nothing marked the result is empty,
  // which the caller does not take for giving up.
  for (int i = 0; i < 3; ++i)
    if (marks[i]) out += static_cast<char>('1' + i);
  return out;
}

}  // namespace

// okres_wyp: the period as two dates; the end may not come before the start.
bool okres_wyp(context::App& app, core::Date& from, core::Date& to) {
  Value start(from), end(to);
  const std::string refusal = "Data kon`cowa nie mox`e byc` wczes`niejsza nix` pocza`tkowa !";
  // Lenient test: a value that is not a date passes, and so do equal dates.
  auto notReversed = [](const Value& a, const Value& b) {
    return !(a.isDate() && b.isDate() && b.date() < a.date());
  };
  // Final test, stricter than notReversed: both dates must be filled in. Equal dates pass, giving
  // a one-day period.
  auto accept = [&](const Value& a, const Value& b) {
    if (a.isDate() && b.isDate() && !a.date().empty() && !b.date().empty() && a.date() <= b.date()) return true;
    app.message(refusal, 3);
    return false;
  };
  if (!ui::readDatePair(app.ui, app.reader, start, end, {"DPOCZ", "DKON", 0, notReversed, refusal, accept}))
    return false;
  // The caller's dates change only on success; a refusal leaves them as they were.
  from = start.date();
  to = end.date();
  return true;
}

void WYP_EWID(context::App& app, const std::string& kindArg, int day) {
  // Any other argument, an empty one included, is treated as "M".
  const std::string kind = kindArg == "M1" || kindArg == "D" ? kindArg : std::string("M");
  const core::Date working = ui::workingDate(app.vars);
  // Kind "M1" offers these dates as the starting values of its dialog; the other kinds overwrite
  // them with a whole month.
  auto [from, to] = settlementPeriod(working, day);
  if (app.rt.BLOKADA(2)) return;
  FillSettings s;
  s.kind = kind;
  s.jakie.clear();
  if (kind != "D") {
    s.jakie = chooseOptions(app);
    if (s.jakie == "0") return;
  }
  if (auto m = missingSetting(app)) {
    app.message(*m, 3);
    return;
  }
  std::vector<std::string> komen;
  if (kind == "M")
    komen = {"Realizacja opcji spowoduje wste`pne wypel`nienie wybranym ",
             "pracownikom obecnos`ci i nieobecnos`ci za wybrany miesia`c."};
  else if (kind == "M1")
    komen = {"Realizacja opcji spowoduje wste`pne wypel`nienie wybranym ",
             "pracownikom obecnos`ci i nieobecnos`ci za wybrany okres."};
  else
    komen = {"Realizacja opcji spowoduje wste`pne wypel`nienie wybranym pracownikom",
             "liczby nominalnych godzin pracy za wybrany miesia`c."};
  // Esc ends the option whatever answer the dialog returned.
  if (!ui::DECYZJA(app.ui, true, "Czy chcesz wykonac` te` opcje`?", 0, 0, komen) ||
      app.ui.console().lastKey() == key::Esc)
    return;
  // With a blank symbol_eta the question is skipped and czyEtat keeps its initial value.
  if (!core::TRIM(app.text("symbol_eta")).empty())
    s.czyEtat = ui::DECYZJA(app.ui, true, "Czy uwzgle`dniac` wymiar etatu?");
  if (kind == "M1") {
    if (!okres_wyp(app, from, to)) return;
  } else {
    Value miesp(0);
    if (!ui::WYB_OKRESU(app.reader, app.vars, 8, 37, miesp)) return;
    const int y = ui::ROK_(miesp, working), m = ui::MIESIAC_(miesp, working);
    // The chosen month becomes its first and last day, for example 1 to 29 February in a leap
    // year.
    from = core::makeDate(y, m, 1);
    to = core::EOM(from);
  }
  s.from = from;
  s.to = to;

  // Declared before run, so the frame is still in place when run is destroyed.
  vars::Store::Frame frame(app.vars);
  FillRun run(app, s);
  run.askPayroll = [&app](const std::vector<std::string>& lines) {
    return ui::DECYZJA(app.ui, false, "Czy przepisac` dane z MERVO ?", 0, 0, lines);
  };
  Value tab(""), indeks(false);
  int range = suite::kRangeCancel;
  {
    // The inner block releases this table set before run.prepare() starts opening what it needs.
    suite::TableSet employees(app.rt, "MAIN", "S");  // the range dialog picks from it
    if (!employees) return;
    range = suite::ZAKRES(app.rt, tab, indeks, true);
  }
  if (range == suite::kRangeCancel) return;
  {
    // a table held elsewhere: told once, then tried again after each pause
    // until it opens or the operator gives up with Esc; any other failure
    // (a full disk) is told and ends the option
    ui::WaitBox wait(app.ui, "przygotowanie danych");
    // Empty on the first attempt, so that failure is announced; once filled it lives until the
    // block ends and keeps the later attempts quiet.
    std::optional<suite::Runtime::QuietOpen> quiet;
    while (!run.prepare()) {
      if (app.rt.lastOpenFailure().reason != suite::OpenReason::Held) return;
      quiet.emplace(app.rt);
      ui::KOM2(app.ui, 0, 0, 1, true);
      if (app.ui.console().lastKey() == key::Esc) return;
    }
  }
  if (kind == "D")
    run.setZeroDays(ui::DECYZJA(app.ui, true, "Czy wpisywac` dni, kto`rym przypisano w kalendarzu zero godzin pracy ?"));
  // a failure that stops the run (a full disk) ends it with its summary too
  std::string broken;
  // Errors are caught inside the callback, so they do not unwind through runRange; returning false
  // stops the loop and broken keeps the text for the summary.
  suite::runRange(app.rt, range, tab, indeks, [&] {
    try {
      run.employee();
      return true;
    } catch (const core::Error& e) {
      broken = core::errorText(e);
      return false;
    }
  }, kRunTitle, true);
  try {
    // Called even after an employee failed, so values already gathered are still written.
    run.close();  // the values of the last employees reach the table here
  } catch (const core::Error& e) {
    // The first error wins: a failure in close() is reported only when no employee failed before
    // it.
    if (broken.empty()) broken = core::errorText(e);
  }
  // Drops keys typed during the run, which could otherwise dismiss the summary unread.
  app.ui.console().clearKeyboard();
  std::vector<std::string> summary = summaryText(run.counts());
  if (!broken.empty()) {
    // The first line is replaced and the error goes in second, so lines A, B become the
    // interruption notice, the error, B. This relies on summaryText returning at least one line.
    summary.front() = "Operacja zostal`a przerwana:";
    summary.insert(summary.begin() + 1, broken);
  }
  ui::SKONCZYLEM(app.ui, summary, "Komunikat");
  if (app.vars.exists("QOX_zestaw")) app.vars.assign("QOX_zestaw", Value(0));
}

}  // namespace monthly
