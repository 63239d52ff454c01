#include "screens.hpp"

#include <algorithm>

#include "core/strings.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/lists.hpp"
#include "ui/read.hpp"
#include "ui/ui.hpp"

namespace report {

using core::Value;

std::optional<Value> askValue(ui::Ui& ui, std::string_view title, std::string_view label, Value init,
                              std::string picture) {
  const int width = 76 - 8 - static_cast<int>(label.size());
  const int win = ui::ROZWIN_(ui, ui::kStyleDialog, 10, 3, 12, 76, title, ui::kSetDialog);
  ui.say(11, 5, label, ui.color(ui::kSetDialog, 1));
  if (picture.empty() && init.isString() && static_cast<int>(init.str().size()) > width)
    picture = "@S" + std::to_string(width);
  Value field = std::move(init);
  ui::Reader reader(ui);
  ui::GetList list{ui::Get::accessor(
      "WARTOSC", [&field] { return field; }, [&field](const Value& v) { field = v; }, 11,
      6 + static_cast<int>(label.size()), picture)};
  ui::READMODAL(reader, list);
  ui::ZWIN(ui, win);
  if (ui.console().lastKey() == term::key::Esc) return std::nullopt;
  return field;
}

int pickColumn(ui::Ui& ui, const Request& req, std::string_view title) {
  std::vector<std::string> items;
  for (const Column& c : req.catalogue) items.push_back(" " + core::ALLTRIM(c.heading));
  const int top = 4, bottom = std::min(20, top + 1 + static_cast<int>(items.size()));
  const int win = ui::ROZWIN_(ui, ui::kStyleTitled, top, 40, bottom, 76, title, ui::kSetChoice);
  const int chosen = ui::ACHOICE(ui, top + 1, 41, bottom - 1, 75, items);
  ui::ZWIN(ui, win);
  return chosen;
}

}  // namespace report
