#include <algorithm>
#include <vector>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "shell/params.hpp"
#include "shell/payroll_helpers.hpp"
#include "suite/scoped.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/screen.hpp"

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

void ED_PAR1(context::App& app) {
  const Value old = app.get("wz_sl");
  if (!ui::DECYZJA(app.ui, false, "Czy dokonac` wskazania sl`ownika kalendarzowego ?", 0, 0)) return;
  if (suite::TableSet dict(app.rt, "SLOWNIK", "S"); dict) {
    std::string kod = POBSLOWNIK(app, 11, 22, old, "1");
    Value& wz = app.var("wz_sl");
    if (kod.empty() || static_cast<unsigned char>(kod[0]) == 255) wz = old;
    else wz = Value(kod);
    if (!(wz.isString() && old.isString() && wz.str() == old.str()))
      app.message(std::vector<std::string>{"Po zmianie sl`ownika kalendarzowego nalex`y odpowiednio przypisac`",
                   "nowe wartos`ci w opcji \"Kalendarze\" !"},
                  5);
  }  // SLOWNIK closes here, unless it was open before
  app.saveMem("ZUNTA_wz", "wz_*");
}

bool DAJ_NIEOBEC(context::App& app) {
  const Value list = app.get("nieob");
  const core::Array empty;
  const core::Array& nieob = list.isArray() ? *list.arr() : empty;
  auto field = [&](std::size_t i, std::size_t k) -> std::string {
    const Value& e = nieob[i - 1];
    if (!e.isArray() || e.arr()->size() <= k) return {};
    const Value& v = (*e.arr())[k];
    return core::textOr(v);
  };
  const std::size_t n = nieob.size();
  if (n < 2) {
    app.message("Brak rodzajo`w nieobecnos`ci !", 3);
    return true;
  }
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("wiersz_tab") = Value(1);
  ui::Screen screen(app.ui);
  screen.openWindow(ui::kStyleDialog, 10, 20, 22, 46, "Wybierz nieobecnos`c`", ui::kSetChoice);
  screen.useColours(ui::kSetChoice);

  int cur = 2;
  const std::string dnizz = app.text("wz_dnizz");
  if (!core::ALLTRIM(dnizz).empty())
    for (std::size_t i = 1; i <= n; ++i)
      if (field(i, 2) == dnizz) {
        cur = static_cast<int>(i);
        break;
      }
  // The entries from 2 on; a letter search may stand on the pseudo-entry 1,
  // which the list's own moves then leave for good.
  ui::Browse browse(app.ui, 11, 21, 21, 44);
  const long last = static_cast<long>(n);
  int floor = 2;  // 1 while the search keeps the pseudo-entry current
  browse.goTopBlock = [&] { cur = 2; };
  browse.goBottomBlock = [&] { cur = static_cast<int>(n); };
  browse.skipBlock = [&](long k) {
    const long from = cur, to = std::clamp(from + k, std::min<long>(floor, from), last);
    cur = static_cast<int>(to);
    return to - from;
  };
  browse.colorSpec = app.ui.colorText(ui::kSetChoice, 1) + "," + app.ui.colorText(ui::kSetChoice, 2);
  browse.boxSeparators();
  auto column = [&](const char* heading, std::size_t k, int width) {
    ui::Column c;
    c.heading = heading;
    c.width = width;
    c.block = [&, k] { return Value(field(static_cast<std::size_t>(cur), k)); };
    browse.addColumn(std::move(c));
  };
  column("Skro`t", 0, 5);
  column("Nazwa", 1, 14);
  char lastChar = 0;
  bool lastFound = false;
  auto move = [&](int k) {
    ui::OBS_OBIEKT(k, browse);
    return ui::Next::Go;
  };
  auto search = [&](int k) {
    const char c = static_cast<char>(k);
    const std::string up = core::UPPER_(std::string(1, c));
    const std::size_t start = (c == lastChar && lastFound) ? static_cast<std::size_t>(cur) + 1 : 1;
    bool found = false;
    for (std::size_t i = start; i <= n; ++i)
      if (core::LEFT(core::UPPER_(field(i, 0)), 1) == up) {
        cur = static_cast<int>(i);
        found = true;
        break;
      }
    lastChar = c;
    lastFound = found;
    floor = std::min(2, cur);
    browse.refreshAll();
    return ui::Next::Go;
  };
  std::vector<int> letters;
  for (int k = 32; k <= 255; ++k)
    if (isLetterKey(k)) letters.push_back(k);
  screen.keys()
      .add({key::Up, key::Down}, "\x18\x19", "Poruszanie", move)
      .quiet({key::PgDn, key::PgUp, key::CtrlPgDn, key::CtrlPgUp}, move)
      .quiet({key::Home}, [&](int) { browse.goTop(); return ui::Next::Go; })
      .quiet({key::End}, [&](int) { browse.goBottom(); return ui::Next::Go; })
      .quiet(std::move(letters), search)
      .add({key::Enter}, "Enter", "Wybo`r", [&](int) {
        app.var("wz_dnizz") = Value(field(static_cast<std::size_t>(cur), 2));
        app.saveMem("ZUNTA_wz", "wz_*");
        return ui::Next::Stop;
      })
      .exit({key::Esc}, "Esc", "Rezygnacja");
  screen.rowKeys = false;
  screen.columnKeys = false;
  screen.marks = false;
  screen.idle = [&] { app.var("wiersz_tab") = Value(cur); };
  screen.afterKey = [&] { floor = std::min(2, cur); };
  screen.run(&browse);
  return true;
}

}  // namespace shell
