/*
 * Prepares and starts a run over employees through suite::GEN. EngineTables opens the tables and
 * closes them when it leaves scope, and its employees() sets the orders and puts MAIN on its first
 * row. runEngine then packs the sort choices, list columns and the caller's steps into the
 * argument list GEN takes by position. A started flag shared by two of the blocks ties the closing
 * step to the operator's start command.
 */
#include "worktime/run_engine.hpp"

#include <vector>

#include "dbf/workspace.hpp"
#include "suite/employee_runs.hpp"
#include "suite/employees.hpp"
#include "suite/runtime.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/lists.hpp"
#include "ui/screen.hpp"
#include "vars/store.hpp"

namespace worktime {

using core::Value;

// Arguments handed to the block are ignored, so a step needing data must capture it.
Value codeBlock(std::function<Value()> f) {
  return Value(core::makeBlock([f = std::move(f)](std::span<Value>) { return f(); }));
}

// No frame is opened here, so the caller must hold one for these privates to live in.
void declareEngineVariables(context::App& app, const std::string& extension) {
  app.vars.declarePrivate("kod") = Value(3);
  app.vars.declarePrivate("T_Glob") = Value::array({});
  app.vars.declarePrivate("extension") = Value(extension);
  app.vars.declarePrivate("p_query") = Value(3);
}

// The selected area is noted before anything opens. opened_ records the first set alone, while ok_
// also needs the later openings; the destructor goes by opened_, so a half-finished opening is
// closed too.
EngineTables::EngineTables(context::App& app, const std::string& names, const std::string& shares)
    : app_(app), selected_(app.ws.selected()) {
  const ui::WaitBox wait(app.ui, "przygotowanie danych ...");
  opened_ = app.rt.OPEN_SET_(names, shares);
  ok_ = opened_ && suite::OTWARCIE_BW(app.rt, "S") && (app.ws.find("MAIN_2") || app.rt.OPEN_SET_("MAIN_2", "S"));
}

EngineTables::~EngineTables() {
  if (opened_) {
    // Relations are cleared while MAIN is still open, before the tables close; the caller's area
    // is selected again last, even when nothing was opened.
    if (dbf::Area* m = app_.ws.find("MAIN")) m->clearRelations();
    app_.rt.closeAtScopeEnd("DANEPLAC");
  }
  app_.ws.setSelected(selected_);
}

// MAIN must be open, as it is used without a test; the other two tables may be absent.
bool EngineTables::employees(const std::string& registerAlias) {
  if (dbf::Area* d = app_.ws.find("DANEPLAC")) d->setOrder(2);
  if (dbf::Area* r = app_.ws.find(registerAlias)) r->setOrder(2);
  dbf::Area* main = app_.ws.find("MAIN");
  app_.ws.select(main->number());
  main->goTop();
  if (!main->eof()) return true;
  app_.message("Baza pracowniko`w jest pusta !", 3);
  return false;
}

namespace {

// The start command of a run: "Wykonaj" chosen; Esc gives the run up. The
// status row names the menu's keys.
bool startCommand(context::App& app) {
  ui::Screen screen(app.ui);
  ui::choiceKeys(screen.keys());
  screen.showStatus();
  return ui::MENU(app.ui, {"Wykonaj"}) == 1;
}

}  // namespace

void runEngine(context::App& app, const std::string& title, const Value& pola, const Value& typy, const Value& naglowki,
               const RunSteps& steps) {
  dbf::Area* main = app.ws.find("MAIN");
  if (!main) return;
  // keys and names run in parallel: each block gives the MAIN order number for the label at the
  // same place. The third pair is added only when the NR_PSEUDO order exists.
  core::Array keys{codeBlock([] { return Value(2); }), codeBlock([] { return Value(1); })};
  core::Array names{Value("Alfabetycznie wedl`ug nazwisk"), Value("Rosna`co wedl`ug numero`w    ")};
  if (main->orderOf("NR_PSEUDO") > 0) {
    keys.push_back(codeBlock([main] { return Value(main->orderOf("NR_PSEUDO")); }));
    names.push_back(Value("Wedl`ug numero`w dodatkowych"));
  }
  auto field = [main](const char* f) { return codeBlock([main, f] { return main->get(f); }); };
  // cols and heads must also grow together, or headings would stand over the wrong columns.
  core::Array cols{field("nr_prac")}, heads{Value("Numer")};
  if (suite::nrPseudoWidth(app.rt) > 0) {
    cols.push_back(field("nr_pseudo"));
    heads.push_back(Value("Nr dod."));
  }
  cols.push_back(field("nazwisko"));
  heads.push_back(Value("Nazwisko"));
  cols.push_back(field("imie"));
  heads.push_back(Value("Imie`"));
  // Meaning goes by position, so an entry must not be inserted or removed; args[1] stays nil.
  std::vector<Value> args(17);
  args[0] = Value(title);
  args[2] = pola;
  args[3] = typy;
  args[4] = naglowki;
  args[5] = Value::array(std::move(keys));
  args[6] = Value::array(std::move(names));
  args[7] = Value::array(std::move(cols));
  args[8] = Value::array(std::move(heads));
  args[9] = codeBlock([] { return Value(""); });
  args[10] = codeBlock([] { return Value(true); });
  args[11] = codeBlock([] { return Value(true); });
  args[12] = codeBlock(steps.each);
  args[13] = codeBlock([] { return Value(false); });
  // the run starts on the operator's "Wykonaj"; given up there, no step runs
  bool started = false;
  // These blocks hold references to locals and to steps, so they are valid only until runEngine
  // returns. Giving up leaves started false and skips before().
  args[14] = codeBlock([&app, &steps, &started] {
    started = startCommand(app);
    return Value(started && steps.before());
  });
  // started reflects the command, not the result of before(), so after() must cope with a before()
  // that returned false.
  args[15] = codeBlock([&steps, &started] {
    if (started) steps.after();
    return Value();
  });
  args[16] = codeBlock([] { return Value(""); });
  app.ws.select(main->number());
  suite::GEN(app.rt, args);
}

}  // namespace worktime
