#include "report/selection_editor.hpp"

#include <memory>

#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "screens.hpp"
#include "ui/lists.hpp"
#include "ui/ui.hpp"

namespace report {

Request columnsRequest(const core::Value& pola, const core::Value& typy, const core::Value& naglowki,
                       std::string extension) {
  Request r;
  r.catalogue = buildCatalogue(pola, typy, naglowki, {});
  r.extension = extensionOf(extension);
  return r;
}

bool SelectionEditor::run() {
  ui::Ui& ui = *host_.ui;
  const ui::Ui::StatusState status = ui.statusState();
  int choice = 1;
  bool start = false;
  for (;;) {
    ui::STATLINE(ui, "Enter-wybo`r  Esc-rezygnacja");
    ui::MenuOptions mo;
    mo.title = "Wybo`r pracowniko`w";
    mo.first = choice;
    choice = ui::MENU(ui, {"Ustal warunki", "Zapisz definicje`", "Odczytaj definicje`", "Wykonaj"}, mo);
    if (choice == 0) break;
    if (choice == 1) ConditionsScreen(host_, req_, def_).run();
    if (choice == 2) saveDefinition(host_, req_, def_, lastName_);
    if (choice == 3) loadDefinition(host_, req_, def_, lastName_);
    if (choice == 4) {
      start = true;
      break;
    }
  }
  ui.restoreStatus(status);
  return start;
}

std::vector<std::uint32_t> selectRecords(expr::Context& ctx, dbf::Workspace& ws, const Request& req,
                                         const std::vector<Condition>& conds, const std::vector<std::uint32_t>& records) {
  if (conds.empty()) return records;
  const Selection sel(ctx, conds);
  dbf::Area* a = ws.current();
  std::vector<core::Value> vals(req.catalogue.size());
  std::vector<char> needed(req.catalogue.size(), 0);
  for (const Condition& c : conds)
    if (c.column >= 1 && c.column <= static_cast<int>(needed.size())) needed[static_cast<std::size_t>(c.column - 1)] = 1;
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
        expr::RestrictedScope restricted(ctx);
        vals[i] = texts[i].eval(ctx);
      }
    }
    if (sel.test([&](int col) -> const core::Value& { return vals[static_cast<std::size_t>(col - 1)]; })) out.push_back(r);
  }
  return out;
}

}  // namespace report
