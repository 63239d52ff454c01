// The yearly working-time card: per employee a framed table of the months
// and their total, one column per layout record numbered for the card.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "cards/card_format.hpp"
#include "cards/year_cards.hpp"
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/error.hpp"
#include "monthly/records.hpp"
#include "print/layer.hpp"
#include "print/paged.hpp"
#include "context/app.hpp"
#include "suite/runtime.hpp"
#include "year_common.hpp"

namespace cards {

using core::Value;
using detail::repeat;

namespace {

int width(std::string_view s) { return static_cast<int>(core::displayWidth(s)); }

// The card's format of a value: "9" and the layout's format, with more
// digits before the separator when the value's whole part needs them (a
// year's total of hours), so that no value prints as asterisks.
std::string fitFormat(double value, const std::string& format) {
  // With format "99:99" and 126000 minutes this starts as "999:99". The value is 2100 hours, four
  // digits against three nines, so one more 9 gives "9999:99".
  std::string f = "9" + format;
  const std::size_t sep = f.find_first_of(":.");
  const bool colon = sep != std::string::npos && f[sep] == ':';
  const double whole = colon ? value / 60 : value;
  const std::size_t digits = core::formatFixed(std::floor(std::fabs(whole)), 0).size();
  const std::size_t have = static_cast<std::size_t>(std::count(f.begin(), sep == std::string::npos ? f.end() : f.begin() + static_cast<long>(sep), '9'));
  return digits > have ? std::string(digits - have, '9') + f : f;
}

}  // namespace

std::vector<YearColumn> yearColumns(context::App& app) {
  std::vector<YearColumn> out;
  dbf::Area* def = app.ws.find("EW_DEF");
  dbf::Area* lay = app.ws.find("EW_DEF_P");
  if (!def || !lay) return out;
  std::map<std::string, monthly::Item> items;
  for (monthly::Item& i : monthly::readItems(*def)) items.emplace(i.kod, std::move(i));
  dbf::KeepPlace keep(*lay);
  lay->setOrder(3);
  for (lay->goTop(); !lay->eof(); lay->skip()) {
    // A zero kol_rok keeps a record off the yearly card, and a kod that EW_DEF does not have is
    // dropped.
    if (lay->number("kol_rok") == 0 || !items.count(lay->text("kod"))) continue;
    YearColumn c;
    // The first letter, D for days or G for time, tells printYearCard which value to take, and the
    // rest is the item's kod: "D05" is the days of "05".
    c.key = (lay->text("czy_dzien") == "T" ? "D" : "G") + lay->text("kod");
    c.format = core::ALLTRIM(lay->text("f_mies"));
    c.name = core::ALLTRIM(lay->text("n_mies"));
    // One more than the format, for the 9 that fitFormat puts before it: "99:99" gives at least 6.
    // printYearCard may widen the column later.
    c.width = std::max(width(c.format) + 1, width(c.name));
    out.push_back(std::move(c));
  }
  return out;
}

// Widths 3 and 2 with "-", "+" and "|" give "---+--|". An empty column list gives empty text
// without the end, so the caller has to add that itself.
std::string yearFrame(const std::vector<YearColumn>& cols, const std::string& fill, const std::string& joint,
                      const std::string& end) {
  std::string s;
  for (std::size_t k = 0; k < cols.size(); ++k) s += repeat(fill, cols[k].width) + (k + 1 < cols.size() ? joint : end);
  return s;
}

std::string yearHeading(const std::vector<YearColumn>& cols, const std::string& bar) {
  std::string s = bar;
  for (const YearColumn& c : cols) s += core::padCenterDisplay(c.name, c.width) + bar;
  return s;
}

// Prints the card of the employee MAIN stands on. False means that the header document was not
// obtained; an employee with nothing to print is passed over with true. Cells are computed before
// the frame lines are built, because they decide the column widths.
bool printYearCard(context::App& app, const YearRun& run) {
  dbf::Area* main = app.ws.find("MAIN");
  dbf::Area* values = app.ws.find("EW_MIES");
  dbf::Area* def = app.ws.find("EW_DEF");
  if (!main || main->eof() || !values || !def) return true;
  dbf::KeepPlace keep(app.ws);
  print::DeviceLayer& dev = app.rt.device();
  const std::string nr = main->text("nr_prac");
  const int kol1 = 4;
  std::vector<YearColumn> cols = yearColumns(app);
  // the employee's records of the year
  bool any = false;
  {
    dbf::KeepPlace keepValues(*values);
    values->setOrder(1);
    const std::string prefix = nr + core::PADL(std::to_string(run.year), 4, '0');
    detail::OrderScope scope(*values);
    // The same prefix at both ends takes in the keys that start with this employee and year, so
    // the test covers the whole year and not just run.first to run.last.
    scope.set(Value(prefix), Value(prefix));
    any = values->keyCount() > 0;
  }
  // An employee without records of the year gets no page: a header document
  // alone would be a page without a card.
  if (!any) return true;
  print::PagedBlock card;
  if (!run.headerDocument.empty()) {
    std::optional<std::vector<std::string>> head = detail::printHeader(app, run.headerDocument);
    if (!head) return false;
    card.head = std::move(*head);
  }
  {
    const std::vector<monthly::Item> items = monthly::readItems(*def);
    // Indexes 0 to 11 are the months and 12 is the total.
    std::vector<std::array<std::string, 13>> cells(cols.size());
    std::vector<std::array<double, 13>> num(cols.size());
    for (auto& n : num) n.fill(0);
    for (int m = run.first; m <= run.last; ++m) {
      const auto rec = monthly::readMonth(*values, items, nr, run.year, m);
      if (!rec) continue;
      for (std::size_t k = 0; k < cols.size(); ++k) {
        const monthly::ItemValue v = rec->value(cols[k].key.substr(1));
        const bool minutes = cols[k].format.find(':') != std::string::npos;
        // Decimal hours are rounded per month and then summed, so the total agrees with the
        // printed rows: three months of 100 minutes are 1.67 each and 5.01 in total. For a colon
        // format the minutes are kept as they are.
        const double x = cols[k].key[0] == 'D' ? v.days : minutes ? v.minutes : core::ROUND(v.minutes / 60, 2);
        num[k][static_cast<std::size_t>(m - 1)] = x;
        num[k][12] += x;
      }
    }
    // Values of zero or less stay blank. A filled cell can widen its column, the total included.
    for (std::size_t k = 0; k < cols.size(); ++k)
      for (std::size_t i = 0; i < 13; ++i)
        if (num[k][i] > 0) {
          cells[k][i] = WG_FORMATU(num[k][i], fitFormat(num[k][i], cols[k].format), "");
          cols[k].width = std::max(cols[k].width, width(cells[k][i]));
        }
    const print::FrameChars f = print::FrameChars::of(detail::graphic(app));
    const std::string label = repeat(f.h, kol1);
    auto line = [&](const std::string& left, const std::string& joint, const std::string& end) {
      return cols.empty() ? left + label + end : left + label + joint + yearFrame(cols, f.h, joint, end);
    };
    const std::string between = line(f.tLeft, f.cross, f.tRight);
    card.opening = {line(f.tl, f.tDown, f.tr), f.v + core::padCenterDisplay("Mc", kol1) + yearHeading(cols, f.v)};
    card.rule = between;
    card.foot = line(f.bl, f.tUp, f.br);
    if (!cols.empty()) {
      card.opening.push_back(between);
      // A setting outside 1 to 3 counts as 2. With 2 the month row's flag is set, with 3 the month
      // rows are wrapped in dev_u_on and dev_u_off, and with 1 neither happens.
      const int rozdz = app.num("_p_rozdz") >= 1 && app.num("_p_rozdz") <= 3 ? static_cast<int>(app.num("_p_rozdz")) : 2;
      for (int i = 1; i <= 13; ++i) {
        const bool month = i <= 12;
        std::string s = rozdz == 3 && month ? app.text("dev_u_on") : std::string();
        s += f.v + (month ? core::PADL(RZYMSKIE(i), kol1) : std::string(kol1, ' ')) + f.v;
        for (std::size_t k = 0; k < cols.size(); ++k)
          s += core::padLeftDisplay(cells[k][static_cast<std::size_t>(i - 1)], cols[k].width) + f.v;
        if (rozdz == 3 && month) s += app.text("dev_u_off");
        // the total row is a closing line: it stays on the page of December
        if (month) card.rows.push_back({{s}, rozdz == 2});
        else card.closing.push_back(s);
      }
    }
    card.closing.push_back(card.foot);
    print::printPaged(dev, card);
  }
  dev.DEV_EJECT();
  return true;
}

void DR_G_ROK(context::App& app, YearCardSlot* slot) {
  vars::Store::Frame frame(app.vars);
  dbf::KeepPlace keep(app.ws);
  if (!detail::benefitsDictionary(app)) return;
  YearRun run;
  if (!detail::askPeriod(app, 8, 20, run.year, run.first, run.last)) return;
  run.headerDocument = detail::chooseHeader(app, "B ");
  const auto set = detail::openCardTables(app, false, !core::TRIM(run.headerDocument).empty());
  if (!set) return;
  // Checked only once the tables are open, because yearColumns gives an empty list without them.
  if (yearColumns(app).empty()) {
    app.message(detail::noColumns("rocznej"), 4);
    return;
  }
  detail::WorkingDay day(app, run.year, run.first);
  // GN_ROK prints through this function while the slot is filled. Both lambdas refer to the local
  // run, so neither may be kept after this method returns.
  const detail::ShownInSlot shown(slot, [&] { return printYearCard(app, run); });
  detail::runCards(app, "Roczna ewidencja czasu pracy", [&] { return printYearCard(app, run); });
}

void GN_ROK(const YearCardSlot& slot) {
  // A false result leaves by Break, which abandons the expression being evaluated. With no card
  // open nothing happens.
  if (slot.open && !slot.open()) throw expr::Break(Value());
}

}  // namespace cards
