/*
 * Shows a finished printout full screen, with scrolling and text search. The constructor keeps the
 * lines twice under the same indexes: lines_ as stored, for searching, and shown_ as code points,
 * for drawing. The keys bound in run() change the position and the note, and the prepare hook then
 * draws from them. A found line becomes the top one, and the next search goes on from the line
 * below it.
 */
#include "print/preview.hpp"

#include <algorithm>

#include "core/polish.hpp"
#include "core/utf8.hpp"
#include "core/strings.hpp"
#include "term/keys.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"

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
    // A page end becomes a row of dashes as wide as the text area, so it can be seen.
    if (l == "\f") shown_.push_back(std::u32string(kCols, U'-'));
    else shown_.push_back(core::toCodePoints(l));
    widest_ = std::max(widest_, static_cast<int>(shown_.back().size()));
  }
}

void Preview::scrollTo(int top) {
  // Cast before the subtraction: a printout shorter than the window gives a negative number and so
  // 0, where size_t would wrap round.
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

// Looks downwards without going round, ignores case and takes the first match in a line. The
// offset is found in the upper-cased copy but used on the original, so UPPER_ must keep the byte
// length.
bool Preview::find(std::string_view stored, int from) {
  const std::string want = core::UPPER_(stored);
  if (want.empty()) return false;
  for (std::size_t i = static_cast<std::size_t>(std::max(from, 0)); i < lines_.size(); ++i) {
    const std::string hay = core::UPPER_(lines_[i]);
    const std::size_t at = hay.find(want);
    if (at == std::string::npos) continue;
    scrollTo(static_cast<int>(i));
    // scrollTo stops where the last line reaches the bottom. Near the end the match would then lie
    // below top_, and a search from top_ + 1 would find it again and again.
    if (top_ != static_cast<int>(i)) top_ = static_cast<int>(i);
    // Columns, not bytes: a stored Polish letter such as a` is two bytes but one column.
    const int col = static_cast<int>(core::displayWidth(lines_[i].substr(0, at)));
    const int width = static_cast<int>(core::displayWidth(stored));
    // A match at column 100 outside the window moves left_ to 90, so some text before it is seen.
    if (col < left_ || col + width > left_ + kCols) left_ = std::max(0, col - kPan);
    return true;
  }
  return false;
}

bool Preview::askText() {
  ui::Screen screen(ui_);
  // the field reads the keys; the table names them
  const auto byReader = [](int) { return ui::Next::Go; };
  screen.keys().add({term::key::Enter}, "Enter", "szukaj", byReader).exit({term::key::Esc}, "Esc", "rezygnacja");
  screen.showStatus();
  term::Screen& s = ui_.screen();
  const term::Attr a = ui_.color(ui::kSetTitle, 1);
  s.fill(ui::kTitleRow, 0, ui::kTitleRow, term::Screen::kCols - 1, U' ', a);
  const int col = ui_.say(ui::kTitleRow, 0, "Szukaj: ", a);
  core::Value typed(core::PADR(search_, 60));
  ui::Reader reader(ui_);
  reader.fieldColor = reader.activeColor = ui_.color(ui::kSetTitle, 2);
  reader.editField(ui::Get::accessor("SZUKAJ", [&typed] { return typed; },
                                     [&typed](const core::Value& v) { typed = v; }, ui::kTitleRow, col,
                                     "@KS" + std::to_string(term::Screen::kCols - col)));
  // Esc keeps the earlier search text, but a blank entry clears it and Shift+F7 then has nothing
  // to look for.
  if (ui_.console().lastKey() == term::key::Esc) return false;
  search_ = core::RTRIM(typed.str());
  return !search_.empty();
}

void Preview::run() {
  {
    ui::Screen screen(ui_);
    screen.openWindow(ui::kStyleTitled, 0, 0, 22, 79, title_, ui::kSetFull);
    const int maxLeft = std::max(0, widest_ - kCols);
    namespace key = term::key;
    auto move = [this, maxLeft](int k) {
      switch (k) {
        case key::Up: scrollTo(top_ - 1); break;
        case key::Down: scrollTo(top_ + 1); break;
        case key::PgUp: scrollTo(top_ - kRows); break;
        case key::PgDn: scrollTo(top_ + kRows); break;
        case key::Home: case key::CtrlPgUp: top_ = 0; left_ = 0; break;
        case key::End: case key::CtrlPgDn: scrollTo(static_cast<int>(lines_.size())); break;
        case key::Left: left_ = std::max(0, left_ - kPan); break;
        case key::Right: left_ = std::min(maxLeft, left_ + kPan); break;
        default: break;
      }
      return ui::Next::Go;
    };
    screen.keys()
        .add({key::PgUp, key::PgDn, key::Home, key::End, key::CtrlPgUp, key::CtrlPgDn, key::Up, key::Down, key::Left,
              key::Right},
             "PgUp/PgDn Home/End Strzal`ki", "przesuw", move)
        .add({key::F7}, "F7", "szukaj",
             [this](int) {
               if (askText() && !find(search_, top_ + 1)) note_ = "Nie znaleziono";
               return ui::Next::Go;
             })
        .add({key::ShiftF(7)}, "Shift+F7", "dalej",
             [this](int) {
               if (search_.empty() || !find(search_, top_ + 1)) note_ = "Nie znaleziono";
               return ui::Next::Go;
             })
        .exit({key::Esc, key::Enter, key::CtrlW}, "Esc", "koniec");
    screen.prepare = [this] {
      draw();
      // A note is drawn once and is gone at the next drawing.
      note_.clear();
      return ui::Next::Go;
    };
    screen.run(nullptr);
  }
  ui_.console().refresh();
}

}  // namespace print
