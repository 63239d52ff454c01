// The composer's smaller screens.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>
#include <string>
#include <string_view>

#include "report/generuj.hpp"
#include "ui/lists.hpp"
#include "ui/screen.hpp"

namespace report {

// Years a typed date may have.
inline constexpr int kFirstYear = 1901, kLastYear = 2099;

// One line of text in a dialog; nullopt on Esc. A number outside lo..hi
// (when given) is refused with what is allowed and the field stays; so is
// a date outside the years kFirstYear to kLastYear (an empty one is taken).
std::optional<core::Value> askValue(ui::Ui& ui, std::string_view title, std::string_view label, core::Value init,
                                    std::string picture = {}, std::optional<std::pair<int, int>> range = {});

// A message to the operator: the host's, else a message box.
void tell(Host& host, const std::vector<std::string>& lines);

// Asks for a name and saves the definition under it (a question before
// replacing one); lastName is the name offered and, after a save, the one used.
void saveDefinition(Host& host, const Request& req, const Definition& d, std::string& lastName);
// The operator picks a saved definition; a refused one is told with the
// reason and changes nothing. True when d was replaced.
bool loadDefinition(Host& host, const Request& req, Definition& d, std::string& lastName);

// A key of a list: its codes, its name and label on the status row, and
// what it does, given the key, with the current 1-based line (which it may
// move); true from it reads the lines again.
struct ListKey {
  std::vector<int> codes;
  std::string name, label;
  std::function<bool(int key, int& current)> act;
};
// The framed window of a list (frame included) with its title; a heading,
// when given, takes the first row inside the frame.
struct ListWindow {
  int top, left, bottom, right;
  std::string title, heading;
};
// A list of lines in the window, on the screen base: row moves, Home and End
// to the first and last line, the keys given, Esc and the close key leave;
// the status row names the keys.
void runList(ui::Ui& ui, const ListWindow& window, const std::function<std::vector<std::string>()>& lines,
             const std::vector<ListKey>& keys);
// MENU with its keys named on the status row; 0 on Esc.
int choose(ui::Ui& ui, const std::vector<std::string>& items, const ui::MenuOptions& options);
// A catalogue column chosen from the whole list, shown inside the window of
// the list it was opened from (rows top..bottom, right edge `right`, frames
// included); 0 on Esc.
int pickColumn(ui::Ui& ui, const Request& req, std::string_view title, int top, int bottom, int right);

// Columns: Ins adds after the current one, Del removes it, F5/F6 move it up
// or down, F4 its width, F3 its sum (numbers only), Enter its heading.
class ColumnsScreen {
public:
  ColumnsScreen(Host& host, const Request& req, Definition& def) : host_(host), req_(req), def_(def) {}
  void run();
  static constexpr int kTop = 3, kLeft = 4, kBottom = 20, kRight = 75;

private:
  std::vector<std::string> items() const;
  // What its keys do with the current column; true when the columns changed.
  bool add(int& current);
  bool move(int& current, int by);
  bool toggleSum(int current);
  bool width(int current);
  bool heading(int current);
  Host& host_;
  const Request& req_;
  Definition& def_;
};

// Conditions: Ins adds one (column, relation, value, and for a later one
// "i"/"lub"), Del removes the current one.
class ConditionsScreen {
public:
  ConditionsScreen(Host& host, const Request& req, Definition& def) : host_(host), req_(req), def_(def) {}
  void run();
  static constexpr int kTop = 5, kLeft = 3, kBottom = 18, kRight = 76;

private:
  bool add(int after);
  std::optional<core::Value> valueFor(int column);
  Host& host_;
  const Request& req_;
  Definition& def_;
};

}  // namespace report
