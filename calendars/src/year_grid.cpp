/*
 * Runs the full-screen editor of a calendar template's year: twelve month rows by 37 weekday
 * columns, where days are marked working or free and nominal hours are totalled. EDYCJA_WZ first
 * puts back an edit that was cut short, then loads the statuses into a YearGrid, whose pointer to
 * the pending MonthRows is shared by the keys' actions. Changes stay in memory until leaveGrid
 * writes or drops them. ZAWART_KOL also records which day each cell holds, and ZM_STATUSU depends
 * on that. registerGridFunctions offers the same steps by name, reaching the open grid or hours
 * editor through slots in the app.
 */
#include "calendars/year_grid.hpp"

#include <algorithm>
#include <cerrno>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "calendars/day_hours.hpp"
#include "calendars/hours.hpp"
#include "calendars/options.hpp"
#include "calendars/statuses.hpp"
#include "calendars/templates.hpp"
#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/holidays.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/picture.hpp"
#include "core/strings.hpp"
#include "dbf/group.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "month_rows.hpp"
#include "context/app.hpp"
#include "suite/company.hpp"
#include "suite/dictionaries.hpp"
#include "suite/earlier_file.hpp"
#include "suite/record_lock.hpp"
#include "suite/runtime.hpp"
#include "suite/services.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/period.hpp"
#include "ui/pick_list.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"

namespace calendars {

namespace key = term::key;
using core::Value;

namespace {

// Both tables run Monday to Sunday and share one index: DAJ_NAZWE_DNIA finds a heading in the
// first and answers from the second, and the grid's columns take their headings by (k - 1) % 7.
// Reordering one means reordering the other.
constexpr const char* kWeekdays[7] = {"Pn", "Wt", "S`r", "Cz", "Pt", "Sb", "Nd"};
constexpr const char* kWeekdayNames[7] = {"Poniedzial`ek", "Wtorek", "S`roda", "Czwartek",
                                          "Pia`tek",       "Sobota", "Niedziela"};

// Screen places of the grid.
constexpr int kHeadTop = 1, kGridTop = 5, kGridBottom = 20, kPanelRow = 21;
// Columns of the labels in the header box. showMonthFigures places its values by fixed offsets
// from these, so a longer label needs a larger offset there.
constexpr int kRokCol = 44, kGodzCol = 54, kDniCol = 68;

// Monday 1 .. Sunday 7.
int weekday(int y, int m, int d) {
  // Monday comes as 2 and gives 1, Saturday comes as 7 and gives 6, and Sunday's 1 is turned into
  // 7 so that the week ends with it.
  const int dow = core::DOW(core::makeDate(y, m, d));  // 1 = Sunday
  return dow == 1 ? 7 : dow - 1;
}

std::string monthName(const context::App& app, int m) {
  return ui::monthName(app.vars, m).value_or("");
}

// The month as the month column shows it, 11 wide; a Polish letter counts as one position.
std::string monthCell(const context::App& app, int m) {
  const std::string name = monthName(app, m);
  // An empty name is tested first because size() - 1 on an unsigned zero would ask for an enormous
  // string. The picture then raises the first letter and lets the others through.
  const std::string picture = "!" + std::string(name.empty() ? 0 : name.size() - 1, 'X');
  return suite::ROWNAJ_L(core::TRANSFORM(Value(name), picture), 11);
}

std::string dictText(suite::Runtime& rt, std::string_view code, bool word, bool name) {
  return core::ALLTRIM(suite::Dictionaries(rt).DAJ_SL_KAL(code, word, name));
}

// Removes a template that was never saved, with its month rows of both
// positions, as one group; false after the message when it cannot be done
// (the template stays whole).
bool removeTemplate(context::App& app, dbf::Area& wz, MonthRows& rows) {
  // The record number is taken before the month rows are touched, so the removal and the release
  // below name this record even if the area's position changes meanwhile.
  const std::uint32_t rec = wz.recno();
  for (int p = MonthRows::kBasic; p <= MonthRows::kExtra; ++p)
    for (int m = 1; m <= 12; ++m) rows.drop(static_cast<MonthRows::Position>(p), m);
  try {
    // The template's removal is handed in as a step of the rows' own write, which is what makes
    // the dropped rows and the template one group.
    if (rows.write(true, [&](dbf::GroupSteps& g) { g.remove(wz, rec); }) == MonthRows::Written::InUse) {
      app.message(suite::kRecordInUse, 3);
      return false;
    }
    // By now the group is written. A failure reported here concerns what came after it, so it is
    // added to the message and the result stays true.
    if (!rows.failedAfter().empty())
      app.message(std::vector<std::string>{"Wzorzec zostal` usunie`ty.", rows.failedAfter()}, 5);
  } catch (const core::Error& e) {
    app.message({core::errorText(e), "Wzorzec nie zostal` usunie`ty."}, 5);
    return false;
  }
  wz.release(rec);
  return true;
}

// Writes the grid's statuses into the template with its month rows, as one
// group; false after the message when they are not written (none of them).
bool saveGrid(context::App& app, dbf::Area& wz, const YearGrid& grid) {
  try {
    // The twelve fields are filled inside the callback, so the template's statuses go out in the
    // same group as the changed month rows and cannot be stored without them.
    const MonthRows::Written w = grid.rows->write(true, [&](dbf::GroupSteps& g) {
      for (int m = 1; m <= 12; ++m)
        wz.put("mies_" + std::to_string(m), Value(grid.zaw_pola[static_cast<std::size_t>(m - 1)]));
      g.save(wz);
    });
    if (w == MonthRows::Written::Done) {
      tellMade(app, kTemplateSaved, grid.rows->failedAfter());
      return true;
    }
    app.message(suite::kRecordInUse, 3);
  } catch (const core::Error& e) {
    // Values already put into the template's fields are dropped here, so a later write of this
    // record does not carry a half-finished save. The YearGrid itself keeps the changes, and the
    // operator can try again.
    wz.discard();
    app.message({core::errorText(e), "Wzorzec nie zostal` zapisany."}, 5);
  }
  return false;
}

// A grid that an earlier version of the system left cut short kept the
// template as it found it in "wz_<year>_<number>.ary" and put it back at the
// next open: that is done once more, as one group, before the grid opens.
// False after the message when it cannot be done now (the grid does not
// open, and the next open tries again).
std::string cutShortFile(context::App& app, int rok, const std::string& nr) {
  // The number is trimmed for the name: year 2024 and number " 12 " give "wz_2024_12.ary". The
  // check of the contents in undoCutShort compares the untrimmed number.
  return core::resolvePath(app.pathKadr(), "wz_" + std::to_string(rok) + "_" + core::ALLTRIM(nr) + ".ary").string();
}

// True means the grid may open: there was no file, another station holds it, it belongs to another
// record, or it was put back. False is returned only after a message, when the write found a
// record in use or something threw.
bool undoCutShort(context::App& app, suite::Runtime& rt, dbf::Area& wz, int rok, const std::string& nr) {
  const std::string path = cutShortFile(app, rok, nr);
  try {
    if (!core::pathExists(path)) return true;
    // taken aside before it is put back, so that it is never put back twice
    suite::EarlierFile file(path);
    if (!file) return true;  // another station's
    const Value j = file.array();
    const core::Array& a = *j.arr();
    // {year, number, template record, {mies_1..}, {{row values}..} for each position}
    const bool ours = file.parse(
        [&] { return a.size() == 6 && a.at(0).num() == rok && a.at(1).str() == nr && a.at(2).num() == wz.recno(); });
    if (!ours) {
      // another template's, or another record's: the rule drops it
      file.applied();
      return true;
    }
    // These rows are local to the restore and are written before EDYCJA_WZ makes its own
    // MonthRows, which therefore start from the restored values.
    MonthRows rows(rt, rok, nr);
    std::vector<Value> statuses;
    file.parse([&] {
      for (int p = MonthRows::kBasic; p <= MonthRows::kExtra; ++p) {
        const auto pos = static_cast<MonthRows::Position>(p);
        dbf::Area* t = rt.workspace().find(p == MonthRows::kBasic ? "WZ_GODZ" : "WZ_GODZ2");
        for (int m = 1; m <= 12; ++m) {
          if (!t || !rows.has(pos, m)) continue;  // a row never made needs nothing
          // Elements from 4 on hold the row images by position, and inside them January is at
          // index 0, hence m - 1.
          const core::Array& image = *a.at(static_cast<std::size_t>(4 + p)).arr()->at(static_cast<std::size_t>(m - 1)).arr();
          // An empty image stands for a row that did not exist when the copy was made, so the row
          // that exists now is dropped to get back to that state.
          if (image.empty()) rows.drop(pos, m);
          // Fields count from 1 and the image from 0. Stopping at the shorter of the two lets an
          // image with fewer or more values than the table has fields be put back as far as both
          // reach.
          for (int f = 1; f <= t->fieldCount() && f <= static_cast<int>(image.size()); ++f)
            rows.put(pos, m, t->field(f).name, image[static_cast<std::size_t>(f - 1)]);
        }
      }
      const core::Array& kept = *a.at(3).arr();
      // Copied out so that the statuses are at hand in the write below, after this parsing step
      // has ended.
      statuses.assign(kept.begin(), kept.end());
    });
    if (rows.write(true, [&](dbf::GroupSteps& g) {
          for (int m = 1; m <= 12 && m <= static_cast<int>(statuses.size()); ++m)
            if (!statuses[static_cast<std::size_t>(m - 1)].isNil())
              wz.put("mies_" + std::to_string(m), statuses[static_cast<std::size_t>(m - 1)]);
          g.save(wz);
        }) == MonthRows::Written::InUse) {
      app.message(suite::kRecordInUse, 3);
      return false;
    }
    // Marked as applied only once the group is written. The return above for a record in use skips
    // this.
    file.applied();
    if (rows.failedAfter().empty()) app.message("Przywro`cono wzorzec sprzed przerwanej edycji.", 5);
    else app.message(std::vector<std::string>{"Przywro`cono wzorzec sprzed przerwanej edycji.", rows.failedAfter()}, 5);
  } catch (const std::exception& e) {
    wz.discard();
    app.message({"Nie mox`na przywro`cic` wzorca sprzed przerwanej edycji !", core::errorText(e)}, 5);
    return false;
  }
  return true;
}

// A day set free has no nominal hours: its minutes in both positions go.
void clearDayHours(MonthRows& rows, int month, int day) {
  const std::string f = "dzien_" + std::to_string(day);
  for (int p = MonthRows::kBasic; p <= MonthRows::kExtra; ++p) {
    const auto pos = static_cast<MonthRows::Position>(p);
    const Value v = rows.get(pos, month, f);
    // A day without minutes is passed over, so marking it free puts no change into the month row.
    // Otherwise both the minutes and the day's three-character code are cleared, since a code
    // without hours would have no meaning.
    if (!v.isNumber() || v.num() == 0) continue;
    rows.put(pos, month, f, Value(0));
    rows.put(pos, month, "kod_" + std::to_string(day), Value("   "));
  }
}

// Draws the box and hands back its window handle; closing it is the caller's part. The right edge
// mirrors the left one: column 20 gives a box from 20 to 59.
int MY_KOM(ui::Ui& ui, int row, int col) {
  const int h = ui::ROZWIN_(ui, ui::kStyleFrame, row, col, row + 2, 79 - col, "", ui::kSetWarning);
  ui.say(row + 1, col + 2, "Prosze` czekac`... Trwa wczytywanie danych.", ui.color(ui::kSetWarning, 1));
  // Sent to the console at once, because the box is meant to be seen during work that does not
  // wait for a key.
  ui.console().refresh();
  return h;
}

// Labels and values are drawn separately: both when the grid opens, later only the values as the
// cursor moves. The parameter col counts the browse's columns, where 1 is the month, so the day
// cell is col - 1. With the cursor on the month column the day's fields are left as they were.
void OKNO_DOLNE(context::App& app, YearGrid& grid, ui::Browse& browse, bool labels, bool values, int col) {
  ui::Ui& ui = app.ui;
  term::Screen& s = ui.screen();
  const int cr = s.cursorRow(), cc = s.cursorCol();
  const term::Attr norm = ui.color(ui::kSetDialog, 1), hi = ui.color(ui::kSetDialog, 2);
  const int r1 = kPanelRow, r2 = kPanelRow + 1;
  if (labels) {
    ui.say(r1, 2, "Miesia`c:", norm);
    ui.say(r1, 25, "Nazwa s`wie`ta:", norm);
    ui.say(r2, 2, "Dzien`:", norm);
    ui.say(r2, 15, "Dzien` tygodnia:", norm);
    ui.say(r2, 47, "Status dnia:", norm);
  }
  if (values) {
    ui.say(r1, 12, monthCell(app, grid.wiersz_tab), hi);
    showMonthFigures(app, grid);
    if (col > 1 && col <= browse.colCount()) {
      std::string t = ZAWART_KOL(grid, col - 1);
      // A filler cell is cut to two blanks, so the day number below comes out empty and the other
      // fields take their blank branch. Each branch pads to a fixed width to wipe the longer text
      // that may stand there.
      if (t == kFiller) t = "  ";
      const bool blank = core::ALLTRIM(t).empty();
      const std::string day = t.substr(0, 2);
      ui.say(r2, 10, day, hi);
      const Value hol = blank ? Value(std::string(38, ' '))
                              : core::DAJ_SWIETA(static_cast<int>(core::VAL(day).v), grid.wiersz_tab, grid.rok, true);
      ui.say(r1, 40, core::textOr(hol, std::string(38, ' ')), hi);
      ui.say(r2, 32, blank ? std::string(12, ' ') : DAJ_NAZWE_DNIA(browse.column(col).heading), hi);
      // The last character of the cell is the status as shown, which is the form DAJ_ST_DNIA
      // expects.
      ui.say(r2, 60, blank ? std::string(13, ' ') : DAJ_ST_DNIA(t.substr(t.size() - 1)), hi);
    }
  }
  s.setCursor(cr, cc);
}

}  // namespace

// Turns stored statuses into the shown ones: '1' becomes the free-day mark and '0' a blank, while
// any other character passes unchanged. "0110" is shown as a blank, two marks and a blank.
std::string displayStatuses(std::string_view zaw) {
  std::string s(zaw);
  for (char& c : s)
    if (c == '1') c = kFreeDay;
  for (char& c : s)
    if (c == '0') c = ' ';
  return s;
}

// Keeps the two forms of a month in step: zaw_pola is what gets saved, tab_pola what is drawn.
// Status changes should go through here. The month must be 1 to 12, as it is not checked.
void setMonthStatuses(YearGrid& grid, int month, std::string zaw) {
  const auto i = static_cast<std::size_t>(month - 1);
  // Must come before the next line, which moves the text away.
  grid.tab_pola[i] = displayStatuses(zaw);
  grid.zaw_pola[i] = std::move(zaw);
}

// Cuts the setting into pieces of three characters. A piece the text is too short for is left
// empty: "ABC" fills symb1 only.
void splitKinds(std::string_view obd, YearGrid& grid) {
  grid.symb1 = obd.size() > 2 ? std::string(obd.substr(0, 3)) : std::string();
  grid.symb2 = obd.size() > 5 ? std::string(obd.substr(3, 3)) : std::string();
  grid.symb3 = obd.size() > 7 ? std::string(obd.substr(6, 3)) : std::string();
}

// Builds cell k of the current month. With w the weekday of the 1st, day d stands in cell w + d -
// 1, so a month starting on Wednesday (3) has day 1 in cell 3 and day 31 in cell 33. The latest
// possible cell is 7 + 31 - 1 = 37, hence 37 columns. Cells outside the month give the filler.
std::string ZAWART_KOL(YearGrid& grid, int k) {
  const int m = std::clamp(grid.wiersz_tab, 1, 12);
  const int w = weekday(grid.rok, m, 1);
  if (k < w || k <= 0 || k > 37) return kFiller;
  const int d = k - w + 1;
  if (d > core::daysInMonth(grid.rok, m)) return kFiller;
  const std::string& pola = grid.tab_pola[static_cast<std::size_t>(m - 1)];
  // A status text shorter than the month is allowed: days beyond its end show a blank, which reads
  // as a working day.
  const char st = static_cast<std::size_t>(d) <= pola.size() ? pola[static_cast<std::size_t>(d - 1)] : ' ';
  // Drawing has this side effect on purpose: ZM_STATUSU finds the day behind a column in this
  // table, so a cell must have been asked for before its status can be changed.
  grid.dzien_kol[static_cast<std::size_t>(m - 1)][static_cast<std::size_t>(k)] = d;
  // Two digits, the line character, two blanks and the status make six characters, the width of a
  // day column. The panel relies on the day being first and the status last.
  return core::STR(d, 2) + "\xb3  " + std::string(1, st);
}

std::string DAJ_NAZWE_DNIA(std::string_view heading) {
  // The grid's headings are centred in six positions, so the blanks are stripped before comparing.
  // An unknown heading gives twelve blanks.
  const std::string h = core::ALLTRIM(heading);
  for (int i = 0; i < 7; ++i)
    if (h == kWeekdays[i]) return suite::ROWNAJ_L(kWeekdayNames[i], 12);
  return std::string(12, ' ');
}

// Works on the shown form, where a working day is a blank and not '0'. All answers are 13 wide so
// that one overwrites another fully, and an unknown status gives blanks.
std::string DAJ_ST_DNIA(std::string_view ch) {
  if (ch == std::string(1, kFreeDay)) return ">> Wolny <<  ";
  if (ch == " ") return ">> Roboczy <<";
  return std::string(13, ' ');
}

// Writes the twelve statuses alone and commits at once, without the group and the month rows that
// saveGrid uses. Without a current template it does nothing.
void ZAPISZ_STAT(suite::Runtime& rt, const YearGrid& grid) {
  dbf::Area* wz = rt.workspace().find("WZORCE");
  if (!wz || wz->eof()) return;
  for (int m = 1; m <= 12; ++m) wz->put("mies_" + std::to_string(m), Value(grid.zaw_pola[static_cast<std::size_t>(m - 1)]));
  wz->commit();
}

void showMonthFigures(context::App& app, const YearGrid& grid) {
  // Until gridHeader has drawn its box there is no place for the figures, so calls made earlier,
  // or with a grid that has no header, draw nothing.
  if (!grid.headerShown) return;
  ui::Ui& ui = app.ui;
  const term::Attr hi = ui.color(ui::kSetDialog, 2);
  const auto i = static_cast<std::size_t>(std::clamp(grid.wiersz_tab, 1, 12) - 1);
  const double min = grid.tab_nomin[i];
  const int row = kHeadTop + 1, v = kGodzCol + 7;
  // The nominal time is held in minutes and shown here as decimal hours: 9630 gives 160.50. The
  // line below it shows the same minutes as hours and minutes, with the sign taken off the minutes
  // part.
  ui.say(row, v, core::STR(core::ROUND(min / 60, 2), 6, 2), hi);
  ui.say(row, kDniCol + 5, core::STR(grid.dni_nomin[i], 2), hi);
  ui.say(row + 1, v, core::STR(IL_GDZ(min), 3) + ":" + core::PADL(std::to_string(static_cast<long>(std::abs(IL_MIN(min)))), 2, '0'), hi);
}

// Asks for a status and gives it to the day in column k of the current month, or with whole set to
// that column in all twelve months. Returns whether something was picked; the caller then redraws.
// Changes go to the grid and its month rows in memory, unless the grid came without rows.
bool ZM_STATUSU(context::App& app, suite::Runtime& rt, YearGrid& grid, int k, bool whole) {
  ui::Ui& ui = app.ui;
  term::Screen& s = ui.screen();
  const int cr = s.cursorRow(), cc = s.cursorCol();
  const Value setting = app.get("wz_stat");
  const StatusList list = ZCZYT_STAT(core::textOr(setting));
  const int m = std::clamp(grid.wiersz_tab, 1, 12);
  // Needed for the title only; the loop below looks the day up again for each month.
  const int d = k >= 0 && k <= 37 ? grid.dzien_kol[static_cast<std::size_t>(m - 1)][static_cast<std::size_t>(k)] : 0;
  int longest = 0;
  for (const auto& n : list.names) longest = std::max(longest, ui::shownWidth(n));
  const std::string title =
      whole ? std::string("Wybierz")
            : "[" + core::PADL(std::to_string(d), 2, '0') + "." + core::PADL(std::to_string(m), 2, '0') + "]";
  const int width = std::max(longest, ui::shownWidth(title)) + 2;
  const int count = static_cast<int>(list.names.size());
  int top = cr, left = cc;
  // The list opens at the cursor and is pushed back when it would leave the screen. With width 20
  // at column 65 the right edge would be 86, so left becomes 58 and the edge 79. Rows are treated
  // the same way against 23.
  if (left + width + 1 > 79) left = 79 - width - 1;
  if (top + count + 1 > 23) top = 23 - count - 1;
  const int pick = ui::pickText(ui, title, list.names, top, left, width);
  dbf::Area* wz = rt.workspace().find("WZORCE");
  const std::string nr = wz && !wz->eof() ? wz->get("nr_wz").str() : std::string();
  // outside a grid the choice holds the month rows itself and writes them at its end
  std::optional<MonthRows> own;
  if (!grid.rows && !nr.empty()) own.emplace(rt, grid.rok, nr);
  // Puts the grid's earlier rows pointer back on every way out, exceptions included. It is
  // declared after own and so destroyed before it, which keeps the grid from pointing at rows that
  // are gone.
  struct Held {
    YearGrid& g;
    MonthRows* before;
    ~Held() { g.rows = before; }
  } held{grid, grid.rows};
  if (own) grid.rows = &*own;
  if (pick > 0) {
    const std::string code = list.codes[static_cast<std::size_t>(pick - 1)];
    const int from = whole ? 1 : m, to = whole ? 12 : m;
    for (int mm = from; mm <= to; ++mm) {
      // The same column holds different days in different months: column 10 is the 10th in a month
      // starting on Monday and the 7th in one starting on Thursday. Where the table has no day for
      // it, the month is skipped.
      const int day = k >= 0 && k <= 37 ? grid.dzien_kol[static_cast<std::size_t>(mm - 1)][static_cast<std::size_t>(k)] : 0;
      if (day <= 0) continue;
      std::string zaw = grid.zaw_pola[static_cast<std::size_t>(mm - 1)];
      // The text is stretched with blanks up to the day, so the write below stays inside it: day
      // 10 in a text of four characters makes it ten long.
      if (zaw.size() < static_cast<std::size_t>(day)) zaw.resize(static_cast<std::size_t>(day), ' ');
      zaw[static_cast<std::size_t>(day - 1)] = code.empty() ? ' ' : code[0];
      setMonthStatuses(grid, mm, std::move(zaw));
      if (!code.empty() && code[0] == '1' && grid.rows) clearDayHours(*grid.rows, mm, day);
    }
    // Hours may have been cleared, so the nominal totals are worked out anew, in the same order as
    // when the grid opens. This needs a current template.
    if (!nr.empty()) {
      WYP_NOMIN2(rt, grid);
      WYP_NOMIN(rt, grid);
    }
  }
  DNI_NOM(rt, grid);
  // The choice's own rows are written last, after the recalculations above, so whatever those put
  // into the rows goes out too. Rows lent by an open grid are left for its save.
  if (own && own->write(true) == MonthRows::Written::InUse) app.message(suite::kRecordInUse, 3);
  showMonthFigures(app, grid);
  s.setCursor(cr, cc);
  return pick > 0;
}

namespace {

// The grid's open state for its steps called by name until the grid is left.
struct OpenGrid final : OpenYearGrid {
  context::App& app;
  suite::Runtime& rt;
  YearGrid& grid;
  ui::Browse& browse;
  YearGridSlot& slot;
  OpenYearGrid* before;
  OpenGrid(context::App& a, suite::Runtime& r, YearGrid& yearGrid, ui::Browse& br)
      : app(a), rt(r), grid(yearGrid), browse(br), slot(a.slot<YearGridSlot>()), before(slot.open) {
    slot.open = this;
  }
  ~OpenGrid() override { slot.open = before; }
  std::string cell(int k) override { return ZAWART_KOL(grid, k); }
  bool chooseStatus(int k, bool whole) override {
    const bool chosen = ZM_STATUSU(app, rt, grid, k, whole);
    // A change to the whole column touches every month's row, a single day just the current one.
    if (chosen) whole ? browse.refreshAll() : browse.refreshCurrent();
    return chosen;
  }
  void panel(bool labels, bool values, int col) override { OKNO_DOLNE(app, grid, browse, labels, values, col); }
  // Returns false for a key it does not handle, leaving the current row alone. Key 0 redraws
  // everything without moving.
  bool verticalKey(int k) override {
    switch (k) {
      case key::Down: browse.down(); break;
      case key::Up: browse.up(); break;
      case key::PgDn: browse.pageDown(); break;
      case key::PgUp: browse.pageUp(); break;
      case key::CtrlPgDn: browse.goBottom(); break;
      case key::CtrlPgUp: browse.goTop(); break;
      case 0: browse.refreshAll(); break;
      default: return false;
    }
    // The position in the browse serves directly as the month number, which holds because all
    // twelve months fit on the screen without scrolling.
    grid.wiersz_tab = browse.rowPos();
    return true;
  }
  bool editMonth(int month) override {
    const bool redraw = ED_NOMIN(app, rt, grid, month);
    if (redraw) browse.refreshCurrent();
    return redraw;
  }
  void monthStatuses(int month) override { ZM_ST_MIES(rt, grid, month); }
};

// The header box: the template's word and year and the month's figures.
void gridHeader(ui::Screen& screen, context::App& app, suite::Runtime& rt, dbf::Area& wz, YearGrid& grid) {
  ui::Ui& ui = app.ui;
  screen.openWindow(ui::kStyleFrame, kHeadTop, 1, kHeadTop + 3, 78, "", ui::kSetDialog);
  const term::Attr norm = ui.color(ui::kSetDialog, 1), hi = ui.color(ui::kSetDialog, 2);
  const int row = kHeadTop + 1;
  const std::string dict = dictText(rt, app.text("wz_sl"), false, true) + ":";
  const int after = ui.say(row, 3, dict, norm);
  ui.say(row, kRokCol, "Rok:", norm);
  ui.say(row, kGodzCol, "Godz.:", norm);
  ui.say(row, kDniCol, "Dni:", norm);
  ui.say(row + 1, kGodzCol, "Godz.: ", norm);
  // The word starts after the label, whose length comes from the dictionary, and is limited at the
  // column before the year's label.
  ui.say(row, after + 1, wordName(app, wz.get("sl_kal").str()), hi, kRokCol - 2);
  ui.say(row, kRokCol + 5, core::STR(grid.rok, 4), hi);
  // Has to be set before the call below, which otherwise returns without drawing.
  grid.headerShown = true;
  showMonthFigures(app, grid);
}

// Esc or Ctrl+W: Ctrl+W saves the year; Esc asks whether to save, and a
// template never saved is kept or removed as the operator answers. Nothing
// but the save (or the removal) writes: the grid's changes not saved are
// given up (the hours its editor saved stay). False when the save or the
// removal was not written (told): the grid stays open with its changes.
bool leaveGrid(context::App& app, suite::Runtime& rt, dbf::Area& wz, YearGrid& grid, int k) {
  rt.workspace().select(wz.number());
  bool left = true;
  if (k == key::CtrlW) {
    left = saveGrid(app, wz, grid);
  } else if (!core::ALLTRIM(wz.get("mies_1").str()).empty()) {
    if (ui::DECYZJA(app.ui, true, "Czy zapisac` zmiany ?")) left = saveGrid(app, wz, grid);
  } else if (ui::DECYZJA(app.ui, true, "Czy zapisac` wzorzec?", 0, 0,
                         {"Dane nie zostal`y zapisane", "wzorzec zostanie usunie`ty"})) {
    left = saveGrid(app, wz, grid);
  } else {
    left = removeTemplate(app, wz, *grid.rows);
  }
  rt.workspace().select(wz.number());
  return left;
}

// The grid's keys: Home, End and Enter on a filler cell go to the first or
// last day, so the column keys are the grid's own.
void declareGridKeys(ui::Screen& screen, context::App& app, suite::Runtime& rt, dbf::Area& wz, YearGrid& grid,
                     ui::Browse& browse) {
  // The test looks at the month in grid.wiersz_tab, so the row must be brought up to date first;
  // act does that for each action.
  auto filler = [&grid](int col) { return ZAWART_KOL(grid, col - 1) == kFiller; };
  // Column 1 asks for cell 0, which counts as filler, so the loop also steps off the month column.
  // The bounds here and in toLastDay end the loops at the grid's edge.
  auto toFirstDay = [&browse, filler] {
    DOPOCZATKU(browse);
    while (browse.colPos() < browse.colCount() && filler(browse.colPos())) browse.colRight();
  };
  auto toLastDay = [&browse, filler] {
    DOKONCA(browse);
    while (browse.colPos() > 1 && filler(browse.colPos())) browse.colLeft();
  };
  // Each action works on the month of the current row.
  auto act = [&grid, &browse](std::function<void(int)> fn) {
    return [&grid, &browse, fn](int k) {
      grid.wiersz_tab = browse.rowPos();
      fn(k);
      return ui::Next::Go;
    };
  };
  screen.keys()
      .add({key::Enter}, "Enter", "Edycja pozycji", act([&, filler, toFirstDay, toLastDay](int) {
             const int col = browse.colPos();
             // Column 17 needs no branch: it is cell 16, which holds a day from the 10th to the
             // 16th whatever weekday the month starts on. The month column counts as filler, so
             // Enter there goes to the first day.
             if (filler(col) && col < 17) toFirstDay();
             else if (filler(col) && col > 17) toLastDay();
             else if (col > 1 && ZM_STATUSU(app, rt, grid, col - 1, false)) browse.refreshCurrent();
           }))
      .add({key::F4}, "F4", "Nominalne godziny", act([&](int) {
             if (ED_NOMIN(app, rt, grid, browse.rowPos())) browse.refreshCurrent();
           }))
      .add({key::F6}, "F6", "Edycja kolumny", act([&](int) {
             if (browse.colPos() > 1 && ZM_STATUSU(app, rt, grid, browse.colPos() - 1, true)) browse.refreshAll();
           }))
      .quiet({key::Left}, act([&browse](int) { WLEWO(browse); }))
      .quiet({key::Right}, act([&browse](int) { WPRAWO(browse); }))
      .quiet({key::CtrlLeft}, act([&browse](int) { CTRLWLEWO(browse); }))
      .quiet({key::CtrlRight}, act([&browse](int) { CTRLWPRAWO(browse); }))
      .quiet({key::Home, key::AltHome}, act([toFirstDay](int) { toFirstDay(); }))
      .quiet({key::End, key::AltEnd}, act([toLastDay](int) { toLastDay(); }))
      .exit({key::Esc, key::CtrlW}, "Esc/Ctrl_W", "Koniec", [&](int k) {
        grid.wiersz_tab = browse.rowPos();
        // Go keeps the grid running when the save or removal was not written, so nothing marked so
        // far is lost.
        return leaveGrid(app, rt, wz, grid, k) ? ui::Next::Stop : ui::Next::Go;
      });
}

}  // namespace

void EDYCJA_WZ(context::App& app, suite::Runtime& rt, bool isNew) {
  dbf::Workspace& ws = rt.workspace();
  dbf::Area* found = ws.find("WZORCE");
  if (!found || found->eof()) return;
  dbf::Area& wz = *found;
  ui::Ui& ui = app.ui;

  YearGrid grid;
  grid.rok = static_cast<int>(wz.get("rok").num());
  const std::string nr = wz.get("nr_wz").str();
  // Done before anything is read from the template or its month rows, since a restore rewrites
  // both.
  if (!undoCutShort(app, rt, wz, grid.rok, nr)) return;
  ws.select(wz.number());
  // the grid changes these until its save writes them; the hours editor
  // writes its own save at once and leaves it here as stored
  MonthRows rows(rt, grid.rok, nr);
  grid.rows = &rows;
  splitKinds(app.text("symbol_obd"), grid);
  // The totals come before the header, which shows them as soon as it is drawn.
  WYP_NOMIN2(rt, grid);
  WYP_NOMIN(rt, grid);

  {
    ui::Screen screen(ui);
    screen.openWindow(ui::kStyleTitled, 0, 0, 23, 79, "Edycja kalendarza: " + core::ALLTRIM(wz.get("nazwa_wz").str()),
                      ui::kSetDialog);
    gridHeader(screen, app, rt, wz, grid);
    // A template just made, or one whose first month is blank, starts from the statuses
    // core::DAJ_ZAW gives for the year. These are not stored until the grid is saved.
    const bool fresh = isNew || core::ALLTRIM(wz.get("mies_1").str()).empty();
    for (int m = 1; m <= 12; ++m)
      setMonthStatuses(grid, m,
                       fresh ? core::DAJ_ZAW(m, grid.rok) : suite::ROWNAJ_L(wz.get("mies_" + std::to_string(m)).str(), 31));
    // Waits for the statuses above. The header was drawn before this, so its day count is shown
    // anew by the panel's first drawing below.
    DNI_NOM(rt, grid);

    screen.openWindow(ui::kStyleFrame, kGridTop, 1, kGridBottom, 78, "", ui::kSetPane);
    screen.useColours(ui::kSetPane);
    // Rows 6 to 19 hold the heading, its separator and twelve months. Making the window lower
    // would cause scrolling, and the code that takes rowPos() as the month would then be wrong.
    ui::Browse browse(ui, kGridTop + 1, 2, kGridBottom - 1, 77);
    // The browse moves through twelve elements using grid.wiersz_tab as its index, so while a row
    // is drawn the cell blocks below find its month there.
    ui::attachArray(browse, [] { return std::size_t{12}; }, grid.wiersz_tab);
    browse.colSep = "\xba";
    browse.headSep = "\xc4\xc4";
    browse.addColumn({" Miesia`c", [&app, &grid] { return Value(" " + monthCell(app, grid.wiersz_tab)); }, 12, {}, {}, {}, {}});
    // Day cell k becomes browse column k + 1, because the month column comes first; the actions
    // subtract 1 to get back.
    for (int k = 1; k <= 37; ++k)
      browse.addColumn({suite::CENTR(kWeekdays[(k - 1) % 7], 6), [&grid, k] { return Value(ZAWART_KOL(grid, k)); }, 6, {}, {}, {}, {}});
    browse.freeze = 1;
    browse.setColPos(1);
    OKNO_DOLNE(app, grid, browse, true, true, browse.colPos());
    OpenGrid open(app, rt, grid, browse);
    declareGridKeys(screen, app, rt, wz, grid, browse);
    screen.columnKeys = false;

    // the wait box shows until the grid is first drawn; the console's close
    // key leaves at once: nothing is asked, saved or removed
    std::optional<ui::ScopedWindow> wait;
    int last = 0;
    bool firstPass = true;
    screen.prepare = [&] {
      // Made once only, as the wait box already exists on later calls before the first idle pass.
      if (firstPass && !wait) wait.emplace(ui, MY_KOM(ui, 10, 20));
      return ui::Next::Go;
    };
    screen.idle = [&] {
      // Drawing the rows moves the index through the months, so it is set back to the cursor's row
      // before the panel reads it.
      grid.wiersz_tab = browse.rowPos();
      if (firstPass) {
        // the wait box restores what lay under it: draw the grid again over that
        wait.reset();
        firstPass = false;
        browse.refreshAll();
        // The browse draws in steps and reports true when finished; here it is drawn to the end at
        // once, since the marks go over a complete picture.
        while (!browse.stabilize()) {
        }
        browse.drawMarks();
      }
      // The panel is refreshed only after keys that move the cursor or change a status. Before the
      // first key last is 0, and the panel drawn at opening stands.
      switch (last) {
        case key::Left: case key::Right: case key::CtrlLeft: case key::CtrlRight: case key::Home: case key::End:
        case key::Down: case key::Up: case key::PgUp: case key::PgDn: case key::CtrlPgUp: case key::CtrlPgDn:
        case key::AltHome: case key::AltEnd: case key::Enter: case key::F6:
          OKNO_DOLNE(app, grid, browse, false, true, browse.colPos());
          break;
        default: break;
      }
    };
    screen.afterKey = [&] { last = ui.console().lastKey(); };
    screen.run(&browse);
  }
  ws.select(wz.number());
}

namespace {

// The grid's shared arrays of twelve elements, read into a YearArrays and
// written back element by element (the arrays are shared with their callers).
core::Array& sharedArray(vars::Store& v, const char* name) {
  core::Value* x = v.find(name);
  if (!x || !x->isArray() || x->arr()->size() < 12)
    throw core::ArgumentError(name, "needs the year grid's array of twelve elements");
  return *x->arr();
}

YearArrays loadArrays(vars::Store& v) {
  YearArrays a;
  const core::Array& zaw = sharedArray(v, "zaw_pola");
  for (std::size_t m = 0; m < 12; ++m) a.zaw_pola[m] = core::textOr(zaw[m]);
  auto nums = [&](const char* name, std::array<double, 12>& out) {
    const core::Array& x = sharedArray(v, name);
    // An element that is not a number counts as 0.
    for (std::size_t m = 0; m < 12; ++m) out[m] = x[m].isNumber() ? x[m].num() : 0;
  };
  nums("dni_nomin", a.dni_nomin);
  nums("tab_nomin", a.tab_nomin);
  nums("tab_nomin2", a.tab_nomin2);
  return a;
}

void storeArray(vars::Store& v, const char* name, const std::array<double, 12>& from) {
  core::Array& x = sharedArray(v, name);
  // Elements are replaced one by one; assigning a new array to the variable would leave the
  // callers holding the old one.
  for (std::size_t m = 0; m < 12; ++m) x[m] = Value(from[m]);
}

}  // namespace

void registerGridFunctions(context::App& app) {
  using C = expr::CallContext;
  using expr::Access;
  // the nominal helpers over the grid's shared arrays; they write month rows
  app.registry.add("DNI_NOM", [&app](C& c) {
    // Each of these three functions loads all the arrays, lets the helper work on the copy and
    // stores back only the array that helper is called for.
    YearArrays a = loadArrays(c.ctx().vars);
    DNI_NOM(app.rt, a);
    storeArray(c.ctx().vars, "dni_nomin", a.dni_nomin);
    return Value();
  });
  app.registry.add("WYP_NOMIN2", [&app](C& c) {
    YearArrays a = loadArrays(c.ctx().vars);
    WYP_NOMIN2(app.rt, a);
    storeArray(c.ctx().vars, "tab_nomin2", a.tab_nomin2);
    return Value();
  });
  app.registry.add("WYP_NOMIN", [&app](C& c) {
    YearArrays a = loadArrays(c.ctx().vars);
    WYP_NOMIN(app.rt, a);
    storeArray(c.ctx().vars, "tab_nomin", a.tab_nomin);
    return Value();
  });
  // the grid's helpers that need no grid
  app.registry.add("DAJ_NAZWE_DNIA", [](C& c) {
    const Value& h = c.arg(0);
    return Value(DAJ_NAZWE_DNIA(core::textOr(h)));
  }, Access::Stored);
  app.registry.add("DAJ_ST_DNIA", [](C& c) {
    const Value& ch = c.arg(0);
    return Value(DAJ_ST_DNIA(core::textOr(ch)));
  }, Access::Stored);
  app.registry.add("MY_KOM", [&app](C& c) {
    const Value &row = c.arg(0), &col = c.arg(1);
    // The window's handle goes back to the caller, who has to close the box. An argument that is
    // not a number counts as 0.
    return Value(MY_KOM(app.ui, row.isNumber() ? static_cast<int>(row.num()) : 0,
                        col.isNumber() ? static_cast<int>(col.num()) : 0));
  });
  app.registry.add("ZAPISZ_STAT", [&app](C& c) {
    const core::Value* zaw = c.ctx().vars.find("zaw_pola");
    if (!zaw || !zaw->isArray()) return Value();
    YearGrid grid;
    // A shorter array fills only the first months; the others keep what a new YearGrid holds and
    // are written as well.
    for (std::size_t m = 0; m < 12 && m < zaw->arr()->size(); ++m) {
      const Value& t = (*zaw->arr())[m];
      grid.zaw_pola[m] = core::textOr(t);
    }
    ZAPISZ_STAT(app.rt, grid);
    return Value();
  });
  app.registry.add("EDYCJA_WZ", [&app](C& c) {
    const Value& flag = c.arg(0);
    EDYCJA_WZ(app, app.rt, flag.isLogical() && flag.logical());
    return Value();
  });
  // the open grid's steps; with no grid open they do nothing and give their default
  auto openGrid = [&app]() { return app.slot<YearGridSlot>().open; };
  app.registry.add("ZAWART_KOL", [openGrid](C& c) {
    OpenYearGrid* grid = openGrid();
    return Value(grid ? grid->cell(c.integer(0)) : kFiller);
  });
  // ZM_STATUSU(k, whole)
  app.registry.add("ZM_STATUSU", [openGrid](C& c) {
    OpenYearGrid* grid = openGrid();
    return Value(grid ? grid->chooseStatus(c.integer(0), c.flag(1)) : false);
  });
  // OKNO_DOLNE(columns, row, labels, values, cursor column): the grid's own columns and panel row
  app.registry.add("OKNO_DOLNE", [openGrid](C& c) {
    // The first two arguments are not used. Without a fifth the cursor column is 1, the month
    // column, so no day details are drawn.
    if (OpenYearGrid* grid = openGrid()) grid->panel(c.flag(2), c.flag(3), c.integer(4, 1));
    return Value();
  });
  // MY_OBS_OBIEKT(key, browse): the grid's own browse
  app.registry.add("MY_OBS_OBIEKT", [openGrid](C& c) {
    OpenYearGrid* grid = openGrid();
    // A missing key becomes -1, which verticalKey does not handle, so the answer is false.
    return Value(grid ? grid->verticalKey(c.integer(0, -1)) : false);
  });
  app.registry.add("ED_NOMIN", [openGrid](C& c) {
    OpenYearGrid* grid = openGrid();
    return Value(grid ? grid->editMonth(c.integer(0)) : false);
  });
  app.registry.add("ZM_ST_MIES", [openGrid](C& c) {
    if (OpenYearGrid* grid = openGrid()) grid->monthStatuses(c.integer(0));
    return Value();
  });
  // WPISZ_KOLUMNY(columns): elements 2 to 38 become the day columns, each
  // {heading, width, block giving the cell}
  app.registry.add("WPISZ_KOLUMNY", [openGrid](C& c) {
    const Value& cols = c.arg(0);
    if (!cols.isArray()) return Value();
    core::Array& a = *cols.arr();
    if (a.size() < 38) a.resize(38);
    for (int k = 1; k <= 37; ++k) {
      // The block keeps the cell number and looks for the open grid when it runs, so it can
      // outlive the grid it was made under and then gives the filler.
      Value cell(core::makeBlock([openGrid, k](std::span<Value>) {
        OpenYearGrid* grid = openGrid();
        return Value(grid ? grid->cell(k) : kFiller);
      }));
      // Index 0, the caller's month column, is left untouched.
      a[static_cast<std::size_t>(k)] =
          Value::array({Value(suite::CENTR(kWeekdays[(k - 1) % 7], 6)), Value(6), std::move(cell)});
    }
    return Value();
  });
  // the open hours editor's steps; with none open they do nothing and give their default
  auto hours = [&app]() -> HoursEditorSlot& { return app.slot<HoursEditorSlot>(); };
  app.registry.add("ED_NOM_DOD", [hours](C&) {
    HoursEditorSlot& h = hours();
    return Value(h.extra ? h.extra() : false);
  });
  // KOD_OK(day, basic kinds, additional kinds): without the last, the stored additional kinds
  app.registry.add("KOD_OK", [hours](C& c) {
    HoursEditorSlot& h = hours();
    auto kinds = [](const Value& v) {
      std::vector<std::string> out;
      if (v.isArray())
        for (const Value& k : *v.arr()) out.push_back(core::textOr(k));
      return out;
    };
    if (!h.kindsDiffer) return Value(true);
    const std::vector<std::string> basic = kinds(c.arg(1)), extra = kinds(c.arg(2));
    // A null pointer, and not an empty list, tells the editor that no additional kinds were given.
    return Value(h.kindsDiffer(c.integer(0), basic, c.arg(2).isArray() ? &extra : nullptr));
  });
  app.registry.add("WSKAZ_K_G", [&app, hours](C& c) {
    HoursEditorSlot& h = hours();
    // With no hours editor open the answer is the configured symbol.
    return Value(h.chooseKind ? h.chooseKind(c.text(0), c.text(1), c.text(2)) : app.text("symbol_ob"));
  });
  app.registry.add("AKT_KD_GDZ", [hours](C& c) {
    HoursEditorSlot& h = hours();
    if (h.showKind) h.showKind(c.integer(0), c.text(1));
    return Value();
  });
  app.registry.add("WYP_KD", [hours](C&) {
    HoursEditorSlot& h = hours();
    if (h.dayKind) h.dayKind();
    return Value();
  });
  app.registry.add("WYP_KL", [hours](C&) {
    HoursEditorSlot& h = hours();
    if (h.fillByWeekday) h.fillByWeekday();
    return Value();
  });
  app.registry.add("OK_GDZ", [&app](C& c) {
    const Value& t = c.arg(0);
    const Value& h = c.arg(1);
    const Value& k = c.arg(2);
    // The second argument counts as true unless it is a logical false, the third as false unless
    // it is a logical true.
    return Value(OK_GDZ(core::textOr(t), !h.isLogical() || h.logical(),
                        k.isLogical() && k.logical(), app.slot<HoursEditorSlot>()));
  }, expr::Access::Stored);
}

}  // namespace calendars
