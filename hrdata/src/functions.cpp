#include <memory>
#include <utility>

#include "core/dates.hpp"
#include "core/strings.hpp"
#include "hrdata/editor.hpp"
#include "hrdata/items.hpp"
#include "hrdata/periods.hpp"
#include "hrdata/vacation.hpp"

namespace hrdata {

// The subsystem's registration list: menu options and the helpers the
// parts call by name; none of them may be called from a stored text.
void registerFunctions(context::App& app, Hooks hooks) {
  context::requireHooks("hrdata", {{"fractionOfDay", bool(hooks.fractionOfDay)},
                                 {"absenceList", bool(hooks.absenceList)}});
  app.setHooks(std::move(hooks));
  using C = expr::CallContext;
  app.registry.add("EDYCJA_P", [&app](C&) {
    EDYCJA_P(app);
    return core::Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("ZCZYT_KDU", [&app](C&) {
    ZCZYT_KDU(app);
    return core::Value();
  }, expr::Access::ProgramOnly);
  // the absence-period categories and their fill run
  auto periods = std::make_shared<PeriodListSlot>();
  app.registry.add("ED_OKRESY", [&app, periods](C& c) {
    const core::Value& t = c.arg(0);
    ED_OKRESY(app, t.isNumber() ? static_cast<int>(t.num()) : 0, periods.get());
    return core::Value();
  }, expr::Access::ProgramOnly);
  app.registry.add("DAJ_OZN", [periods](C& c) {
    return core::Value(periods->mark ? periods->mark(c.text(0)) : std::string(" "));
  }, expr::Access::ProgramOnly);
  app.registry.add("OKNO_DOL_1", [periods](C& c) {
    if (periods->lowerPanel) periods->lowerPanel(c.integer(0), c.integer(1), c.arg(2).isLogical() && c.arg(2).logical());
    return core::Value();
  }, expr::Access::ProgramOnly);
  // over the categories marked in the open list (none: nothing to fill)
  app.registry.add("WYP_LUD_OKR", [&app, periods](C&) {
    if (periods->marked) WYP_LUD_OKR(app, periods->marked(), periods.get());
    return core::Value();
  }, expr::Access::ProgramOnly);
  // WYP_OKRESY(ile_p): the count after the employee MAIN stands on, with the
  // run's date and mode (outside a run: from the start, earlier rows kept)
  app.registry.add("WYP_OKRESY", [&app, periods](C& c) {
    PeriodListSlot::Run run;
    if (periods->run) run = *periods->run;
    else if (periods->marked) run.categories = periods->marked();
    if (run.start.empty()) run.start = core::makeDate(1990, 1, 1);
    FillCount count;
    WYP_OKRESY(app, run.categories, run.start, run.replaceAll, count);
    return core::Value(c.number(0) + static_cast<double>(count.rows));
  }, expr::Access::ProgramOnly);
  app.registry.add("ZW_KOD", [&app](C& c) { return core::Value(ZW_KOD(app, c.text(0))); },
                   expr::Access::ProgramOnly);
  app.registry.add("SPR_ATR", [&app](C& c) {
    return core::Value(SPR_ATR(c.text(0), app.text("kdu_dok1"), app.text("kdu_dok2")));
  }, expr::Access::ProgramOnly);
}

}  // namespace hrdata
