#include "ui/lists.hpp"

#include <algorithm>
#include <exception>
#include <optional>

#include "letters.hpp"
#include "ui/screen.hpp"

namespace ui {

namespace {

using detail::firstChar;
using detail::lowerChar;

struct Choice {
  int top, left, bottom, right;
  const std::vector<std::string>& items;
  std::vector<bool> avail;
  const ChoiceHandler& handler;
  Attr normal, current, dim;
  bool hotKeys = false;             // a letter chooses at once (MENU)
  const std::vector<int>* extra = nullptr;
  const std::function<bool()>* stale = nullptr;  // ends the list with the current item

  int n() const { return static_cast<int>(items.size()); }
  bool ok(int i) const { return i >= 1 && i <= n() && (avail.empty() || i > static_cast<int>(avail.size()) || avail[i - 1]); }
  int height() const { return bottom - top + 1; }

  // Next available item from i in direction d (i itself included when incl).
  int seek(int i, int d, bool incl) const {
    for (int j = incl ? i : i + d; j >= 1 && j <= n(); j += d)
      if (ok(j)) return j;
    return 0;
  }
  int byLetter(int cur, int key) const {
    char32_t ch = term::charFromKey(key);
    if (!ch) return 0;
    ch = lowerChar(ch);
    for (int k = 1; k <= n(); ++k) {
      int j = (cur - 1 + k) % n() + 1;
      if (ok(j) && firstChar(items[j - 1]) == ch) return j;
    }
    return 0;
  }

  void draw(Ui& ui, int first, int cur) const {
    for (int r = 0; r < height(); ++r) {
      int i = first + r;
      Attr a = i == cur ? current : ok(i) ? normal : dim;
      if (i > n()) a = normal;
      ui.screen().fill(top + r, left, top + r, right, U' ', a);
      if (i <= n()) ui.say(top + r, left, items[i - 1], a, right);
    }
    ui.screen().setCursor(top + (cur - first), left);
  }

  int run(Ui& ui, int cur, int windowRow) const {
    if (n() == 0) return 0;
    cur = std::clamp(cur, 1, n());
    if (!ok(cur)) cur = seek(cur, 1, true) ? seek(cur, 1, true) : seek(cur, -1, true);
    if (!cur) {
      if (handler) handler(kNoItem, 0, 0);
      return 0;
    }
    int first = std::clamp(cur - std::clamp(windowRow, 0, height() - 1), 1, std::max(1, n() - height() + 1));
    int prevShape = term::SETCURSOR(ui.console(), 0);
    auto result = [&](int v) {
      term::SETCURSOR(ui.console(), prevShape);
      return v;
    };
    bool keyed = false;  // a key was read and left the list open
    while (true) {
      if (keyed && stale && *stale && (*stale)()) return result(cur);
      keyed = true;
      if (cur < first) first = cur;
      if (cur >= first + height()) first = cur - height() + 1;
      draw(ui, first, cur);
      int k = ui.inkey(0);
      if (ui.console().runKeyHandler(k, {"ACHOICE", 0, "", {}})) continue;
      int mode = kIdle;
      int to = 0;
      switch (k) {
        case term::key::Up: to = seek(cur, -1, false); if (!to) mode = kHitTop; break;
        case term::key::Down: to = seek(cur, 1, false); if (!to) mode = kHitBottom; break;
        case term::key::PgUp: to = seek(std::max(1, cur - height()), 1, true); if (!to || to >= cur) to = seek(1, 1, true); break;
        case term::key::PgDn: to = seek(std::min(n(), cur + height()), -1, true); if (!to || to <= cur) to = seek(n(), -1, true); break;
        case term::key::Home: case term::key::CtrlPgUp: case term::key::CtrlHome: to = seek(1, 1, true); break;
        case term::key::End: case term::key::CtrlPgDn: to = seek(n(), -1, true); break;
        default: mode = kException; break;
      }
      if (to) cur = to;
      if (mode == kException && extra && std::find(extra->begin(), extra->end(), k) != extra->end())
        return result(cur);
      if (!handler) {
        if (mode != kException) continue;
        if (k == term::key::Enter) return result(cur);
        if (k == term::key::Esc) return result(0);
        if (int j = byLetter(cur, k)) {
          cur = j;
          if (hotKeys) {
            draw(ui, first, cur);
            return result(cur);
          }
        }
        continue;
      }
      if (cur < first) first = cur;
      if (cur >= first + height()) first = cur - height() + 1;
      draw(ui, first, cur);
      switch (handler(mode, cur, cur - first)) {
        case kAbort: return result(0);
        case kSelect: return result(cur);
        case kGoto:
          if (int j = byLetter(cur, ui.console().lastKey())) cur = j;
          break;
        default:
          if (mode == kException && hotKeys)
            if (int j = byLetter(cur, k)) cur = j;
          break;
      }
    }
  }
};

// The key table of a MENU without one of its own: the moves, Enter and the
// letters that choose, the caller's keys, Esc. The list reads the keys
// itself; the table names them.
void menuKeys(KeyTable& keys, const std::vector<std::string>& items, const MenuOptions& opt) {
  const auto byList = [](int) { return Next::Go; };
  std::vector<int> choose{term::key::Enter};
  for (int k = 32; k < 256; ++k) {
    const char32_t ch = lowerChar(term::charFromKey(k));
    if (ch && std::any_of(items.begin(), items.end(), [ch](const std::string& i) { return firstChar(i) == ch; }))
      choose.push_back(k);
  }
  auto build = [&](KeyTable& t, bool moves) {
    if (moves) t.add({term::key::Up, term::key::Down}, "\x18\x19", "Poruszanie", byList);
    else t.quiet({term::key::Up, term::key::Down}, byList);
    t.add(choose, "Enter", opt.enterLabel, byList);
    for (const MenuKey& k : opt.keys) {
      if (k.name.empty()) t.quiet(k.codes, byList);
      else t.add(k.codes, k.name, k.label, byList);
    }
  };
  // the moves give way to the caller's keys on a full row
  KeyTable whole;
  build(whole, true);
  whole.exit({term::key::Esc}, "Esc", opt.escLabel);
  build(keys, shownWidth(whole.statusLine()) <= term::Screen::kCols);
  keys.exit({term::key::Esc}, "Esc", opt.escLabel);
}

}  // namespace

int ACHOICE(Ui& ui, int top, int left, int bottom, int right, const std::vector<std::string>& items,
            const std::vector<bool>& available, const ChoiceHandler& handler, int first, int windowRow) {
  int set = ui.currentSet();
  bottom = std::max(bottom, top);
  right = std::max(right, left);
  Choice c{top, left, bottom, right, items, available, handler, ui.color(set, 1), ui.color(set, 2), ui.color(set, 5)};
  return c.run(ui, first, windowRow);
}

int SZUK_ACHOICE(const std::vector<std::string>& items, int position, int key) {
  char32_t ch = term::charFromKey(key);
  if (!ch || items.empty()) return position;
  ch = lowerChar(ch);
  int n = static_cast<int>(items.size());
  for (int k = 1; k <= n; ++k) {
    int j = ((position - 1 + k) % n + n) % n + 1;
    if (firstChar(items[j - 1]) == ch) return j;
  }
  return position;
}

int SZUK_ACHOICE(const std::vector<std::string>& items, int position, std::string_view character) {
  if (character.empty()) return position;
  return SZUK_ACHOICE(items, position, static_cast<unsigned char>(character[0]));
}

int MENU(Ui& ui, const std::vector<std::string>& items, const MenuOptions& opt) {
  std::vector<Attr> cols;
  if (opt.colors) cols = term::parseColorList(*opt.colors, ui.color(opt.set, 1));
  auto colour = [&](int element) {
    return element <= static_cast<int>(cols.size()) ? cols[element - 1] : ui.color(opt.set, element);
  };
  int width = shownWidth(opt.title) + 2;
  for (const auto& it : items) width = std::max(width, shownWidth(it));
  width = std::min(width + 2, term::Screen::kCols - 2);
  int height = std::min(static_cast<int>(items.size()), term::Screen::kRows - 4);
  int top = opt.row.value_or((term::Screen::kRows - 1 - (height + 2)) / 2);
  int left = opt.col.value_or((term::Screen::kCols - (width + 2)) / 2);
  top = std::clamp(top, 0, term::Screen::kRows - 1 - (height + 2));
  left = std::clamp(left, 0, term::Screen::kCols - (width + 2));
  int bottom = top + height + 1, right = left + width + 1;

  std::optional<Screen> screen;
  int handle = opt.window && ui.isOpen(*opt.window) ? *opt.window : 0;
  // a window of the call's own goes on every way out (before the status
  // row comes back); one opened for the caller stays, unless the list ends
  // by an exception (the caller never gets it then)
  std::optional<ScopedWindow> own;
  struct ForCaller {
    Ui& ui;
    int* slot = nullptr;
    const int exceptions = std::uncaught_exceptions();
    ~ForCaller() {
      if (!slot || std::uncaught_exceptions() == exceptions) return;
      if (ui.isOpen(*slot)) ui.close(*slot);
      *slot = 0;
    }
  } forCaller{ui};
  if (!handle) {
    handle = ui.open(opt.title.empty() ? kStyleFrame : kStyleTitled, top, left, bottom, right, opt.title, opt.set);
    if (opt.window) {
      *opt.window = handle;
      forCaller.slot = opt.window;
    } else {
      own.emplace(ui, handle);
    }
  } else {
    for (const auto& w : ui.windows())
      if (w.handle == handle) {
        top = w.top;
        left = w.left;
        bottom = w.bottom;
        right = w.right;
      }
  }
  // the help text stands in the list's lower frame
  if (!opt.help.empty())
    ui.say(bottom, left + 1 + std::max(0, (right - left - 1 - shownWidth(opt.help)) / 2), opt.help, colour(3),
           right - 1);
  if (opt.ownRow) {
    screen.emplace(ui);
    if (opt.table) screen->keys() = *opt.table;
    else menuKeys(screen->keys(), items, opt);
    screen->showStatus();
  }

  // Items are shown with one blank either side.
  std::vector<std::string> shownItems;
  for (const auto& it : items) shownItems.push_back(" " + it);
  Choice c{top + 1, left + 1, bottom - 1, right - 1, shownItems, opt.available, opt.handler,
           colour(1), colour(2), colour(5), true, &opt.extraKeys, &opt.stale};
  const int got = c.run(ui, opt.first, 0);
  own.reset();
  screen.reset();
  return got;
}

}  // namespace ui
