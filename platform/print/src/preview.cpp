#include "print/preview.hpp"

#include <algorithm>

#include "core/polish.hpp"
#include "core/utf8.hpp"
#include "term/keys.hpp"

namespace print {

namespace {
constexpr int kTop = 1;   // first text row
constexpr int kLeft = 1;  // first text column
constexpr int kPan = 10;
}  // namespace

Preview::Preview(ui::Ui& ui, std::vector<std::string> lines, std::string title)
    : ui_(ui), lines_(std::move(lines)), title_(std::move(title)) {
  shown_.reserve(lines_.size());
  for (const auto& l : lines_) {
    if (l == "\f") shown_.push_back(std::u32string(kCols, U'-'));
    else shown_.push_back(core::toCodePoints(l));
    widest_ = std::max(widest_, static_cast<int>(shown_.back().size()));
  }
}

void Preview::scrollTo(int top) {
  const int last = std::max(0, static_cast<int>(lines_.size()) - kRows);
  top_ = std::clamp(top, 0, last);
}

void Preview::draw() {
  term::Screen& s = ui_.screen();
  const term::Attr a = ui_.color(ui::kSetFull, 1);
  s.fill(kTop, kLeft, kTop + kRows - 1, kLeft + kCols - 1, U' ', a);
  for (int r = 0; r < kRows; ++r) {
    const std::size_t i = static_cast<std::size_t>(top_ + r);
    if (i >= shown_.size()) break;
    const std::u32string& l = shown_[i];
    if (static_cast<std::size_t>(left_) < l.size())
      s.write(kTop + r, kLeft, std::u32string_view(l).substr(static_cast<std::size_t>(left_)), a, kLeft + kCols - 1);
  }
  std::string pos = "Wiersz " + std::to_string(lines_.empty() ? 0 : top_ + 1) + "/" + std::to_string(lines_.size()) +
                    "  Kolumna " + std::to_string(left_ + 1);
  if (!note_.empty()) pos += "   " + note_;
  s.fill(ui::kTitleRow, 0, ui::kTitleRow, term::Screen::kCols - 1, U' ', ui_.color(ui::kSetTitle, 1));
  ui_.say(ui::kTitleRow, 0, pos, ui_.color(ui::kSetTitle, 1));
  ui_.console().refresh();
}

bool Preview::find(std::string_view stored, int from) {
  const std::string want = core::UPPER_(stored);
  if (want.empty()) return false;
  for (std::size_t i = static_cast<std::size_t>(std::max(from, 0)); i < lines_.size(); ++i) {
    const std::string hay = core::UPPER_(lines_[i]);
    const std::size_t at = hay.find(want);
    if (at == std::string::npos) continue;
    scrollTo(static_cast<int>(i));
    if (top_ != static_cast<int>(i)) top_ = static_cast<int>(i);
    const int col = static_cast<int>(core::displayWidth(lines_[i].substr(0, at)));
    const int width = static_cast<int>(core::displayWidth(stored));
    if (col < left_ || col + width > left_ + kCols) left_ = std::max(0, col - kPan);
    return true;
  }
  return false;
}

bool Preview::askText() {
  term::Console& con = ui_.console();
  std::string typed = search_;
  for (;;) {
    term::Screen& s = ui_.screen();
    const term::Attr a = ui_.color(ui::kSetTitle, 1);
    s.fill(ui::kTitleRow, 0, ui::kTitleRow, term::Screen::kCols - 1, U' ', a);
    const int col = ui_.say(ui::kTitleRow, 0, "Szukaj: ", a);
    const int end = ui_.say(ui::kTitleRow, col, typed, ui_.color(ui::kSetTitle, 2));
    s.setCursor(ui::kTitleRow, end);
    const int k = con.inkey(0);
    if (k == term::key::Esc || k == term::key::Close) return false;
    if (k == term::key::Enter) {
      search_ = typed;
      return !typed.empty();
    }
    if (k == 25) {  // Ctrl+Y
      typed.clear();
      continue;
    }
    if (k == term::key::Backspace) {
      if (typed.size() >= 2 && core::isPolishPair(typed, typed.size() - 2)) typed.resize(typed.size() - 2);
      else if (!typed.empty()) typed.pop_back();
      continue;
    }
    if (char32_t c = term::charFromKey(k); c != 0 && typed.size() < 60) {
      std::string utf8;
      core::appendUtf8(utf8, c);
      typed += core::storedFromUtf8(utf8);
    }
  }
}

void Preview::run() {
  const ui::Ui::StatusState status = ui_.statusState();
  const term::SavedRegion row23 = ui_.screen().save(ui::kTitleRow, 0, ui::kTitleRow, term::Screen::kCols - 1);
  const int win = ui_.open(ui::kStyleTitled, 0, 0, 22, 79, title_, ui::kSetFull);
  ui::STATLINE(ui_, "PgUp/PgDn Home/End Strzal`ki-przesuw F7-szukaj Shift+F7-dalej Esc-koniec");
  term::Console& con = ui_.console();
  const int maxLeft = std::max(0, widest_ - kCols);
  for (;;) {
    draw();
    note_.clear();
    const int k = con.inkey(0);
    switch (k) {
      case term::key::Up: scrollTo(top_ - 1); break;
      case term::key::Down: scrollTo(top_ + 1); break;
      case term::key::PgUp: scrollTo(top_ - kRows); break;
      case term::key::PgDn: scrollTo(top_ + kRows); break;
      case term::key::Home: case term::key::CtrlPgUp: top_ = 0; left_ = 0; break;
      case term::key::End: case term::key::CtrlPgDn: scrollTo(static_cast<int>(lines_.size())); break;
      case term::key::Left: left_ = std::max(0, left_ - kPan); break;
      case term::key::Right: left_ = std::min(maxLeft, left_ + kPan); break;
      case term::key::F7:
        if (askText() && !find(search_, top_ + 1)) note_ = "Nie znaleziono";
        break;
      case term::key::ShiftF(7):
        if (search_.empty() || !find(search_, top_ + 1)) note_ = "Nie znaleziono";
        break;
      case term::key::Esc: case term::key::Enter: case term::key::CtrlW: case term::key::Close:
        ui_.close(win);
        ui_.screen().restore(row23);
        ui_.restoreStatus(status);
        ui_.console().refresh();
        return;
      default: break;
    }
  }
}

}  // namespace print
