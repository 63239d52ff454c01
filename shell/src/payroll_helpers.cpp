#include "shell/payroll_helpers.hpp"

#include <algorithm>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "ui/dialogs.hpp"
#include "ui/lists.hpp"

namespace shell {

using core::Value;

namespace {

struct Code {
  const char* name;
  const char* dev;
  const char* seq;
};
// Emphasis kinds in pairs (on, off), then the reset: ESC/P sequences.
constexpr Code kCodes[] = {
    {"pogrubienie wl`.", "dev_b_on", "\x1b" "E"},   {"pogrubienie wyl`.", "dev_b_off", "\x1b" "F"},
    {"poszerzenie wl`.", "dev_e_on", "\x1b" "W1"},  {"poszerzenie wyl`.", "dev_e_off", "\x1b" "W0"},
    {"powie`kszenie wl`.", "dev_d_on", "\x1b" "w1"}, {"powie`kszenie wyl`.", "dev_d_off", "\x1b" "w0"},
    {"zage`szczenie wl`.", "dev_s_on", "\x0f"},      {"zage`szczenie wyl`.", "dev_s_off", "\x12"},
    {"podkres`lenie wl`.", "dev_u_on", "\x1b" "-1"}, {"podkres`lenie wyl`.", "dev_u_off", "\x1b" "-0"},
    {"kursywa wl`.", "dev_i_on", "\x1b" "4"},        {"kursywa wyl`.", "dev_i_off", "\x1b" "5"},
    {"inicjalizacja", "", "\x1b" "@"},
};

}  // namespace

void PRZYP_KODY(App& app) {
  core::Array rows;
  for (const Code& c : kCodes) {
    rows.push_back(Value::array({Value(c.name), Value(c.seq)}));
    if (*c.dev && !app.vars.exists(c.dev)) app.vars.declarePublic(c.dev) = Value(c.seq);
  }
  app.vars.assign("kody_druk", Value::array(std::move(rows)));
  app.vars.assign("kody_spec", Value::array());
  app.vars.assign("kody_TRIV", Value::array());
}

void MAIN_SCR(App& app, bool) {
  app.ui.selectSet(ui::kSetFull);
  app.ui.screen().clear(app.ui.color(ui::kSetFull, 1));
  app.ui.say(ui::kTitleRow, 0, core::PADC("System VALDRIM - program ZUNTA", 80), app.ui.color(ui::kSetTitle, 1));
}

int LAD_SCR(App& app) { return ui::KOM4(app.ui, "Przygotowanie programu do pracy ..."); }

long PRZESUNIECIE(long n, long& row, long last, long first) {
  const long target = std::clamp(row + n, first, std::max(first, last));
  const long moved = target - row;
  row = target;
  return moved;
}

}  // namespace shell

namespace shell {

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

void MODISLOW(App& app, int) {
  if (!app.lib.OPEN_SET_("SLOWNIK", "S")) return;
  for (;;) {
    const std::string kod = POBSLOWNIK(app, 5, 10, Value(), "1");
    if (kod.empty()) break;
    POBSLOWO(app, 7, 40, 12, kod.substr(0, 1));
  }
  app.lib.CLOSE_SET_("SL");
}

}  // namespace shell
