/*
 * Draws the day panel: its fixed labels, the date with its week number, and the hours, kind and
 * remarks taken from the work-time register. Positions are offsets from a row and column the
 * caller gives. Between calls the panel remembers the last kind code in last_, which decides
 * whether old text has to be wiped; the functions registered for expressions share one panel and
 * so one such memory.
 */
#include "worktime/day_panel.hpp"

#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "suite/dictionaries.hpp"
#include "suite/services.hpp"
#include "ui/guards.hpp"
#include "worktime/register.hpp"

namespace worktime {

using core::Value;

namespace {

constexpr int kSet = ui::kSetDialog;

void bold(context::App& app, int row, int col, const std::string& text) {
  app.ui.say(row, col, text, app.ui.color(kSet, 2));
}
void blank(context::App& app, int row, int col, int n) {
  app.ui.say(row, col, std::string(static_cast<std::size_t>(n), ' '), app.ui.color(kSet, 1));
}
// The date's ten cells are wiped before it is drawn; the week is padded to two places, so 7 after
// 12 leaves no stray digit.
void dateAndWeek(context::App& app, int r, int c, core::Date d) {
  blank(app, r + 1, c + 8, 10);
  bold(app, r + 1, c + 8, core::DTOC(d));
  bold(app, r + 1, c + 39, core::PADL(std::to_string(suite::WEEK(d)), 2));
}

}  // namespace

void DayPanel::labels(context::App& app, int r, int c, bool withDay) {
  ui::ScopedColourSet set(app.ui, kSet);
  const ui::Attr n = app.ui.color(kSet, 1);
  app.ui.say(r + 1, c + 2, "Data:", n);
  app.ui.say(r + 1, c + 23, "Numer tygodnia:", n);
  app.ui.say(r + 1, c + 46, "Dzienny czas pracy:", n);
  app.ui.say(r + 2, c + 2, "Rodzaj czasu pracy: ", n);
  app.ui.say(r + 2, c + 51, "Uwagi:", n);
  if (withDay) {
    const core::Date d = core::STOD(app.text("data_p"));
    if (!d.empty()) dateAndWeek(app, r, c, d);
  }
}

void DayPanel::values(context::App& app, int r, int c, bool update, std::optional<core::Date> dt, bool presence) {
  ui::ScopedColourSet set(app.ui, kSet);
  if (dt) dateAndWeek(app, r, c, *dt);
  dbf::Area* czas = registerArea(app);
  dbf::Area* main = app.ws.find("MAIN");
  // The register's record counts only if it is live and belongs to MAIN's employee; otherwise the
  // code is blank and the panel shows no entry.
  const bool onEntry = czas && main && !czas->eof() && !czas->deleted() && czas->text("nr_prac") == main->text("nr_prac");
  const std::string kod = onEntry ? czas->text("kod") : std::string("   ");
  const bool now = !core::TRIM(kod).empty(), before = !core::TRIM(last_).empty();
  // Going from an entry to none still enters here once, through last_, to wipe the old text; a
  // further blank call without update draws nothing.
  if (now || before || update) {
    suite::Dictionaries dict(app.rt);
    const int skrotWidth = static_cast<int>(dict.SKROT("").size());
    blank(app, r + 1, c + 67, 5);
    // Room for the short text, a gap of one and 14 columns of the name: a width of 5 wipes 20
    // cells.
    blank(app, r + 2, c + 22, skrotWidth + 15);
    blank(app, r + 2, c + 58, 20);
    if (now) {
      const std::uint32_t rec = czas->recno();
      Entry e = readEntry(*czas);
      // Looks forward from the current entry for the day's first one that is not a presence; if
      // there is none, the current entry stays in e.
      if (!presence && dt) {
        const std::string nr = e.nrPrac;
        const core::Date day = *dt;
        while (atDay(*czas, nr, day) && dict.CZY_OBEC(czas->text("kod"))) czas->skip();
        if (atDay(*czas, nr, day)) e = readEntry(*czas);
      }
      // The search moved the register's own position, which the caller still relies on, so it is
      // put back.
      czas->goTo(rec);
      bold(app, r + 1, c + 67, hoursText(dayTotal(app, e.data)));
      bold(app, r + 2, c + 22, dict.SKROT(e.kod));
      bold(app, r + 2, c + 22 + skrotWidth + 1, dict.NAZWA(e.kod));
      bold(app, r + 2, c + 58, core::PADR(e.uwagi, 20));
    }
  }
  last_ = kod;
}

void registerPanelFunctions(context::App& app, std::shared_ptr<DayPanel> panel) {
  using C = expr::CallContext;
  auto num = [](const Value& v) { return v.isNumber() ? static_cast<int>(v.num()) : 0; };
  app.registry.add("SZABLON_CP", [&app, panel, num](C& c) {
    // Leaving out the third argument is what asks for the date to be drawn.
    panel->labels(app, num(c.arg(0)), num(c.arg(1)), c.arg(2).isNil());
    return Value();
  });
  app.registry.add("DANE_O_CP", [&app, panel, num](C& c) {
    auto flag = [](const Value& v) { return v.isLogical() && v.logical(); };
    std::optional<core::Date> dt;
    // Without a date argument the date row stays untouched and values makes no search past
    // presences.
    if (c.arg(3).isDate()) dt = c.arg(3).date();
    panel->values(app, num(c.arg(0)), num(c.arg(1)), flag(c.arg(2)), dt, flag(c.arg(4)));
    return Value(true);
  });
}

}  // namespace worktime
