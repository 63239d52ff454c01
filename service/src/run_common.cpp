#include "run_common.hpp"

#include "suite/employee_runs.hpp"
#include "term/console.hpp"
#include "ui/dialogs.hpp"

namespace service::detail {

using core::Value;

char columnType(dbf::Area& a, std::string_view name) {
  if (name.empty()) return 0;
  const int pos = a.fieldPos(name);
  if (pos <= 0) return 0;
  const char t = a.field(pos).type;
  return t == 'F' ? 'N' : t;
}

int columnDecimals(dbf::Area& a, std::string_view name) {
  const int pos = name.empty() ? 0 : a.fieldPos(name);
  return pos > 0 ? a.field(pos).dec : 0;
}

void runRange(context::App& app, int kind, const Value& tab, const Value& indeks, const std::function<bool()>& each,
              std::string_view title) {
  suite::runRange(app.rt, kind, tab, indeks, each, title, false);
}

std::string mainNumber(context::App& app) {
  dbf::Area* m = app.ws.find("MAIN");
  return m && !m->eof() ? m->text("nr_prac") : std::string();
}

void summary(context::App& app, const std::vector<std::string>& lines) {
  term::CLEAR_KEYBOARD(app.ui.console());
  ui::SKONCZYLEM(app.ui, lines, "Komunikat");
}

}  // namespace service::detail
