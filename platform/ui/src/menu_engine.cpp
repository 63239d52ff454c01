#include "ui/menu_engine.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <sstream>
#include <stdexcept>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "letters.hpp"
#include "term/headless.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/lists.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"

namespace ui {

namespace {

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

[[noreturn]] void bad(int line, const std::string& what) {
  throw core::ToldError("Bl`a`d w definicji menu (wiersz " + std::to_string(line) + "): " + what + " !");
}

core::Value parseLiteral(const std::string& t, int line) {
  if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front())
    return core::Value(t.substr(1, t.size() - 2));
  std::string u;
  for (char c : t) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (u == ".T.") return core::Value(true);
  if (u == ".F.") return core::Value(false);
  if (u == "NIL") return core::Value();
  try {
    std::size_t used = 0;
    double d = std::stod(t, &used);
    if (used == t.size()) {
      auto dot = t.find('.');
      int dec = dot == std::string::npos ? 0 : static_cast<int>(t.size() - dot - 1);
      return core::Value::number(d, -1, dec);
    }
  } catch (const std::exception&) {
  }
  bad(line, "niepoprawny argument " + t);
}

// "NAME" or "NAME(arg, arg)".
void parseCall(const std::string& text, MenuNode& node, int line) {
  auto open = text.find('(');
  node.function = trim(text.substr(0, open));
  if (node.function.empty()) bad(line, "brak nazwy funkcji");
  for (char c : node.function)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') bad(line, "niepoprawna nazwa funkcji " + node.function);
  if (open == std::string::npos) return;
  auto close = text.rfind(')');
  if (close == std::string::npos || close < open) bad(line, "brak nawiasu zamykaja`cego");
  std::string inner = text.substr(open + 1, close - open - 1);
  std::string cur;
  char quote = 0;
  auto flush = [&] {
    std::string t = trim(cur);
    if (!t.empty()) node.args.push_back(parseLiteral(t, line));
    cur.clear();
  };
  for (char c : inner) {
    if (quote) {
      if (c == quote) quote = 0;
      cur += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      cur += c;
    } else if (c == ',') {
      flush();
    } else {
      cur += c;
    }
  }
  if (quote) bad(line, "niezamknie`ty tekst");
  flush();
}

// ---- running ----

constexpr const char* kLeaveQuestion = "Czy zakon`czyc` prace` z programem ?";

struct Engine {
  Ui& ui;
  const MenuTree& tree;
  const LeafRunner& run;
  bool leave = false;

  std::vector<int> barCols;  // screen column of each group; -1 when scrolled off
  int firstShown = 0;         // the first group on the bar
  char32_t lastLetter = 0;    // the letter that went to a group last, shared by several

  void drawBackground() {
    auto& s = ui.screen();
    s.fill(0, 0, kTitleRow - 1, term::Screen::kCols - 1, U' ', ui.color(kSetFull, 1));
    s.fill(kTitleRow, 0, kTitleRow, term::Screen::kCols - 1, U' ', ui.color(kSetTitle, 1));
    int w = shownWidth(tree.title);
    ui.say(kTitleRow, std::max(0, (term::Screen::kCols - w) / 2), tree.title, ui.color(kSetTitle, 1));
  }

  // The groups from firstShown on, one column apart from column 1; a group
  // fits when it ends before the last column (kept for the "more" mark) or,
  // being the last group, on it. The first one shown is always placed.
  void layoutBar(int active) {
    int n = static_cast<int>(tree.items.size());
    const int last = term::Screen::kCols - 1;
    auto place = [&] {
      barCols.assign(n, -1);
      int col = 1;
      for (int i = firstShown; i < n; ++i) {
        int end = col + shownWidth(tree.items[i].label) + 1;
        if (end > (i == n - 1 ? last : last - 1) && i > firstShown) break;
        barCols[i] = col;
        col = end + 2;
      }
    };
    if (active < firstShown) firstShown = active;
    place();
    while (barCols[active] < 0 && firstShown < active) {
      ++firstShown;
      place();
    }
  }

  // The bar scrolls so that the active group is always on it; marks at both
  // ends tell that groups lie beyond.
  void drawBar(int active) {
    auto& s = ui.screen();
    const int n = static_cast<int>(tree.items.size());
    s.fill(0, 0, 0, term::Screen::kCols - 1, U' ', ui.color(kSetTitle, 1));
    layoutBar(active);
    for (int i = firstShown; i < n && barCols[i] >= 0; ++i)
      ui.say(0, barCols[i], " " + tree.items[i].label + " ", ui.color(kSetTitle, i == active ? 2 : 1));
    if (firstShown > 0) ui.say(0, 0, "\x11", ui.color(kSetTitle, 1));  // ◄
    if (barCols.back() < 0) ui.say(0, term::Screen::kCols - 1, "\x10", ui.color(kSetTitle, 1));  // ►
  }

  void runLeaf(const MenuNode& n) {
    auto depth = ui.windows().size();
    int set = ui.currentSet();
    auto st = ui.statusState();
    const KeepTitleRow title(ui);
    try {
      run(n.function, n.args);
    } catch (const term::ScriptExhausted&) {
      throw;
    } catch (const std::exception& e) {
      KOM3(ui, core::errorText(e));
    }
    while (ui.windows().size() > depth) ui.close(ui.windows().back().handle);
    ui.selectSet(set);
    ui.restoreStatus(st);
  }

  // Enter and the letters the options of node begin with.
  static std::vector<int> choiceKeys(const MenuNode& node) {
    std::vector<int> keys{term::key::Enter};
    for (int k = 32; k < 256; ++k) {
      const char32_t ch = detail::lowerChar(term::charFromKey(k));
      if (ch && std::any_of(node.children.begin(), node.children.end(), [ch](const MenuNode& c) {
            return !c.separator && detail::firstChar(c.label) == ch;
          }))
        keys.push_back(k);
    }
    return keys;
  }

  // A pull-down list of node's children at (row, col). Returns the key that
  // ended it when it was Left or Right at the first level, else 0.
  int pullDown(const MenuNode& node, int row, int col, bool firstLevel) {
    std::vector<std::string> labels;
    std::vector<bool> avail;
    int width = 0;
    for (const auto& c : node.children) width = std::max(width, shownWidth(c.label) + (c.children.empty() ? 0 : 2));
    for (const auto& c : node.children) {
      if (c.separator) {
        labels.push_back(hLine(width));
        avail.push_back(false);
      } else {
        std::string l = c.label;
        if (!c.children.empty()) {
          while (shownWidth(l) < width - 1) l += ' ';
          l += "\x10";  // ►
        }
        labels.push_back(l);
        avail.push_back(true);
      }
    }
    int win = 0;
    int pos = 1;
    // the list reads the keys; the table names them
    Screen screen(ui);
    const auto byList = [](int) { return Next::Go; };
    screen.keys()
        .add({term::key::Up, term::key::Down}, "\x18\x19", "Poruszanie", byList)
        // a letter chooses the option it begins at once, as Enter on it does
        .add(choiceKeys(node), "Enter/Litera", "Wybo`r", byList);
    if (firstLevel) screen.keys().add({term::key::Left, term::key::Right}, "\x1b\x1a", "Inna grupa", byList);
    screen.keys().exit({term::key::Esc}, "Esc", "Powro`t");
    while (!leave) {
      screen.showStatus();
      MenuOptions o;
      o.row = row;
      o.col = col;
      o.first = pos;
      o.window = &win;
      o.available = avail;
      o.set = kSetChoice;
      o.table = &screen.keys();
      if (firstLevel) o.extraKeys = {term::key::Left, term::key::Right};
      int got = MENU(ui, labels, o);
      int k = ui.console().lastKey();
      if (got == 0) break;
      pos = got;
      if (firstLevel && (k == term::key::Left || k == term::key::Right)) {
        ui.close(win);
        return k;
      }
      const MenuNode& c = node.children[got - 1];
      const auto& w = ui.windows().back();
      if (!c.children.empty()) {
        pullDown(c, w.top + got, w.right - 1, false);
      } else {
        runLeaf(c);
      }
    }
    if (win) ui.close(win);
    return 0;
  }

  // The groups that begin with the letter of key k, in bar order.
  std::vector<int> groupsOf(int k) const {
    std::vector<int> groups;
    if (const char32_t ch = detail::lowerChar(term::charFromKey(k)))
      for (int i = 0; i < static_cast<int>(tree.items.size()); ++i)
        if (detail::firstChar(tree.items[i].label) == ch) groups.push_back(i);
    return groups;
  }

  // The group under the cursor: a leaf runs, a group pulls down; Left or
  // Right out of its pull-down opens the neighbour next.
  void openGroup(int& active, bool& reopen) {
    const int n = static_cast<int>(tree.items.size());
    drawBar(active);
    const MenuNode& item = tree.items[active];
    if (item.children.empty()) {
      if (!item.function.empty()) runLeaf(item);
      return;
    }
    const int end = pullDown(item, 1, barCols[active], true);
    if (end == term::key::Left || end == term::key::Right) {
      active = (active + (end == term::key::Left ? n - 1 : 1)) % n;
      reopen = true;
    }
  }

  void barKeys(KeyTable& t, int& active, bool& reopen) {
    const int n = static_cast<int>(tree.items.size());
    auto after = [this] { return leave ? Next::Stop : Next::Go; };
    // a letter of one group opens it; a letter several groups begin with
    // goes to the first of them and, pressed again, to the next
    std::vector<int> letters;
    for (int k = 32; k < 256; ++k)
      if (!groupsOf(k).empty()) letters.push_back(k);
    t.add({term::key::Left, term::key::Right}, "\x1b\x1a", "Poruszanie",
          [&active, n](int k) {
            active = (active + (k == term::key::Left ? n - 1 : 1)) % n;
            return Next::Go;
          })
        .add({term::key::Enter, term::key::Down}, "Enter", "Rozwin`",
             [this, &active, &reopen, after](int) {
               openGroup(active, reopen);
               return after();
             })
        .exit({term::key::Esc}, "Esc", "Koniec pracy",
              [this](int) { return DECYZJA(ui, false, kLeaveQuestion) ? Next::Stop : Next::Go; });
    if (letters.empty()) return;
    t.add(std::move(letters), "Litera", "Grupa", [this, &active, &reopen, after](int k) {
      const std::vector<int> groups = groupsOf(k);
      const char32_t ch = detail::lowerChar(term::charFromKey(k));
      if (groups.size() > 1) {
        auto next = std::upper_bound(groups.begin(), groups.end(), active);
        active = lastLetter == ch && next != groups.end() ? *next : groups.front();
        lastLetter = ch;
        return Next::Go;
      }
      active = groups.front();
      lastLetter = 0;
      openGroup(active, reopen);
      return after();
    });
  }

  void runBar() {
    drawBackground();
    if (tree.items.empty()) return;
    int active = 0;
    bool reopen = false;
    Screen screen(ui);
    barKeys(screen.keys(), active, reopen);
    screen.prepare = [&] {
      if (leave) return Next::Stop;
      drawBar(active);
      return Next::Go;
    };
    // a key other than a group's letter starts the letters afresh
    screen.afterKey = [&] {
      if (groupsOf(ui.console().lastKey()).empty()) lastLetter = 0;
    };
    // Left or Right out of a pull-down opens the next group without a key
    screen.pendingKey = [&]() -> std::optional<int> {
      if (!reopen) return std::nullopt;
      reopen = false;
      return term::key::Enter;
    };
    screen.run(nullptr);
  }
};

}  // namespace

MenuTree parseMenu(std::string_view text) {
  MenuTree tree;
  std::istringstream in{std::string(text)};
  std::string raw;
  int lineNo = 0;
  // Open nodes with their indentation, outermost first.
  std::vector<std::pair<int, MenuNode*>> stack;
  while (std::getline(in, raw)) {
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    int indent = 0;
    std::size_t i = 0;
    for (; i < raw.size() && (raw[i] == ' ' || raw[i] == '\t'); ++i) indent += raw[i] == '\t' ? 8 : 1;
    std::string body = trim(raw.substr(i));
    if (body.empty() || body[0] == '#') continue;
    if (indent == 0 && body.rfind("title ", 0) == 0) {
      tree.title = trim(body.substr(6));
      continue;
    }
    MenuNode node;
    if (body == "-") {
      node.separator = true;
    } else {
      auto bar = body.find('|');
      node.label = trim(body.substr(0, bar));
      if (node.label.empty()) bad(lineNo, "brak nazwy pozycji");
      if (bar != std::string::npos) parseCall(trim(body.substr(bar + 1)), node, lineNo);
    }
    while (!stack.empty() && stack.back().first >= indent) stack.pop_back();
    std::vector<MenuNode>& into = stack.empty() ? tree.items : stack.back().second->children;
    if (!stack.empty() && !stack.back().second->function.empty())
      bad(lineNo, "pozycja z funkcja` nie mox`e miec` pozycji podrze`dnych");
    if (stack.empty() && node.separator) bad(lineNo, "linia oddzielaja`ca mox`e stac` tylko w podmenu");
    into.push_back(std::move(node));
    if (!into.back().separator) stack.emplace_back(indent, &into.back());
  }
  // Entries that are neither leaves nor sub-menus are useless: refuse them.
  std::function<void(const std::vector<MenuNode>&)> check = [&](const std::vector<MenuNode>& v) {
    for (const auto& n : v) {
      if (!n.separator && n.function.empty() && n.children.empty())
        throw core::ToldError("Bl`a`d w definicji menu: pozycja \"" + n.label +
                              "\" nie ma ani funkcji, ani pozycji podrze`dnych !");
      check(n.children);
    }
  };
  check(tree.items);
  return tree;
}

MenuTree loadMenu(const std::filesystem::path& file) {
  std::string text;
  if (core::fio::readAll(file.c_str(), text) != 0) throw core::IoError("menu", file.string(), errno);
  return parseMenu(text);
}

void FEKRAN(Ui& ui, const MenuTree& tree, const LeafRunner& run) {
  auto depth = ui.windows().size();
  Engine e{ui, tree, run, false, {}, 0, 0};
  e.runBar();
  while (ui.windows().size() > depth) ui.close(ui.windows().back().handle);
}

}  // namespace ui
