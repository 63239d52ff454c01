// Progress of batch runs: the one-line window naming the item being
// processed, a window of bars (overall and per item), and the test for an
// interruption between items. While a window of the progress is open the
// status row names the key that stops the run ("Esc-Przerwanie operacji",
// polled by PRZERWANIE between items) and the Ui knows it as the keys of the
// screen; the row and the keys of the screen below come back when the last
// of its windows closes.
#pragma once

#include <string>
#include <string_view>

#include "ui/screen.hpp"
#include "ui/ui.hpp"

namespace vars {
class Store;
}

namespace ui {

class Progress {
public:
  explicit Progress(Ui& ui);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // One-line window (dialog set) at `row`, centred: the label followed by the
  // blank field where the caller writes the item being processed.
  void openTrace(std::string_view label, std::string_view blank, int row);
  int traceRow() const { return traceRow_; }
  int traceCol() const { return traceCol_; }
  // Closes the window; nothing happens when none is open.
  void closeTrace();
  bool traceOpen() const { return trace_ != 0; }

  // A window of bars with a title: the overall bar and, when asked, a bar
  // for the current item. Values are clamped to 0..total.
  void openBars(std::string_view title, bool itemBar = false);
  void overall(long done, long total);
  void item(long done, long total);
  void closeBars();

private:
  void bar(int row, long done, long total);
  // The progress's keys on the status row of the window just opened.
  void nameKeys();
  // The keys of the screen below again once no window is open.
  void giveKeysBack();

  Ui& ui_;
  KeyTable keys_;
  const KeyTable* outerKeys_ = nullptr;
  bool named_ = false;
  int trace_ = 0, traceRow_ = 0, traceCol_ = 0;
  int bars_ = 0, barTop_ = 0, barLeft_ = 0, barWidth_ = 0;
  bool itemBar_ = false;
};

// Opens the one-line window and sets the variables tr_y and tr_x (the row and
// column where the item being processed is written).
void TRACE_OPEN(Progress& p, vars::Store& vars, std::string_view label, std::string_view blank, int row);
void TRACE_CLOS(Progress& p);

// Whether the operator asked to stop (Esc) between items; never waits. The
// console's close raises term::ConsoleClosed here too, so a run ends at its
// next look. Other keys typed meanwhile are dropped. The text and flag
// arguments that callers pass ("" and .T.) change nothing.
bool PRZERWANIE(Ui& ui, std::string_view text = "", bool flag = false);

}  // namespace ui
