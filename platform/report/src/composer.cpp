#include "report/composer.hpp"

#include <algorithm>

#include "core/error.hpp"
#include "core/paths.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "expr/context.hpp"
#include "report/definition.hpp"
#include "screens.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/lists.hpp"
#include "ui/screen.hpp"
#include "ui/ui.hpp"

namespace report {

namespace {
const std::vector<std::string> kActions = {
    "Kolumny",        "Sortowanie", "Warunki wyboru",      "Tytul` zestawienia",
    "Ekran - podgla`d", "Drukowanie", "Zapisz definicje`", "Odczytaj definicje`"};

namespace key = term::key;

// The keys of an action menu: the menu itself takes them (Enter chooses,
// Esc leaves, the moves and an item's first letter go to the item).
void menuKeys(ui::KeyTable& keys, std::string_view exitLabel) {
  const auto menuTakes = [](int) { return ui::Next::Go; };
  std::vector<int> moves = {key::Up, key::Down, key::PgUp, key::PgDn, key::Home, key::End, key::CtrlPgUp, key::CtrlPgDn};
  for (int c = 'A'; c <= 'Z'; ++c) moves.insert(moves.end(), {c, c + ('a' - 'A')});
  keys.add({key::Enter}, "Enter", "wybo`r", menuTakes).quiet(moves, menuTakes).exit({key::Esc}, "Esc", std::string(exitLabel));
}

}  // namespace


Composer::Composer(Host& host, const Request& req) : host_(host), req_(req), def_(req.initial) {
  // the saved starting layout of this kind of report, when there is one
  const DefinitionStore store(host.definitionsDir, req.extension);
  // one that cannot be looked for is told, and the report starts from the request's
  try {
    if (!core::pathExists(store.pathOf(kStartingDefinition))) return;
  } catch (const core::Error& e) {
    report::tell(host, {core::errorText(e)});
    return;
  }
  const Limits lim{static_cast<int>(req.catalogue.size()), std::max(1, static_cast<int>(req.source.orderBlocks.size()))};
  if (auto d = store.load(kStartingDefinition, host.ctx.registry, lim, nullptr)) def_ = std::move(*d);
}

void Composer::tell(const std::vector<std::string>& lines) { report::tell(host_, lines); }

void Composer::editTitle() {
  constexpr long kTitleWidth = 60;
  const std::string now = def_.title.empty() ? req_.source.title : def_.title;
  // room for more than the title may hold, Polish letters or not: a longer one is cut and told so
  const auto v = askValue(*host_.ui, "Tytul` zestawienia", "Tytul`:",
                          core::Value(core::PADR(now, 2 * (kTitleWidth + 1))), "@S" + std::to_string(kTitleWidth + 1));
  if (!v || !v->isString()) return;
  std::string title = core::RTRIM(v->str());
  if (static_cast<long>(core::displayWidth(title)) > kTitleWidth) {
    title = core::RTRIM(core::padRightDisplay(title, kTitleWidth));
    tell({"Tytul` zestawienia mox`e miec` najwyx`ej " + std::to_string(kTitleWidth) + " znako`w;",
          "dalsze znaki zostal`y pominie`te."});
  }
  def_.title = title;
}

void Composer::run() {
  ui::Ui& ui = *host_.ui;
  ui::Screen screen(ui);
  menuKeys(screen.keys(), "koniec (bez zapisu)");
  int choice = 1;
  for (;;) {
    screen.showStatus();
    ui::MenuOptions mo;
    mo.title = "Zestawienie";
    mo.row = kMenuRow;
    mo.col = kMenuCol;
    mo.first = choice;
    mo.table = &screen.keys();
    choice = ui::MENU(ui, kActions, mo);
    if (choice == 0) break;
    switch (choice) {
      case 1: ColumnsScreen(host_, req_, def_).run(); break;
      case 2: {
        if (req_.source.orderNames.empty()) {
          tell({"Zestawienie ma jeden porza`dek."});
          break;
        }
        ui::MenuOptions so;
        so.title = "Sortowanie";
        so.first = def_.sort;
        const int s = ui::MENU(ui, req_.source.orderNames, so);
        if (s > 0) def_.sort = s;
        break;
      }
      case 3: ConditionsScreen(host_, req_, def_).run(); break;
      case 4: editTitle(); break;
      case 5:
      case 6:
        if (def_.columns.empty()) {
          tell({"Nie wybrano x`adnej kolumny."});
          break;
        }
        printThrough(host_, req_, def_, choice == 5);
        break;
      case 7: saveDefinition(host_, req_, completed(def_, req_.catalogue, req_.source.lists), lastName_); break;
      case 8: loadDefinition(host_, req_, def_, lastName_); break;
      default: break;
    }
  }
}

}  // namespace report
