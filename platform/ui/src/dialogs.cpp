#include "ui/dialogs.hpp"

#include <algorithm>

#include "letters.hpp"
#include "ui/screen.hpp"

namespace ui {

namespace {

using detail::firstChar;
using detail::lowerChar;
namespace key = term::key;

struct Rect {
  int top, left, bottom, right;
};

// A box holding `width` x `height` inside its frame and a margin of 2 columns,
// at (row, col) or centred where they are 0 / missing.
Rect place(int width, int height, std::optional<int> row, std::optional<int> col) {
  int w = std::min(width + 4, term::Screen::kCols);
  int h = std::min(height + 2, term::Screen::kRows - 1);
  int top = row && *row > 0 ? *row : (term::Screen::kRows - 1 - h) / 2;
  int left = col && *col > 0 ? *col : (term::Screen::kCols - w) / 2;
  top = std::clamp(top, 0, term::Screen::kRows - 1 - h);
  left = std::clamp(left, 0, term::Screen::kCols - w);
  return {top, left, top + h - 1, left + w - 1};
}

constexpr int kTextWidth = term::Screen::kCols - 4;

// The longest byte prefix of s no wider than width that ends between two
// letters (never inside a UTF-8 sequence nor before a letter's backquote).
std::size_t fittingPrefix(std::string_view s, int width) {
  std::size_t best = 0;
  for (std::size_t i = 1; i <= s.size(); ++i) {
    if (i < s.size() && ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 || s[i] == '`')) continue;
    if (shownWidth(s.substr(0, i)) > width) break;
    best = i;
  }
  return best;
}

int widest(const Lines& lines) {
  int w = 0;
  for (const auto& l : lines) w = std::max(w, shownWidth(l));
  return w;
}

// A row of buttons; returns the chosen index (0-based) or -1 on Esc/close.
struct Buttons {
  const Lines& labels;
  int row, left, right;
  int widthAll() const {
    int w = 0;
    for (const auto& l : labels) w += shownWidth(l) + 4;
    return w + 2 * (static_cast<int>(labels.size()) - 1);
  }
  void draw(Ui& ui, int set, int active) const {
    int col = left + std::max(0, (right - left + 1 - widthAll()) / 2);
    for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
      Attr a = ui.color(set, i == active ? 2 : 1);
      col = ui.say(row, col, "[ " + labels[i] + " ]", a, right);
      col += 2;
    }
  }
};

// The first letters of the buttons as the key codes that choose them.
std::vector<int> buttonLetters(const Lines& labels) {
  std::vector<int> codes;
  for (int k = 32; k < 256; ++k)
    if (const char32_t ch = lowerChar(term::charFromKey(k)))
      for (const std::string& l : labels)
        if (firstChar(l) == ch) {
          codes.push_back(k);
          break;
        }
  return codes;
}

// A row of buttons run as a screen of its own: the arrows move between them
// (stopping at the ends; Tab and the blank go round), the first letter of a
// button chooses it, Enter takes the active one. Returns the chosen index
// (0-based) or -1 on Esc or the close key.
int runButtons(Screen& s, const Buttons& b, int set, int active) {
  Ui& ui = s.ui();
  const int n = static_cast<int>(b.labels.size());
  int got = -1;
  s.prepare = [&] {
    b.draw(ui, set, active);
    return Next::Go;
  };
  s.keys()
      .add({key::Left, key::Right}, "\x1b\x1a", "Wybo`r przycisku",
           [&](int k) {
             active = k == key::Left ? std::max(active - 1, 0) : std::min(active + 1, n - 1);
             return Next::Go;
           })
      .quiet({key::Up, key::Down, key::Tab, key::ShiftTab, ' '},
             [&](int k) {
               if (k == key::Up) active = std::max(active - 1, 0);
               else if (k == key::Down) active = std::min(active + 1, n - 1);
               else if (k == key::ShiftTab) active = (active + n - 1) % n;
               else active = (active + 1) % n;
               return Next::Go;
             })
      .add({key::Enter, key::CtrlW}, "Enter", "Zatwierdzenie",
           [&](int) {
             got = active;
             return Next::Stop;
           });
  if (std::vector<int> letters = buttonLetters(b.labels); !letters.empty())
    s.keys().add(std::move(letters), "Litera", "Przycisk", [&](int k) {
      const char32_t ch = lowerChar(term::charFromKey(k));
      for (int i = 0; i < n && got < 0; ++i)
        if (firstChar(b.labels[i]) == ch) got = i;
      return Next::Stop;
    });
  s.keys().exit({key::Esc}, "Esc", "Rezygnacja");
  s.run(nullptr);
  return got;
}

// Waits for the key that closes a box (at most `time` seconds when given),
// with the box's keys on the status row. Every key closes it and is the
// box's own: the row says so, and keys typed while the box was up (the
// second press of a key, or a key pressed as the box closes by itself) are
// dropped with it. Keys the program queued before the box stay for the
// screen below.
void awaitClose(Screen& s, double time, const std::vector<BoxKey>& named = {}) {
  term::Console& con = s.ui().console();
  const int last = con.lastKey();
  std::vector<int> before;
  while (con.pending() > 0) before.push_back(con.inkey(std::nullopt));
  con.setLastKey(last);
  std::vector<int> any{key::Enter, key::Esc, key::Backspace, key::Tab, key::Up, key::Down, key::Left, key::Right};
  for (int k = 32; k < 256; ++k) any.push_back(k);
  for (const BoxKey& k : named) {
    std::erase(any, k.code);
    s.keys().exit({k.code}, k.name, k.label);
  }
  s.keys().exit(std::move(any), "Dowolny klawisz", "Dalej");
  s.showStatus();
  const int prevShape = term::SETCURSOR(con, 0);
  s.ui().inkey(time);
  term::SETCURSOR(con, prevShape);
  con.clearKeyboard();
  for (int k : before) con.pushKey(k);
}

}  // namespace

Lines wrapLines(const Lines& lines, int width) {
  Lines out;
  for (const std::string& line : lines) {
    std::string_view rest = line;
    while (shownWidth(rest) > width) {
      const std::size_t fit = fittingPrefix(rest, width);
      // the last break that fits: after a "/" (kept) or at a blank (dropped)
      std::size_t cut = 0, next = 0;
      for (std::size_t i = 1; i <= fit && i < rest.size(); ++i) {
        if (rest[i] == ' ' && i <= fit) cut = i, next = i + 1;
        else if (rest[i - 1] == '/' && rest[i] != ' ') cut = next = i;
      }
      if (cut == 0) cut = next = std::max<std::size_t>(fit, 1);
      out.emplace_back(rest.substr(0, cut));
      rest.remove_prefix(next);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    out.emplace_back(rest);
  }
  return out;
}

void KOM3(Ui& ui, const Lines& given, int row, int col, double time) { KOM3(ui, given, {}, row, col, time); }

void KOM3(Ui& ui, const Lines& given, const std::vector<BoxKey>& named, int row, int col, double time) {
  const Lines lines = wrapLines(given, kTextWidth);
  int w = widest(lines);
  Rect r = place(w, static_cast<int>(lines.size()), row, col);
  Screen s(ui);
  s.openWindow(kStyleDialog, r.top, r.left, r.bottom, r.right, "", kSetWarning);
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    int lw = shownWidth(lines[i]);
    ui.say(r.top + 1 + i, r.left + 2 + (w - lw) / 2, lines[i], ui.color(kSetWarning, 1), r.right - 2);
  }
  if (time <= 0) {
    std::size_t chars = 0;
    for (const auto& l : lines) chars += l.size();
    time = std::clamp(3.0 + static_cast<double>(chars) / 25.0, 3.0, 10.0);
  }
  awaitClose(s, time, named);
}

void KOM3(Ui& ui, std::string_view text, int row, int col, double time) {
  KOM3(ui, Lines{std::string(text)}, row, col, time);
}

int KOM4(Ui& ui, std::string_view text, std::optional<int> row, std::string_view keys) {
  Rect r = place(shownWidth(text), 1, row ? row : std::optional<int>(10), std::nullopt);
  int h = ui.open(kStyleFrame, r.top, r.left, r.bottom, r.right, "", kSetDialog);
  ui.keepStatusRow();
  ui.status(keys);
  ui.say(r.top + 1, r.left + 2, text, ui.color(kSetDialog, 1), r.right - 2);
  ui.console().refresh();
  return h;
}

int KOM5(Ui& ui, const Lines& given, std::optional<int> row, std::optional<int> col, std::string_view title,
         std::optional<double> time, int set) {
  const Lines lines = wrapLines(given, kTextWidth);
  int w = std::max(widest(lines), shownWidth(title) + 2);
  Rect r = place(w, static_cast<int>(lines.size()), row, col);
  auto draw = [&](int top, int left, int right) {
    for (int i = 0; i < static_cast<int>(lines.size()); ++i)
      ui.say(top + 1 + i, left + 2, lines[i], ui.color(set, 1), right - 2);
  };
  if (!time) {
    // a notice that stays while the caller works: no key of its own
    int h = ui.open(kStyleTitled, r.top, r.left, r.bottom, r.right, title, set);
    ui.keepStatusRow();
    ui.status("");
    draw(r.top, r.left, r.right);
    ui.console().refresh();
    return h;
  }
  Screen s(ui);
  s.openWindow(kStyleTitled, r.top, r.left, r.bottom, r.right, title, set);
  draw(r.top, r.left, r.right);
  awaitClose(s, *time);
  return 0;
}

void KOM2(Ui& ui, int row, int col, double time, bool box) {
  Screen s(ui);
  if (box) {
    std::string text = "Ponawiam pro`be` ...  (Esc - rezygnacja)";
    Rect r = place(shownWidth(text), 1, row, col);
    s.openWindow(kStyleFrame, r.top, r.left, r.bottom, r.right, "", kSetWarning);
    ui.say(r.top + 1, r.left + 2, text, ui.color(kSetWarning, 1), r.right - 2);
  }
  s.keys().exit({key::Esc}, "Esc", "Rezygnacja");
  s.showStatus();
  if (!ui.console().readKey(time > 0 ? time : 1.0)) ui.console().setLastKey(0);
}

bool DECYZJA(Ui& ui, bool yes, std::string_view question, int row, int col, const Lines& lines) {
  static const Lines labels{"Tak", "Nie"};
  Lines body = wrapLines({std::string(question)}, kTextWidth);
  const int asked = static_cast<int>(body.size());
  for (const std::string& l : wrapLines(lines, kTextWidth)) body.push_back(l);
  Buttons probe{labels, 0, 0, 0};
  int w = std::max(widest(body), probe.widthAll());
  int height = static_cast<int>(body.size()) + 2;
  Rect r = place(w, height, row, col);
  Screen s(ui);
  s.openWindow(kStyleDialog, r.top, r.left, r.bottom, r.right, "", kSetDialog);
  for (int i = 0; i < static_cast<int>(body.size()); ++i)
    ui.say(r.top + 1 + i, r.left + 2, body[i], ui.color(kSetDialog, i < asked ? 1 : 5), r.right - 2);
  Buttons b{labels, r.bottom - 1, r.left + 1, r.right - 1};
  bool got = false;
  const auto answer = [&got](bool value) {
    return [&got, value](int) {
      got = value;
      return Next::Stop;
    };
  };
  s.prepare = [&] {
    b.draw(ui, kSetDialog, yes ? 0 : 1);
    return Next::Go;
  };
  // Left goes to "Tak" and Right to "Nie"; Tab switches; T and Y answer yes
  // at once, N no; other letters do nothing.
  s.keys()
      .add({key::Left, key::Right}, "\x1b\x1a", "Tak/Nie",
           [&yes](int k) {
             yes = k == key::Left;
             return Next::Go;
           })
      .quiet({key::Up, key::Down, key::Tab, key::ShiftTab},
             [&yes](int k) {
               yes = k == key::Up || (k != key::Down && !yes);
               return Next::Go;
             })
      .quiet({'t', 'T', 'y', 'Y'}, answer(true))
      .quiet({'n', 'N'}, answer(false))
      .add({key::Enter, key::CtrlW}, "Enter", "Zatwierdzenie",
           [&](int) {
             got = yes;
             return Next::Stop;
           })
      .exit({key::Esc}, "Esc", "Nie");
  const int prevShape = term::SETCURSOR(ui.console(), 0);
  s.run(nullptr);
  term::SETCURSOR(ui.console(), prevShape);
  return got;
}

bool MY_DECYZJA(Ui& ui, bool yes, std::string_view question, int row, int col, const Lines& lines) {
  return DECYZJA(ui, yes, question, row, col, lines);
}

int ALERT_(Ui& ui, std::string_view prompt, const Lines& buttons, int dflt, bool, const Lines& lines,
           std::string_view title) {
  if (buttons.empty()) return 0;
  Lines body = wrapLines({std::string(prompt)}, kTextWidth);
  const int asked = static_cast<int>(body.size());
  for (const std::string& l : wrapLines(lines, kTextWidth)) body.push_back(l);
  Buttons probe{buttons, 0, 0, 0};
  int w = std::max({widest(body), probe.widthAll(), shownWidth(title) + 2});
  Rect r = place(w, static_cast<int>(body.size()) + 2, std::nullopt, std::nullopt);
  Screen s(ui);
  s.openWindow(kStyleDialog, r.top, r.left, r.bottom, r.right, title, kSetDialog);
  for (int i = 0; i < static_cast<int>(body.size()); ++i)
    ui.say(r.top + 1 + i, r.left + 2, body[i], ui.color(kSetDialog, i < asked ? 1 : 5), r.right - 2);
  Buttons b{buttons, r.bottom - 1, r.left + 1, r.right - 1};
  int prevShape = term::SETCURSOR(ui.console(), 0);
  int n = static_cast<int>(buttons.size());
  int got = runButtons(s, b, kSetDialog, std::clamp(dflt, 1, n) - 1);
  term::SETCURSOR(ui.console(), prevShape);
  return got + 1;
}

void SKONCZYLEM(Ui& ui, const Lines& given, std::string_view title) {
  static const Lines ok{"OK"};
  const Lines lines = wrapLines(given, kTextWidth);
  Buttons probe{ok, 0, 0, 0};
  int w = std::max({widest(lines), probe.widthAll(), shownWidth(title) + 2});
  Rect r = place(w, static_cast<int>(lines.size()) + 2, std::nullopt, std::nullopt);
  Screen s(ui);
  s.openWindow(kStyleDialog, r.top, r.left, r.bottom, r.right, title, kSetDialog);
  for (int i = 0; i < static_cast<int>(lines.size()); ++i)
    ui.say(r.top + 1 + i, r.left + 2, lines[i], ui.color(kSetDialog, 1), r.right - 2);
  Buttons b{ok, r.bottom - 1, r.left + 1, r.right - 1};
  b.draw(ui, kSetDialog, 0);
  awaitClose(s, 0);
}

}  // namespace ui
