/*
 * Carries the installer's messages, questions and progress, with or without a screen. When ui_ is
 * set, calls go to the ui functions; otherwise questions go to the answer callback, and without
 * one they yield false or 0. Captions, status and progress do nothing without a screen.
 */
#include "installer/operator.hpp"

#include "ui/bars.hpp"
#include "ui/dialogs.hpp"
#include "term/console.hpp"
#include "ui/ui.hpp"

namespace installer {

namespace {

// The test looks at the text so far, so leading empty lines add no separator: "", "a", "b" gives
// "a / b".
std::string joined(const Lines& lines) {
  std::string s;
  for (const auto& l : lines) {
    if (!s.empty()) s += " / ";
    s += l;
  }
  return s;
}

}  // namespace

void Operator::message(const Lines& lines, bool timed) {
  // Logged before the screen check, so the log fills in both modes.
  log_.push_back(joined(lines));
  if (ui_) ui::KOM3(*ui_, lines, 0, 0, timed ? 3 : 0);
}

bool Operator::decide(bool dflt, std::string_view question, const Lines& lines, int row, int col) {
  if (ui_) return ui::DECYZJA(*ui_, dflt, question, row, col, lines);
  // Without a screen dflt is ignored and only a reply of exactly 1 means yes.
  return answer ? answer(question, lines) == 1 : false;
}

int Operator::choose(std::string_view prompt, const Lines& buttons, int dflt, const Lines& lines,
                     std::string_view title) {
  if (ui_) return ui::ALERT_(*ui_, prompt, buttons, dflt, false, lines, title);
  return answer ? answer(prompt, lines) : 0;
}

bool Operator::waitKey(std::string_view title, const Lines& lines) {
  if (ui_) {
    ui::KOM5(*ui_, lines, std::nullopt, std::nullopt, title, 0.0, ui::kSetWarning);
    return true;
  }
  // Here a reply of 2 counts as true, unlike in decide.
  return answer ? answer(title, lines) != 0 : false;
}

// Shown at once: a run that reads no key would otherwise never show them.
void Operator::caption(std::string_view text) {
  if (!ui_) return;
  ui::DAJ_WZORZEC(*ui_, std::nullopt, text);
  ui_->console().refresh();
}

void Operator::status(std::string_view text) {
  if (!ui_) return;
  ui::STATLINE(*ui_, text);
  ui_->console().refresh();
}

Operator::Progress::Progress(Operator& op, std::string_view text, int row, std::string_view title, Bar bar)
    : ui_(op.ui_), kind_(bar) {
  if (!ui_) return;
  // A title without text opens no box.
  if (!text.empty())
    box_ = title.empty() ? ui::KOM4(*ui_, text, row) : ui::KOM5(*ui_, {std::string(text)}, row, std::nullopt, title);
  ui::Bars b;
  bar_ = kind_ == Bar::Overall ? ui::INITDBASE(*ui_, b) : ui::INITPROGRES(*ui_, b);
}

Operator::Progress::~Progress() {
  if (!ui_) return;
  // Closed in reverse order of opening.
  ui_->close(bar_);
  if (box_) ui_->close(box_);
}

void Operator::Progress::step(long n, long total) {
  if (!ui_) return;
  ui::Bars b;
  if (kind_ == Bar::Overall) {
    b.dbase = bar_;
    ui::GODBASE(*ui_, b, n, total);
  } else {
    b.progres = bar_;
    ui::GOPROGRES(*ui_, b, n, total);
  }
}

}  // namespace installer
