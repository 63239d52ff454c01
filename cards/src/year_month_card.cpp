// The monthly-yearly working-time card: the twelve months of one year as
// rows, the days as columns, and the numbered monthly-record items as
// columns on the same page or on a second one.
#include <algorithm>
#include <map>
#include <optional>

#include "cards/year_cards.hpp"
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "monthly/records.hpp"
#include "print/layer.hpp"
#include "print/paged.hpp"
#include "report/generuj.hpp"
#include "context/app.hpp"
#include "suite/runtime.hpp"
#include "ui/dialogs.hpp"
#include "year_common.hpp"

namespace cards {

using core::Value;
using detail::repeat;

namespace {

int width(std::string_view s) { return static_cast<int>(core::displayWidth(s)); }

}  // namespace

// Walks EW_DEF_P twice in order 4: first for the day columns of the grid, then for the numbered
// item columns. Layout records whose code has no definition in EW_DEF are skipped in both passes.
// If either table is not open, the run keeps its columns as they were.
void loadMonthYearColumns(context::App& app, MonthYearRun& run) {
  dbf::Area* def = app.ws.find("EW_DEF");
  dbf::Area* lay = app.ws.find("EW_DEF_P");
  if (!def || !lay) return;
  std::map<std::string, monthly::Item> items;
  // When a code repeats, emplace keeps the first definition.
  for (monthly::Item& i : monthly::readItems(*def)) items.emplace(i.kod, std::move(i));
  dbf::KeepPlace keep(*lay);
  lay->setOrder(4);
  for (lay->goTop(); !lay->eof(); lay->skip()) {
    auto it = items.find(lay->text("kod"));
    if (it == items.end()) continue;
    // The flag becomes the last letter of the key, and a blank one becomes "N". Code X01 gives
    // "X01N" or "X01T": monthRow prints columns ending in N, while formulas look up those ending
    // in T.
    const std::string dzien = core::TRIM(lay->text("czy_dzien"));
    // An algorithm of "NOM" is stored as no formula, so monthRow leaves that column at its
    // register sum instead of evaluating the word.
    const std::string alg = core::ALLTRIM(it->second.algorytm);
    run.rows.cols.push_back({it->second.kod + (dzien.empty() ? std::string("N") : dzien), core::ALLTRIM(lay->text("n_rokmie")),
                             it->second.kodSl, alg == "NOM" ? std::string() : alg});
  }
  // The soft seek goes to the first key not below "  1", passing over the blank ones. Records with
  // kol_rokmie 0 are still dropped one by one below.
  lay->seek(Value("  1"), dbf::SeekMode::Soft);
  for (; !lay->eof(); lay->skip()) {
    auto it = items.find(lay->text("kod"));
    if (lay->number("kol_rokmie") == 0 || it == items.end()) continue;
    MonthYearRun::ItemColumn c;
    // The leading letter tells itemCells what to read: D for days, G for time. The rest of the key
    // is the item's code.
    c.key = (lay->text("czy_dzien") == "T" ? "D" : "G") + it->second.kod;
    // Heading and format are switched together by the heading alone: a record with its own
    // n_rokmie uses f_rokmie even when that is blank.
    const bool own = !core::ALLTRIM(lay->text("n_rokmie")).empty();
    c.name = core::ALLTRIM(lay->text(own ? "n_rokmie" : "n_mies"));
    c.format = core::ALLTRIM(lay->text(own ? "f_rokmie" : "f_mies"));
    run.items.push_back(std::move(c));
  }
}

namespace {

// The item columns of one employee: 12 months and the total as texts, and
// each column's width (its format, its heading, and any wider value).
struct ItemCells {
  std::vector<std::array<std::string, 13>> text;
  std::vector<int> w;
};

// Collects the numbers of all months first and formats them afterwards, because a column's width
// depends on its widest text. Index 0 to 11 is the month and 12 the total. Months outside the
// period, or without a record, stay at zero.
ItemCells itemCells(context::App& app, const MonthYearRun& run, const std::string& nr) {
  ItemCells out;
  const std::size_t n = run.items.size();
  out.text.resize(n);
  out.w.resize(n);
  std::vector<std::array<double, 13>> num(n);
  for (auto& v : num) v.fill(0);
  dbf::Area* values = app.ws.find("EW_MIES");
  dbf::Area* def = app.ws.find("EW_DEF");
  std::vector<monthly::Item> items;
  if (def) items = monthly::readItems(*def);
  for (int m = run.first; values && m <= run.last; ++m) {
    const auto rec = monthly::readMonth(*values, items, nr, run.year, m);
    if (!rec) continue;
    for (std::size_t k = 0; k < n; ++k) {
      const std::string& key = run.items[k].key;
      const monthly::ItemValue v = rec->value(key.substr(1));
      // WG_FORMY expects minutes when the format has a separator and a plain number otherwise. So
      // 480 minutes are passed as 480 for "999:99" but as 8 for "999".
      const bool minutes = run.items[k].format.find_first_of(":.") != std::string::npos;
      const double x = key[0] == 'D' ? v.days : minutes ? v.minutes : core::ROUND(v.minutes / 60, 2);
      num[k][static_cast<std::size_t>(m - 1)] = x;
      // The total adds the values after rounding, so it agrees with the hours held for the single
      // months.
      num[k][12] += x;
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    const MonthYearRun::ItemColumn& c = run.items[k];
    // The width starts from the format and the heading: "999:99" under a heading of 10 characters
    // starts at 10, and a longer value widens it further. Values of zero or less get no text.
    int w = std::max(width(c.format), width(c.name));
    for (std::size_t i = 0; i < 13; ++i)
      if (num[k][i] > 0) {
        out.text[k][i] = WG_FORMY(num[k][i], c.format, width(c.name));
        w = std::max(w, width(out.text[k][i]));
      }
    // Empty texts are padded too, otherwise the bars of months without a value would shift.
    for (std::size_t i = 0; i < 13; ++i) out.text[k][i] = core::padLeftDisplay(out.text[k][i], w);
    out.w[k] = w;
  }
  return out;
}

// The item part of a line: front, then per column w times fill and the
// joint between columns or the end after the last.
std::string itemPart(const ItemCells& c, const std::string& fill, const std::string& joint, const std::string& end,
                     const std::string& front = {}) {
  // With widths 3 and 2, fill "-", joint "+" and end "|" this gives "---+--|". Without columns
  // just the front remains.
  std::string s = front;
  for (std::size_t k = 0; k < c.w.size(); ++k) s += repeat(fill, c.w[k]) + (k + 1 < c.w.size() ? joint : end);
  return s;
}

}  // namespace

int monthYearWidth(const MonthYearRun& run) {
  const RowModel& rm = run.rows;
  // bars, the month column and 31 day cells; the item columns as their format and heading make them
  int items = 0;
  // An estimate made before any employee is read; itemCells may still widen a column for a long
  // value.
  for (const auto& c : run.items) items += std::max(width(c.format), width(c.name)) + 1;
  // The 33 is the bar on each side of the month column plus one bar after each of the 31 days.
  // With kol1 at 4 and cells of 2 the grid takes 4 + 33 + 62 = 99 characters.
  const int grid = rm.kol1 + 33 + 31 * rm.lenKomor;
  return run.twoPages ? std::max(grid, rm.kol1 + 2 + items) : grid + items;
}

// Returns false just when the header document's printing asks to stop. An employee without
// entries, or no employee at all, gives true, so the run moves on to the next one. The frame lines
// are built once from the column widths, and each month fills two text lines: names above, values
// below.
bool printMonthYearCard(context::App& app, MonthYearRun& run) {
  dbf::Area* main = app.ws.find("MAIN");
  if (!main || main->eof()) return true;
  dbf::KeepPlace keep(app.ws);
  print::DeviceLayer& dev = app.rt.device();
  RowModel& rm = run.rows;
  // An employee without entries in the period gets no page at all: a header
  // document alone would stand above the next employee's card.
  if (!hasEntries(app, rm.registerAlias, run.year, run.first, run.last)) return true;
  print::PagedBlock card;
  if (!run.headerDocument.empty()) {
    std::optional<std::vector<std::string>> head = detail::printHeader(app, run.headerDocument);
    if (!head) return false;
    card.head = std::move(*head);
  }
  const std::string nr = main->text("nr_prac");
  const ItemCells cells = itemCells(app, run, nr);
  const print::FrameChars f = print::FrameChars::of(rm.graphic);
  const bool onePage = !run.twoPages;
  // True when item columns are joined to the day grid; its right edge then needs junctions in
  // place of corners.
  const bool open = onePage && !cells.w.empty();
  const int k1 = rm.kol1, lk = rm.lenKomor;
  // Draws a horizontal line over the month column and 31 days but leaves off the right end, since
  // that character depends on whether item columns follow.
  auto grid = [&](const std::string& left, const std::string& joint) {
    std::string s = left + repeat(f.h, k1) + joint;
    for (int d = 1; d <= 31; ++d) s += repeat(f.h, lk) + (d < 31 ? joint : std::string());
    return s;
  };
  // Drops the item part from the first page in two-page mode, so the same expressions serve both
  // layouts.
  auto page1 = [&](std::string s) { return onePage ? s : std::string(); };
  const std::string top = grid(f.tl, f.tDown) + (open ? f.tDown : f.tr) + page1(itemPart(cells, f.h, f.tDown, f.tr));
  const std::string between = grid(f.tLeft, f.cross) + (open ? f.cross : f.tRight) + page1(itemPart(cells, f.h, f.cross, f.tRight));
  // The rest of a row after the month column for a month outside the period: blank day cells, then
  // blank item cells in one-page mode.
  std::string empty;
  for (int d = 1; d <= 31; ++d) empty += std::string(static_cast<std::size_t>(lk), ' ') + f.v;
  empty += page1(itemPart(cells, " ", f.v, f.v));
  // The day grid ends on this line, but the item columns run on below it to the total, hence
  // crossings on their side rather than closing characters.
  const std::string bottom = grid(f.bl, f.tUp) + (open ? f.cross : f.br) + page1(itemPart(cells, f.h, f.cross, f.tRight));
  // The indent equals the position of the grid's right bar, so the lower left corner of the
  // total's frame falls exactly under it.
  const std::string below = std::string(static_cast<std::size_t>(k1 + 1 + 31 * (lk + 1)), ' ') +
                            page1(itemPart(cells, f.h, f.tUp, f.br, f.bl));
  auto names = [&] {
    std::string s;
    for (std::size_t k = 0; k < cells.w.size(); ++k) s += core::padCenterDisplay(run.items[k].name, cells.w[k]) + f.v;
    return s;
  };
  // Appends to both text lines of a row: blanks to the upper one, the formatted value to the lower
  // one. Index 12 gives the totals.
  auto values = [&](std::size_t i, std::array<std::string, 2>& l) {
    for (std::size_t k = 0; k < cells.w.size(); ++k) {
      l[0] += std::string(static_cast<std::size_t>(cells.w[k]), ' ') + f.v;
      l[1] += cells.text[k][i] + f.v;
    }
  };
  auto within = [&](int m) { return m >= run.first && m <= run.last; };

  // page 1: the day grid, and the item columns in one-page mode
  std::string head = f.v + core::padCenterDisplay("Mc", k1) + f.v;
  for (int d = 1; d <= 31; ++d) head += core::padCenterDisplay(core::PADL(std::to_string(d), 2), lk) + f.v;
  card.opening = {top, head + page1(names()), between};
  card.rule = between;
  // a page the card goes on from closes the grid and the item columns at once
  card.foot = open ? grid(f.bl, f.tUp) + f.tUp + itemPart(cells, f.h, f.tUp, f.br) : bottom;
  // All twelve months get a row, whatever the period. The flag is off for December because the
  // closing begins with its own line; on page 2 it stays on, since the total follows there.
  for (int m = 1; m <= 12; ++m) {
    std::array<std::string, 2> l;
    if (within(m)) {
      l = monthRow(app, rm, run.year, m);
      if (onePage) values(static_cast<std::size_t>(m - 1), l);
    } else {
      l = {f.v + core::PADL(RZYMSKIE(m), k1) + f.v + empty, f.v + std::string(static_cast<std::size_t>(k1), ' ') + f.v + empty};
    }
    card.rows.push_back({{l[0], l[1]}, m < 12});
  }
  card.closing = {bottom};
  if (open) {
    // The blanks are 8 short of the grid's full width to leave room for the 7 characters of the
    // label and the bar. With k1 4 and lk 2 that is 91 blanks, and the bar lands in column 99
    // under the grid's edge.
    std::array<std::string, 2> l{"", std::string(static_cast<std::size_t>(k1 + 2 + 31 * (lk + 1) - 8), ' ') + "Razem: " + f.v};
    values(12, l);
    // The upper line is discarded: the total takes a single line.
    card.closing.push_back(l[1]);
    card.closing.push_back(below);
  }
  print::printPaged(dev, card);
  dev.DEV_EJECT();
  if (onePage) return true;

  // page 2: the item columns, under their own heading only
  print::PagedBlock items;
  const std::string between2 = f.tLeft + repeat(f.h, k1) + f.cross + itemPart(cells, f.h, f.cross, f.tRight);
  items.opening = {f.tl + repeat(f.h, k1) + f.tDown + itemPart(cells, f.h, f.tDown, f.tr),
                   f.v + core::padCenterDisplay("Mc", k1) + f.v + names(), between2};
  items.rule = between2;
  items.foot = f.bl + repeat(f.h, k1) + f.tUp + itemPart(cells, f.h, f.tUp, f.br);
  for (int m = 1; m <= 12; ++m) {
    std::array<std::string, 2> l{f.v + core::PADL(RZYMSKIE(m), k1) + f.v, f.v + std::string(static_cast<std::size_t>(k1), ' ') + f.v};
    if (within(m)) {
      values(static_cast<std::size_t>(m - 1), l);
    } else {
      l[0] += itemPart(cells, " ", f.v, f.v);
      l[1] += itemPart(cells, " ", f.v, f.v);
    }
    items.rows.push_back({{l[0], l[1]}, true});
  }
  std::array<std::string, 2> total{"", f.v + core::padCenterDisplay("Suma", k1) + f.v};
  // Both modes take the total from index 12, so one-page and two-page cards show the same sums.
  values(12, total);
  items.closing = {total[1], items.foot};
  print::printPaged(dev, items);
  dev.DEV_EJECT();
  return true;
}

void DR_G_RM(context::App& app, YearCardSlot* slot) {
  // Opened first, because benefitsDictionary declares its private in this frame.
  vars::Store::Frame frame(app.vars);
  dbf::KeepPlace keep(app.ws);
  if (!detail::benefitsDictionary(app)) return;
  MonthYearRun run;
  if (!detail::askPeriod(app, 8, 20, run.year, run.first, run.last)) return;
  RowModel& rm = run.rows;
  rm.pict = core::ALLTRIM(app.text("wz_rm_pict"));
  if (rm.pict.empty()) rm.pict = "99";
  // At least 2, so that the two-character day numbers in the heading fit the cell.
  rm.lenKomor = std::max(2, width(rm.pict));
  rm.graphic = detail::graphic(app);
  rm.registerAlias = detail::registerAlias(app);
  run.twoPages = app.flag("wz_rm_2str");
  detail::WaitBox wait(app, "przygotowanie danych...");
  run.headerDocument = detail::chooseHeader(app, "C ");
  const auto set = detail::openCardTables(app, rm.registerAlias == "CZAS_PA", !core::TRIM(run.headerDocument).empty(), &wait);
  if (!set) return;
  loadMonthYearColumns(app, run);
  // Declared after the table set and therefore undone before the tables are released.
  detail::WorkingDay day(app, run.year, run.first);
  // Closed before the message and the width question below can appear.
  wait.close();
  if (run.items.empty()) {
    app.message(detail::noColumns("miesie`czno-rocznej"), 4);
    return;
  }
  if (!report::printAnyway(app.ui, monthYearWidth(run), static_cast<int>(app.num("_p_il_zn")))) return;
  // The slot's function refers to the local run, so this guard is declared last: it is destroyed
  // first and takes the function out while run still exists.
  const detail::ShownInSlot shown(slot, [&] { return printMonthYearCard(app, run); });
  detail::runCards(app, "Miesie`czno-roczna ewidencja czasu pracy", [&] { return printMonthYearCard(app, run); });
}

// GN_RM by name: the card of the run in progress.
void GN_RM(const YearCardSlot& slot) {
  // A stopping card is turned into a Break, as a function called by name has no result that could
  // carry the stop. With an empty slot the call does nothing.
  if (slot.open && !slot.open()) throw expr::Break(Value());
}

}  // namespace cards
