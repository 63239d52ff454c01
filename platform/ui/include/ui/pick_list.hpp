// A pick list of texts on the screen base: a titled window in the choice
// colours, one text a row; the arrows and the page keys move, a letter goes
// to the next text starting with it, Enter chooses, Esc gives up. The status
// row names its keys; the window, colours and status line come back on every
// way out. Returns the number (1-based) of the text chosen, 0 when given up.
#pragma once

#include <string>
#include <vector>

#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/lists.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"

namespace ui {

// The window's frame runs around (top, left) .. (top + count + 1, left + width + 1).
inline int pickText(Ui& ui, const std::string& title, const std::vector<std::string>& texts, int top, int left,
                    int width) {
  namespace key = term::key;
  if (texts.empty()) return 0;
  const int count = static_cast<int>(texts.size());
  Screen screen(ui);
  screen.openWindow(kStyleTitled, top, left, top + count + 1, left + width + 1, title, kSetChoice);
  screen.useColours(kSetChoice);
  int pos = 1, chosen = 0;
  Browse b(ui, top + 1, left + 1, top + count, left + width);
  attachArray(b, [&texts] { return texts.size(); }, pos);
  b.colorSpec = K_SET_KOLOR(ui, 0, kSetChoice, 1) + "," + K_SET_KOLOR(ui, 0, kSetChoice, 2);
  b.addColumn("", [&texts, &pos] { return core::Value(texts[static_cast<std::size_t>(pos - 1)]); }, width);
  auto move = [&b](int k) {
    OBS_OBIEKT(k, b);
    return Next::Go;
  };
  std::vector<int> letters;
  for (int k = 32; k < 256; ++k)
    if (term::charFromKey(k) && k != key::Esc && k != key::Enter) letters.push_back(k);
  screen.keys()
      .add({key::Up, key::Down}, "\x18\x19", "Poruszanie", move)
      .quiet({key::PgUp, key::PgDn, key::Home, key::End, key::CtrlPgUp, key::CtrlPgDn}, move)
      .quiet(std::move(letters),
             [&](int k) {
               pos = SZUK_ACHOICE(texts, pos, k);
               b.refreshAll();
               return Next::Go;
             })
      .add({key::Enter}, "Enter", "Wybo`r",
           [&](int) {
             chosen = pos;
             return Next::Stop;
           })
      .exit({key::Esc}, "Esc", "Rezygnacja");
  screen.rowKeys = false;
  screen.columnKeys = false;
  screen.marks = false;
  screen.run(&b);
  return chosen;
}

}  // namespace ui
