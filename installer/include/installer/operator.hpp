// The installer's way to the operator: message boxes, yes/no questions and
// button choices on the screen when there is one, and a log of every message
// shown, which the unattended run writes into the target and tests read.
//
// Without a screen (an unattended run, a test) a question takes the answer of
// `answer` when it is set, otherwise "no" (a button choice: 0, as Esc): a run
// nobody watches never goes on by itself where the operator would be asked.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Ui;
class Reader;
}  // namespace ui

namespace installer {

using Lines = std::vector<std::string>;

// Leaves the run's protected sequence (RUN_PRG, SHARECREATE on giving up).
struct BreakOff {
  bool broken = true;  // false: the normal hand-over of a diskette first stage
};

class Operator {
public:
  explicit Operator(ui::Ui* ui = nullptr, ui::Reader* reader = nullptr) : ui_(ui), reader_(reader) {}
  ui::Ui* ui() const { return ui_; }
  ui::Reader* reader() const { return reader_; }

  // KOM3 (with 0, 0, 3 when timed).
  void message(const Lines& lines, bool timed = false);
  void message(std::string_view line, bool timed = false) { message(Lines{std::string(line)}, timed); }
  // Into the log only (a text a question on the screen shows).
  void note(std::string_view line) { log_.emplace_back(line); }
  // DECYZJA.
  bool decide(bool dflt, std::string_view question, const Lines& lines = {}, int row = 0, int col = 0);
  // _ALERT: the button chosen, 0 for Esc.
  int choose(std::string_view prompt, const Lines& buttons, int dflt, const Lines& lines = {},
             std::string_view title = {});
  // A titled window that waits for a key (KOM5 with time 0); false when
  // nobody can press one (no screen, no scripted answer, or answer 0).
  bool waitKey(std::string_view title, const Lines& lines);
  // Captions (DAJ_WZORZEC) and status lines (STATLINE) go to the screen only,
  // shown at once.
  void caption(std::string_view text);
  void status(std::string_view text);

  // A wait box shown while a long step works: KOM4 with the text at a row,
  // or, with a title, a titled window (KOM5 kept open); none for an empty
  // text. Under it the overall progress window (INITDBASE) or the progress
  // bar of one step (INITPROGRES). Both close when the object ends; step()
  // moves the bar. Nothing without a screen.
  enum class Bar { Overall, Step };
  class Progress {
  public:
    Progress(Operator& op, std::string_view text, int row, std::string_view title = {}, Bar bar = Bar::Overall);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void step(long n, long total);

  private:
    ui::Ui* ui_;
    Bar kind_;
    int box_ = 0, bar_ = 0;
  };

  // Every message shown, its lines joined by " / ", in order.
  const std::vector<std::string>& log() const { return log_; }
  // Scripted answers for runs without a screen: the question (or prompt) and
  // its lines; a yes/no question takes 1 as yes.
  std::function<int(std::string_view question, const Lines& lines)> answer;

private:
  ui::Ui* ui_;
  ui::Reader* reader_;
  std::vector<std::string> log_;
};

}  // namespace installer
