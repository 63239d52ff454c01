/*
 * Prints boxed tables of the absences of employees in a chosen period. ZEST_NIEOBEC gathers the
 * period, the marked kinds and the options into a ListingContext, opens the tables and hands
 * GEN_MERVO a block; the block has BUMELKI_FACETA build the lines for the current MAIN row and
 * printListing lay them out on pages. The marked kinds travel as a string of T and N placed by
 * their position in absenceKinds, which WSKAZ_NIEOBY writes and CZY_ZAZNACZONY reads. Builder and
 * printer also share the fixed count of heading and closing lines, so a change to one needs the
 * other.
 */
#include "vacations/listing.hpp"

#include <array>
#include <memory>

#include "calendars/templates.hpp"
#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "print/layer.hpp"
#include "report/generuj.hpp"
#include "shell/absence_list.hpp"
#include "shell/hours.hpp"
#include "suite/employee_runs.hpp"
#include "suite/scoped.hpp"
#include "suite/services.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/period.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "ui/tbrowse.hpp"
#include "vacations/types.hpp"
#include "worktime/register.hpp"

namespace vacations {

using core::Value;
namespace key = term::key;

namespace {

using Kind = shell::AbsenceKind;

}  // namespace

// The first kind is not offered, yet the result begins with an N for it, so that a mark keeps the
// position of its kind. With four kinds and the second line marked the answer is "NNTN". An empty
// string means Esc or nothing to choose from.
std::string WSKAZ_NIEOBY(context::App& app, ListingSlot* slot) {
  const std::vector<Kind> all = shell::absenceKinds(app);
  if (all.size() < 2) return {};
  std::vector<std::string> lines;
  // One shorter than the list of kinds: line i stands for kind i + 1.
  std::vector<bool> marked(all.size() - 1, false);
  for (std::size_t i = 1; i < all.size(); ++i)
    lines.push_back(core::padRightDisplay(all[i].skrot + " - " + all[i].nazwa, 30));
  const std::string mark = ui::KODY_RAMEK("*");
  ui::Screen screen(app.ui);
  screen.openWindow(ui::kStyleTitled, 8, 20, 20, 59, "Wskax` nieobecnos`ci", ui::kSetChoice);
  screen.useColours(ui::kSetChoice);
  // The list's cursor, counted from 1 and moved by the browse; the lines and marks are indexed by
  // row - 1.
  int row = 1;
  ui::Browse b(app.ui, 10, 23, 19, 58);
  b.colorSpec = "";
  ui::attachArray(b, [&] { return lines.size(); }, row);
  ui::Column c;
  c.width = 31;
  // The text takes 30 columns and the mark the 31st, which makes up the column's width.
  c.block = [&] {
    const std::size_t i = static_cast<std::size_t>(row - 1);
    return Value(lines[i] + (marked[i] ? mark : std::string(" ")));
  };
  b.addColumn(std::move(c));
  bool escaped = false;
  auto at = [&] { return static_cast<std::size_t>(row - 1); };
  auto move = [&](int k) {
    ui::OBS_OBIEKT(k, b);
    return ui::Next::Go;
  };
  // the next line that begins with the letter
  auto search = [&](int k) {
    // Starts one line below the cursor and wraps round, so the same letter pressed again goes to
    // the next match. With five lines and the cursor at index 3, the order tried is 4, 0, 1, 2, 3.
    // The cursor is moved step by step through the browse, which keeps its display and `row`
    // together.
    const char ch = static_cast<char>(std::tolower(k));
    for (std::size_t n = 1; n <= lines.size(); ++n) {
      const std::size_t j = (at() + n) % lines.size();
      if (!lines[j].empty() && std::tolower(static_cast<unsigned char>(core::P_(lines[j])[0])) == ch) {
        while (at() < j) b.down();
        while (at() > j) b.up();
        break;
      }
    }
    return ui::Next::Go;
  };
  std::vector<int> letters;
  for (int k = 32; k <= 255; ++k) letters.push_back(k);
  // whole words without the blanks: the line fits the row
  screen.keys()
      .add({key::Up, key::Down}, "\x18\x19/Znak", "Wybo`r", move)
      .quiet({key::PgDn, key::PgUp, key::CtrlPgDn, key::CtrlPgUp, key::Home, key::End}, move)
      .quiet(std::move(letters), search)
      .add({key::Ins}, "Ins", "Oznacz/Anuluj",
           [&](int) {
             // The mark is flipped and the row repainted before the cursor moves down, since
             // refreshCurrent works on the row the cursor is on.
             marked[at()] = !marked[at()];
             app.ui.console().clearKeyboard();
             b.refreshCurrent();
             b.down();
             return ui::Next::Go;
           })
      .add({key::F3}, "F3", "Wszystkie",
           [&](int) {
             std::fill(marked.begin(), marked.end(), true);
             b.refreshAll();
             return ui::Next::Go;
           })
      .add({key::Enter}, "Enter", "Potwierdzenie",
           [&](int) {
             // Enter with nothing marked takes the line under the cursor, so a confirmed choice
             // has at least one T.
             if (std::find(marked.begin(), marked.end(), true) == marked.end()) marked[at()] = true;
             return ui::Next::Stop;
           })
      .exit({key::Esc}, "Esc", "Rezygnacja", [&](int) {
        // Enter and Esc both stop the screen; this flag tells them apart afterwards.
        escaped = true;
        return ui::Next::Stop;
      });
  screen.rowKeys = false;
  screen.columnKeys = false;
  // open for OPER_MNU until the list is left: the keys of the list but its moves
  const ui::ScreenKey* moves = screen.keys().find(key::Up);
  // Gives the slot its former handler back. Being declared after the screen and the list, it does
  // so before they are destroyed, and the handler refers to both.
  struct Shown {
    ListingSlot* slot;
    std::function<int(int)> before;
    ~Shown() {
      if (slot) slot->checklistKey = std::move(before);
    }
  } shown{slot, slot ? slot->checklistKey : nullptr};
  if (slot)
    slot->checklistKey = [&](int k) {
      // Runs the same action as the keyboard would, then reports by the key: 0 for Enter and Esc,
      // 1 for Ins, F3 and codes from 32 up, 2 for the rest.
      const ui::ScreenKey* e = screen.keys().find(k);
      if (e && e != moves && e->action) e->action(k);
      if (k == key::Enter || k == key::Esc) return 0;
      return k == key::Ins || k == key::F3 || k >= 32 ? 1 : 2;
    };
  screen.run(&b);
  if (escaped) return {};
  std::string out = "N";
  for (bool m : marked) out += m ? "T" : "N";
  return out;
}

// The position in absenceKinds links a code to its mark, so the list must be in the same order as
// when the marks were made. The first kind is passed over, and an unknown code or a string too
// short gives false.
bool CZY_ZAZNACZONY(context::App& app, const std::string& marks, std::string_view kod) {
  const std::vector<Kind> all = shell::absenceKinds(app);
  bool yes = false;
  for (std::size_t k = 1; k < all.size(); ++k)
    if (all[k].kod == kod && k < marks.size() && marks[k] == 'T') yes = true;
  return yes;
}

namespace {

struct Columns {
  std::array<int, 9> w{};
  // The width inside the box: the nine columns plus the eight lines between them, without the two
  // outer frames.
  int sum = 0;
};

Columns columns(context::App& app) {
  Columns c;
  // The short-name column follows len_slow but is at least 1 wide. With len_slow at 10 the columns
  // add up to 81 and `sum` to 89, so listingWidth gives 91.
  const int lenSlow = std::max(1, static_cast<int>(app.num("len_slow")));
  c.w = {3, lenSlow, 14, 10, 10, 8, 8, 8, 10};
  for (int x : c.w) c.sum += x;
  c.sum += 8;
  return c;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Puts `joint` between columns but not before the first, which gives the eight joints that `sum`
// counts.
std::string rule(const Columns& c, const std::string& h, const std::string& left, const std::string& joint,
                 const std::string& right) {
  std::string out = left;
  for (std::size_t i = 0; i < c.w.size(); ++i) {
    if (i) out += joint;
    out += repeat(h, c.w[i]);
  }
  return out + right;
}

}  // namespace

int listingWidth(context::App& app) { return columns(app).sum + 2; }

// Needs the line layout that BUMELKI_FACETA builds. Without a page length, or with fewer lines
// than an empty box has, the lines go out as they are; an empty list therefore prints nothing.
void printListing(context::App& app, const std::vector<std::string>& lines) {
  print::DeviceLayer& dev = app.rt.device();
  auto out = [&](const std::string& l) { dev.DEV_LINIA(Value(l)); };
  const int perPage = static_cast<int>(app.num("p_licz_wie"));
  // the heading of the box (frame, name, period, rules and column headings),
  // its rows, the bottom rule, the totals and one empty line
  constexpr std::size_t kHead = 6, kTail = 3;
  if (perPage <= 0 || lines.size() < kHead + kTail) {
    for (const std::string& l : lines) out(l);
    return;
  }
  const std::size_t rows = lines.size() - kHead - kTail;
  const std::string& bottom = lines[kHead + rows];
  // Read afresh at each use, because printing a line or ejecting a page changes dev_ll.
  auto used = [&] { return static_cast<int>(app.num("dev_ll")); };
  // A box that does not fit in what is left of the page starts on the next.
  const int box = static_cast<int>(lines.size() - 1);
  // The trailing empty line is not counted in the box. On a page of 60 with 50 used, a box of
  // three rows has 12 lines, counts as 11 and starts on the next page, as 50 + 11 is over 60. An
  // unused page is not ejected.
  if (used() > 0 && used() + box > perPage) dev.DEV_EJECT();
  for (std::size_t i = 0; i < kHead; ++i) out(lines[i]);
  for (std::size_t r = 0; r < rows; ++r) {
    // a row leaves room for the bottom rule, the last one also for the totals
    const int after = r + 1 < rows ? 1 : 2;
    // On a page of 60 with 58 used, a middle row still fits, as 58 + 1 + 1 = 60. The last row
    // would need 61, so the box is closed and that row goes to the next page together with the
    // totals. The room kept by the rows before is what lets the bottom rule fit here.
    if (used() + 1 + after > perPage && used() > 0) {
      // a box longer than a page: closed here, opened again on the next
      out(bottom);
      dev.DEV_EJECT();
      for (std::size_t i = 0; i < kHead; ++i) out(lines[i]);
    }
    out(lines[kHead + r]);
  }
  out(bottom);
  out(lines[kHead + rows + 1]);
  // the empty line between boxes is left out at the foot of a page
  if (used() < perPage) out(lines.back());
}

// Walks the register from the top and stops at the first record of the employee with a marked
// kind. The dates are not looked at, so an absence outside the listing's period counts too. Both
// numbers are trimmed, so padding does not matter.
bool SPRAWDZ_ZAKRES(context::App& app, const std::string& marks, const std::string& alias, std::string_view nrPrac) {
  dbf::Area* reg = app.ws.find(alias);
  if (!reg) return false;
  dbf::KeepPlace keep(*reg);
  const std::string nr = core::ALLTRIM(std::string(nrPrac));
  for (reg->goTop(); !reg->eof(); reg->skip())
    if (core::ALLTRIM(reg->text("nr_prac")) == nr && CZY_ZAZNACZONY(app, marks, reg->text("kod"))) return true;
  return false;
}

// Works on the employee MAIN stands on. The result is empty when there is no such row or no
// register, and also when no marked absence falls in the period and printEmpty is off.
std::vector<std::string> BUMELKI_FACETA(context::App& app, const ListingContext& ctx) {
  std::vector<std::string> out;
  dbf::Area* main = app.ws.find("MAIN");
  dbf::Area* reg = app.ws.find(ctx.registerAlias);
  dbf::Area* sl = dictionaryArea(app);
  if (!main || main->eof() || !reg) return out;
  dbf::KeepPlace keep(app.ws);
  dbf::KeepPlace keepReg(*reg);
  const Columns c = columns(app);
  // A p_graf that is not logical counts as switched on.
  const print::FrameChars f = print::FrameChars::of(!app.get("p_graf").isLogical() || app.flag("p_graf"));
  const std::string hoursPicture = app.wzRozUr() == 2 ? "99999:99" : "99999999";
  vars::Store::Frame frame(app.vars);
  // A fresh flag for this employee, dropped with the frame, so a missing template found for one
  // does not stop the next.
  app.vars.declarePrivate("brak_kalen") = Value(false);
  const std::string nr = main->text("nr_prac");

  // the employee's records of the period, in date order
  struct Rec {
    core::Date data;
    std::string kod;
    double lGodz;
  };
  // The records are copied out first, so the lookups made while the rows are built cannot disturb
  // the walk through the register.
  std::vector<Rec> recs;
  reg->setOrder(1);
  // The soft seek lands on the first record on or after the start date, even when that day has
  // none. The walk ends at another employee's number or past the end date, which relies on order 1
  // running by number and then by date.
  for (reg->seek(Value(worktime::dayKey(nr, ctx.from)), dbf::SeekMode::Soft);
       !reg->eof() && reg->text("nr_prac") == nr && !(ctx.to < reg->get("data").date()); reg->skip())
    recs.push_back({reg->get("data").date(), reg->text("kod"), reg->number("l_godz")});
  bool any = false;
  for (const Rec& r : recs) any = any || CZY_ZAZNACZONY(app, ctx.marks, r.kod);
  if (!any && !ctx.printEmpty) return out;

  // One blank and sum - 1 columns of text between the frames make the line as wide as the rules.
  auto boxed = [&](const std::string& text) { return f.v + " " + core::padRightDisplay(text, c.sum - 1) + f.v; };
  out.push_back(f.tl + repeat(f.h, c.sum) + f.tr);
  out.push_back(boxed("Zestawienie nieobecnos`ci pracownika: " + nr + "   " + core::TRIM(main->text("nazwisko")) + " " +
                      core::TRIM(main->text("imie"))));
  std::string period = "Za okres: ";
  if (ctx.dates)
    period += core::DTOC(ctx.from) + " - " + core::DTOC(ctx.to);
  else
    period += core::PADL(std::to_string(core::MONTH(ctx.from)), 2, '0') + "." + std::to_string(core::YEAR(ctx.from)) + " - " +
              core::PADL(std::to_string(core::MONTH(ctx.to)), 2, '0') + "." + std::to_string(core::YEAR(ctx.to));
  if (ctx.pseudo && main->fieldPos("nr_pseudo") > 0) period += "     Nr dodat: " + main->text("nr_pseudo");
  out.push_back(boxed(period));
  out.push_back(rule(c, f.h, f.tLeft, f.tDown, f.tRight));
  const char* heads[9] = {"LP.", "Skro`t", "Nazwa nieob.", "Data od", "Data do", "Dni wsz.", "Dni rob.", "Dni wol.", "Godz. rob."};
  std::string h = f.v;
  for (std::size_t i = 0; i < 9; ++i) h += core::padCenterDisplay(heads[i], c.w[i]) + f.v;
  out.push_back(h);
  out.push_back(rule(c, f.h, f.tLeft, f.cross, f.tRight));

  int lp = 0;
  double totDays = 0, totWork = 0, totFree = 0, totHours = 0;
  auto hoursText = [&](double minutes) {
    const Value v = shell::NA_GODZINY(Value(minutes), Value(hoursPicture), Value(), app.wzRozUr());
    return core::ALLTRIM(core::textOr(v));
  };
  std::size_t i = 0;
  while (i < recs.size() && !app.flag("brak_kalen")) {
    if (!CZY_ZAZNACZONY(app, ctx.marks, recs[i].kod)) {
      ++i;
      continue;
    }
    const std::string kod = recs[i].kod;
    // Blanks of the right width stand in when the dictionary has no entry for the code.
    std::string skrot(static_cast<std::size_t>(c.w[1]), ' '), nazwa(14, ' ');
    if (sl) {
      dbf::KeepPlace k(*sl);
      sl->setOrder("SLKOD");
      if (sl->seek(Value(kod)) && sl->text("kod") == kod) {
        skrot = sl->text("skrot");
        nazwa = sl->text("nazwa");
      }
    }
    // Settled by the first day of the run and kept for all of it: a run that begins in December
    // 2003 is counted in days even where it goes on into 2004.
    const bool hours = core::YEAR(recs[i].data) >= 2004 && suite::CZY_U_WYPOCZ(app.rt, kod);
    const core::Date first = recs[i].data;
    // `prev` begins one day before the run, so the first record passes the test for consecutive
    // days. Records of one code on the 3rd, 4th, 5th and 8th give a row for 3 to 5 and another for
    // the 8th. A second record on the same day also begins a new row.
    core::Date last = first, prev = core::addDays(first, -1);
    double days = 0, work = 0, free = 0, minutes = 0;
    while (i < recs.size() && recs[i].kod == kod && recs[i].data == core::addDays(prev, 1)) {
      // no message while the device is open: a missing template ends the run
      const bool working = calendars::ZNAJDZ_ST(app, recs[i].data, false) == "0";
      // Tested before anything is counted, so the day without a template enters no sum; the outer
      // loop then ends on the same flag.
      if (app.flag("brak_kalen")) break;
      ++days;
      if (hours) {
        // On days that are not working ones the recorded hours are left out.
        if (working) minutes += recs[i].lGodz;
      } else {
        (working ? work : free) += 1;
      }
      last = prev = recs[i].data;
      ++i;
    }
    ++lp;
    auto num = [](double n) { return core::PADL(core::formatFixed(n, 0), 8); };
    std::string row = f.v + core::PADL(std::to_string(lp), 3) + f.v + core::padRightDisplay(skrot, c.w[1]) + f.v +
                      core::padRightDisplay(core::LEFT(nazwa, 14), 14) + f.v + core::DTOC(first) + f.v + core::DTOC(last) + f.v;
    // A row fills either the hours or the three day columns and adds to the matching totals only,
    // so a leave counted in hours does not show among the days.
    if (hours) {
      row += std::string(8, ' ') + f.v + std::string(8, ' ') + f.v + std::string(8, ' ') + f.v + " " +
             core::PADL(hoursText(minutes), 8) + " " + f.v;
      totHours += minutes;
    } else {
      row += num(days) + f.v + num(work) + f.v + num(free) + f.v + std::string(10, ' ') + f.v;
      totDays += days;
      totWork += work;
      totFree += free;
    }
    out.push_back(row);
  }
  out.push_back(rule(c, f.h, f.bl, f.tUp, f.br));
  // The label is sized so that the totals stand under their columns. With `sum` at 89 it takes 53
  // places, exactly what the frames and the first five columns take in a row; the single blanks
  // after the day totals stand where the rows have frame lines.
  out.push_back(core::PADR("Razem:", c.sum - (8 + 8 + 8 + 10) - 2) + core::PADL(core::formatFixed(totDays, 0), 8) + " " +
                core::PADL(core::formatFixed(totWork, 0), 8) + " " + core::PADL(core::formatFixed(totFree, 0), 8) + "  " +
                core::PADL(hoursText(totHours), 8) + " ");
  out.push_back("");
  return out;
}

namespace {

// OKRES_NIEOB: the two dates; false on Esc.
bool askDates(context::App& app, core::Date& from, core::Date& to) {
  Value a(from), b(to);
  // A period of a single day passes; the check refuses only an end earlier than its start, and
  // only when both are dates.
  auto notReversed = [](const Value& s, const Value& e) {
    return !(s.isDate() && e.isDate() && e.date() < s.date());
  };
  if (!ui::readDatePair(app.ui, app.reader, a, b, {"DOD", "DDO", 1, notReversed, {}, {}})) return false;
  // A field left without a date keeps the bound the caller came with.
  if (a.isDate()) from = a.date();
  if (b.isDate()) to = b.date();
  return true;
}

}  // namespace

// Any of the questions can end the job before the tables are opened and anything is printed.
void ZEST_NIEOBEC(context::App& app, bool dates, ListingSlot* slot) {
  vars::Store::Frame frame(app.vars);
  ListingContext ctx;
  ctx.dates = dates;
  const Value qox = app.get("QOX_data");
  // QOX_data comes before today's date when it holds one. The month of this day is the period
  // first proposed.
  const core::Date work = qox.isDate() && !qox.date().empty() ? qox.date() : app.today();
  ctx.from = core::makeDate(core::YEAR(work), core::MONTH(work), 1);
  ctx.to = core::makeDate(core::YEAR(work), core::MONTH(work), core::daysInMonth(core::YEAR(work), core::MONTH(work)));
  const bool archive = app.flag("wz_czy_pa");
  ctx.registerAlias = archive ? "CZAS_PA" : "CZAS_P";
  app.vars.declarePrivate("tytul_proc") = Value("_rob_tytul");
  if (archive)
    app.message(std::vector<std::string>{"Wydruk zostanie zrealizowany zgodnie z ustawieniem w opcji",
                                         "Parametry Programu, na podstawie archiwalnej bazy czasu pracy"},
                4);
  if (dates) {
    if (!askDates(app, ctx.from, ctx.to)) return;
  } else {
    Value p(0), k(0);
    if (!ui::WYB_OKRESU(app.reader, app.vars, 8, 20, p, &k)) return;
    // The period comes as year times 100 plus month: 202402 gives 1 February 2024 as a start and
    // 29 February as an end. A value with no valid month falls back to the working date.
    auto month = [&](const Value& v, bool last) {
      const double m = v.isNumber() ? v.num() : 0;
      const int y = static_cast<int>(m) / 100, mm = static_cast<int>(m) % 100;
      if (y < 1 || mm < 1 || mm > 12) return work;
      return core::makeDate(y, mm, last ? core::daysInMonth(y, mm) : 1);
    };
    ctx.from = month(p, false);
    ctx.to = month(k, true);
  }
  ctx.marks = WSKAZ_NIEOBY(app, slot);
  if (ctx.marks.empty()) return;
  ctx.printEmpty = ui::DECYZJA(app.ui, false, "Czy drukowac` pracowniko`w bez nieobecnos`ci we wskazanym okresie ?");
  // Holds the tables open until the function returns; BUMELKI_FACETA finds them by alias during
  // the run.
  suite::TableSet set(app.rt, "MAIN | SLOWNIK | " + ctx.registerAlias + " | WZORCE | URLOPY", "SSSSS");
  if (!set) return;
  dbf::Area* main = app.ws.find("MAIN");
  main->setOrder("MAINPRAC");
  main->goTop();
  ctx.pseudo = main->fieldPos("nr_pseudo") > 0;
  // wider than the printer's line: the clerk goes on or back
  if (!report::printAnyway(app.ui, listingWidth(app), static_cast<int>(app.num("_p_il_zn")))) return;
  // The block refers to local variables, which is sound because GEN_MERVO is called here and they
  // outlive that call.
  auto block = Value(core::makeBlock([&app, &ctx](std::span<Value>) {
    printListing(app, BUMELKI_FACETA(app, ctx));
    return Value();
  }));
  // The slot points at the local `ctx` during the run; the former pointer is put back before `ctx`
  // is gone.
  struct Shown {
    ListingSlot* slot;
    const ListingContext* before;
    ~Shown() {
      if (slot) slot->run = before;
    }
  } shown{slot, slot ? slot->run : nullptr};
  if (slot) slot->run = &ctx;
  suite::GEN_MERVO(app.rt, "zus_kart", block, "Drukowanie zestawien` nieobecnos`ci pracowniko`w");
}

// Does nothing while the device is closed. A page number that is not numeric prints as 1. The
// extra line added to dev_ll is seen by printListing, which then has one line less for its rows on
// the page.
void ROB_TYTUL_(context::App& app) {
  print::DeviceLayer& dev = app.rt.device();
  if (!dev.isOpen()) return;
  const Value ss = app.get("dev_ss");
  dev.DEV_LINIA(Value("str  " + core::PADL(std::to_string(ss.isNumber() ? static_cast<int>(ss.num()) : 1), 3) +
                      std::string(7, ' ') + "Zestawienie nieobecnos`ci dla pracowniko`w"));
  // the title counts as two lines
  if (Value* ll = app.vars.find("dev_ll"); ll && ll->isNumber()) *ll = Value(ll->num() + 1);
}

}  // namespace vacations
