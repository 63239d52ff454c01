#include <algorithm>
#include <vector>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "shell/params.hpp"
#include "shell/payroll_helpers.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"

namespace shell {

using core::Value;
namespace key = term::key;

namespace {

// A typed letter: ASCII or a Polish letter of code page 852.
bool isLetterKey(int k) {
  if (k < 32 || k > 255) return false;
  if (k < 128) return (k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z');
  static const std::u32string polish = U"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ";
  return polish.find(core::cp852ToUnicode(static_cast<unsigned char>(k))) != std::u32string::npos;
}

}  // namespace

void ED_PAR1(App& app) {
  const Value old = app.get("wz_sl");
  if (!ui::DECYZJA(app.ui, false, "Czy dokonac` wskazania sl`ownika kalendarzowego ?", 0, 0)) return;
  if (app.rt.OPEN_SET_("SLOWNIK", "S")) {
    std::string kod = POBSLOWNIK(app, 11, 22, old, "1");
    Value& wz = app.var("wz_sl");
    if (kod.empty() || static_cast<unsigned char>(kod[0]) == 255) wz = old;
    else wz = Value(kod);
    if (!(wz.isString() && old.isString() && wz.str() == old.str()))
      app.message(std::vector<std::string>{"Po zmianie sl`ownika kalendarzowego nalex`y odpowiednio przypisac`",
                   "nowe wartos`ci w opcji \"Kalendarze\" !"},
                  5);
    app.rt.CLOSE_ONLY_("SL");
  }
  app.saveMem("ZUNTA_wz", "wz_*");
}

bool DAJ_NIEOBEC(App& app) {
  const Value list = app.get("nieob");
  const core::Array empty;
  const core::Array& nieob = list.isArray() ? *list.arr() : empty;
  auto field = [&](std::size_t i, std::size_t k) -> std::string {
    const Value& e = nieob[i - 1];
    if (!e.isArray() || e.arr()->size() <= k) return {};
    const Value& v = (*e.arr())[k];
    return v.isString() ? v.str() : std::string();
  };
  const std::size_t n = nieob.size();
  if (n < 2) {
    app.message("Brak rodzajo`w nieobecnos`ci !", 3);
    return true;
  }
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("wiersz_tab") = Value(1);
  ui::STATLINE(app.ui, 308, false);
  const int okno = ui::ROZWIN_(app.ui, ui::kStyleDialog, 10, 20, 22, 46, "Wybierz nieobecnos`c`", ui::kSetChoice);
  const int prev = ui::K_SET_ZESTAW(app.ui, ui::kSetChoice);

  std::size_t cur = 2;
  const std::string dnizz = app.text("wz_dnizz");
  if (!core::ALLTRIM(dnizz).empty())
    for (std::size_t i = 1; i <= n; ++i)
      if (field(i, 2) == dnizz) {
        cur = i;
        break;
      }
  const int firstRow = 13, rows = 9;  // heading at 11, its line at 12
  std::size_t top = cur;
  const term::Attr norm = app.ui.color(ui::kSetChoice, 1), hi = app.ui.color(ui::kSetChoice, 2);
  app.ui.say(11, 21, core::padRightDisplay("Skro`t", 5) + "   Nazwa", norm);
  app.ui.say(12, 21, std::string(6, '\xc4') + "\xc2" + std::string(17, '\xc4'), norm);
  char lastChar = 0;
  bool lastFound = false;
  for (;;) {
    if (cur < top) top = cur;
    if (cur >= top + rows) top = cur - rows + 1;
    for (int r = 0; r < rows; ++r) {
      const std::size_t i = top + static_cast<std::size_t>(r);
      std::string line(24, ' ');
      if (i <= n) line = core::padRightDisplay(field(i, 0), 5) + " \xb3 " + core::padRightDisplay(field(i, 1), 14);
      app.ui.say(firstRow + r, 21, core::padRightDisplay(line, 24), i == cur ? hi : norm);
    }
    app.var("wiersz_tab") = Value(static_cast<int>(cur));
    const int k = app.ui.inkey(0);
    if (k == key::Esc || k == key::Close) break;
    if (k == key::Enter) {
      app.var("wz_dnizz") = Value(field(cur, 2));
      app.saveMem("ZUNTA_wz", "wz_*");
      break;
    }
    long row = static_cast<long>(cur);
    switch (k) {
      case key::Down: PRZESUNIECIE(1, row, static_cast<long>(n), 2); break;
      case key::PgDn: PRZESUNIECIE(rows, row, static_cast<long>(n), 2); break;
      case 30: case key::End: row = static_cast<long>(n); break;
      case key::Up: PRZESUNIECIE(-1, row, static_cast<long>(n), 2); break;
      case key::PgUp: PRZESUNIECIE(-rows, row, static_cast<long>(n), 2); break;
      case 31: case key::Home: row = 2; break;
      default:
        if (isLetterKey(k)) {
          const char c = static_cast<char>(k);
          const std::string up = core::UPPER_(std::string(1, c));
          const std::size_t start = (c == lastChar && lastFound) ? cur + 1 : 1;
          bool found = false;
          for (std::size_t i = start; i <= n; ++i)
            if (core::LEFT(core::UPPER_(field(i, 0)), 1) == up) {
              row = static_cast<long>(i);
              found = true;
              break;
            }
          lastChar = c;
          lastFound = found;
        }
        break;
    }
    cur = static_cast<std::size_t>(row);
  }
  ui::K_SET_ZESTAW(app.ui, prev);
  ui::ZWIN(app.ui, okno);
  return true;
}

}  // namespace shell
