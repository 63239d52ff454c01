#include "ui/ui.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/strings.hpp"

namespace ui {

namespace {

const std::map<int, std::vector<std::string>>& defaultSets() {
  // normal, emphasised, frame, title, unavailable, field, active field, hot key
  static const std::map<int, std::vector<std::string>> sets = {
      {kSetFull, {"W/B", "N/BG", "BG+/B", "GR+/B", "BG/B", "N/W", "W+/R", "GR+/B"}},
      {kSetTitle, {"N/BG", "W+/BG", "N/BG", "GR+/BG", "B/BG", "N/W", "W+/R", "R/BG"}},
      {kSetPane, {"W/B", "N/W", "N/BG", "GR+/B", "BG/B", "N/BG", "W+/R", "GR+/B"}},
      {kSetChoice, {"N/W", "W+/B", "B/W", "R/W", "W+*/W", "N/BG", "W+/R", "R/W"}},
      {kSetWarning, {"W+/R", "N/W", "GR+/R", "GR+/R", "W/R", "N/W", "W+/B", "GR+/R"}},
      {kSetDialog, {"N/BG", "W+/B", "W+/BG", "B/BG", "B+/BG", "N/W", "W+/B", "R/BG"}},
  };
  return sets;
}

// Library status lines by number. Ctrl_W is offered only by lines of
// screens it ends: in the browses it is Ctrl+End (the last column, the
// month calendar's last day).
const std::map<int, std::string>& defaultStatus() {
  static const std::map<int, std::string> texts = {
      {1, "Enter-Wybo`r, Esc-Rezygnacja"},
      {5, "Enter-Zatwierdzenie, Ins-Tryb wstawiania, Esc-Rezygnacja"},
      {34, "\x18\x19-Poruszanie, Enter-Wybo`r, Esc-Rezygnacja"},
      {44, "\x18\x19-Poruszanie, Enter-Edycja, Esc-Koniec"},
      {45, "Esc-Przerwanie operacji"},
      {138, "\x18\x19-Poruszanie, Enter-Zatwierdzenie, Esc-Rezygnacja"},
      {307, "Enter-Edycja, Esc-Koniec"},
      {308, "\x18\x19-Poruszanie, Enter-Wybo`r, Esc-Rezygnacja"},
      {309, "Enter-Edycja, Esc/Ctrl_W-Koniec"},
      {310, "Enter-Edycja, F4-Nazwa, Ins-Dopisanie, Del-Usunie`cie, Esc-Koniec"},
      {312, "Enter/F4-Edycja, Ins-Dopisanie, Del-Usunie`cie, Esc-Koniec"},
      {313, "Enter-Wybo`r, Esc-Koniec"},
      {315, "Enter-Edycja, F4-Wykaz, F8-Dzien`, F9-Suma, Ctrl+\x18\x19-Miesia`c, Ctrl+\x1b\x1a-Prac., Esc-Koniec"},
      {317, "Enter-Wybo`r, Esc-Rezygnacja"},
      {319, "Enter-Wybo`r, Esc-Koniec"},
      {320, "Ctrl_W-Zapis, Esc-Rezygnacja, Ins-Tryb wstawiania"},
      {321, "\x18\x19-Opcja, Spacja/Cyfry-Zmiana, Enter-Dalej, Ctrl_W-Zapis, Esc-Rezygnacja"},
      {322, "F4-Wykaz, F9-Suma, Ctrl+\x18\x19-Miesia`c, Ctrl+\x1b\x1a-Pracownik, Esc-Koniec"},
  };
  return texts;
}

constexpr std::size_t kStatusDepth = 64;

}  // namespace

Ui::Ui(term::Console& con) : con_(con), sets_(defaultSets()), statusTexts_(defaultStatus()) {
  draw_ = color(kSetFull, 1);
}

void Ui::defineSet(int set, std::vector<std::string> colours) { sets_[set] = std::move(colours); }

std::string Ui::colorText(int set, int element) const {
  auto it = sets_.find(set);
  if (it == sets_.end()) it = sets_.find(kSetFull);
  if (it == sets_.end() || it->second.empty()) return "W/N";
  const auto& v = it->second;
  if (element < 1 || element > static_cast<int>(v.size())) return v[0];
  return v[element - 1];
}

Attr Ui::color(int set, int element) const { return term::parseColor(colorText(set, element)); }

int Ui::selectSet(int set) {
  int prev = set_;
  set_ = set;
  draw_ = color(set, 1);
  return prev;
}

int Ui::open(int style, int top, int left, int bottom, int right, std::string_view title, int set) {
  auto& s = screen();
  Window w;
  w.handle = nextHandle_++;
  w.style = style;
  w.top = top;
  w.left = left;
  w.bottom = bottom;
  w.right = right;
  w.set = set;
  w.cursorRow = s.cursorRow();
  w.cursorCol = s.cursorCol();
  w.cursorShape = s.cursorShape();
  bool shadow = style == kStyleDialog;
  w.under = s.save(top, left, bottom + (shadow ? 1 : 0), right + (shadow ? 2 : 0));
  Attr normal = color(set, 1), frame = color(set, 3), head = color(set, 4);
  std::u32string_view f = style == kStyleFrame ? term::kFrameSingle : style == kStyleTitled || style == kStyleDialog
                                                                         ? term::kFrameDouble
                                                                         : term::kFrameSingle;
  s.fill(top, left, bottom, right, U' ', normal);
  s.box(top, left, bottom, right, f, frame, false);
  if (style != kStyleFrame && !title.empty()) {
    std::string t = " " + std::string(title) + " ";
    int w2 = shownWidth(t);
    int inner = right - left - 1;
    if (w2 > inner) w2 = inner;
    int col = left + 1 + std::max(0, (inner - w2) / 2);
    say(top, col, t, head, right - 1);
  }
  if (shadow) {
    // Shadow: the cells right of and below the box darkened, characters kept.
    Attr dark = term::makeAttr(8, 0);
    for (int r = top + 1; r <= bottom + 1; ++r)
      for (int c = right + 1; c <= right + 2; ++c)
        if (term::Screen::inside(r, c)) s.setCell(r, c, {s.cell(r, c).ch, dark});
    for (int c = left + 2; c <= right + 2; ++c)
      if (term::Screen::inside(bottom + 1, c)) s.setCell(bottom + 1, c, {s.cell(bottom + 1, c).ch, dark});
  }
  wins_.push_back(std::move(w));
  return wins_.back().handle;
}

bool Ui::isOpen(int handle) const {
  return std::any_of(wins_.begin(), wins_.end(), [&](const Window& w) { return w.handle == handle; });
}

void Ui::close(int handle) {
  if (!isOpen(handle)) return;
  auto& s = screen();
  while (!wins_.empty()) {
    Window w = std::move(wins_.back());
    wins_.pop_back();
    s.restore(w.under);
    s.setCursor(w.cursorRow, w.cursorCol);
    s.setCursorShape(w.cursorShape);
    if (w.titleRow) s.restore(*w.titleRow);
    if (w.status) restoreStatus(*w.status);
    if (w.handle == handle) break;
  }
}

void Ui::drawStatus() {
  Attr a = color(kSetTitle, 1);
  screen().fill(kStatusRow, 0, kStatusRow, term::Screen::kCols - 1, U' ', a);
  say(kStatusRow, 0, fitStatus(statusLine_), a);
}

namespace {

// A label cut to `letters` displayed letters (a backquote stays with its
// letter), ending with a dot.
std::string cutLabel(std::string_view label, int letters) {
  std::string out;
  int n = 0;
  for (std::size_t i = 0; i < label.size() && n < letters; ++i) {
    out += label[i];
    if (i + 1 < label.size() && label[i + 1] == '`') out += label[++i];
    ++n;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  return out + ".";
}

// A label of several words cut word by word to at most `width` displayed
// characters: each word to the same number of letters, a cut word ending
// with a dot ("Kopiuj wszystkie" in 8: "Kop.wsz."). Empty when it cannot be
// done.
std::string cutWords(std::string_view label, int width) {
  std::vector<std::string> words;
  std::string word;
  for (char c : std::string(label) + " ") {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (words.size() < 2) return {};
  for (int k = width; k >= 1; --k) {
    std::string out;
    for (const std::string& w : words) {
      if (!out.empty() && out.back() != '.') out += ' ';
      out += shownWidth(w) <= k ? w : cutLabel(w, k);
    }
    if (shownWidth(out) <= width) return out;
  }
  return {};
}

}  // namespace

std::string fitStatus(std::string_view stored) {
  constexpr int kWidth = term::Screen::kCols;
  if (shownWidth(stored) <= kWidth) return std::string(stored);
  // Each item splits into its key (up to its dash) and its label.
  struct Item {
    std::string key, label, whole;
  };
  std::vector<Item> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = stored.find(',', start);
    std::string part = core::ALLTRIM(stored.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                          : comma - start));
    if (!part.empty()) {
      const std::size_t dash = part.find('-', 1);
      Item it;
      if (dash == std::string::npos) {
        it.label = part;
      } else {
        it.key = core::TRIM(part.substr(0, dash)) + "-";
        it.label = core::ALLTRIM(part.substr(dash + 1));
      }
      it.whole = it.label;
      items.push_back(std::move(it));
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  auto join = [&items] {
    std::string out;
    for (const Item& it : items) out += (out.empty() ? "" : ",") + it.key + it.label;
    return out;
  };
  // The way out is the Esc item, else the last one.
  std::size_t exit = items.empty() ? 0 : items.size() - 1;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].key.rfind("Esc", 0) == 0) exit = i;
  // two labels look alike when, dots read as word ends, one is the other or
  // stops inside a word of the other ("Kop." and "Kopi.", not "Kop." and "Kop.wsz.")
  auto plain = [](const std::string& l) {
    std::string out;
    for (char c : core::LOWER(l)) out += c == '.' ? ' ' : c;
    return core::ALLTRIM(out);
  };
  auto lookAlike = [&plain](const std::string& a, const std::string& b) {
    const std::string x = plain(a), y = plain(b);
    const std::string& s = x.size() <= y.size() ? x : y;
    const std::string& l = x.size() <= y.size() ? y : x;
    return l.compare(0, s.size(), s) == 0 && (l.size() == s.size() || l[s.size()] != ' ');
  };
  // the next cut of item i, one character shorter; empty when it would look
  // like another key's label. A label of several words is cut word by word
  // once its start alone no longer tells it apart.
  std::vector<bool> byWords(items.size(), false);
  auto nextCut = [&](std::size_t i) {
    const int w = shownWidth(items[i].label);
    if (w <= 2) return std::string();
    auto clashes = [&](const std::string& c) {
      for (std::size_t j = 0; j < items.size(); ++j)
        if (j != i && !items[j].label.empty() && items[j].whole != items[i].whole && lookAlike(c, items[j].label))
          return true;
      return false;
    };
    if (!byWords[i]) {
      const std::string c = cutLabel(items[i].label, w - 2);
      if (!clashes(c)) return c;
    }
    const std::string c = cutWords(items[i].whole, w - 1);
    if (c.empty() || clashes(c)) return std::string();
    byWords[i] = true;
    return c;
  };
  std::string line = join();
  while (shownWidth(line) > kWidth) {
    std::size_t longest = items.size();
    std::string cut;
    int width = 2;  // a label keeps at least one letter and its dot
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i == exit) continue;
      const int w = shownWidth(items[i].label);
      if (w <= width) continue;
      const bool words = byWords[i];
      std::string c = nextCut(i);
      byWords[i] = words;  // only the cut taken counts
      if (c.empty()) continue;
      width = w;
      longest = i;
      cut = std::move(c);
    }
    if (longest == items.size()) {
      // every label is one letter: the labels go, the way out's last
      std::size_t bare = items.size();
      for (std::size_t i = 0; i < items.size() && bare == items.size(); ++i)
        if (i != exit && !items[i].label.empty() && !items[i].key.empty()) bare = i;
      if (bare == items.size()) break;  // nothing more to take: clipped at the edge
      items[bare].key.pop_back();  // its dash
      items[bare].label.clear();
    } else {
      nextCut(longest);  // marks a cut by words
      items[longest].label = cut;
    }
    line = join();
  }
  return line;
}

void Ui::status(std::string_view stored) {
  std::string text(stored);
  if (text != statusLine_) {
    statusStack_.push_back({statusLine_, false});
    if (statusStack_.size() > kStatusDepth) {
      // Forget the oldest plain line; marks stay.
      auto it = std::find_if(statusStack_.begin(), statusStack_.end(), [](const StatusEntry& e) { return !e.mark; });
      statusStack_.erase(it != statusStack_.end() ? it : statusStack_.begin());
    }
    statusLine_ = std::move(text);
  }
  drawStatus();
}

void Ui::restoreStatus(const StatusState& st) {
  if (statusStack_.size() > st.depth) statusStack_.resize(st.depth);
  statusLine_ = st.line;
  drawStatus();
}

void Ui::statusNumber(int n) {
  auto it = statusTexts_.find(n);
  status(it == statusTexts_.end() ? std::string() : it->second);
}

void Ui::defineStatus(int n, std::string stored) { statusTexts_[n] = std::move(stored); }

int Ui::say(int row, int col, std::string_view stored, Attr a, int maxCol) {
  return screen().write(row, col, shown(stored), a, maxCol);
}

int ROZWIN_(Ui& ui, int style, int top, int left, int bottom, int right, std::string_view title, int set) {
  return ui.open(style, top, left, bottom, right, title, set);
}

void ZWIN(Ui& ui, int handle) { ui.close(handle); }

void STATLINE(Ui& ui, std::string_view text, bool) { ui.status(text); }

void STATLINE(Ui& ui, int number, bool) {
  auto& st = ui.statusStack_;
  if (number == 0) {
    if (st.size() >= kStatusDepth) st.erase(st.begin());
    st.push_back({ui.statusLine_, true});
    ui.statusLine_.clear();
    ui.drawStatus();
    return;
  }
  if (number == -1 || number == 2) {
    auto mark = std::find_if(st.rbegin(), st.rend(), [](const Ui::StatusEntry& e) { return e.mark; });
    if (mark != st.rend()) {
      ui.statusLine_ = mark->text;
      st.erase(std::next(mark).base(), st.end());
    } else if (!st.empty()) {
      ui.statusLine_ = st.back().text;
      st.pop_back();
    } else {
      ui.statusLine_.clear();
    }
    ui.drawStatus();
    return;
  }
  ui.statusNumber(number);
}

int K_SET_ZESTAW(Ui& ui, int set) { return ui.selectSet(set); }

std::string K_SET_KOLOR(Ui& ui, int, int set, int n) { return ui.colorText(set, n); }

std::string K_BOLD(Ui& ui, int mode, std::optional<int> set) {
  int s = set.value_or(ui.currentSet());
  if (mode == -1) {
    ui.setDrawColor(ui.color(s, 2));
    return {};
  }
  return ui.colorText(s, 2);
}

std::string K_NORM(Ui& ui, int mode, std::optional<int> set) {
  int s = set.value_or(ui.currentSet());
  if (mode == -1) {
    ui.setDrawColor(ui.color(s, 1));
    return {};
  }
  return ui.colorText(s, 1);
}

void K_NORM(Ui& ui) { ui.setDrawColor(ui.color(ui.currentSet(), 1)); }

std::string K_SPEC_MEN(Ui& ui, int, int set) {
  return ui.colorText(set, 1) + "," + ui.colorText(set, 2) + "," + ui.colorText(set, 3) + "," + ui.colorText(set, 4) +
         "," + ui.colorText(set, 5);
}

void K_CLEAR(Ui& ui, int) {
  ui.screen().clear(ui.color(ui.currentSet(), 1));
  ui.screen().setCursor(0, 0);
}

std::string KODY_RAMEK(std::string_view what) { return what == "*" ? std::string("\xFE") : std::string(" "); }

void Ui::keepStatusRow() {
  if (!wins_.empty() && !wins_.back().status) wins_.back().status = statusState();
}

void Ui::keepTitleRow() {
  if (!wins_.empty() && !wins_.back().titleRow)
    wins_.back().titleRow = screen().save(kTitleRow, 0, kTitleRow, term::Screen::kCols - 1);
}

std::string UNICHR(int code) {
  if (code == 64) return std::string("\xB0");  // light shade of code page 852
  if (code < 1 || code > 255) return {};
  return std::string(1, static_cast<char>(code));  // 24..27 show as arrows
}

void DAJ_WZORZEC(Ui& ui, std::optional<std::string_view> text, std::string_view label) {
  ui.keepTitleRow();
  Attr a = ui.color(kSetTitle, 1);
  ui.screen().fill(kTitleRow, 0, kTitleRow, term::Screen::kCols - 1, U' ', a);
  int col = ui.say(kTitleRow, 0, label, a);
  if (text) ui.say(kTitleRow, col, *text, ui.color(kSetTitle, 2));
}

}  // namespace ui
