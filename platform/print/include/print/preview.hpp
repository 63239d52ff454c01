// The screen preview of a printout: the lines in a full-screen window that
// scrolls both ways, with a search.
//   Up/Down one line, PgUp/PgDn one screen, Home the beginning, End the last
//   screen, Left/Right ten columns (wide pages), F7 asks for a text and finds
//   it from the line after the top one on (case aside), Shift+F7 finds it
//   again, Esc, Enter or Ctrl+W end the preview (the console's close too,
//   going through as term::ConsoleClosed).
// A page end shows as a line of "-".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/ui.hpp"

namespace print {

class Preview {
public:
  // Lines in stored form (code page 852 bytes and backquote pairs); "\f" is a page end.
  Preview(ui::Ui& ui, std::vector<std::string> lines, std::string title = "Podgla`d wydruku");
  // Shows the lines until the operator leaves; the screen is put back.
  void run();

  // Rows and columns of text the window shows.
  static constexpr int kRows = 21;
  static constexpr int kCols = 78;
  int top() const { return top_; }
  int left() const { return left_; }
  // Finds text from line `from` on; true when found (the view moves to it).
  bool find(std::string_view stored, int from);

private:
  void draw();
  bool askText();
  void scrollTo(int top);

  ui::Ui& ui_;
  std::vector<std::string> lines_;
  std::vector<std::u32string> shown_;  // as characters, for cutting at columns
  std::string title_;
  int top_ = 0, left_ = 0;
  int widest_ = 0;
  std::string search_;
  std::string note_;
};

}  // namespace print
