// Month rows of the monthly-yearly card, the item formulas of a day, the
// value texts and the Roman month labels.
#include <cmath>

#include "calendars/hours.hpp"
#include "cards/year_cards.hpp"
#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/picture.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "monthly/formula.hpp"
#include "print/device.hpp"
#include "context/app.hpp"
#include "year_common.hpp"

namespace cards {

using core::Value;

std::string RZYMSKIE(int month) {
  static const char* const names[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
  return month >= 1 && month <= 12 ? names[month - 1] : std::string();
}

namespace {

// Drops the sign and pads with zeros: 5 in width 2 becomes "05". A longer number is kept whole.
std::string digits(double n, int width) {
  std::string s = core::formatFixed(std::fabs(n), 0);
  return s.size() < static_cast<std::size_t>(width) ? std::string(static_cast<std::size_t>(width) - s.size(), '0') + s : s;
}

// Whole hours right-aligned; more digits than the width are kept.
std::string hoursText(double n, int width) {
  std::string s = core::formatFixed(n, 0);
  return s.size() < static_cast<std::size_t>(width) ? std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s : s;
}

}  // namespace

// With a separator the value is taken as minutes, without one as a plain number for the picture.
// 450 gives "  7:30" under "999:99" and "  7.50" under "999.99", where the minutes become
// hundredths of an hour. A colon takes precedence over a dot.
std::string WG_FORMY(double value, std::string_view format, int minWidth) {
  std::string f(format);
  std::size_t sep = f.find(':');
  const bool colon = sep != std::string::npos;
  if (!colon) sep = f.find('.');
  // Both widths are measured before the format is trimmed, so blanks around it count as places.
  const int before = sep == std::string::npos ? 0 : static_cast<int>(sep);
  const int after = sep == std::string::npos ? static_cast<int>(f.size()) : static_cast<int>(f.size() - sep - 1);
  f = core::ALLTRIM(f);
  if (f.size() < 2) f = core::PADL(f, 2);
  std::string text;
  if (sep == std::string::npos) {
    text = core::TRANSFORM(Value(value), f);
  } else {
    // whole minutes first, so that a formula's 59.6 minutes never print as ":60"
    const double minutes = core::ROUND(value, 0);
    const double h = calendars::IL_GDZ(minutes), m = calendars::IL_MIN(minutes);
    const double part = colon ? m : core::ROUND(std::fabs(m) / 60 * 100, 0);
    text = hoursText(h, before) + (colon ? ":" : ".") + digits(part, after);
  }
  const long width = std::max(static_cast<long>(f.size()), static_cast<long>(minWidth));
  // Pads on the left and does not shorten; a caller with a fixed cell must check the length
  // itself, as monthRow does.
  return static_cast<long>(text.size()) < width ? core::PADL(text, width) : text;
}

// Decides the unit of the whole day grid: minutes when the picture has a separator, otherwise
// hours.
bool RowModel::minutes() const { return pict.find_first_of(":.") != std::string::npos; }

namespace {

// A substituted value: whole minutes, or hours with two decimals.
std::string numberText(double v, bool minutes) {
  // 480 minutes become "480", while 7.5 hours become "7.50"; a fraction of a minute also keeps two
  // decimals.
  const bool whole = v == std::floor(v);
  return core::formatFixed(v, minutes && whole ? 0 : 2);
}

// The formula of column c for one day: every reference Xnn reads the day's
// value of that item's days column, put in brackets. False (and the cell 0
// after an evaluation error) when it fails; the message once per column.
bool dayFormula(context::App& app, RowModel& m, std::vector<std::array<double, 32>>& grid, int day, std::size_t c) {
  const std::string& alg = m.cols[c].formula;
  // insert succeeds just once per three-character code. The set belongs to the row model, so the
  // message is not repeated for later days, months or employees that use the same model.
  auto tell = [&](const std::vector<std::string>& lines) {
    if (m.reported.insert(m.cols[c].key.substr(0, 3)).second) app.message(lines);
  };
  std::string out;
  std::size_t pos = 0;
  // With 480 minutes in column X01T, "X01*2" turns into "(480)*2". The brackets keep a negative
  // value together inside the expression.
  for (std::size_t x = alg.find('X'); x != std::string::npos; x = alg.find('X', pos)) {
    out += alg.substr(pos, x - pos);
    const std::string name = alg.substr(x, 3) + "T";
    std::size_t k = 0;
    while (k < m.cols.size() && m.cols[k].key != name) ++k;
    if (k == m.cols.size()) {
      tell({"Zmienna z algorytmu: \"" + name + "\"", "nie wyste`puje w zestawie danych!"});
      return false;
    }
    out += "(" + numberText(grid[k][static_cast<std::size_t>(day)], m.minutes()) + ")";
    // Limited to the text's length because an X may stand in the last two characters, and substr
    // throws on a start beyond the end.
    pos = std::min(alg.size(), x + 3);
  }
  out = core::ALLTRIM(out + alg.substr(pos));
  const monthly::FormulaResult r =
      monthly::evaluateFormula("(" + out + ")", [](std::string_view) { return std::optional<double>(); });
  grid[c][static_cast<std::size_t>(day)] = r.ok ? r.value : 0;
  if (!r.ok)
    tell({"Bl`e`dnie zdefiniowany algorytm dla danej: \"" + m.cols[c].key + "\".", "Wynikowy algorytm: \"" + out + "\""});
  return r.ok;
}

}  // namespace

// Each day goes through three steps: the register entries are summed per column, the formulas are
// worked out on those sums, and one column is chosen for the cell. Without MAIN or the register
// the row is returned with blank cells.
std::array<std::string, 2> monthRow(context::App& app, RowModel& m, int year, int month) {
  const print::FrameChars f = print::FrameChars::of(m.graphic);
  std::array<std::string, 2> lines{f.v + core::PADL(RZYMSKIE(month), m.kol1) + f.v,
                                   f.v + std::string(static_cast<std::size_t>(m.kol1), ' ') + f.v};
  std::vector<std::array<double, 32>> grid(m.cols.size());
  for (auto& row : grid) row.fill(0);
  dbf::Area* main = app.ws.find("MAIN");
  dbf::Area* reg = app.ws.find(m.registerAlias);
  const std::string blank = std::string(static_cast<std::size_t>(m.lenKomor), ' ') + f.v;
  if (!main || !reg) {
    for (int d = 1; d <= 31; ++d) lines[0] += blank, lines[1] += blank;
    return lines;
  }
  const std::string nr = main->text("nr_prac");
  dbf::KeepPlace keep(app.ws);
  dbf::KeepPlace keepReg(*reg);
  reg->setOrder(1);
  // Employee number, year and month, such as the number followed by "202403". Adding "05" gives
  // the key of 5 March, which equals the number plus DTOS of the date.
  const std::string prefix = nr + core::PADL(std::to_string(year), 4, '0') + core::PADL(std::to_string(month), 2, '0');
  // Declared after keepReg, so the scope is cleared before the register's place is put back.
  detail::OrderScope scope(*reg);
  scope.set(Value(prefix), Value(prefix));
  reg->goTop();
  const bool any = reg->keyCount() > 0;
  const bool minutes = m.minutes();
  for (int d = 1; d <= 31; ++d) {
    const std::size_t day = static_cast<std::size_t>(d);
    // Days past the month's end, such as 30 February, keep blank cells, as does every day when the
    // scope holds no entry.
    if (any && d <= core::daysInMonth(year, month)) {
      const std::string key = prefix + core::PADL(std::to_string(d), 2, '0');
      if (reg->seek(Value(key))) {
        for (; !reg->eof() && reg->text("nr_prac") + core::DTOS(reg->get("data").date()) == key; reg->skip()) {
          const std::string kod = reg->text("kod");
          // l_godz is in minutes. In hours each entry is rounded before it is added, so two
          // entries of 10 minutes give 0.17 + 0.17 = 0.34.
          const double v = minutes ? reg->number("l_godz") : core::ROUND(reg->number("l_godz") / 60, 2);
          // One entry is added to every column with its code, which lets an N and a T column of
          // one item both receive it.
          for (std::size_t c = 0; c < m.cols.size(); ++c)
            if (m.cols[c].kodSl == kod) grid[c][day] += v;
        }
        // The columns are evaluated in order, and a result replaces the column's sum, so a later
        // formula reads it. The first failure skips the remaining formulas of that day.
        for (std::size_t c = 0; c < m.cols.size(); ++c)
          if (!m.cols[c].formula.empty() && !dayFormula(app, m, grid, d, c)) break;
      }
    }
    bool filled = false;
    // The cell shows a single item: the first column with a short name, a positive value and a key
    // ending in N. The column order is therefore the priority.
    for (std::size_t c = 0; c < m.cols.size() && !filled; ++c) {
      const DayColumn& col = m.cols[c];
      if (col.shortName.empty() || grid[c][day] <= 0 || col.key.empty() || col.key.back() != 'N') continue;
      lines[0] += core::padCenterDisplay(col.shortName, m.lenKomor) + f.v;
      // a value wider than the cell is not cut short: stars
      const std::string t = WG_FORMY(grid[c][day], m.pict);
      lines[1] += (static_cast<int>(t.size()) > m.lenKomor ? std::string(static_cast<std::size_t>(m.lenKomor), '*') : t) + f.v;
      filled = true;
    }
    if (!filled) lines[0] += blank, lines[1] += blank;
  }
  return lines;
}

// Counts the register's keys month by month and stops at the first month that has one. Each pass
// replaces the scope of the one before, and the last is cleared on leaving.
bool hasEntries(context::App& app, const std::string& registerAlias, int year, int first, int last) {
  dbf::Area* main = app.ws.find("MAIN");
  dbf::Area* reg = app.ws.find(registerAlias);
  if (!main || !reg || main->eof()) return false;
  dbf::KeepPlace keep(app.ws);
  dbf::KeepPlace keepReg(*reg);
  reg->setOrder(1);
  detail::OrderScope scope(*reg);
  const std::string nr = main->text("nr_prac");
  for (int mm = first; mm <= last; ++mm) {
    const std::string prefix = nr + core::PADL(std::to_string(year), 4, '0') + core::PADL(std::to_string(mm), 2, '0');
    scope.set(Value(prefix), Value(prefix));
    if (reg->keyCount() > 0) return true;
  }
  return false;
}

}  // namespace cards
