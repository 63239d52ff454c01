/*
 * Lets the operator build conditions in a menu and then applies them to a list of records.
 * SelectionEditor::run only edits the definition and tells whether to go on; selectRecords does
 * the filtering, moving the current area to each record and testing the column values the
 * conditions need. A request made by columnsRequest carries just the catalogue and the file
 * extension.
 */
#include "report/selection_editor.hpp"

#include <memory>

#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "screens.hpp"
#include "term/keys.hpp"
#include "ui/lists.hpp"
#include "ui/screen.hpp"
#include "ui/ui.hpp"

namespace report {

namespace {

namespace key = term::key;

// The menu takes its keys: Enter chooses, Esc leaves, the moves and an
// item's first letter go to the item.
void menuKeys(ui::KeyTable& keys) {
  const auto menuTakes = [](int) { return ui::Next::Go; };
  std::vector<int> moves = {key::Up, key::Down, key::PgUp, key::PgDn, key::Home, key::End, key::CtrlPgUp, key::CtrlPgDn};
  // Adds both cases of each letter, for example 65 and 97 for A, so that a first letter reaches
  // the menu however it is typed.
  for (int c = 'A'; c <= 'Z'; ++c) moves.insert(moves.end(), {c, c + ('a' - 'A')});
  keys.add({key::Enter}, "Enter", "wybo`r", menuTakes).quiet(moves, menuTakes).exit({key::Esc}, "Esc", "rezygnacja");
}

}  // namespace

// An unusable extension throws here, before any editor is opened on the request.
Request columnsRequest(const core::Value& pola, const core::Value& typy, const core::Value& naglowki,
                       std::string extension) {
  Request r;
  r.catalogue = buildCatalogue(pola, typy, naglowki, {});
  r.extension = extensionOf(extension);
  return r;
}

bool SelectionEditor::run() {
  ui::Ui& ui = *host_.ui;
  ui::Screen screen(ui);
  menuKeys(screen.keys());
  int choice = 1;
  bool start = false;
  for (;;) {
    screen.showStatus();
    ui::MenuOptions mo;
    mo.title = "Wybo`r pracowniko`w";
    // The last choice is where the menu opens next, so after returning from the conditions the bar
    // stands on the same item.
    mo.first = choice;
    mo.table = &screen.keys();
    choice = ui::MENU(ui, {"Ustal warunki", "Zapisz definicje`", "Odczytaj definicje`", "Wykonaj"}, mo);
    if (choice == 0) break;
    if (choice == 1) ConditionsScreen(host_, req_, def_).run();
    if (choice == 2) saveDefinition(host_, req_, def_, lastName_);
    if (choice == 3) loadDefinition(host_, req_, def_, lastName_);
    // Only this item gives true; leaving with Esc gives false, though changes already made to the
    // definition remain in it.
    if (choice == 4) {
      start = true;
      break;
    }
  }
  return start;
}

// Keeps the order of the given records. The area is left on the last record visited; without
// conditions the list comes back unchanged and the area is not moved.
std::vector<std::uint32_t> selectRecords(expr::Context& ctx, dbf::Workspace& ws, const Request& req,
                                         const std::vector<Condition>& conds, const std::vector<std::uint32_t>& records) {
  if (conds.empty()) return records;
  const Selection sel(ctx, conds);
  dbf::Area* a = ws.current();
  std::vector<core::Value> vals(req.catalogue.size());
  // Marks the columns named in conditions, so the others are never evaluated, which matters when
  // the record list is long.
  std::vector<char> needed(req.catalogue.size(), 0);
  for (const Condition& c : conds)
    if (c.column >= 1 && c.column <= static_cast<int>(needed.size())) needed[static_cast<std::size_t>(c.column - 1)] = 1;
  // Stored texts are compiled once here and evaluated for each record below. An entry left invalid
  // means that the column is a block or is not needed.
  std::vector<expr::Expr> texts(req.catalogue.size());
  for (std::size_t i = 0; i < needed.size(); ++i)
    if (needed[i] && req.catalogue[i].value.isString()) texts[i] = expr::Expr::stored(req.catalogue[i].value.str());
  std::vector<std::uint32_t> out;
  for (std::uint32_t r : records) {
    if (!a) break;
    a->goTo(r);
    for (std::size_t i = 0; i < needed.size(); ++i) {
      if (!needed[i]) continue;
      const core::Value& v = req.catalogue[i].value;
      if (v.isBlock()) vals[i] = expr::evalBlock(v);
      else if (texts[i].valid()) {
        // Covers the evaluation of a stored text alone; columns given as blocks are evaluated
        // outside it.
        expr::RestrictedScope restricted(ctx);
        vals[i] = texts[i].eval(ctx);
      }
    }
    // Conditions number columns from 1 and vals from 0, hence the shift.
    if (sel.test([&](int col) -> const core::Value& { return vals[static_cast<std::size_t>(col - 1)]; })) out.push_back(r);
  }
  return out;
}

}  // namespace report
