#include <algorithm>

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
  if (out.empty()) out.push_back(" (brak kolumn - Ins dodaje kolumne`)");
  return out;
}

bool ColumnsScreen::dispatch(int key, int& current) {
  auto& cols = def_.columns;
  const bool have = current >= 1 && current <= static_cast<int>(cols.size());
  const std::size_t i = static_cast<std::size_t>(std::max(current, 1) - 1);
  switch (key) {
    case k::Ins: {
      const int c = pickColumn(*host_.ui, req_, "Dodaj kolumne`", kTop, kBottom, kRight);
      if (c > 0) {
        const std::size_t at = cols.empty() ? 0 : i + 1;
        cols.insert(cols.begin() + static_cast<long>(at), ChosenColumn{c, 0, false, {}});
        current = static_cast<int>(at) + 1;
      }
      return true;
    }
    case k::Del:
      if (have) {
        cols.erase(cols.begin() + static_cast<long>(i));
        current = std::max(1, std::min(current, static_cast<int>(cols.size())));
      }
      return true;
    case k::F5:
      if (have && i > 0) {
        std::swap(cols[i], cols[i - 1]);
        --current;
      }
      return true;
    case k::F6:
      if (have && i + 1 < cols.size()) {
        std::swap(cols[i], cols[i + 1]);
        ++current;
      }
      return true;
    case k::F3:
      if (have) {
        if (summable(req_.catalogue[static_cast<std::size_t>(cols[i].column - 1)])) cols[i].sum = !cols[i].sum;
        else ui::KOM3(*host_.ui, "Tej kolumny nie mox`na sumowac`.", 0, 0, 3);
      }
      return true;
    case k::F4:
      if (have) {
        const Definition d = completed(def_, req_.catalogue, req_.source.lists);
        const auto v = askValue(*host_.ui, "Szerokos`c` kolumny", "Szerokos`c`:",
                                core::Value::number(d.columns[i].width, 3, 0), "999", std::pair{1, 250});
        if (v && v->isNumber() && v->num() >= 1 && v->num() <= 250) cols[i].width = static_cast<int>(v->num());
      }
      return true;
    case k::Enter:
      if (have) {
        const Definition d = completed(def_, req_.catalogue, req_.source.lists);
        const auto v = askValue(*host_.ui, "Nagl`o`wek kolumny", "Nagl`o`wek:", core::Value(core::PADR(d.columns[i].heading, 40)));
        if (v && v->isString()) cols[i].heading = core::RTRIM(v->str());
      }
      return true;
    default: return false;
  }
}

void ColumnsScreen::run() {
  ui::Ui& ui = *host_.ui;
  const ui::Ui::StatusState status = ui.statusState();
  const int win = ui::ROZWIN_(ui, ui::kStyleTitled, kTop, kLeft, kBottom, kRight, "Kolumny zestawienia", ui::kSetPane);
  ui::STATLINE(ui, "Ins-dodaj Del-usun` F5/F6-przesun` F4-szerokos`c` F3-suma Enter-nagl`o`wek Esc-koniec");
  ui.say(kTop + 1, kLeft + 2, core::padRightDisplay("Nagl`o`wek", 41) + "Szer.   Suma", ui.color(ui::kSetPane, 4));
  runList(ui, kTop + 2, kLeft + 1, kBottom - 1, kRight - 1, [this] { return items(); },
          [this](int key, int& current) { return dispatch(key, current); });
  ui::ZWIN(ui, win);
  ui.restoreStatus(status);
}

}  // namespace report
