#include <algorithm>

#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "dictionary/item_list.hpp"
#include "dictionary/item_forms.hpp"
#include "context/app.hpp"
#include "term/keys.hpp"
#include "ui/browse_loop.hpp"
#include "ui/lists.hpp"
#include "ui/tbrowse.hpp"
#include "ui/ui.hpp"

namespace dictionary {

using core::Value;
namespace key = term::key;

int ILE_WYSTAPIEN(std::string_view cTekst, std::string_view cZnak) {
  if (cZnak.empty()) return 0;
  int n = 0;
  for (std::size_t at = cTekst.find(cZnak); at != std::string_view::npos; at = cTekst.find(cZnak, at + cZnak.size()))
    ++n;
  return n;
}

namespace detail {

namespace {

std::string categoryName(dbf::Area& bk, int kod_b) {
  return bk.seek(Value(kod_b)) ? bk.text("opis") : std::string();
}

}  // namespace

void fillLists(context::App& app, FormLists& l, bool payroll) {
  l = FormLists{};
  if (dbf::Area* sl = app.ws.find("SL")) {
    sl->setOrder(1);
    for (sl->goTop(); !sl->eof(); sl->skip()) {
      const std::string kod = sl->text("kod");
      if (kod.size() >= 3 && core::RIGHT(kod, 2) == "  ") l.tbl_sl.push_back({sl->text("skrot"), sl->text("nazwa"), kod[0]});
    }
    std::stable_sort(l.tbl_sl.begin(), l.tbl_sl.end(), [](const FormLists::Dict& a, const FormLists::Dict& b) {
      return core::PL_(a.skrot) < core::PL_(b.skrot);
    });
  }
  if (dbf::Area* bk = app.ws.find("BAZY_KD")) {
    bk->setOrder(2);
    for (bk->goTop(); !bk->eof(); bk->skip()) {
      const Value u = bk->get("usuwalna");
      if (u.isLogical() && u.logical()) l.tbl_bw.emplace_back(static_cast<int>(bk->get("kod_b").num()), bk->text("opis"));
    }
    bk->setOrder(1);
    const bool multi = !l.tbl_bw.empty();
    l.tbl_rd.push_back("Pojedyncza  Niesl`ownikowa - " + categoryName(*bk, 2));
    l.tbl_rd.push_back("Pojedyncza  Sl`ownikowa    - " + categoryName(*bk, 1));
    l.tbl_rd.push_back("Wielokrotna Niesl`ownikowa ");
    l.tbl_rd.push_back("Wielokrotna Sl`ownikowa ");
    l.tbl_od = {true, true, multi, multi};
    if (payroll) {
      l.tbl_rd.push_back(ui::hLine(static_cast<int>(core::displayWidth(l.tbl_rd[0]))));
      l.tbl_rd.push_back("Pl`acowa wejs`ciowa         - " + categoryName(*bk, 3));
      l.tbl_rd.push_back("Pl`acowa archiwalna        - " + categoryName(*bk, 4));
      l.tbl_od.insert(l.tbl_od.end(), {false, true, true});
    }
  }
  l.tbl_dl = {"kro`tka ", "dl`uga  ", "kod ZUS", "skro`t"};
}

std::string WYBOR_SL(context::App& app, const FormLists& l, std::string_view kod_slow) {
  // one row short of the pane's bottom frame (row 21) below it
  const int top = 10, width = 30, height = 11;
  const int left = (80 - width) / 2, right = left + width - 1, bottom = top + height - 1;
  const int win = ui::ROZWIN_(app.ui, ui::kStyleDialog, top - 1, left, bottom, right, "Wybierz sl`ownik", ui::kSetChoice);
  const int prev = ui::K_SET_ZESTAW(app.ui, ui::kSetChoice);
  int pos = 1;
  if (!kod_slow.empty())
    for (std::size_t i = 0; i < l.tbl_sl.size(); ++i)
      if (l.tbl_sl[i].letter == kod_slow[0]) {
        pos = static_cast<int>(i) + 1;
        break;
      }
  ui::Browse b(app.ui, top + 1, left + 1, bottom - 1, right - 1);
  b.boxSeparators();
  auto row = [&l, &pos]() -> const FormLists::Dict* {
    return pos >= 1 && static_cast<std::size_t>(pos) <= l.tbl_sl.size() ? &l.tbl_sl[static_cast<std::size_t>(pos - 1)] : nullptr;
  };
  b.addColumn("Skro`t", [row] { return Value(row() ? row()->skrot : std::string()); });
  b.addColumn("Nazwa", [row] { return Value(row() ? row()->nazwa : std::string()); });
  const int start = pos;
  ui::attachArray(b, [&l] { return l.tbl_sl.size(); }, pos);
  pos = start;
  std::string result;
  ui::BrowseLoop loop(b);
  loop.marks = false;
  loop.columnKeys = false;
  loop.run([&](int k) {
    if (k != key::Enter) return ui::Next::Go;
    if (row()) result = std::string(1, row()->letter);
    return ui::Next::Stop;
  });
  ui::ZWIN(app.ui, win);
  ui::K_SET_ZESTAW(app.ui, prev);
  return result;
}

int WYBOR_DW(context::App& app, const FormLists& l) {
  std::vector<std::string> names;
  for (const auto& c : l.tbl_bw) names.push_back(c.second);
  const int top = 11, width = 34, height = 8;
  const int left = (80 - width) / 2, right = left + width - 1, bottom = top + height - 1;
  const int win =
      ui::ROZWIN_(app.ui, ui::kStyleDialog, top - 1, left, bottom, right, "Wybierz kategorie` danych", ui::kSetChoice);
  const int prev = ui::K_SET_ZESTAW(app.ui, ui::kSetChoice);
  const int n = names.empty() ? 0 : ui::ACHOICE(app.ui, top + 1, left + 2, bottom - 1, right - 2, names);
  ui::ZWIN(app.ui, win);
  ui::K_SET_ZESTAW(app.ui, prev);
  if (n <= 0) return 0;
  for (const auto& c : l.tbl_bw)
    if (c.second == names[static_cast<std::size_t>(n - 1)]) return c.first;
  return 0;
}

std::string PODAJ_S(std::string_view szablon) {
  std::string s = core::ALLTRIM(core::STRTRAN(szablon, "'"));
  return s.size() < 40 ? core::PADR(s, 40) : s;
}

std::string DajTakNie(bool co) { return co ? "Tak" : "Nie"; }

int zaglarch(context::App& app) {
  const Value z = app.get("zaglarch");
  return z.isNumber() ? static_cast<int>(z.num()) : 0;
}

}  // namespace detail
}  // namespace dictionary
