/*
 * Holds the small dialogs shared by the composer's screens: typing one value, saving and loading
 * definitions, a scrolling list with its own keys, and menu choices. Each dialog builds a
 * ui::Screen first, adds its keys and then hands control to a reader, browse or menu, while the
 * Screen object lives for the whole dialog. Choices come back as 1-based numbers with 0 for none.
 * Saving and loading share lastName, which changes only after success, so the next save offers the
 * last name that worked.
 */
#include "screens.hpp"

#include <algorithm>

#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/paths.hpp"
#include "core/strings.hpp"
#include "expr/context.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/lists.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"
#include "ui/ui.hpp"

namespace report {

using core::Value;

std::optional<Value> askValue(ui::Ui& ui, std::string_view title, std::string_view label, Value init,
                              std::string picture, std::optional<std::pair<int, int>> range) {
  const int labelWidth = ui::shownWidth(label);
  // The label starts in column 5 and the field one blank after it. For "Nazwa:", six wide, the
  // field starts in column 12 and may take 76 - 8 - 6 = 62 columns.
  const int width = 76 - 8 - labelWidth;
  ui::Screen screen(ui);
  screen.openWindow(ui::kStyleDialog, 10, 3, 12, 76, title, ui::kSetDialog);
  // the reader takes the keys; the table names them
  const auto byReader = [](int) { return ui::Next::Go; };
  screen.keys()
      .add({term::key::Enter, term::key::CtrlW}, "Enter", "Zatwierdzenie", byReader)
      .exit({term::key::Esc}, "Esc", "Rezygnacja");
  screen.showStatus();
  ui.say(11, 5, label, ui.color(ui::kSetDialog, 1));
  // A longer text scrolls within the field instead of running over the frame: with a six-wide
  // label the picture becomes "@S62". A picture given by the caller is kept.
  if (picture.empty() && init.isString() && static_cast<int>(init.str().size()) > width)
    picture = "@S" + std::to_string(width);
  // The accessors below hold this variable by reference, so it has to be declared before the list
  // and outlive READMODAL.
  Value field = std::move(init);
  ui::Reader reader(ui);
  ui::GetList list{ui::Get::accessor(
      "WARTOSC", [&field] { return field; }, [&field](const Value& v) { field = v; }, 11,
      6 + labelWidth, picture)};
  if (range) list.back().valid = ui::rangeCheck(reader, Value(range->first), Value(range->second));
  if (field.isDate()) {
    // a date's year as the program's other date fields take it; empty stays allowed
    const core::Date first = core::makeDate(kFirstYear, 1, 1), last = core::makeDate(kLastYear, 12, 31);
    // Replaces any range check set above, as a range of whole numbers does not apply to a date.
    // Both end dates are themselves accepted.
    list.back().valid = ui::Check(std::function<bool()>([&field, first, last] {
      return !field.isDate() || field.date().empty() || (field.date() >= first && field.date() <= last);
    }));
    list.back().valid.refusal = ui::rangeText(Value(first), Value(last));
  }
  ui::READMODAL(reader, list);
  if (ui.console().lastKey() == term::key::Esc) return std::nullopt;
  return field;
}

void tell(Host& host, const std::vector<std::string>& lines) {
  if (host.message) host.message(lines);
  else ui::KOM3(*host.ui, lines, 0, 0, 0);
}

// Checks go from cheap to final: the form of the name, whether the file exists, the question, the
// write. Leaving at any step keeps lastName.
void saveDefinition(Host& host, const Request& req, const Definition& d, std::string& lastName) {
  // Padding to eight characters fixes the length of the field, and "@!" turns letters to upper
  // case. The padding is trimmed off again before the name is checked.
  const auto v = askValue(*host.ui, "Zapis definicji", "Nazwa:", Value(core::PADR(lastName, 8)), "@!");
  if (!v || !v->isString()) return;
  const std::string name = core::ALLTRIM(v->str());
  DefinitionStore store(host.definitionsDir, req.extension);
  if (!DefinitionStore::validName(name)) {
    tell(host, {"Nazwa definicji: do 8 liter lub cyfr."});
    return;
  }
  // Asking for the path may itself throw, which is told as a failed save before any question about
  // replacing.
  bool there = false;
  try {
    there = core::pathExists(store.pathOf(name));
  } catch (const core::Error& e) {
    tell(host, {"Definicja nie zostal`a zapisana:", core::errorText(e)});
    return;
  }
  if (there && !ui::DECYZJA(*host.ui, false, "Definicja " + name + " istnieje. Zasta`pic` ja`?")) return;
  std::string why;
  if (!store.save(name, d, &why)) {
    tell(host, {"Definicja nie zostal`a zapisana:", why});
    return;
  }
  lastName = name;
  ui::KOM3(*host.ui, "Definicja " + name + " zapisana.", 0, 0, 2);
}

bool loadDefinition(Host& host, const Request& req, Definition& d, std::string& lastName) {
  DefinitionStore store(host.definitionsDir, req.extension);
  const std::vector<std::string> names = store.names();
  if (names.empty()) {
    tell(host, {"Brak zapisanych definicji."});
    return false;
  }
  ui::MenuOptions mo;
  mo.title = "Definicje";
  const int n = choose(*host.ui, names, mo);
  if (n == 0) return false;
  const std::string& name = names[static_cast<std::size_t>(n - 1)];
  std::string why;
  // A loaded definition is checked against this request's columns and orders. The order limit is
  // at least 1, because sort 1 is the starting value even when the call gives no order blocks.
  const Limits lim{static_cast<int>(req.catalogue.size()), std::max(1, static_cast<int>(req.source.orderBlocks.size()))};
  // Loaded into a separate object, so d is assigned only when the whole definition was accepted.
  const auto got = store.load(name, host.ctx.registry, lim, &why);
  if (!got) {
    tell(host, {"Definicja " + name + " odrzucona:", why});
    return false;
  }
  d = *got;
  lastName = name;
  return true;
}

void runList(ui::Ui& ui, const ListWindow& w, const std::function<std::vector<std::string>()>& lines,
             const std::vector<ListKey>& keys) {
  ui::Screen screen(ui);
  screen.openWindow(ui::kStyleTitled, w.top, w.left, w.bottom, w.right, w.title, ui::kSetPane);
  int top = w.top + 1;
  if (!w.heading.empty()) ui.say(top++, w.left + 2, w.heading, ui.color(ui::kSetPane, 4));
  const int left = w.left + 1, right = w.right - 1;
  std::vector<std::string> shown = lines();
  int pos = 1;
  ui::Browse browse(ui, top, left, w.bottom - 1, right);
  ui::attachArray(browse, [&] { return shown.size(); }, pos);
  browse.addColumn({"", [&] {
                 // With an empty list pos is still 1, so the bounds test gives an empty line
                 // instead of reading past the end.
                 return Value(pos >= 1 && pos <= static_cast<int>(shown.size()) ? shown[static_cast<std::size_t>(pos - 1)]
                                                                                 : std::string());
               },
               right - left + 1, "", {}, "", ""});
  ui::KeyTable& t = screen.keys();
  t.quiet({term::key::Home, term::key::CtrlHome},
          [&](int) {
            browse.goTop();
            return ui::Next::Go;
          })
      .quiet({term::key::End}, [&](int) {
        browse.goBottom();
        return ui::Next::Go;
      });
  for (const ListKey& k : keys)
    t.add(k.codes, k.name, k.label, [&, act = k.act](int code) {
      // The action may move pos itself, for example onto a row it has just added, and that
      // position is the one restored after the lines are read again.
      if (!act(code, pos)) return ui::Next::Go;
      shown = lines();
      // the list drawn again from its top, so that the lines above stay in view
      const int want = std::clamp(pos, 1, std::max(1, static_cast<int>(shown.size())));
      // Deleting the last of five lines leaves pos at 5; want becomes 4, and the browse goes to
      // the top and steps down to it. For an empty list want is 1, and hitBottom stops the loop.
      browse.goTop();
      while (pos < want && !browse.hitBottom()) browse.down();
      return ui::Next::Go;
    });
  t.exit({term::key::Esc}, "Esc", "koniec");
  screen.columnKeys = false;
  screen.run(&browse);
}

// The screen here only names the keys on the status row; the menu itself reads them. It must stay
// alive until MENU returns.
int choose(ui::Ui& ui, const std::vector<std::string>& items, const ui::MenuOptions& options) {
  ui::Screen screen(ui);
  ui::choiceKeys(screen.keys());
  screen.showStatus();
  return ui::MENU(ui, items, options);
}

int pickColumn(ui::Ui& ui, const Request& req, std::string_view title, int top, int bottom, int right) {
  std::vector<std::string> items;
  int widest = 0;
  for (const Column& c : req.catalogue) {
    // The leading blank is part of the item, so it is counted in the widest width too.
    items.push_back(" " + core::ALLTRIM(c.heading));
    widest = std::max(widest, ui::shownWidth(items.back()));
  }
  ++top;
  // The box is as high as its items need but stays inside the list's frame. From rows 3 to 20,
  // five items give a box from 4 to min(19, 4 + 1 + 5) = 10, with rows 5 to 9 inside for the five
  // items.
  bottom = std::min(bottom - 1, top + 1 + static_cast<int>(items.size()));
  right -= 1;
  // wide enough for the longest heading: the box grows to the left
  const int left = std::max(0, right - std::max(36, widest + 2));
  ui::Screen screen(ui);
  screen.openWindow(ui::kStyleTitled, top, left, bottom, right, title, ui::kSetChoice);
  ui::choiceKeys(screen.keys());
  screen.showStatus();
  return ui::ACHOICE(ui, top + 1, left + 1, bottom - 1, right - 1, items);
}

}  // namespace report
