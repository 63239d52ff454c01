/*
 * Helpers the service runs share: column lookups, the walk over a range of employees and the
 * closing box. A run walks its employees through runRangeTold, which turns a thrown core::Error
 * into a sentence instead of letting it escape. The run then hands that sentence to summary, which
 * puts it at the head of the box. Unwritten tallies failed writes by cause, and its lines go into
 * the same box.
 */
#include "run_common.hpp"

#include "core/error.hpp"
#include "suite/employee_runs.hpp"
#include "term/console.hpp"
#include "service/unwritten.hpp"
#include "ui/dialogs.hpp"

namespace service::detail {

using core::Value;

char columnType(dbf::Area& a, std::string_view name) {
  if (name.empty()) return 0;
  const int pos = a.fieldPos(name);
  // A position of 0 or less means the table has no such column, so callers can pass a scheme cell
  // without testing it first.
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

std::string runRangeTold(context::App& app, int kind, const Value& tab, const Value& indeks,
                         const std::function<bool()>& each, std::string_view title) {
  try {
    runRange(app, kind, tab, indeks, each, title);
  } catch (const core::Error& e) {
    return core::errorText(e);
  }
  return {};
}

void summary(context::App& app, std::vector<std::string> lines, const std::string& broken) {
  if (!broken.empty() && !lines.empty()) {
    // The caller's first line is its success sentence, so it is replaced: {done, count} is shown
    // as {broken off, failure, count}.
    lines.front() = "Operacja zostal`a przerwana:";
    lines.insert(lines.begin() + 1, broken);
  }
  term::CLEAR_KEYBOARD(app.ui.console());
  ui::SKONCZYLEM(app.ui, lines, "Komunikat");
}

}  // namespace service::detail

namespace service {

void Unwritten::add(core::Cause c) {
  switch (c) {
    case core::Cause::InUse: ++inUse; break;
    case core::Cause::NoSpace: ++noSpace; break;
    case core::Cause::ReadOnly: ++readOnly; break;
    default: ++failed; break;
  }
}

void Unwritten::lines(std::vector<std::string>& out, std::string_view what) const {
  const std::pair<long, const char*> causes[] = {{inUse, "dane ux`ywane na innym stanowisku"},
                                                 {noSpace, "brak miejsca na dysku"},
                                                 {readOnly, "brak prawa zapisu"},
                                                 {failed, "bl`a`d odczytu lub zapisu"}};
  // Causes with a zero count add nothing, so a run that wrote everything leaves the list as it
  // was.
  for (const auto& [n, cause] : causes)
    if (n > 0) out.push_back(std::string(what) + " (" + cause + "): " + std::to_string(n));
}

}  // namespace service
