/*
 * Prepares the daily time card of one employee and hands it to the report generator.
 * buildDailyCard fills parallel arrays of value blocks, type codes and headings, then builds the
 * argument list around them; the blocks read the current record of the register or MAIN when they
 * are called, not when the card is built. GEN_DZIENNA picks the current or archive register, sets
 * up the variables and the sort order, and runs GENERUJ while the call data is still alive.
 */
#include "cards/daily_card.hpp"

#include "engine_call.hpp"

#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "report/generuj.hpp"
#include "context/app.hpp"
#include "suite/dictionaries.hpp"
#include "suite/reports.hpp"
#include "suite/services.hpp"
#include "worktime/register.hpp"

namespace cards {

using core::Value;

namespace {

using detail::block;

std::string twoDigits(double n) { return suite::STRZER(n, 2); }

// Splits minutes into hours and the rest: 125 gives 2 and 5. Nothing is rounded first, so whole
// minutes are expected.
std::string hoursMinutes(double minutes) {
  const double h = core::INT(minutes / 60);
  return twoDigits(h) + ":" + twoDigits(minutes - h * 60);
}

}  // namespace

// A co of 2 gives decimal hours, any other value gives hours and minutes: 450 minutes are 7.5, or
// 7 hours and 30 minutes. A register that is not open or stands at its end, or a kind left out of
// working time, gives zero instead of an error.
Value SZUK_DANE(context::App& app, int co, const std::string& registerAlias) {
  dbf::Area* reg = app.ws.find(registerAlias);
  // only a kind that the first transfer table sums is working time here
  const bool counts = reg && !reg->eof() && worktime::leftOutOfWorkingTime(app, reg->text("kod")) == false;
  const double minutes = counts ? reg->number("l_godz") : 0;
  if (co == 2) return Value::number(core::ROUND(minutes / 60, 2), 6, 2);
  return Value(hoursMinutes(minutes));
}

void buildDailyCard(context::App& app, core::Date day, const std::string& registerAlias, DailyCardCall& call) {
  dbf::Area* reg = app.ws.find(registerAlias);
  dbf::Area* main = app.ws.find("MAIN");
  if (!reg || !main) throw core::Error(core::ErrorKind::Argument, "GEN_DZIENNA", "the register or MAIN is not open");
  // Appends to all three arrays at once, so that they stay equally long and one index addresses
  // one column.
  auto add = [&](Value v, std::string typ, std::string heading) {
    call.wartosci.arr()->push_back(std::move(v));
    call.typy.arr()->push_back(Value(std::move(typ)));
    call.naglowki.arr()->push_back(Value(std::move(heading)));
  };
  auto clock = [reg](const char* h, const char* m) {
    return block([reg, h, m] { return Value(twoDigits(reg->number(h)) + ":" + twoDigits(reg->number(m))); });
  };
  // PADR brings the number to three characters, so 20 is written as "20 ".
  const std::string lenSlow = core::PADR(std::to_string(static_cast<int>(app.num("len_slow"))), 3);
  add(block([reg] { return reg->get("data"); }), "1d8  ;", "Data");
  add(block([&app, reg] { return Value(suite::Dictionaries(app.rt).SKROT(reg->text("kod"))); }),
      "1c" + lenSlow + "  ;naz_zas ( pobslowo ( 5, 37, 10, kod_obec, .f. ), .t. )", "Skro`t czasu pracy");
  add(block([&app, reg] { return Value(core::LEFT(suite::Dictionaries(app.rt).NAZWA(reg->text("kod")), 14)); }),
      "1c14 ;", "Nazwa czasu pracy");
  add(clock("godz_roz", "min_roz"), "1c5  ;", "Godzina rozpocze`cia");
  add(clock("godz_zak", "min_zak"), "1c5  ;", "Godzina zakon`czenia");
  add(block([reg] { return Value(hoursMinutes(reg->number("l_godz"))); }), "1c5  ;",
      "Liczba wszystkich godzin (w godzinach i minutach)");
  add(block([reg] { return Value::number(core::ROUND(reg->number("l_godz") / 60, 2), 6, 2); }), "1n 62;",
      "Liczba wszystkich godzin (dziesie`tnie)");
  // The alias is captured by value, since the block outlives this function's parameter.
  add(block([&app, registerAlias] { return SZUK_DANE(app, 1, registerAlias); }), "1c5  ;",
      "Liczba godzin czasu pracy (w godzinach i minutach)");
  add(block([&app, registerAlias] { return SZUK_DANE(app, 2, registerAlias); }), "1n 62;",
      "Liczba godzin czasu pracy (dziesie`tnie)");
  add(block([reg] { return Value(reg->text("uwagi")); }), "1c20 ;", "Uwagi");

  // DTOS writes yyyymmdd, so six characters name the month: 15 March 2024 gives "202403".
  const std::string month = core::LEFT(core::DTOS(day), 6);
  const std::string title = "Dzienna karta czasu pracy dla pracownika: " + core::ALLTRIM(main->text("imie")) + " " +
                            core::ALLTRIM(main->text("nazwisko"));
  // The last block keeps this pointer, so call must stay at its address for as long as its args
  // are used.
  DailyCardCall* c = &call;
  call.args = detail::engineCall(15, call.wartosci, call.typy, call.naglowki, title,
                                 Value::array({block([] { return Value(1); })}), Value::array({Value("Wg daty")}),
                                 Value::array({block([reg] { return reg->get("data"); })}), Value::array({Value("Data")}));
  std::vector<Value>& a = call.args;
  a[11] = block([main, month] { return Value(main->text("nr_prac") + month); });
  // True while the register stands on an entry of MAIN's current employee in the chosen month;
  // isDate is tested first so that a value of another type never reaches date().
  a[12] = block([main, reg, month] {
    const Value d = reg->get("data");
    return Value(reg->text("nr_prac") == main->text("nr_prac") && d.isDate() && core::LEFT(core::DTOS(d.date()), 6) == month);
  });
  a[13] = Value("  1  2  3");
  a[14] = block([&app, c] { return suite::SPRMAINUPR(app.rt, c->rights) ? Value(false) : Value("T"); });
}

void GEN_DZIENNA(context::App& app, core::Date day, bool archive) {
  const std::string alias = archive ? "CZAS_PA" : "CZAS_P";
  dbf::Area* reg = app.ws.find(alias);
  if (!reg || !app.ws.find("MAIN")) return;
  vars::Store::Frame frame(app.vars);
  // Made before select and setOrder, so that the place kept is the caller's.
  dbf::KeepPlace keep(app.ws, *reg);
  app.vars.declarePrivate("_czas") = Value(archive ? "czas_pa" : "czas_p");
  app.vars.declarePrivate("bufor") = Value::array();
  app.ws.select(reg->number());
  reg->setOrder(1);
  if (reg->eof()) {
    app.message(kNoEntries, 3);
    return;
  }
  DailyCardCall call;
  buildDailyCard(app, day, alias, call);
  app.vars.declarePrivate("wartosci") = call.wartosci;
  app.vars.declarePrivate("typy") = call.typy;
  app.vars.declarePrivate("naglowki") = call.naglowki;
  app.vars.declarePrivate("extension") = Value(".DCP");
  reg->goTop();
  report::Host host = suite::reportHost(app.rt);
  report::GENERUJ(host, call.args);
}

}  // namespace cards
