// The list of transfer tables and the entry of a table's name.
#include <algorithm>
#include <optional>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "payroll/tables.hpp"
#include "screens.hpp"
#include "suite/record_lock.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/lists.hpp"
#include "ui/param.hpp"
#include "ui/screen.hpp"

namespace payroll {

using core::Value;
namespace key = term::key;

namespace {

// Shared by the entry field and the list's rows, so a name of full length fits both.
constexpr int kNameWidth = 20;

dbf::Area& transArea(context::App& app) { return openArea(app.ws, "TRANS_KD"); }

// The dialog of the name; false on Esc or an empty name.
bool askName(context::App& app, std::string& name) {
  ui::Screen screen(app.ui);
  screen.useColours(ui::kSetDialog);
  screen.openWindow(ui::kStyleDialog, 10, 10, 13, 70, "Wprowadz`", ui::kSetDialog);
  ui::readerKeys(screen.keys(), app.reader);
  screen.showStatus();
  const std::string label = "Nazwa tabeli przesyl`o`w: ";
  app.ui.say(12, 12, label, app.ui.color(ui::kSetDialog, 1));
  // The label marks Polish letters with a following backquote, so the column comes from the width
  // it takes on screen, not from its length in bytes.
  const int col = 12 + static_cast<int>(core::displayWidth(label));
  Value v(core::PADR(name, kNameWidth));
  ui::Check notEmpty(std::function<bool()>([&v] { return !core::TRIM(v.str()).empty(); }));
  notEmpty.refusal = "Nazwa tabeli nie mox`e byc` pusta !";
  ui::ParamForm form(app.reader);
  form.field(12, col, v, std::string(kNameWidth, 'X'), notEmpty);
  const int last = form.run();
  // name is written only past this test, so the caller's text stays as it was on Esc. Emptiness is
  // tested once more here, whichever key ended the form.
  if (last == key::Esc || core::TRIM(v.str()).empty()) return false;
  name = core::TRIM(v.str());
  return true;
}

}  // namespace

bool ED_TAB_PRZES(context::App& app, std::string& symbol) {
  dbf::Area& t = transArea(app);
  dbf::KeepPlace keep(t);
  if (symbol.empty()) {
    std::string name = "Tabela przesyl`o`w";
    if (!askName(app, name)) return false;
    std::string made;
    TableResult r;
    try {
      // The name is typed before createTable takes the semaphore, so a clerk slow at the keyboard
      // does not hold it.
      r = createTable(app.rt, t, name, made);
    } catch (const core::Error& e) {
      app.message(suite::recordFailureText(e), 3);
      return false;
    }
    switch (r) {
      case TableResult::Done:
        symbol = made;
        return true;
      case TableResult::TooMany:
        app.message(kTooManyTables, 3);
        return false;
      // Busy and Held both end here: in either case no header was made and symbol stays empty.
      default:
        app.message(suite::kRecordInUse, 3);
        return false;
    }
  }
  t.setOrder(kBySymbol);
  if (!t.seek(Value(symbol))) return false;
  // The lock lives until the function returns, so it covers both the dialog and writeName, which
  // takes no lock of its own.
  suite::RecordLock lock(t, t.recno(), app.ui);
  if (!lock.held()) return false;
  std::string name = core::TRIM(t.text("nazwa"));
  if (!askName(app, name)) return false;
  writeName(t, symbol, name);
  return true;
}

// Returns the symbol that the rows of the chosen table carry, not its header's: choosing "N   3"
// gives "T   3". An empty string means that nothing was chosen. With edycja the list also renames,
// adds and deletes; after a rename or a delete the loop reads the tables afresh.
std::string WYB_TABELI(context::App& app, bool edycja) {
  dbf::Area& t = transArea(app);
  std::optional<ui::ScopedWindow> shown;  // the list's window of the last round
  std::string highlight;
  int pos = 1;
  // A single table is taken without asking only before the list is shown: a
  // list left with one table by another workstation waits for the clerk.
  bool asked = false;
  for (;;) {
    const TableList list = READ_NAG_TBL(t);
    if (!edycja) {
      if (list.symbols.empty()) {
        shown.reset();
        ui::KOM3(app.ui, "Nie zdefiniowano tabeli przesyl`o`w !");
        return {};
      }
      if (list.symbols.size() == 1 && !asked) return rowOf(list.symbols[0]);
    }
    asked = true;
    if (list.symbols.empty()) {
      shown.reset();
      if (!ui::DECYZJA(app.ui, true, "Czy chcesz utworzyc` nowa` tabele` przesyl`o`w ?", 0, 0,
                       {"Nie zdefiniowano jeszcze x`adnej tabeli przesyl`o`w"}))
        return {};
      std::string made;
      return ED_TAB_PRZES(app, made) ? rowOf(made) : std::string();
    }
    // The highlight follows the symbol, not the position: if "N   2" stood second and "N   1" is
    // deleted elsewhere, it is found again at 1. When the symbol itself is gone, pos stays for the
    // clamp below.
    if (!highlight.empty()) {
      auto it = std::find(list.symbols.begin(), list.symbols.end(), highlight);
      if (it != list.symbols.end()) pos = static_cast<int>(it - list.symbols.begin()) + 1;
      highlight.clear();
    }
    // Deleting the last of three tables leaves pos at 3, which becomes 2 here. The list is not
    // empty at this point, so the upper bound is at least 1.
    pos = std::clamp(pos, 1, static_cast<int>(list.symbols.size()));
    shown.reset();
    int window = 0;
    ui::MenuOptions o;
    o.first = pos;
    o.window = &window;
    o.title = "Wskax` tabele`";
    if (edycja) {
      // the row holds the labels in whole words but for F4's, which the
      // list's frame names
      o.help = "F4-edycja nagl`o`wka";
      o.enterLabel = "Edycja tabeli";
      o.escLabel = "Koniec";
      o.keys = {{{key::F4}, "", ""},
                {{key::Ins}, "INS", "dodanie nowej tabeli"},
                {{key::Del}, "DEL", "usunie`cie tabeli"}};
      o.extraKeys = {key::F4, key::Ins, key::Del};
    }
    // Another workstation's new, renamed or deleted table ends the list at
    // the next key, and the next round shows the tables as they are now.
    bool changed = false;
    o.stale = [&] {
      const TableList now = READ_NAG_TBL(t);
      changed = now.symbols != list.symbols || now.names != list.names;
      return changed;
    };
    std::vector<std::string> names;
    for (const std::string& n : list.names) names.push_back(core::padRightDisplay(core::TRIM(n), kNameWidth));
    const int chosen = ui::MENU(app.ui, names, o);
    if (window) shown.emplace(app.ui, window);
    if (chosen > 0) pos = chosen;
    const int k = app.ui.console().lastKey();
    const std::string current = list.symbols[static_cast<std::size_t>(pos - 1)];
    // Tested before the key is acted on: a key pressed on an outdated list, Esc and Enter
    // included, only brings up the new one.
    if (changed) {
      highlight = current;
      continue;
    }
    if (k == key::Esc || chosen == 0) return {};
    if (k == key::Enter) return rowOf(current);
    if (!edycja) continue;
    if (k == key::F4) {
      highlight = current;
      std::string s = current;
      ED_TAB_PRZES(app, s);
    } else if (k == key::Ins) {
      highlight = current;
      std::string made;
      if (ED_TAB_PRZES(app, made)) return rowOf(made);
    } else if (k == key::Del) {
      // No highlight is set here, so pos is kept and the bar lands on the table that moves up into
      // the gap.
      if (ui::DECYZJA(app.ui, false, "Czy chcesz usuna`c` tabele przesyl`o`w ?")) {
        const DeleteResult r = deleteTable(t, current);
        if (r.result == TableResult::Held) ui::KOM3(app.ui, deleteRefusedText(r.headerHeld));
      }
    }
  }
}

}  // namespace payroll
