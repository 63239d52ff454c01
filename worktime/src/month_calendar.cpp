/*
 * Shows one employee's month as a calendar of absences with the chosen day's detail below, and
 * leads from a day to its editor, its list and the vacation totals. The month lives in the
 * variables rok and miesiac, from which the grid of day numbers is filled; the cursor is a cell of
 * that grid. MonthCalendar::run sets the areas and the grid before the key loop starts, and the
 * key handlers move the cursor, the employee or the month. After that showDay redraws the weeks
 * and, when the day or employee changed, the detail panel.
 */
#include <algorithm>

#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "expr/context.hpp"
#include "shell/hours.hpp"
#include "suite/company.hpp"
#include "suite/dictionaries.hpp"
#include "suite/employees.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/period.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"
#include "ui/ui.hpp"
#include "worktime/absence_choice.hpp"
#include "worktime/fraction.hpp"
#include "worktime/register.hpp"
#include "worktime/screens.hpp"

namespace worktime {

using core::Value;
namespace key = term::key;

MonthGrid monthGrid(int year, int month) {
  MonthGrid g{};
  const core::Date first = core::makeDate(year, month, 1);
  // DOW counts from Sunday = 1, so Monday gives (2 + 5) % 7 = 0 and Sunday 6. A 31-day month
  // starting on Sunday puts its last day at index 36, week 5 and column 1, which is why six weeks
  // are needed. Cells without a day stay 0.
  const int monday0 = (core::DOW(first) + 5) % 7;  // 0 = Monday
  const int days = core::daysInMonth(year, month);
  for (int d = 1; d <= days; ++d) {
    const int i = monday0 + d - 1;
    g[static_cast<std::size_t>(i / 7)][static_cast<std::size_t>(i % 7)] = d;
  }
  return g;
}

MonthGrid WYPELNIENIE_KALENDARZA(context::App& app) {
  const int year = static_cast<int>(app.num("rok")), month = static_cast<int>(app.num("miesiac"));
  // A month or year out of range gives a grid of zeros instead of reaching makeDate.
  const MonthGrid g = month >= 1 && month <= 12 && year >= 1 ? monthGrid(year, month) : MonthGrid{};
  auto weeks = std::make_shared<core::Array>();
  for (const auto& week : g) {
    auto cells = std::make_shared<core::Array>();
    // kalendarz gets texts two characters wide, blank where there is no day; the C++ side works on
    // the numbers returned.
    for (int d : week) cells->push_back(Value(d ? core::PADL(std::to_string(d), 2) : std::string(2, ' ')));
    weeks->push_back(Value(cells));
  }
  app.vars.assign("kalendarz", Value(weeks));
  return g;
}

// The result fills 8 columns in each case: two for the day, a blank, and five for the short name
// or the presence mark. The seek moves reg and sets its order to 1, so a caller that needs its
// place must restore it, as drawGrid does.
std::string calendarCell(context::App& app, dbf::Area& reg, int year, int month, int day) {
  if (day == 0) return std::string(8, ' ');
  const std::string num = core::PADL(std::to_string(day), 2);
  dbf::Area* main = app.ws.find("MAIN");
  if (!main) return num + std::string(6, ' ');
  const std::string nr = main->text("nr_prac");
  const core::Date d = core::makeDate(year, month, day);
  reg.setOrder(1);
  reg.seek(Value(dayKey(nr, d)));
  // The seek may find no entry for the day, so the record is checked before its code is used.
  if (!atDay(reg, nr, d)) return num + std::string(6, ' ');
  suite::Dictionaries dict(app.rt);
  const std::string kod = reg.text("kod");
  if (dict.CZY_OBEC(kod)) return num + " " + " " + std::string(3, '\xb0') + " ";
  return num + " " + suite::ROWNAJ_L(dict.SKROT(kod), 5);
}

namespace {

// A cell starts at column 3 + 11 * c, so Sunday takes 69 to 76; weeks stand on every second row
// from 8 to 18, just inside the frame that closes on row 19.
constexpr int kTop = 8;     // screen row of the first week
constexpr int kLeft = 3;    // screen column of Monday
constexpr int kCell = 8, kSep = 3;
constexpr const char* kHeads[7] = {"Poniedz.", " Wtorek ", " S`roda ", "Czwartek", " Pia`tek", " Sobota ", "Niedzie."};

// Holds the state of one run. main_ and reg_ are null until run sets them, and the other methods
// use them unchecked. The cursor w_, c_ must stand on a cell with a day, as cursorDay makes a date
// from it. shownNr_, shownDay_ and refresh_ tell whether the detail panel is out of date.
class MonthCalendar {
public:
  MonthCalendar(context::App& app, DayPanel& panel, bool review) : app_(app), panel_(panel), review_(review) {}
  void run();

private:
  int year() const { return static_cast<int>(app_.num("rok")); }
  int month() const { return static_cast<int>(app_.num("miesiac")); }
  int dayAt(int w, int c) const { return grid_[static_cast<std::size_t>(w)][static_cast<std::size_t>(c)]; }
  core::Date cursorDay() const { return core::makeDate(year(), month(), dayAt(w_, c_)); }
  void drawFrame(ui::Screen& screen);
  void drawEmployee();
  void drawMonth();
  void drawGrid();
  void drawWeek(int w);
  void declareKeys(ui::KeyTable& keys);
  void showDay();
  void toFirstDay();
  void fill();
  void moveEmployee(int dir);
  void moveMonth(int dir);
  void enter();
  void summary();
  void list(bool dayOnly);
  std::string statusName();
  bool pseudo() const { return app_.flag("czy_pseudo") && main_->fieldPos("nr_pseudo") > 0; }

  context::App& app_;
  DayPanel& panel_;
  bool review_;
  dbf::Area* main_ = nullptr;
  dbf::Area* reg_ = nullptr;
  MonthGrid grid_{};
  int w_ = 0, c_ = 0;
  std::string shownNr_;
  core::Date shownDay_;
  bool refresh_ = true;
};

std::string MonthCalendar::statusName() {
  const Value tbl = app_.get("tbl_stat");
  // Each tbl_stat text starts with a code of three characters, followed by the name. The number is
  // left-aligned to match: status 5 is compared as "5  ".
  const std::string code = core::PADR(core::LTRIM(core::STR(main_->number("status"), 3, 0)), 3);
  if (tbl.isArray())
    for (const Value& v : *tbl.arr())
      if (v.isString() && v.str().compare(0, 3, code) == 0) return core::ALLTRIM(v.str().substr(3));
  return "";
}

void MonthCalendar::drawEmployee() {
  ui::Ui& u = app_.ui;
  const ui::Attr b = u.color(ui::kSetDialog, 2), n = u.color(ui::kSetDialog, 1);
  u.say(2, 2, "Numer pracownika: ", n);
  u.say(2, 20, std::string(5, ' '), n);
  u.say(2, 20, core::ALLTRIM(main_->text("nr_prac")), b);
  u.say(2, 32, "Status: ", n);
  u.say(2, 40, suite::ROWNAJ_L(statusName(), 14), b);
  u.say(3, 2, "Nazwisko: ", n);
  // the names stay inside the employee pane (up to column 55)
  u.say(3, 2, std::string(53, ' '), n);
  u.say(3, 2, "Nazwisko: ", n);
  const std::string naz = core::TRIM(main_->text("nazwisko"));
  u.say(3, 12, naz, b, 55);
  // The first name follows the surname by its width on screen, not its length in bytes: a surname
  // 10 wide puts the label at 23 and the name at 29. A long one stops at 48, so the label still
  // fits in the pane.
  const int col = std::min(12 + ui::shownWidth(naz) + 1, 48);
  u.say(3, col, "Imie`:", n, 55);
  u.say(3, col + 6, core::TRIM(main_->text("imie")), b, 55);
  if (pseudo()) {
    u.say(4, 2, "Numer dodatkowy: ", n);
    u.say(4, 19, main_->text("nr_pseudo"), b);
  }
}

void MonthCalendar::drawMonth() {
  ui::Ui& u = app_.ui;
  const ui::Attr b = u.color(ui::kSetDialog, 2), n = u.color(ui::kSetDialog, 1);
  u.say(2, 58, "Rok: ", n);
  u.say(2, 63, core::PADR(std::to_string(year()), 4), b);
  u.say(3, 58, "Miesia`c: ", n);
  const std::string name = core::ALLTRIM(ui::monthName(app_.vars, month()).value_or(""));
  u.say(3, 67, std::string(11, ' '), n);
  u.say(3, 67, name, b, 78);
}

void MonthCalendar::drawFrame(ui::Screen& screen) {
  ui::Ui& u = app_.ui;
  screen.title(core::padRightDisplay("Miesie`czny wykaz nieobecnos`ci pracownika", 65));
  // with the additional number on row 4 both panes reach down to the grid's
  // frame, which then closes them
  const int bottom = pseudo() ? 5 : 4;
  screen.openWindow(ui::kStyleFrame, 1, 0, bottom, 56, "", ui::kSetDialog);
  screen.openWindow(ui::kStyleFrame, 1, 56, bottom, 79, "", ui::kSetDialog);
  screen.openWindow(ui::kStyleFrame, 19, 0, 22, 79, "", ui::kSetDialog);
  panel_.labels(app_, 19, 0);
  drawEmployee();
  drawMonth();
  // Opened after the detail pane, whose top edge is also row 19, and before the key hint written
  // on that edge; in another order a frame would cover the text.
  screen.openWindow(ui::kStyleFrame, 5, 0, 19, 79, "", ui::kSetPane);
  if (!review_) u.say(19, 2, " Ctrl+\x1b\x1a-Pracownik ", u.color(ui::kSetPane, 3));
  const ui::Attr n = u.color(ui::kSetPane, 1);
  for (int c = 0; c < 7; ++c) u.say(6, kLeft + c * (kCell + kSep), kHeads[c], n);
  u.say(7, kLeft, ui::boxHeadLine(std::vector<int>(7, kCell)), n);
}

void MonthCalendar::drawWeek(int w) {
  ui::Ui& u = app_.ui;
  const int row = kTop + 2 * w;
  for (int c = 0; c < 7; ++c) {
    const bool cursor = w == w_ && c == c_;
    // The cursor's colour goes before Sunday's, so the cursor stays visible in the last column.
    const int element = cursor ? 3 : (c == 6 ? 7 : 1);
    const int col = kLeft + c * (kCell + kSep);
    u.say(row, col, calendarCell(app_, *reg_, year(), month(), dayAt(w, c)), u.color(ui::kSetPane, element));
    if (c < 6) u.say(row, col + kCell, ui::kBoxColSep, u.color(ui::kSetPane, 1));
  }
}

void MonthCalendar::drawGrid() {
  // Drawing the cells seeks through the register. The record is put back afterwards; 0 stands for
  // an area at its end, which has no record to return to.
  const std::uint32_t rec = reg_->eof() ? 0 : reg_->recno();
  for (int w = 0; w < 6; ++w) drawWeek(w);
  if (rec) reg_->goTo(rec);
}

// The weeks of the month, also as kalendarz for the functions called from here.
void MonthCalendar::fill() { grid_ = WYPELNIENIE_KALENDARZA(app_); }

void MonthCalendar::toFirstDay() {
  w_ = 0;
  c_ = 0;
  while (c_ < 6 && dayAt(w_, c_) == 0) ++c_;
}

void MonthCalendar::moveEmployee(int dir) {
  const std::uint32_t rec = main_->recno();
  main_->skip(dir);
  // At either end of the employees the old record is taken again and nothing is redrawn. On a move
  // the cursor keeps its day, and showDay notices the new nr_prac.
  if (main_->eof() || main_->bof()) {
    main_->goTo(rec);
    return;
  }
  drawEmployee();
  fill();
}

void MonthCalendar::moveMonth(int dir) {
  int y = year(), m = month() + dir;
  // December plus one gives 13 and becomes January of the next year; January minus one gives 0 and
  // becomes December of the year before.
  if (m == 0) m = 12, --y;
  if (m == 13) m = 1, ++y;
  app_.var("rok") = Value(y);
  app_.var("miesiac") = Value(m);
  // rok and miesiac must be set by now, as fill and drawMonth read them. toFirstDay comes after
  // fill, because the old cursor cell may hold no day in the new month.
  fill();
  drawMonth();
  toFirstDay();
}

void MonthCalendar::list(bool dayOnly) {
  W_UWAG(app_, panel_, dayAt(w_, c_), dayOnly, review_);
  // The area, order and record are set anew after the list, so that the panel shows the cursor's
  // day whatever the list left current.
  app_.ws.select(reg_->number());
  reg_->setOrder(1);
  reg_->seek(Value(dayKey(main_->text("nr_prac"), cursorDay())));
  panel_.values(app_, 19, 0, true, cursorDay(), true);
}

void MonthCalendar::enter() {
  reg_->setOrder(1);
  reg_->seek(Value(dayKey(main_->text("nr_prac"), cursorDay())));
  // The cell is passed as week and column counted from 1. A result other than 0 forces the panel
  // to be redrawn, though employee and day are the same.
  const int result = EDYCJA_DNIA(app_, w_ + 1, c_ + 1, false);
  app_.ws.select(reg_->number());
  if (result != 0) refresh_ = true;
}

void MonthCalendar::summary() {
  dbf::Area* m2 = app_.ws.find("MAIN_2");
  const int roz = app_.wzRozUr();
  const std::string unit = roz == 1 ? "godzin" : "godzin i minut";
  const Value picture(roz == 1 ? "99999" : "99999:99");
  // the nominal day is hours and minutes whatever the vacations' hour form
  const double nomin = shell::NA_MINUTY(app_.get("wz_nomin"), 2);
  const bool fallback = nomin == 0;
  if (fallback)
    app_.message(std::vector<std::string>{"Podpowiedz` liczby nominalnych godzin pracy jest ro`wna 0.00.",
                  "Do przeliczenia na dni zostanie przyje`ta wartos`c` 8.00."},
                 3);
  // Minutes of a nominal day; without one, 480 stands in, so the division into days has a divisor.
  const double day = fallback ? 480 : nomin;
  // A missing MAIN_2, one at its end or an absent field shows as 0.
  auto value = [&](const char* f) { return m2 && !m2->eof() && m2->fieldPos(f) > 0 ? m2->number(f) : 0.0; };
  auto hours = [&](const char* f) {
    const Value v = shell::NA_GODZINY(Value(value(f)), picture, Value(), roz);
    return core::PADL(v.isString() ? v.str() : core::STR(v.isNumber() ? v.num() : 0), 8);
  };
  // The day is shortened by the employee's fraction before dividing: 480 at a half is 240, so 2400
  // minutes left make 10.00 days and not 5.00.
  const double scaled = PRZEL_ETAT(app_, day);
  auto days = [&](const char* f) { return core::STR(minutesToDays(value(f), scaled), 6, 2); };
  const std::string perDay = fallback ? "8" : core::STR(core::ROUND(day / 60, 2), 5, 2);
  app_.message(std::vector<std::string>{"Dane o urlopie wypoczynkowym:", "",
                "Liczba " + unit + " urlopu pobranego:             " + hours("u_bp_1"),
                "Liczba " + unit + " urlopu do pobrania:           " + hours("u_bdp_1"),
                "Liczba " + unit + " urlopu zalegl`ego pobranego:   " + hours("u_zp_1"),
                "Liczba " + unit + " urlopu zalegl`ego do pobrania: " + hours("u_zdp_1"), "",
                "Dni urlopu biex`a`cego do pobrania: (l.godz./(" + perDay + " * etat)): " + days("u_bdp_1"),
                "Dni urlopu zalegl`ego do pobrania: (l.godz./(" + perDay + " * etat)): " + days("u_zdp_1")});
}

void MonthCalendar::declareKeys(ui::KeyTable& keys) {
  auto go = [](auto fn) {
    return [fn](int k) {
      fn(k);
      return ui::Next::Go;
    };
  };
  // The bounds are tested before dayAt, which does not check them. The arrows stop at the month's
  // edges and do not run on into the next week.
  auto isDay = [this](int w, int c) { return w >= 0 && w < 6 && c >= 0 && c < 7 && dayAt(w, c) != 0; };
  // the moves over the days; Ctrl+W is Ctrl+End here: the last day
  keys.quiet({key::Down, key::Up, key::Right, key::Left, key::PgDn, key::PgUp, key::Home, key::End, key::CtrlHome,
              key::CtrlEnd},
             go([this, isDay](int k) {
               switch (k) {
                 case key::Down: if (isDay(w_ + 1, c_)) ++w_; break;
                 case key::Up: if (isDay(w_ - 1, c_)) --w_; break;
                 case key::Right: if (isDay(w_, c_ + 1)) ++c_; break;
                 case key::Left: if (isDay(w_, c_ - 1)) --c_; break;
                 // These loops have no bound of their own: they end because in a real month each
                 // column holds a day, and because Home and End start from a row the cursor
                 // already stands in.
                 case key::PgDn: w_ = 5; while (!isDay(w_, c_)) --w_; break;
                 // The second week is full in any month, so one step down is enough.
                 case key::PgUp: w_ = 0; if (!isDay(w_, c_)) ++w_; break;
                 case key::Home: c_ = 0; while (!isDay(w_, c_)) ++c_; break;
                 case key::End: c_ = 6; while (!isDay(w_, c_)) --c_; break;
                 case key::CtrlHome: w_ = 0; c_ = 0; while (!isDay(w_, c_)) ++c_; break;
                 default:
                   // The last week is the lowest one whose Monday is a day; from its Sunday the
                   // cursor steps back to the last day. With day 30 on that Monday it stops at 31,
                   // one column on.
                   w_ = 5;
                   while (!isDay(w_, 0)) --w_;
                   c_ = 6;
                   while (!isDay(w_, c_)) --c_;
               }
             }));
  if (!review_)
    keys.add({key::Enter}, "Enter", "Edycja", go([this](int) {
      // BLOKADA returns true when the operator is refused. F8 makes no such test here and passes
      // dayOnly to the list.
      if (!app_.rt.BLOKADA(1, kNoRights)) enter();
    }));
  keys.add({key::F4}, "F4", "Wykaz", go([this](int) { list(false); }));
  if (!review_) keys.add({key::F8}, "F8", "Dzien`", go([this](int) { list(true); }));
  keys.add({key::F9}, "F9", "Suma", go([this](int) { summary(); }))
      .add({key::CtrlUp, key::CtrlDown}, "Ctrl+\x18\x19", "Miesia`c",
           go([this](int k) { moveMonth(k == key::CtrlDown ? 1 : -1); }))
      .exit({key::Esc}, "Esc", "Koniec");
  // the row has room for the employee's key in review only; else it is
  // named in the calendar's bottom frame
  auto employee = go([this](int k) { moveEmployee(k == key::CtrlRight ? 1 : -1); });
  if (review_) keys.add({key::CtrlLeft, key::CtrlRight}, "Ctrl+\x1b\x1a", "Pracownik", employee);
  else keys.quiet({key::CtrlLeft, key::CtrlRight}, employee);
}

void MonthCalendar::showDay() {
  drawGrid();
  const core::Date d = cursorDay();
  // The weeks are drawn on each call, while the panel is sought and redrawn only for another
  // employee or day or on request.
  if (main_->text("nr_prac") != shownNr_ || d != shownDay_ || refresh_) {
    reg_->setOrder(1);
    reg_->seek(Value(dayKey(main_->text("nr_prac"), d)));
    panel_.values(app_, 19, 0, refresh_, d, true);
    shownNr_ = main_->text("nr_prac");
    shownDay_ = d;
    refresh_ = false;
  }
}

void MonthCalendar::run() {
  main_ = app_.ws.find("MAIN");
  reg_ = app_.ws.current();
  // The register is whichever area is current on entry; one without l_godz is not taken for it.
  if (!main_ || main_->eof() || !reg_ || reg_->fieldPos("l_godz") <= 0) return;
  dbf::KeepPlace keep(app_.ws);
  bool scoped = false;
  const Value sw = app_.get("kod_sw");
  if (sw.isString() && core::ALLTRIM(sw.str()) != "wszyscy") {
    const std::uint32_t rec = main_->recno();
    scoped = suite::WSKAZ_GRUPY(app_.rt, 10, 10, 3, false);
    // Choosing the group may move MAIN, so the employee is found again by record number.
    main_->goTo(rec);
  }
  // Lifts the group's scope on leaving by any path, but only if it was set here.
  struct Scope {
    dbf::Area& main;
    bool on;
    ~Scope() {
      if (on) main.clearScope();
    }
  } scope{*main_, scoped};
  ui::Screen screen(app_.ui);
  declareKeys(screen.keys());
  screen.openWindow(ui::kStyleTitled, 0, 0, 22, 79, "Edycja czasu pracy pracownika", ui::kSetFull);
  screen.useColours(ui::kSetDialog);
  vars::Store::Frame frame(app_.vars);
  // Declared before fill, so the assignment goes to this private, which ends with the frame.
  app_.vars.declarePrivate("kalendarz");
  fill();
  drawFrame(screen);
  screen.useColours(ui::kSetPane);
  const core::Date start = core::STOD(app_.text("data_p"));
  // The cursor starts on the first day and moves to the one in data_p only if that date lies in
  // the month shown.
  toFirstDay();
  for (int w = 0; w < 6; ++w)
    for (int c = 0; c < 7; ++c)
      if (core::YEAR(start) == year() && core::MONTH(start) == month() && dayAt(w, c) == core::DAY(start)) w_ = w, c_ = c;
  screen.prepare = [this] {
    showDay();
    return ui::Next::Go;
  };
  screen.run(nullptr);
  // the pick list starts again on the employee shown last
  app_.var("ky_tab") = app_.flag("QOX_alfa") ? Value(main_->text("nazwisko") + main_->text("imie"))
                                             : Value(main_->text("nr_prac"));
}

}  // namespace

void EDYCJA_KAL(context::App& app, DayPanel& panel, bool review) { MonthCalendar(app, panel, review).run(); }

std::string dayName(core::Date d) {
  static const char* names[7] = {"Pn", "Wt", "S`r", "Cz", "Pt", "Sb", "Nd"};
  const int dow = core::DOW(d);
  if (dow < 1 || dow > 7) return "  ";
  // Sunday, 1 from DOW, takes the last name and Monday, 2, the first; a date with no weekday has
  // given two blanks above.
  return names[dow == 1 ? 6 : dow - 2];
}

}  // namespace worktime
