#include "shell/payroll_helpers.hpp"

#include <algorithm>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "shell/suite_library.hpp"
#include "suite/dictionaries.hpp"
#include "suite/dictionary_editor.hpp"
#include "suite/printer_codes.hpp"
#include "ui/dialogs.hpp"
#include "ui/lists.hpp"

namespace shell {

using core::Value;

namespace {

// The suite runtime behind the program's library; nullptr for a library of
// another kind.
suite::Runtime* suiteOf(App& app) {
  auto* lib = dynamic_cast<SuiteLibrary*>(&app.lib);
  return lib ? &lib->runtime() : nullptr;
}

}  // namespace

void PRZYP_KODY(App& app) { suite::PRZYP_KODY(app.vars); }

void MAIN_SCR(App& app, bool) {
  app.ui.selectSet(ui::kSetFull);
  app.ui.screen().clear(app.ui.color(ui::kSetFull, 1));
  app.ui.say(ui::kTitleRow, 0, core::PADC("System VALDRIM - program ZUNTA", 80), app.ui.color(ui::kSetTitle, 1));
}

int LAD_SCR(App& app) { return ui::KOM4(app.ui, "Przygotowanie programu do pracy ..."); }

long PRZESUNIECIE(long n, long& row, long last, long first) { return suite::PRZESUNIECIE(n, row, last, first); }

}  // namespace shell

namespace shell {

// Without the suite runtime (a library of another kind) the pickers and the
// editor work on the SL area in their least form.
namespace {

struct Row {
  std::string kod;
  std::string text;
  std::uint32_t recno;
};

std::string fieldText(dbf::Area& a, std::string_view name) {
  Value v = a.get(name);
  return v.isString() ? v.str() : std::string();
}

// Rows of SL: the dictionaries' header rows, or the words of one dictionary.
std::vector<Row> rowsOf(dbf::Area& sl, bool headers, char letter) {
  std::vector<Row> rows;
  for (sl.goTop(); !sl.eof(); sl.skip()) {
    const std::string kod = fieldText(sl, "kod");
    if (kod.empty()) continue;
    const bool header = core::RIGHT(kod, 2) == "  ";
    if (header != headers || (!headers && kod[0] != letter)) continue;
    rows.push_back({kod, core::padRightDisplay(fieldText(sl, "skrot"), 7) + " " +
                             core::padRightDisplay(fieldText(sl, "nazwa"), 14), sl.recno()});
  }
  return rows;
}

// The list in a framed window; the chosen row or -1.
int pick(App& app, int row, int col, int height, const std::vector<Row>& rows, int first, std::string_view title) {
  if (rows.empty()) return -1;
  const int h = std::min<int>(height, static_cast<int>(rows.size()));
  const int top = std::clamp(row, 1, 22 - h - 1);
  const int left = std::clamp(col, 0, 79 - 25);
  const int okno = ui::ROZWIN_(app.ui, ui::kStyleDialog, top, left, top + h + 1, left + 24, title, ui::kSetChoice);
  const int prev = ui::K_SET_ZESTAW(app.ui, ui::kSetChoice);
  std::vector<std::string> items;
  for (const auto& r : rows) items.push_back(r.text);
  const int n = ui::ACHOICE(app.ui, top + 1, left + 1, top + h, left + 23, items, {}, {}, first);
  ui::K_SET_ZESTAW(app.ui, prev);
  ui::ZWIN(app.ui, okno);
  return n - 1;
}

}  // namespace

std::string POBSLOWNIK(App& app, int row, int col, const Value& current, std::string_view, std::string_view status) {
  if (suite::Runtime* rt = suiteOf(app))
    return suite::Dictionaries(*rt).POBSLOWNIK(row, col, current.isString() ? current.str() : std::string(), status);
  dbf::Area* sl = app.ws.find("SL");
  if (!sl) return {};
  const ui::Ui::StatusState keep = app.ui.statusState();
  if (!status.empty()) ui::STATLINE(app.ui, status);
  const auto rows = rowsOf(*sl, true, 0);
  int first = 1;
  if (current.isString() && !current.str().empty())
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].kod[0] == current.str()[0]) first = static_cast<int>(i) + 1;
  const int n = pick(app, row, col, 10, rows, first, "Sl`owniki");
  app.ui.restoreStatus(keep);
  if (n < 0) return {};
  sl->goTo(rows[static_cast<std::size_t>(n)].recno);
  return rows[static_cast<std::size_t>(n)].kod;
}

std::string POBSLOWO(App& app, int row, int col, int height, std::string_view letter) {
  if (suite::Runtime* rt = suiteOf(app)) return suite::Dictionaries(*rt).POBSLOWO(row, col, height, letter);
  dbf::Area* sl = app.ws.find("SL");
  if (!sl || letter.empty()) return {};
  const auto rows = rowsOf(*sl, false, letter[0]);
  const int n = pick(app, row, col, height, rows, 1, "Wybierz pozycje`");
  if (n < 0) {
    sl->goBottom();
    sl->skip();
    return {};
  }
  sl->goTo(rows[static_cast<std::size_t>(n)].recno);
  return rows[static_cast<std::size_t>(n)].kod;
}

void MODISLOW(App& app, int mode) {
  if (suite::Runtime* rt = suiteOf(app)) {
    suite::MODISLOW(*rt, mode);
    return;
  }
  if (!app.lib.OPEN_SET_("SLOWNIK", "S")) return;
  for (;;) {
    const std::string kod = POBSLOWNIK(app, 5, 10, Value(), "1");
    if (kod.empty()) break;
    POBSLOWO(app, 7, 40, 12, kod.substr(0, 1));
  }
  app.lib.CLOSE_SET_("SL");
}

}  // namespace shell
