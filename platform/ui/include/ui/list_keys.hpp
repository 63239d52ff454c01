// What the keys of a list do beyond its screen's table: the answer of a
// key's action, the standard column moves and the type-ahead of a pick list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "term/keys.hpp"
#include "ui/tbrowse.hpp"

namespace ui {

// The standard column moves: Left/Right one column (WLEWO, WPRAWO),
// Ctrl+Left/Ctrl+Right pan (CTRLWLEWO, CTRLWPRAWO), Home and Ctrl+Home the
// first column (DOPOCZATKU), End and Ctrl+End the last (DOKONCA). False for
// other keys.
bool columnKey(int key, Browse& b);

// What the screen's own code tells the loop.
enum class Next { Go, Stop };

// Type-ahead of a pick list: the text typed so far finds a row. A printable
// key adds its letter when some row begins with the longer text; Backspace
// takes the last letter off (a Polish letter's two bytes at once).
class TypeAhead {
public:
  // The 0-based row that begins with the text, or -1.
  using Find = std::function<int(const std::string& typed)>;
  explicit TypeAhead(Find find) : find_(std::move(find)) {}
  // True when the key was the type-ahead's own; `row` (1-based) then stands
  // on the row found.
  bool key(int k, int& row);
  const std::string& typed() const { return typed_; }
  void clear() { typed_.clear(); }

private:
  Find find_;
  std::string typed_;
};

}  // namespace ui
