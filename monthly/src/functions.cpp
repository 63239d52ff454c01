#include <memory>

#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "monthly/fill.hpp"
#include "monthly/options.hpp"
#include "monthly/sheet.hpp"
#include "screens.hpp"

namespace monthly {

using core::Value;

// Menu options, the steps of the definition editor and of the editor's open grid, the batch fill's option
// list and its steps, the word choice, the formula error handler, the card format checks and the hours text
// helpers; only W_MIN and DZ_MIN may be called from a stored text (they only convert).
void registerFunctions(context::App& app) {
  using C = expr::CallContext;
  auto kind = [](C& c) { return c.text(0); };
  // the definition editor and its steps while it runs
  auto editor = std::make_shared<ItemEditorSlot>();
  app.registry.add("ROB_EWID", [&app, kind, editor](C& c) {
    ROB_EWID(app, kind(c), editor.get());
    return Value();
  }, expr::Access::ProgramOnly);
  // DF_EW(mode, num_pol): 0 end, 1 go on, 2 go on and redraw; 0 with no editor open
  app.registry.add("DF_EW", [editor](C& c) {
    return Value(editor->open ? editor->open->userFunction(c.integer(0), c.integer(1)) : 0);
  }, expr::Access::ProgramOnly);
  app.registry.add("OBSLUZ_SL", [editor](C&) {
    if (editor->open) editor->open->chooseWord();
    return Value(true);
  }, expr::Access::ProgramOnly);
  app.registry.add("ED_GETY", [editor](C&) {
    if (editor->open) editor->open->editItem();
    return Value();
  }, expr::Access::ProgramOnly);
  // the per-employee editor and the steps of its open grid
  auto grid = std::make_shared<MonthGridSlot>();
  app.registry.add("ED_EWID", [&app, kind, grid](C& c) {
    ED_EWID(app, kind(c), grid.get());
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("DAJ_O_PRAC", [grid](C& c) {
    if (grid->open) grid->open->drawHeader(c.integer(0), c.integer(1));
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("DAJ_M", [grid](C& c) {
    return Value(grid->open ? grid->open->hoursText(c.integer(0)) : std::string());
  }, expr::Access::ProgramOnly);
  // SKOK_DO("do_przodu" | "do_tylu", "pracus" | "miesiac")
  app.registry.add("SKOK_DO", [grid](C& c) {
    if (!grid->open) return Value(false);
    const bool forward = core::LOWER(core::ALLTRIM(c.text(0))) == "do_przodu";
    const bool byEmployee = core::LOWER(core::ALLTRIM(c.text(1))) == "pracus";
    return Value(grid->open->move(forward, byEmployee));
  }, expr::Access::ProgramOnly);
  app.registry.add("ED_POLE", [grid](C& c) {
    if (grid->open) grid->open->editCell(c.integer(0), c.arg(1).isNumber() ? c.integer(1) : 9999);
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("ED_EW", [grid](C& c) {
    return Value(grid->open ? grid->open->keyHandler(c.integer(0), c.integer(1)) : 1);
  }, expr::Access::ProgramOnly);
  app.registry.add("EDYT_PRAC", [grid](C&) {
    if (grid->employee) grid->employee();
    return Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("ED_MINUTY", [grid](C& c) {
    if (grid->open) grid->open->editHours(c.integer(0));
    return Value();
  }, expr::Access::ProgramOnly);
  // the editor's month: usable while its grid is open; loaded, saved, its formulas shown and evaluated
  app.registry.add("PRZEP_TYMCZAS", [grid](C&) { return Value(grid->open != nullptr); }, expr::Access::ProgramOnly);
  auto step = [&app, grid](const char* name, void (OpenMonthGrid::*fn)()) {
    app.registry.add(name, [grid, fn](C&) {
      if (grid->open) (grid->open->*fn)();
      return Value();
    }, expr::Access::ProgramOnly);
  };
  step("ODCZYT_INF", &OpenMonthGrid::reload);
  step("ZAPISZ_INF", &OpenMonthGrid::store);
  step("ZROB_ALG", &OpenMonthGrid::prepareTexts);
  step("PRZEL_SUMY", &OpenMonthGrid::recalculate);
  app.registry.add("WYP_EWID", [&app, kind](C& c) {
    WYP_EWID(app, kind(c), c.arg(1).isNumber() ? static_cast<int>(c.arg(1).num()) : 0);
    return Value();
  }, expr::Access::ProgramOnly);
  // the batch fill's option list while it is open: OPER_M(mode, option, row)
  app.registry.add("OPER_M", [&app](C& c) {
    const auto& list = app.slot<OptionListSlot>().open;
    return Value(list ? list(c.integer(0), c.integer(1), c.integer(2)) : 0);
  }, expr::Access::ProgramOnly);
  // the fill's helpers: the presence codes appended to t_obec, the counting
  // item of a register kind, an absence's position in nieob
  app.registry.add("TWORZ_OB", [&app](C&) {
    const auto codes = presenceCodes(app);
    if (!codes) return Value(false);
    if (core::Value* t = app.vars.find("t_obec"); t && t->isArray())
      for (const std::string& k : *codes) t->arr()->push_back(Value(k));
    return Value(true);
  }, expr::Access::ProgramOnly);
  app.registry.add("IF_NAL_DNI", [&app](C& c) {
    const auto item = itemOfKind(app, c.text(0));
    if (!item) return Value(false);
    app.vars.assign("_czy_all", Value(item->second));
    return Value(item->first);
  }, expr::Access::ProgramOnly);
  app.registry.add("DAJ_NR_II", [&app](C& c) { return Value(absencePosition(app, c.text(0))); },
                   expr::Access::ProgramOnly);
  // the fill run's steps for the employee where MAIN stands; nothing while no run is on
  app.registry.add("WEZ_Z_PLAC", [&app](C& c) {
    FillRun* run = app.slot<FillRunSlot>().open;
    const Value &a = c.arg(0), &b = c.arg(1);
    if (!run || !a.isArray() || !b.isArray()) return Value();
    auto numbers = [](const Value& v) {
      std::vector<double> out;
      for (const Value& x : *v.arr()) out.push_back(x.isNumber() ? x.num() : 0);
      return out;
    };
    std::vector<double> ob1 = numbers(a), ob2 = numbers(b);
    run->addPayroll(ob1, ob2);
    for (std::size_t i = 0; i < ob1.size(); ++i) (*a.arr())[i] = Value(ob1[i]);
    for (std::size_t i = 0; i < ob2.size(); ++i) (*b.arr())[i] = Value(ob2[i]);
    return Value();
  }, expr::Access::ProgramOnly);
  // OBL_SUMY(algorytm, nazwa, nr_pola)
  app.registry.add("OBL_SUMY", [&app](C& c) {
    FillRun* run = app.slot<FillRunSlot>().open;
    return Value(run ? run->itemSums(c.text(0), c.text(1), core::ALLTRIM(c.text(2))) : 0);
  }, expr::Access::ProgramOnly);
  app.registry.add("WYB_SL", [&app](C& c) {
    return Value(WYB_SL(app, c.text(0)));
  }, expr::Access::ProgramOnly);
  app.registry.add("OOPS", [&app](C&) -> Value { OOPS(app); }, expr::Access::ProgramOnly);
  app.registry.add("CZY_FRM_OK", [&app](C& c) { return Value(CZY_FRM_OK(app, c.text(0), c.arg(1))); },
                   expr::Access::ProgramOnly);
  app.registry.add("OK_DZ_DF", [&app](C& c) { return Value(OK_DZ_DF(app, c.integer(0))); },
                   expr::Access::ProgramOnly);
  // minutes as decimal hours, unchanged while an area "tymczas" stands on its first (days) row
  app.registry.add("W_GDZ", [&app](C& c) {
    const double v = c.number(0);
    const dbf::Area* t = app.ws.find("tymczas");
    return Value(t && !t->eof() && t->recno() == 1 ? v : decimalHours(v));
  }, expr::Access::ProgramOnly);
  app.registry.add("DZ_MIN", [](C& c) { return Value(DZ_MIN(c.arg(0).isNumber() ? c.arg(0).num() : 0)); },
                   expr::Access::Stored);
  app.registry.add("W_MIN", [](C& c) { return Value(W_MIN(c.arg(0).isNumber() ? c.arg(0).num() : 0)); },
                   expr::Access::Stored);
}

}  // namespace monthly
