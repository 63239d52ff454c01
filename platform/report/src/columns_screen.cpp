/*
 * Lets the operator edit the report's chosen columns in a list, changing the caller's definition
 * directly. The list shows a copy filled in by completed(), while the edits go to def_, so a width
 * or heading the operator has not touched stays unset there. The list counts from 1 and the vector
 * from 0, and run() guards the keys that need an existing column.
 */
#include <algorithm>
#include <functional>

#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "screens.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/lists.hpp"
#include "ui/ui.hpp"

namespace report {

namespace k = term::key;

std::vector<std::string> ColumnsScreen::items() const {
  std::vector<std::string> out;
  const Definition d = completed(def_, req_.catalogue, req_.source.lists);
  for (const ChosenColumn& c : d.columns)
    out.push_back(" " + core::padRightDisplay(core::ALLTRIM(c.heading), 40) + " " + core::STR(c.width, 5, 0) + "   " +
                  (c.sum ? "suma" : "    "));
  // This row stands in for an empty list, so the cursor can be on row 1 while there is no column
  // 1.
  if (out.empty()) out.push_back(" (brak kolumn - Ins dodaje kolumne`)");
  return out;
}

bool ColumnsScreen::add(int& current) {
  auto& cols = def_.columns;
  const int c = pickColumn(*host_.ui, req_, "Dodaj kolumne`", kTop, kBottom, kRight);
  if (c > 0) {
    // The cursor counts from 1, so used as an index it points just after the current column: with
    // the cursor on 2 of 3, the new column becomes the third and the cursor follows it.
    const std::size_t at = cols.empty() ? 0 : static_cast<std::size_t>(std::max(current, 1));
    cols.insert(cols.begin() + static_cast<long>(at), ChosenColumn{c, 0, false, {}});
    current = static_cast<int>(at) + 1;
  }
  return true;
}

// Swaps with the neighbour and keeps the cursor on the moved column. Both positions are checked
// here because this key is not wrapped by the guard in run(). At either end, or with no columns,
// nothing changes.
bool ColumnsScreen::move(int& current, int by) {
  auto& cols = def_.columns;
  const int to = current + by;
  if (current >= 1 && current <= static_cast<int>(cols.size()) && to >= 1 && to <= static_cast<int>(cols.size())) {
    std::swap(cols[static_cast<std::size_t>(current - 1)], cols[static_cast<std::size_t>(to - 1)]);
    current = to;
  }
  return true;
}

bool ColumnsScreen::toggleSum(int current) {
  ChosenColumn& c = def_.columns[static_cast<std::size_t>(current - 1)];
  // Two different positions are at work: current is the place in the layout, c.column the place in
  // the catalogue.
  if (summable(req_.catalogue[static_cast<std::size_t>(c.column - 1)])) c.sum = !c.sum;
  else ui::KOM3(*host_.ui, "Tej kolumny nie mox`na sumowac`.", 0, 0, 3);
  return true;
}

bool ColumnsScreen::width(int current) {
  const std::size_t i = static_cast<std::size_t>(current - 1);
  const Definition d = completed(def_, req_.catalogue, req_.source.lists);
  const auto v = askValue(*host_.ui, "Szerokos`c` kolumny", "Szerokos`c`:", core::Value::number(d.columns[i].width, 3, 0),
                          "999", std::pair{1, 250});
  // The range matches the widths parse() accepts from a definition file, so a wider limit here
  // would let a saved layout be refused when read back.
  if (v && v->isNumber() && v->num() >= 1 && v->num() <= 250) def_.columns[i].width = static_cast<int>(v->num());
  return true;
}

bool ColumnsScreen::heading(int current) {
  const std::size_t i = static_cast<std::size_t>(current - 1);
  const Definition d = completed(def_, req_.catalogue, req_.source.lists);
  const auto v = askValue(*host_.ui, "Nagl`o`wek kolumny", "Nagl`o`wek:", core::Value(core::PADR(d.columns[i].heading, 40)));
  // The padding gave the operator room to type and is cut off again. Giving up leaves the heading
  // as it was.
  if (v && v->isString()) def_.columns[i].heading = core::RTRIM(v->str());
  return true;
}

void ColumnsScreen::run() {
  // a key on a column does nothing while there is none
  auto on = [this](std::function<bool(int&)> f) {
    return [this, f](int, int& current) {
      return current >= 1 && current <= static_cast<int>(def_.columns.size()) ? f(current) : true;
    };
  };
  const std::vector<ListKey> keys = {
      {{k::Ins}, "Ins", "dodaj", [this](int, int& current) { return add(current); }},
      {{k::Del}, "Del", "usun`", on([this](int& current) {
         def_.columns.erase(def_.columns.begin() + (current - 1));
         // After deleting the last of three columns the cursor goes from 3 to 2. After deleting
         // the only one it stays at 1, on the placeholder row.
         current = std::max(1, std::min(current, static_cast<int>(def_.columns.size())));
         return true;
       })},
      {{k::F5, k::F6}, "F5/F6", "przesun`", [this](int key, int& current) { return move(current, key == k::F5 ? -1 : 1); }},
      {{k::F4}, "F4", "szerokos`c`", on([this](int& current) { return width(current); })},
      {{k::F3}, "F3", "suma", on([this](int& current) { return toggleSum(current); })},
      {{k::Enter}, "Enter", "nagl`o`wek", on([this](int& current) { return heading(current); })},
  };
  runList(*host_.ui, {kTop, kLeft, kBottom, kRight, "Kolumny zestawienia", core::padRightDisplay("Nagl`o`wek", 41) + "Szer.   Suma"},
          [this] { return items(); }, keys);
}

}  // namespace report
