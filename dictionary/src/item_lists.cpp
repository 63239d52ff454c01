/*
 * Supplies the choice lists and small text helpers of the item forms. fillLists copies the
 * dictionaries and categories out of their tables into a FormLists, and the pickers WYBOR_SL and
 * WYBOR_DW work from that copy without touching the tables. A picker that is given up returns an
 * empty string or 0, which callers take as no choice. The row order built here is a contract,
 * since DOP_DK acts on the row numbers.
 */
#include <algorithm>
#include <functional>

#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "dictionary/item_list.hpp"
#include "dictionary/item_forms.hpp"
#include "context/app.hpp"
#include "term/keys.hpp"
#include "ui/pick_list.hpp"
#include "ui/screen.hpp"
#include "ui/lists.hpp"
#include "ui/tbrowse.hpp"
#include "ui/ui.hpp"

namespace dictionary {

using core::Value;
namespace key = term::key;

int ILE_WYSTAPIEN(std::string_view cTekst, std::string_view cZnak) {
  // An empty cZnak would be found at the same place forever. Matches do not overlap, so "aa"
  // occurs once in "aaa".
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
  // Starts from empty lists, so a second call does not add the same rows again.
  l = FormLists{};
  if (dbf::Area* sl = app.ws.find("SL")) {
    sl->setOrder(1);
    for (sl->goTop(); !sl->eof(); sl->skip()) {
      const std::string kod = sl->text("kod");
      // Only a dictionary's header record is taken, the one whose kod ends in two blanks: "A  "
      // gives letter 'A'.
      if (kod.size() >= 3 && core::RIGHT(kod, 2) == "  ") l.tbl_sl.push_back({sl->text("skrot"), sl->text("nazwa"), kod[0]});
    }
    // Compares the PL_ form of the short names; entries that compare equal keep their table order.
    std::stable_sort(l.tbl_sl.begin(), l.tbl_sl.end(), [](const FormLists::Dict& a, const FormLists::Dict& browse) {
      return core::PL_(a.skrot) < core::PL_(browse.skrot);
    });
  }
  if (dbf::Area* bk = app.ws.find("BAZY_KD")) {
    bk->setOrder(2);
    for (bk->goTop(); !bk->eof(); bk->skip()) {
      const Value u = bk->get("usuwalna");
      // Only categories with usuwalna set are offered for multiple items.
      if (u.isLogical() && u.logical()) l.tbl_bw.emplace_back(static_cast<int>(bk->get("kod_b").num()), bk->text("opis"));
    }
    // categoryName seeks by kod_b, so order 1 must be back before the rows are built.
    bk->setOrder(1);
    const bool multi = !l.tbl_bw.empty();
    l.tbl_rd.push_back("Pojedyncza  Niesl`ownikowa - " + categoryName(*bk, 2));
    l.tbl_rd.push_back("Pojedyncza  Sl`ownikowa    - " + categoryName(*bk, 1));
    l.tbl_rd.push_back("Wielokrotna Niesl`ownikowa ");
    l.tbl_rd.push_back("Wielokrotna Sl`ownikowa ");
    // The two rows for multiple items cannot be chosen while there is no category to put them in.
    l.tbl_od = {true, true, multi, multi};
    if (payroll) {
      // The line takes row 5 and is not available, which makes the payroll rows 6 and 7, the
      // numbers DOP_DK tests. Each row added to tbl_rd needs its entry in tbl_od.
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
  // Centred on 80 columns: width 30 runs from column 25 to 54, and the bottom row is 10 + 11 - 1 =
  // 20.
  const int left = (80 - width) / 2, right = left + width - 1, bottom = top + height - 1;
  ui::Screen screen(app.ui);
  screen.openWindow(ui::kStyleDialog, top - 1, left, bottom, right, "Wybierz sl`ownik", ui::kSetChoice);
  screen.useColours(ui::kSetChoice);
  int pos = 1;
  // Opens on the dictionary already in use; a letter that is not in the list leaves the first row.
  if (!kod_slow.empty())
    for (std::size_t i = 0; i < l.tbl_sl.size(); ++i)
      if (l.tbl_sl[i].letter == kod_slow[0]) {
        pos = static_cast<int>(i) + 1;
        break;
      }
  ui::Browse browse(app.ui, top + 1, left + 1, bottom - 1, right - 1);
  browse.boxSeparators();
  // Null when pos is outside the list, as with no dictionaries at all; the cells are then blank
  // and Enter returns an empty string.
  auto row = [&l, &pos]() -> const FormLists::Dict* {
    return pos >= 1 && static_cast<std::size_t>(pos) <= l.tbl_sl.size() ? &l.tbl_sl[static_cast<std::size_t>(pos - 1)] : nullptr;
  };
  browse.addColumn("Skro`t", [row] { return Value(row() ? row()->skrot : std::string()); });
  browse.addColumn("Nazwa", [row] { return Value(row() ? row()->nazwa : std::string()); });
  const int start = pos;
  ui::attachArray(browse, [&l] { return l.tbl_sl.size(); }, pos);
  // attachArray works on pos itself, so the starting row is put back after it.
  pos = start;
  std::string result;
  auto move = [&browse](int k) {
    ui::OBS_OBIEKT(k, browse);
    return ui::Next::Go;
  };
  screen.keys()
      .add({key::Up, key::Down}, "\x18\x19", "Poruszanie", move)
      .quiet({key::PgDn, key::PgUp, key::CtrlPgDn, key::CtrlPgUp}, move)
      .add({key::Enter}, "Enter", "Wybo`r",
           [&](int) {
             if (row()) result = std::string(1, row()->letter);
             return ui::Next::Stop;
           })
      .exit({key::Esc}, "Esc", "Rezygnacja");
  screen.rowKeys = false;
  screen.marks = false;
  screen.columnKeys = false;
  screen.run(&browse);
  return result;
}

int WYBOR_DW(context::App& app, const FormLists& l) {
  ui::TextChoice c;
  // Rows are added in the order of tbl_bw, so a picked row n leads back to entry n - 1.
  for (const auto& cat : l.tbl_bw) c.rows.push_back(cat.second);
  if (c.rows.empty()) return 0;
  const int top = 11, width = 34, height = 8;
  const int left = (80 - width) / 2, right = left + width - 1, bottom = top + height - 1;
  c.style = ui::kStyleDialog;
  c.top = top - 1;
  c.left = left;
  c.bottom = bottom;
  c.right = right;
  c.title = "Wybierz kategorie` danych";
  c.set = ui::kSetChoice;
  c.listTop = top + 1;
  c.listLeft = left + 2;
  c.listBottom = bottom - 1;
  c.listRight = right - 2;
  const int n = ui::pickText(app.ui, c);
  return n > 0 ? l.tbl_bw[static_cast<std::size_t>(n - 1)].first : 0;
}

std::string PODAJ_S(std::string_view szablon) {
  // Apostrophes are removed before trimming, so blanks they enclosed at either end go too. Short
  // results are padded to 40, so "'99'" gives "99" and 38 blanks; longer ones are not cut.
  std::string s = core::ALLTRIM(core::STRTRAN(szablon, "'"));
  return s.size() < 40 ? core::PADR(s, 40) : s;
}

std::string DajTakNie(bool co) { return co ? "Tak" : "Nie"; }

int zaglarch(context::App& app) {
  // Without a number here the limit is 0, and ZAKR_ARCH then accepts only month 0.
  const Value z = app.get("zaglarch");
  return z.isNumber() ? static_cast<int>(z.num()) : 0;
}

}  // namespace detail
}  // namespace dictionary
