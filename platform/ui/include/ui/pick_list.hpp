// A pick list of texts on the screen base: a window in the choice's colours,
// one text a row; the arrows and the page keys move over the rows that may
// be chosen, a letter goes to the next such row starting with it, Enter
// chooses, Esc gives up. The status row names its keys; the window, colours
// and status line come back on every way out.
#pragma once

#include <string>
#include <vector>

#include "ui/ui.hpp"

namespace ui {

struct TextChoice {
  int style = 0, top = 0, left = 0, bottom = 0, right = 0;  // the window
  std::string title;
  int set = 0;                                              // colour set
  int listTop = 0, listLeft = 0, listBottom = 0, listRight = 0;
  std::vector<std::string> rows;  // stored form
  std::vector<bool> available;    // empty: all
  int first = 1;
};

// The number (1-based) of the row chosen, 0 when given up or none may be.
int pickText(Ui& ui, const TextChoice& c);

// A titled window in the choice colours whose frame runs around
// (top, left) .. (top + count + 1, left + width + 1).
int pickText(Ui& ui, const std::string& title, const std::vector<std::string>& texts, int top, int left, int width);

}  // namespace ui
