// The attendance listing of the daily register: the column catalogue, the
// sort orders and the filters handed to the report engine.
#include <cmath>
#include <memory>

#include "calendars/hours.hpp"
#include "cards/attendance.hpp"
#include "cards/daily_card.hpp"
#include "cards/year_cards.hpp"
#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/compiler.hpp"
#include "report/generuj.hpp"
#include "context/app.hpp"
#include "suite/dictionaries.hpp"
#include "suite/employees.hpp"
#include "suite/reports.hpp"
#include "suite/runtime.hpp"
#include "suite/scoped.hpp"
#include "suite/services.hpp"
#include "ui/period.hpp"
#include "year_common.hpp"

namespace cards {

using core::Value;

namespace {

std::string two(double n) { return core::PADL(core::formatFixed(n, 0), 2, '0'); }

// hh:mm of a number of minutes.
std::string clock(double minutes) { return two(calendars::IL_GDZ(minutes)) + ":" + two(std::fabs(calendars::IL_MIN(minutes))); }

Value block(std::function<Value()> f) {
  return Value(core::makeBlock([f = std::move(f)](std::span<Value>) { return f(); }));
}

}  // namespace

// Employee columns come first, then one per dictionary link, then those of the register row. The
// blocks look their tables up by alias on each evaluation instead of keeping pointers, so MAIN and
// the register must be open whenever a block runs, not just while the catalogue is built.
AttendanceCatalogue attendanceCatalogue(context::App& app, const std::string& registerAlias) {
  AttendanceCatalogue c;
  dbf::Area* mainArea = app.ws.find("MAIN");
  dbf::Area* sl = app.ws.find("SL");
  if (!sl) sl = app.ws.find("SLOWNIK");
  const int pseudo = mainArea ? mainArea->fieldPos("nr_pseudo") : 0;
  // The column is offered only when nr_pseudo is a text field. c.pseudo also implies that mainArea
  // is not null, which the width lookup below relies on.
  c.pseudo = pseudo > 0 && mainArea->field(pseudo).type == 'C';
  const int lenSlow = std::max(1, static_cast<int>(app.num("len_slow")));
  context::App* a = &app;
  auto main = [a]() -> dbf::Area& { return *a->ws.find("MAIN"); };
  auto reg = [a, registerAlias]() -> dbf::Area& { return *a->ws.find(registerAlias); };
  auto add = [&](Value v, std::string type, std::string heading) {
    c.values.push_back(std::move(v));
    c.types.push_back(std::move(type));
    c.headings.push_back(std::move(heading));
  };
  add(block([main] { return Value(core::VAL(main().text("nr_prac"))); }), "1n5  ;VAL(WYB_PRAC('', 12))$", "Numer pracownika");
  add(block([main] { return main().get("nazwisko"); }), "1c25 ; my_wyb_prac ( )", "Nazwisko pracownika");
  add(block([main] { return main().get("imie"); }), "1c12 ;", "Imie` pracownika");
  add(block([main] { return main().get("data_zatr"); }), "1d8  ;", "Data zatrudnienia");
  add(block([main] { return main().get("data_zwol"); }), "1d8  ;", "Data zwolnienia");
  add(block([a] {
        dbf::Area* m2 = a->ws.find("MAIN_2");
        return m2 && !m2->eof() ? m2->get("data_ur") : Value(core::Date());
      }),
      "1d8  ;", "Data urodzenia");
  add(block([a, main] { return Value(suite::NAME_ST(a->rt, main().number("status"))); }), "1c14 ;daj_st ()",
      "Status pracownika");
  if (c.pseudo) {
    const std::string w = std::to_string(mainArea->field(pseudo).len);
    add(block([main] { return main().get("nr_pseudo"); }), "1c" + w + (w.size() == 1 ? "  " : " ") + ";wyb_nr_ps('', 12)$",
        "Numer dodatkowy pracownika");
  }
  // one column per dictionary linked to MAIN (its index tags SL_<short name>)
  std::string kdAll;
  const int tags = app.rt.INDEX_COUNT_("MAIN");
  for (int n = 1; n <= tags; ++n) {
    const std::string tag = core::ALLTRIM(app.rt.INDEX_NAME_("MAIN", n));
    if (core::UPPER(core::LEFT(tag, 3)) != "SL_") continue;
    // The last SL_ tag met stays here and is handed on as lastDictionaryTag, which is empty when
    // MAIN has none.
    kdAll = tag;
    // This heading remains when the dictionary is not open or has no such entry. The blanks fill
    // the place of the short name: with lenSlow 4 it is four blanks and " - ".
    std::string heading = core::PADR("", lenSlow) + " - ";
    if (sl) {
      dbf::KeepPlace keep(*sl);
      sl->setOrder(2);
      if (sl->seek(Value(tag.substr(3))))
        heading = sl->text("skrot") + " - " + core::TRIM(sl->text("nazwa"));
    }
    const std::string width = core::PADR(std::to_string(lenSlow), 3);
    add(block([a, main, tag] {
          // A tag without a field of that name still gets its column, and its cells are empty
          // text.
          const int pos = main().fieldPos(tag);
          return Value(pos > 0 ? suite::Dictionaries(a->rt).NAZ_ZAS(main().text(tag), true) : std::string());
        }),
        "1c" + width + "  ;naz_zas ( pobslowo ( 5, 37, 10, _daj_kodek(), .f. ), .t. )", heading);
  }
  c.lastDictionaryTag = kdAll;
  add(block([reg] { return reg().get("data"); }), "0d8  ;", "Data");
  add(block([a, reg] { return Value(suite::Dictionaries(a->rt).DAJ_SL_KAL(reg().text("kod"), false, false)); }),
      "0c" + core::PADL(std::to_string(lenSlow), 2) + "  ;naz_zas ( pobslowo ( 5, 37, 10, kod_obec, .f. ), .t. )",
      "Skro`t czasu pracy");
  add(block([a, reg] { return Value(suite::Dictionaries(a->rt).DAJ_SL_KAL(reg().text("kod"), false, true)); }), "0c14 ;",
      "Nazwa czasu pracy");
  // Hour and minute are separate fields: 7 and 5 give "07:05".
  add(block([reg] { return Value(two(reg().number("godz_roz")) + ":" + two(reg().number("min_roz"))); }), "0c5  ;",
      "Godzina rozpocze`cia");
  add(block([reg] { return Value(two(reg().number("godz_zak")) + ":" + two(reg().number("min_zak"))); }), "0c5  ;",
      "Godzina zakon`czenia");
  // l_godz holds minutes. This column and the next show the same amount in two forms: 455 gives
  // "07:35" here and 7.58 there.
  add(block([reg] { return Value(clock(reg().number("l_godz"))); }), "0c5  ;",
      "Liczba wszystkich godzin (w godzinach i minutach)");
  add(block([reg] { return Value(core::ROUND(reg().number("l_godz") / 60, 2)); }), "0n 62;",
      "Liczba wszystkich godzin (dziesie`tnie)");
  // _czas is read when the cell is evaluated, so it must name the register before the engine
  // starts. Case does not matter, and a value other than CZAS_PA means CZAS_P. Kind 1 feeds the
  // hours-and-minutes column and kind 2 the decimal one.
  auto working = [a](double kind) {
    return block([a, kind] {
      return SZUK_DANE(*a, static_cast<int>(kind), core::UPPER(a->text("_czas")) == "CZAS_PA" ? "CZAS_PA" : "CZAS_P");
    });
  };
  add(working(1), "0c5  ;", "Liczba godzin czasu pracy (w godzinach i minutach)");
  add(working(2), "0n 62;", "Liczba godzin czasu pracy (dziesie`tnie)");
  add(block([reg] { return reg().get("uwagi"); }), "0c20 ;", "Uwagi");
  return c;
}

namespace {

std::string monthName(context::App& app, int month) {
  return ui::monthName(app.vars, month).value_or(std::to_string(month));
}

}  // namespace

// Tells whether the employee MAIN stands on may be shown and has register rows in the period. Its
// lasting effect is the scope it leaves on the register: rows read afterwards are those of this
// employee and period. A missing table, the end of MAIN or refused rights give false before the
// scope is touched.
bool attendanceFilter(context::App& app, const std::string& registerAlias, int fromYear, int fromMonth, int toYear,
                      int toMonth, suite::DivisionRights& rights) {
  dbf::Area* main = app.ws.find("MAIN");
  dbf::Area* reg = app.ws.find(registerAlias);
  if (!main || !reg || main->eof()) return false;
  if (!suite::SPRMAINUPR(app.rt, rights)) return false;
  const std::string nr = main->text("nr_prac");
  // Keys are the employee number, four-digit year, two-digit month and day as text. March to May
  // 2024 runs from "...20240301" to "...20240531". Day 31 works as the upper end for short months
  // too, since no real day sorts after it.
  auto key = [&](int y, int m, const char* d) {
    return nr + core::PADL(std::to_string(y), 4, '0') + core::PADL(std::to_string(m), 2, '0') + d;
  };
  // Order 1 has to be active first, because the scope limits are keys of that order.
  reg->setOrder(1);
  reg->setScope(Value(key(fromYear, fromMonth, "01")), Value(key(toYear, toMonth, "31")));
  reg->goTop();
  return reg->keyCount() > 0;
}

// before_ takes the slot's current run before the body overwrites it, so runs can nest, and the
// destructor gives it back. A null slot is allowed.
AttendanceRun::AttendanceRun(context::App& app, std::string registerAlias, int fromYear, int fromMonth, int toYear,
                             int toMonth, AttendanceSlot* slot)
    : app_(app), alias_(std::move(registerAlias)), y1_(fromYear), m1_(fromMonth), y2_(toYear), m2_(toMonth),
      rights_(std::make_unique<suite::DivisionRights>()), slot_(slot), before_(slot ? slot->open : nullptr) {
  if (slot_) slot_->open = this;
}

AttendanceRun::~AttendanceRun() {
  if (slot_) slot_->open = before_;
}

bool AttendanceRun::filter() {
  dbf::KeepPlace keep(app_.ws);
  return attendanceFilter(app_, alias_, y1_, m1_, y2_, m2_, *rights_);
}

std::string AttendanceRun::subtitle() const {
  return "Wskazany okres: " + monthName(app_, m1_) + " " + std::to_string(y1_) + " - " + monthName(app_, m2_) + " " +
         std::to_string(y2_);
}

// MAIN must be open. The block in args[14] holds this object, so the run must live as long as the
// arguments are used.
std::vector<Value> AttendanceRun::call() {
  context::App& app = app_;
  dbf::Area& main = *app.ws.find("MAIN");
  const AttendanceCatalogue cat = attendanceCatalogue(app, alias_);
  app.vars.assign("kd_all", Value(cat.lastDictionaryTag));

  // sort orders
  const bool pseudoTag = main.orderOf("NR_PSEUDO") > 0;
  const bool alfa = app.flag("QOX_alfa");
  struct Sort {
    const char* name;
    const char* tag;
  };
  const Sort byNumber{"Wg numeru", "MAINPRAC"}, byName{"Wg nazwiska i imienia", "MAINNAZW"},
      byPseudo{"Wg numeru dodatkowego", "NR_PSEUDO"};
  std::vector<Sort> sorts;
  // The first entry is by surname if QOX_alfa is set, otherwise by additional number when MAIN has
  // that order, otherwise by employee number.
  if (pseudoTag)
    sorts = alfa ? std::vector<Sort>{byName, byPseudo, byNumber} : std::vector<Sort>{byPseudo, byName, byNumber};
  else
    sorts = alfa ? std::vector<Sort>{byName, byNumber} : std::vector<Sort>{byNumber, byName};
  core::Array orderBlocks, orderNames;
  context::App* a = &app;
  for (const Sort& s : sorts) {
    const std::string tag = s.tag;
    orderBlocks.push_back(block([a, tag] { return Value(a->ws.at("MAIN").orderOf(tag)); }));
    orderNames.push_back(Value(s.name));
  }
  core::Array listBlocks, listHeadings;
  auto listColumn = [&](const std::string& field, const char* heading) {
    listBlocks.push_back(block([a, field] { return a->ws.at("MAIN").get(field); }));
    listHeadings.push_back(Value(heading));
  };
  listColumn("nr_prac", "Numer");
  if (cat.pseudo) listColumn("nr_pseudo", "Nr dod.");
  listColumn("nazwisko", "Nazwisko");
  listColumn("imie", "Imie");

  // Reads the number from whichever table is selected at that moment, so one block serves both
  // args[17] and args[18]. With no table selected it gives empty text.
  const Value nrBlock = block([a] { return Value(a->ws.current() ? a->ws.current()->text("nr_prac") : std::string()); });
  // The position of each argument is its meaning to the engine. Positions 1 and 5 are not set here
  // and stay default values, and GEN_OBEC picks 2, 3 and 4 up again by index.
  std::vector<Value> args(19);
  args[0] = Value(8);
  args[2] = Value::array(cat.values);
  args[3] = Value::array(core::Array(cat.types.begin(), cat.types.end()));
  args[4] = Value::array(core::Array(cat.headings.begin(), cat.headings.end()));
  args[6] = Value("Ewidencja dzienna");
  args[7] = Value::array(orderBlocks);
  args[8] = Value::array(orderNames);
  args[9] = Value::array(listBlocks);
  args[10] = Value::array(listHeadings);
  args[11] = block([] { return Value(""); });
  args[12] = block([] { return Value(true); });
  // Three characters for each chosen column: the first three of the catalogue, which are number,
  // surname and first name.
  args[13] = Value("  1  2  3");
  args[14] = block([this] { return filter() ? Value(false) : Value("T"); });
  args[15] = block([] { return Value(false); });
  args[16] = Value(core::LOWER(alias_));
  args[17] = nrBlock;
  args[18] = nrBlock;
  return args;
}

// False when no run is open. Otherwise it applies the open run's test, including the change to the
// register's scope.
bool MY_F_OB(const AttendanceSlot& slot) { return slot.open && slot.open->filter(); }

void GEN_OBEC(context::App& app, AttendanceSlot* slot) {
  vars::Store::Frame frame(app.vars);
  dbf::KeepPlace keep(app.ws);
  const std::string alias = detail::registerAlias(app);
  if (alias == "CZAS_PA")
    app.message(std::vector<std::string>{"Wydruk zostanie zrealizowany zgodnie z ustawieniem w opcji",
                                         "Parametry Programu, na podstawie archiwalnej bazy czasu pracy"},
                4);
  Value p(0), k(0);
  if (!ui::WYB_OKRESU(app.reader, app.vars, 8, 0, p, &k))
    return;
  const core::Date work = ui::workingDate(app.vars);
  // The run enters the slot here and leaves it when this function returns, early or not. Its
  // constructor touches no table, so it can be built before they are opened.
  AttendanceRun run(app, alias, ui::ROK_(p, work), ui::MIESIAC_(p, work), ui::ROK_(k, work), ui::MIESIAC_(k, work),
                    slot);
  app.vars.declarePrivate("miesp") = p;
  app.vars.declarePrivate("miesk") = k;
  app.vars.declarePrivate("_czas") = Value(core::LOWER(alias));
  app.vars.declarePrivate("kd_all") = Value("");
  // Five tables and five letters: a table added to the list needs its letter too.
  suite::TableSet set(app.rt, "MAIN | SLOWNIK | " + alias + " | TRANS_KD | MAIN_2", "SSSSS");
  if (!set) return;
  app.vars.declarePrivate("mk_dod_tyt") = Value(run.subtitle());
  detail::WaitBox wait(app, "przygotowanie danych.");
  dbf::Area& main = app.ws.select("MAIN");
  dbf::Area& main2 = *app.ws.find("MAIN_2");
  main.clearRelations();
  // MAIN_2 is put in order 1 before the relation is set, so that it follows MAIN by nr_prac and
  // the birth date column finds its employee.
  main2.setOrder(1);
  main.setRelation(main2, "nr_prac");
  main.setOrder(1);
  main.goTop();
  if (main.eof()) {
    wait.close();
    app.message("Baza pracowniko`w jest pusta !", 3);
    return;
  }
  std::vector<Value> args = run.call();
  // the catalogue by name, for the selection calls (_DAJ_KODEK reads naglowki)
  app.vars.declarePrivate("wartosci") = args[2];
  app.vars.declarePrivate("typy") = args[3];
  app.vars.declarePrivate("naglowki") = args[4];
  app.vars.declarePrivate("extension") = Value(".OCP");
  wait.close();
  main.goTop();
  app.ws.at(alias).setOrder(1);
  // the employee filter scopes the register to each employee's period
  detail::OrderScope scope(app.ws.at(alias));
  report::Host host = suite::reportHost(app.rt);
  app.ws.select("MAIN");
  report::GENERUJ(host, args);
  main.clearRelations();
}

}  // namespace cards
