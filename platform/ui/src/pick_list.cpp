/*
 * Shows a list of texts in a window and returns the 1-based number of the row taken, or 0 for
 * none. The full pickText builds a browse whose single column reads the row at pos, and pickKeys
 * binds keys that move that same pos and redraw. One test, ok, decides which rows may be taken and
 * is shared by the start position, the moves, the letter search, the colours and Enter. The
 * shorter overload only works out the geometry and calls the full one.
 */
#include "ui/pick_list.hpp"

#include <algorithm>
#include <functional>

#include "core/polish.hpp"
#include "term/keys.hpp"
#include "ui/lists.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"

namespace ui {

namespace key = term::key;

namespace {

// ↑↓ over a list's rows (a browse of the base's screen): moves and the
// choice keys of a pick list.
void pickKeys(KeyTable& keys, Browse& browse, int& pos, int count, const std::function<bool(int)>& ok,
              const std::function<int(int, int)>& letter, const std::function<void()>& take) {
  // Looks for a row that may be chosen, beginning with from itself; if there is none before the
  // list ends, pos stays. With row 2 barred, Up from 3 tries 2 and lands on 1.
  auto to = [&browse, &pos, ok, count](int from, int step) {
    for (int i = from; i >= 1 && i <= count; i += step)
      if (ok(i)) {
        pos = i;
        browse.refreshAll();
        return;
      }
  };
  keys.add({key::Up, key::Down}, "\x18\x19", "Poruszanie",
           [to, &pos](int k) {
             to(pos + (k == key::Up ? -1 : 1), k == key::Up ? -1 : 1);
             return Next::Go;
           })
      .quiet({key::PgUp, key::CtrlPgUp, key::Home}, [to](int) { to(1, 1); return Next::Go; })
      .quiet({key::PgDn, key::CtrlPgDn, key::End}, [to, count](int) { to(count, -1); return Next::Go; });
  if (letter) {
    std::vector<int> letters;
    for (int k = 33; k <= 255; ++k) letters.push_back(k);
    keys.quiet(std::move(letters), [&browse, &pos, letter](int k) {
      pos = letter(pos, k);
      browse.refreshAll();
      return Next::Go;
    });
  }
  keys.add({key::Enter}, "Enter", "Wybo`r",
           [&pos, ok, take](int) {
             if (!ok(pos)) return Next::Go;
             take();
             return Next::Stop;
           })
      .exit({key::Esc}, "Esc", "Rezygnacja");
}

}  // namespace

int pickText(Ui& ui, const TextChoice& c) {
  const int n = static_cast<int>(c.rows.size());
  auto ok = [&c, n](int i) {
    return i >= 1 && i <= n && (c.available.empty() || c.available[static_cast<std::size_t>(i - 1)]);
  };
  // The search goes down from the wanted row. An empty list gives pos 1, which ok refuses, so 0 is
  // returned before a window opens.
  int pos = std::clamp(c.first, 1, std::max(n, 1));
  while (pos < n && !ok(pos)) ++pos;
  if (!ok(pos)) return 0;
  Screen screen(ui);
  screen.openWindow(c.style, c.top, c.left, c.bottom, c.right, c.title, c.set);
  screen.useColours(c.set);
  Browse browse(ui, c.listTop, c.listLeft, c.listBottom, c.listRight);
  browse.colorSpec = K_SET_KOLOR(ui, 0, c.set, 1) + "," + K_SET_KOLOR(ui, 0, c.set, 2) + "," +
                K_SET_KOLOR(ui, 0, c.set, 5);
  Column col;
  const int width = c.listRight - c.listLeft + 1;
  col.width = width;
  col.block = [&c, &pos, width] {
    return core::Value(core::padRightDisplay(c.rows[static_cast<std::size_t>(pos - 1)], width));
  };
  // Barred rows use the third colour of colorSpec in both states, so the cursor bar does not
  // highlight them.
  col.colorBlock = [ok, &pos](const core::Value&) { return ok(pos) ? std::pair<int, int>{1, 2} : std::pair<int, int>{3, 3}; };
  browse.addColumn(col);
  // attachArray is given pos to work with, so the chosen start row is put back afterwards.
  const int start = pos;
  attachArray(browse, [n] { return static_cast<std::size_t>(n); }, pos);
  pos = start;
  int chosen = 0;
  // a letter: the next row that may be chosen starting with it
  auto letter = [&c, ok, n](int from, int k) {
    int at = from;
    // At most n steps, so a search that wraps round barred rows still ends; from is returned then
    // and the cursor stays put.
    for (int i = 0; i < n; ++i) {
      const int next = SZUK_ACHOICE(c.rows, at, k);
      if (next == at) break;
      at = next;
      if (ok(at)) return at;
    }
    return from;
  };
  pickKeys(screen.keys(), browse, pos, n, ok, letter, [&] { chosen = pos; });
  screen.rowKeys = false;
  screen.columnKeys = false;
  screen.marks = false;
  screen.run(&browse);
  return chosen;
}

// The frame lies one cell outside the list: top 5, left 10, width 20 and three texts give a window
// of rows 5 to 9 and columns 10 to 31, with the list on rows 6 to 8 and columns 11 to 30.
int pickText(Ui& ui, const std::string& title, const std::vector<std::string>& texts, int top, int left, int width) {
  TextChoice c;
  c.style = kStyleTitled;
  c.top = top;
  c.left = left;
  c.bottom = top + static_cast<int>(texts.size()) + 1;
  c.right = left + width + 1;
  c.title = title;
  c.set = kSetChoice;
  c.listTop = top + 1;
  c.listLeft = left + 1;
  c.listBottom = c.bottom - 1;
  c.listRight = left + width;
  c.rows = texts;
  return pickText(ui, c);
}

}  // namespace ui
