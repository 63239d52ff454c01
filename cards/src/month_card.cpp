/*
 * Builds and prints the monthly time card, one page per employee. DR_G_MIES declares the
 * variables, restores settings, asks for the period, opens the tables and hands GN_MIES to
 * GEN_MERVO as a block; GN_MIES checks rights, has monthPage build the card, and prints it below
 * an optional header document. monthPage first gathers the month's entries by day, then fills in
 * the numbers of plain items, evaluates formula columns over those numbers, and builds the printed
 * rows last. Layout names, an item code plus a variant letter, tie numbers, texts and formulas
 * together.
 */
#include "cards/month_card.hpp"

#include <array>
#include <map>
#include <optional>

#include "cards/card_format.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "monthly/formula.hpp"
#include "monthly/records.hpp"
#include "print/layer.hpp"
#include "context/app.hpp"
#include "suite/company.hpp"
#include "suite/employee_runs.hpp"
#include "suite/employees.hpp"
#include "suite/header_documents.hpp"
#include "suite/scoped.hpp"
#include "ui/period.hpp"
#include "worktime/register.hpp"
#include "year_common.hpp"

namespace cards {

using core::Value;

namespace {

constexpr int kDayWidth = 2;      // kol1, "Dz"
constexpr int kWeekdayWidth = 2;  // kol2, "DT"
// Day arrays hold 33 elements so that days 1 to 31 index them directly; element 0 is not used.
constexpr int kTotal = 32;        // the month totals' element

// A column without a format takes the width of the column before it, unless its own heading is
// wider. With 5 carried in, a column with no format and a heading of 7 characters gets 7, and a
// following one with no format and a heading of 2 gets 7 as well. Columns must therefore be passed
// in order, with one prev for the whole line.
std::size_t carriedWidth(const CardColumn& c, std::size_t& prev) {
  const std::string f = core::ALLTRIM(c.format);
  const std::size_t w = std::max(f.empty() ? prev : f.size(), core::ALLTRIM(c.heading).size());
  prev = w;
  return w;
}

// A print-layout record with its item.
struct Layout {
  std::string name;  // item code + variant letter
  std::string variant;
  bool column = false;
  CardColumn col;
  monthly::Item item;
};

std::vector<Layout> readLayouts(dbf::Area& ewDef, dbf::Area& ewDefP) {
  std::map<std::string, monthly::Item> items;
  // When two items share a code, the one read later stays.
  for (monthly::Item& i : monthly::readItems(ewDef, monthly::kByCode)) items[i.kod] = std::move(i);
  std::vector<Layout> out;
  dbf::KeepPlace keep(ewDefP);
  ewDefP.setOrder(2);
  for (ewDefP.goTop(); !ewDefP.eof(); ewDefP.skip()) {
    auto it = items.find(ewDefP.text("kod"));
    if (it == items.end()) continue;  // a layout record without its item prints nothing
    Layout l;
    l.item = it->second;
    l.variant = core::ALLTRIM(ewDefP.text("czy_dzien")).empty() ? "N" : core::LEFT(ewDefP.text("czy_dzien"), 1);
    l.name = l.item.kod + l.variant;
    // Records with no column number are kept too, since formulas may refer to their values.
    l.column = ewDefP.number("kol_mies") != 0;
    l.col = {ewDefP.text("f_mies"), ewDefP.text("n_mies")};
    out.push_back(std::move(l));
  }
  return out;
}

std::vector<CardColumn> printedColumns(const std::vector<Layout>& layouts) {
  std::vector<CardColumn> columns;
  for (const Layout& l : layouts)
    if (l.column) columns.push_back(l.col);
  return columns;
}

std::vector<std::string> formulaMessage(const monthly::Item& item) {
  if (monthly::isNominal(item.algorytm))
    return {"Na wydruku ewidencji miesie`cznej", "nie nalex`y ustawiac` jako kolumn", "godzin i dni nominalnych.",
            "Wyzeruj ich kolejnos`c` w definicji."};
  return {"Bl`e`dnie zdefiniowany algorytm dla danej: " + item.kod, "(" + core::ALLTRIM(item.nazwa) + ")"};
}

}  // namespace

std::vector<CardColumn> monthColumns(context::App& app) {
  dbf::Area* ewDef = app.ws.find("EW_DEF");
  dbf::Area* ewDefP = app.ws.find("EW_DEF_P");
  if (!ewDef || !ewDefP) return {};
  return printedColumns(readLayouts(*ewDef, *ewDefP));
}

// Widths start from 5 here and in UZUP_NAGL, so rule lines and headings line up. Widths of 5 and 7
// with "-", "+" and "|" give "-----+-------|"; without columns the result is empty.
std::string UZUP_LIN(const std::vector<CardColumn>& columns, std::string_view fill, std::string_view joint,
                     std::string_view last) {
  std::string out;
  std::size_t prev = 5;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    out += core::REPLICATE(fill, static_cast<long>(carriedWidth(columns[i], prev)));
    out += i + 1 < columns.size() ? joint : last;
  }
  return out;
}

std::string UZUP_NAGL(const std::vector<CardColumn>& columns, std::string_view bar) {
  std::string out(bar);
  std::size_t prev = 5;
  for (const CardColumn& c : columns) {
    out += suite::CENTR(core::ALLTRIM(c.heading), static_cast<long>(carriedWidth(c, prev)));
    out += bar;
  }
  return out;
}

std::string DZ_TYG(core::Date d) {
  static const char* const names[] = {"Nd", "Pn", "Wt", "S`r", "Cz", "Pt", "Sb"};
  // DOW counts from Sunday as 1 and gives 0 for an empty date, which prints as two blanks.
  const int dow = core::DOW(d);
  return dow >= 1 && dow <= 7 ? names[dow - 1] : "  ";
}

MonthPage monthPage(context::App& app, const MonthCardSettings& s) {
  MonthPage page;
  dbf::Area* main = app.ws.find("MAIN");
  dbf::Area* ewDef = app.ws.find("EW_DEF");
  dbf::Area* ewDefP = app.ws.find("EW_DEF_P");
  dbf::Area* reg = app.ws.find(s.registerAlias);
  if (!main || !ewDef || !ewDefP || !reg || main->eof()) return page;
  const std::string nr = main->text("nr_prac");

  // the employee's entries of the month, per day in the register's order
  std::array<std::vector<worktime::Entry>, 32> days;
  {
    dbf::KeepPlace keep(*reg);
    reg->setOrder(1);
    const std::string key = worktime::monthKey(nr, s.year, s.month);
    for (reg->seek(Value(key)); !reg->eof(); reg->skip()) {
      worktime::Entry e = worktime::readEntry(*reg);
      // The reading relies on the order keeping one employee's month together: the first entry
      // outside it ends the loop, which also covers a seek that stopped on another record.
      if (e.nrPrac != nr || core::YEAR(e.data) != s.year || core::MONTH(e.data) != s.month) break;
      days[static_cast<std::size_t>(core::DAY(e.data))].push_back(std::move(e));
      page.entries = true;
    }
  }
  if (!page.entries) return page;

  const std::vector<Layout> layouts = readLayouts(*ewDef, *ewDefP);
  std::vector<const Layout*> printed;
  std::vector<CardColumn> columns;
  for (const Layout& l : layouts)
    if (l.column) {
      printed.push_back(&l);
      columns.push_back(l.col);
    }
  const print::FrameChars& f = s.frame;
  auto frameLine = [&](const std::string& left, const std::string& tee, const std::string& right) {
    return left + core::REPLICATE(f.h, kDayWidth) + tee + core::REPLICATE(f.h, kWeekdayWidth) + tee +
           UZUP_LIN(columns, f.h, tee, right);
  };
  const std::string top = frameLine(f.tl, f.tDown, f.tr);
  const std::string separator = frameLine(f.tLeft, f.cross, f.tRight);
  const std::string bottom = frameLine(f.bl, f.tUp, f.br);
  print::PagedBlock& card = page.card;
  card.opening = {top, f.v + suite::CENTR("Dz", kDayWidth) + f.v + suite::CENTR("DT", kWeekdayWidth) + UZUP_NAGL(columns, f.v),
                  separator};
  card.rule = separator;
  card.foot = bottom;

  // the numbers of every layout record; the printed texts kept apart
  std::map<std::string, std::array<double, 33>> values;
  std::map<std::string, std::array<std::string, 33>> texts;
  const int monthDays = core::daysInMonth(s.year, s.month);
  for (const Layout& l : layouts) {
    auto& v = values[l.name];
    // Computed items get their zeros here as well, so a formula that names one not yet evaluated
    // reads 0 instead of meeting an unknown code.
    v.fill(0);
    if (l.item.computed()) continue;
    // A colon in the format keeps minutes, any other format takes hours rounded to two decimals:
    // 450 stays 450 or becomes 7.5. Rounding comes before summing, so three days of 50 minutes
    // total 2.49, the sum of the daily figures, and not 2.5.
    const bool minutes = l.col.format.find(':') != std::string::npos;
    for (int d = 1; d <= monthDays; ++d) {
      for (const worktime::Entry& e : days[static_cast<std::size_t>(d)]) {
        if (e.kod != l.item.kodSl) continue;
        double x;
        // Variant T counts days instead of time: 1 when the entry has hours and the item has
        // czyDziu set, or when the entry's code starts with the first character of benefits.
        if (l.variant == "T")
          x = (e.lGodz > 0 && l.item.czyDziu) || (!e.kod.empty() && !s.benefits.empty() && e.kod[0] == s.benefits[0]) ? 1 : 0;
        else
          x = minutes ? e.lGodz : core::ROUND(e.lGodz / 60, 2);
        v[static_cast<std::size_t>(d)] = x;
        v[kTotal] += x;
        // Only the day's first entry of this kind is used.
        break;
      }
    }
  }
  // formula columns in column order, over the numbers
  for (const Layout* l : printed) {
    if (!l->item.computed()) continue;
    auto& v = values[l->name];
    auto& t = texts[l->name];
    const bool nominal = monthly::isNominal(l->item.algorytm);
    double total = 0;
    for (int d = 1; d <= 31; ++d) {
      monthly::FormulaResult r;
      if (!nominal)
        r = monthly::evaluateFormula(l->item.algorytm, [&](std::string_view code) -> std::optional<double> {
          // Codes in a formula are looked up in the formula's own variant: X01 in an N column
          // means X01N. A computed column evaluated earlier can be read this way too.
          auto it = values.find(std::string(code) + l->variant);
          if (it == values.end()) return std::nullopt;
          return it->second[static_cast<std::size_t>(d)];
        });
      if (nominal || !r.ok) {
        // The page goes back with its headings but no rows; GN_MIES prints it and then shows the
        // error.
        page.error = formulaMessage(l->item);
        return page;
      }
      v[static_cast<std::size_t>(d)] = r.value;
      // A negative result leaves its cell blank but still counts in the total.
      total += r.value;
      t[static_cast<std::size_t>(d)] = cellText(r.value, l->col.format, l->col.heading);
    }
    v[kTotal] = total;
    t[kTotal] = cellText(total, l->col.format, l->col.heading);
  }
  for (const Layout* l : printed) {
    if (l->item.computed()) continue;
    auto& t = texts[l->name];
    for (int i = 1; i <= kTotal; ++i)
      t[static_cast<std::size_t>(i)] = cellText(values[l->name][static_cast<std::size_t>(i)], l->col.format, l->col.heading);
  }
  if (printed.empty()) return page;

  // Separation 3 wraps the day rows in the device's underline codes, while 2 sets a flag on each
  // row instead; the totals line gets neither.
  const bool underline = s.separation == 3;
  for (int i = 1; i <= kTotal; ++i) {
    std::string line = (underline && i < kTotal ? s.underlineOn : std::string()) + f.v;
    if (i < kTotal) {
      // Rows run to 31 whatever the month. Past its end the date is empty, so in April row 31
      // prints its number and a blank weekday.
      const core::Date d = i <= monthDays ? core::makeDate(s.year, s.month, i) : core::Date{};
      line += core::PADL(std::to_string(i), kDayWidth) + f.v + DZ_TYG(d) + f.v;
    } else {
      line += std::string(kDayWidth, ' ') + f.v + std::string(kWeekdayWidth, ' ') + f.v;
    }
    for (const Layout* l : printed) line += texts[l->name][static_cast<std::size_t>(i)] + f.v;
    if (underline && i < kTotal) line += s.underlineOff;
    if (i < kTotal)
      card.rows.push_back({{line}, s.separation == 2});
    else
      card.closing = {line, bottom};
  }
  return page;
}

void printMonthPage(context::App& app, const std::vector<std::string>& head, const MonthPage& page) {
  print::PagedBlock card = page.card;
  card.head = head;
  print::printPaged(app.rt.device(), card);
}

// Answers false both for a printed page and for an employee passed over; "T" comes back only when
// the header document could not be prepared or DRUKUJ_D answered "T".
Value GN_MIES(context::App& app, const MonthCardSettings& s, const std::string& document,
                    suite::DivisionRights& rights) {
  if (!suite::SPRMAINUPR(app.rt, rights)) return Value(false);
  print::DeviceLayer& dev = app.rt.device();
  const MonthPage page = monthPage(app, s);
  // An employee without entries in the month gets no page: a header
  // document alone would be a page without a card.
  if (!page.entries) return Value(false);
  std::vector<std::string> head;
  if (!document.empty()) {
    suite::HeaderDocuments docs(app.rt);
    app.vars.assign("nazwa_pliku", Value(app.pathKadr() + document + ".dok"));
    if (!docs.PRZYG_DOKI(false)) return Value("T");
    if (core::ALLTRIM(docs.DRUKUJ_D()) == "T") return Value("T");
    head = docs.prepared();
  }
  printMonthPage(app, head, page);
  if (!page.error.empty()) app.message(page.error);
  dev.DEV_EJECT();
  return Value(false);
}

void DR_G_MIES(context::App& app, MonthCardSlot* slot) {
  vars::Store::Frame frame(app.vars);
  const bool archive = app.flag("wz_czy_pa");
  for (const auto& [name, v] : std::vector<std::pair<const char*, Value>>{
           {"miesp", Value(0)}, {"nieoby", Value("")}, {"czy_druk", Value()}, {"czy_pseudo", Value(false)},
           {"kol1", Value(kDayWidth)}, {"kol2", Value(kWeekdayWidth)}, {"nagl_zbior", Value("")},
           {"ilosc_l_dok", Value(0)}, {"zsx_slow1", Value("   ")}, {"nazwa_pliku", Value("")},
           {"_czas", Value(archive ? "czas_pa" : "czas_p")}})
    app.vars.declarePrivate(name) = v;
  // Runs after the declarations above because ZCZYT_ZSX restores only variables that exist. A
  // missing file is no error by itself: the defaults stay, and the blank zsx_slow1 then stops the
  // run below.
  if (ZCZYT_ZSX(app) == Settings::Damaged) return;
  MonthCardSettings s;
  s.benefits = app.text("zsx_slow1");
  if (core::ALLTRIM(s.benefits).empty()) {
    app.message(kNoBenefits, 3);
    return;
  }
  if (archive)
    app.message(std::vector<std::string>{"Wydruk zostanie zrealizowany zgodnie z ustawieniem w opcji",
                                         "Parametry Programu, na podstawie archiwalnej bazy czasu pracy"},
                4);
  Value& miesp = app.var("miesp");
  if (!ui::WYB_OKRESU(app.reader, app.vars, 8, 20, miesp))
    return;
  const core::Date working = ui::workingDate(app.vars);
  s.year = ui::ROK_(miesp, working);
  s.month = ui::MIESIAC_(miesp, working);
  s.registerAlias = archive ? "CZAS_PA" : "CZAS_P";
  const Value rozdz = app.get("_p_rozdz");
  s.separation = rozdz.isNumber() ? static_cast<int>(rozdz.num()) : 2;
  s.frame = app.rt.device().frame();
  s.underlineOn = app.text("dev_u_on");
  s.underlineOff = app.text("dev_u_off");
  const std::string document = core::ALLTRIM(suite::HeaderDocuments(app.rt).DAJ_NAG_K("A "));
  app.vars.assign("nagl_zbior", Value(document));

  std::string names = "DANEPLAC | MAIN | SLOWNIK | DANE_WE | ARCHIW | EW_DEF_P | EW_DEF | WZ_GODZ | CZAS_P";
  if (archive) names += " | CZAS_PA";
  if (!document.empty()) names += " | BAZY_KD | DANE_KD | DOKUMENT";
  names += " | WZORCE | URLOPY | STATUS | MAIN_2";
  // One letter for each table named: 9 at the front and 4 at the end make 13, the archive register
  // adds 1 and the header document 3, so 17 at most. A table added to names needs its letter here.
  suite::TableSet set(app.rt, names, std::string(13 + (archive ? 1 : 0) + (document.empty() ? 0 : 3), 'S'));
  if (!set) return;
  dbf::Area& main = *app.ws.find("MAIN");
  main.clearRelations();
  main.setRelation(*app.ws.find("MAIN_2"), "main->nr_prac");
  app.ws.at("MAIN_2").clearRelations();
  dbf::Area& ewDefP = *app.ws.find("EW_DEF_P");
  ewDefP.goTop();
  if (ewDefP.eof()) {
    app.message(kNoLayout, 4);
    return;
  }
  main.setOrder("MAINPRAC");
  main.goTop();
  app.vars.assign("czy_pseudo", Value(main.fieldPos("nr_pseudo") > 0 && main.field(main.fieldPos("nr_pseudo")).type == 'C'));

  // data_biez holds the month's first day while the run prints
  const detail::WorkingDay day(app, s.year, s.month);
  suite::DivisionRights rights;
  // The block holds references to these locals, so it may be called only while this function runs.
  const Value block(core::makeBlock([&](std::span<Value>) { return GN_MIES(app, s, document, rights); }));
  // Puts the slot's former opener back on leaving, even by an exception. The opener set below
  // refers to locals of this function, and shown, declared after them, is destroyed before them.
  struct Shown {
    MonthCardSlot* slot;
    std::function<Value()> before;
    ~Shown() {
      if (slot) slot->open = std::move(before);
    }
  } shown{slot, slot ? slot->open : nullptr};
  if (slot) slot->open = [&] { return GN_MIES(app, s, document, rights); };
  suite::GEN_MERVO(app.rt, "zus_kart", block, "Drukowanie karty czasu pracy");
  // The relation is removed while set, and with it the tables, is still in scope.
  main.clearRelations();
}

}  // namespace cards
