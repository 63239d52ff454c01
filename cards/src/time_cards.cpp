/*
 * Builds the employee time card for the report engine and runs it, by months over a period or by
 * employees for a single month. GEN_CZAS asks for the period, opens the tables, has buildTimeCard
 * and PRZYG_GEN fill a TimeCardCall with column blocks, and passes its arguments to
 * report::GENERUJ. The blocks refer to open tables and to the run, so both must outlive the engine
 * call. During the run MY_FUN accepts or refuses the current employee and positions the values
 * table that the blocks read, while DAJ_KODEK_ turns a column heading back into a dictionary code.
 */
#include "cards/time_cards.hpp"

#include "engine_call.hpp"

#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "monthly/records.hpp"
#include "monthly/sheet.hpp"
#include "report/generuj.hpp"
#include "context/app.hpp"
#include "suite/dictionaries.hpp"
#include "suite/reports.hpp"
#include "suite/scoped.hpp"
#include "suite/services.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/period.hpp"

namespace cards {

using core::Value;

namespace {

using detail::block;

// The three arrays are parallel: the same index in each describes one column, so they must grow
// together.
void add(TimeCardCall& call, Value value, std::string typ, std::string heading) {
  call.wartosci.arr()->push_back(std::move(value));
  call.typy.arr()->push_back(Value(std::move(typ)));
  call.naglowki.arr()->push_back(Value(std::move(heading)));
}

dbf::Area& area(context::App& app, std::string_view alias) {
  dbf::Area* a = app.ws.find(alias);
  if (!a) throw core::Error(core::ErrorKind::Argument, "time card", "table not open: " + std::string(alias));
  return *a;
}

// MAIN's dictionary link columns: the tags named "SL_..." that are also
// fields of MAIN, in the catalogue's order.
std::vector<std::string> dictionaryLinks(context::App& app) {
  std::vector<std::string> out;
  dbf::Area& main = area(app, "MAIN");
  const int n = app.rt.INDEX_COUNT_("MAIN");
  for (int i = 1; i <= n; ++i) {
    const std::string tag = core::ALLTRIM(app.rt.INDEX_NAME_("MAIN", i));
    if (core::UPPER(core::LEFT(tag, 3)) == "SL_" && main.fieldPos(tag) > 0) out.push_back(tag);
  }
  return out;
}

bool textField(dbf::Area& a, std::string_view name) {
  const int p = a.fieldPos(name);
  return p > 0 && a.field(p).type == 'C';
}

std::string monthName(context::App& app, int m) {
  return ui::monthName(app.vars, m).value_or(std::to_string(m));
}

}  // namespace

// Adds the columns in catalogue order and appends three characters to wybrane for each one up to
// Rok: its place in the initial layout, or 0 for not chosen. The item columns at the end get no
// entry, which also leaves them out. A column inserted before them needs its three characters at
// the same point, or the later entries shift.
void PRZYG_GEN(context::App& app, TimeCardRun& run, TimeCardCall& call) {
  dbf::Area& main = area(app, "MAIN");
  dbf::Area* main2 = app.ws.find("MAIN_2");
  dbf::Area& ewDef = area(app, "EW_DEF");
  dbf::Area* values = &area(app, run.values);
  const bool months = run.byMonths();
  const std::string lvl = months ? "0" : "1";
  auto field = [&main](const char* name) { return block([&main, name] { return main.get(name); }); };
  std::string& wyb = call.wybrane;

  add(call, block([&main] { return Value(core::VAL(main.text("nr_prac")).v); }), "1n5  ; val ( wyb_prac ( \"\", 12 ) )$",
      "Numer pracownika");
  add(call, field("nazwisko"), "1c25 ; my_wyb_prac ( )", "Nazwisko pracownika");
  add(call, field("imie"), "1c12 ;", "Imie` pracownika");
  wyb += "  1  2  3";
  add(call, field("data_zatr"), "1d8  ;", "Data zatrudnienia");
  add(call, field("data_zwol"), "1d8  ;", "Data zwolnienia");
  // the birth date of the row's own employee (MAIN_2 is related to MAIN)
  add(call, block([&main, main2] {
        // The numbers are compared because MAIN_2 may stand on another record. In that case, at
        // its end or when it is not open, the date is empty.
        if (main2 && !main2->eof() && main2->text("nr_prac") == main.text("nr_prac")) return main2->get("data_ur");
        return Value(core::Date{});
      }),
      "1d8  ;", "Data urodzenia");
  add(call, block([&app, &main] { return Value(suite::NAME_ST(app.rt, main.number("status"))); }), "1c14 ;daj_st ()",
      "Status pracownika");
  wyb += "  0  0  0  0";
  if (textField(main, "nr_pseudo")) {
    // A width of one digit gets two blanks and a longer one gets one, so the semicolon stays in
    // sixth place: "1c8  ;" and "1c12 ;".
    const std::string w = std::to_string(main.field(main.fieldPos("nr_pseudo")).len);
    add(call, field("nr_pseudo"), "1c" + w + (w.size() == 1 ? "  " : " ") + "; wyb_nr_ps ( \"\", 12 )$",
        "Numer dodatkowy pracownika");
    wyb += "  0";
  }
  add(call, block([] { return Value(std::string(20, ' ')); }), "1c20 ;", "Podpis");
  wyb += "  0";

  // a column per dictionary link of MAIN
  {
    // SL is switched to order 2 for the seeks and put back after the loop. The link without its
    // first three characters is the key, so "SL_ABC" looks up "ABC". The heading must start with
    // skrot, because DAJ_KODEK_ cuts the key out of it again.
    dbf::Area& sl = area(app, "SL");
    const int slOrder = sl.order();
    sl.setOrder(2);
    const std::string lenSlow = core::PADR(std::to_string(static_cast<int>(app.num("len_slow"))), 3);
    for (const std::string& link : dictionaryLinks(app)) {
      sl.seek(Value(link.substr(3)));
      const std::string heading = sl.text("skrot") + " - " + core::ALLTRIM(sl.text("nazwa"));
      add(call, block([&app, &main, link] { return Value(suite::Dictionaries(app.rt).NAZ_ZAS(main.text(link), true)); }),
          "1c" + lenSlow + ";naz_zas ( pobslowo ( 5, 37, 10, _daj_kodek(), .f. ), .t. )", heading);
      wyb += "  0";
    }
    sl.setOrder(slOrder);
  }
  if (months) {
    add(call, block([values] { return values->get("mies"); }), "0n2  ;$", "Miesia`c");
    add(call, block([values] { return Value(core::STR(values->number("rok"), 4, 0)); }), "0c4  ;", "Rok");
    wyb += "  4  5";
  }
  // the items: days and decimal hours of each, then hours and minutes of each
  const std::vector<monthly::Item> items = monthly::readItems(ewDef, monthly::kByPosition);
  ewDef.setOrder(monthly::kByPosition);
  for (const monthly::Item& i : items) {
    const std::string d = monthly::daysField(i.kod), g = monthly::minutesField(i.kod), name = core::ALLTRIM(i.nazwa);
    // An item whose field is absent from the values table shows 0 instead of failing. In the next
    // column minutes become decimal hours with two places: 470 gives 7.83.
    add(call, block([values, d] { return values->fieldPos(d) > 0 ? Value(values->number(d)) : Value(0.0); }),
        lvl + "n102;", name + " <DNI>");
    add(call, block([values, g] { return Value(core::ROUND((values->fieldPos(g) > 0 ? values->number(g) : 0) / 60, 2)); }),
        lvl + "n102;", name + " <godz.>");
  }
  for (const monthly::Item& i : items) {
    const std::string g = monthly::minutesField(i.kod), name = core::ALLTRIM(i.nazwa);
    add(call, block([values, g] { return Value(monthly::W_MIN(values->fieldPos(g) > 0 ? values->number(g) : 0)); }),
        lvl + "c 6 ;", name + " <godz.i minuty>");
  }
}

// Returns false when the employee MAIN stands on passes the rights check and has data for the
// period, and "T" otherwise. As a side effect it leaves the values table on the employee's first
// matching record, which the column blocks then read.
Value MY_FUN(context::App& app, TimeCardRun& run) {
  dbf::KeepPlace keepSelected(app.ws);
  dbf::Area& main = area(app, "MAIN");
  bool ok = suite::SPRMAINUPR(app.rt, run.rights);
  if (ok) {
    dbf::Area& v = area(app, run.values);
    const std::string nr = main.text("nr_prac");
    if (run.byMonths()) {
      // Year and month join into one number that compares correctly across a year end: November
      // 2023 to February 2024 is 202311 to 202402, and 202312 falls inside.
      const int from = run.year1 * 100 + run.month1, to = run.year2 * 100 + run.month2;
      dbf::Area* va = &v;
      // The filter stays active after this call returns, so it holds copies of the number and the
      // limits. The next accepted employee replaces it, and GEN_CZAS clears it at the end.
      v.setFilter(dbf::Expr{"nr_prac == main->nr_prac .and. period", [va, nr, from, to] {
                              const int m = static_cast<int>(va->number("rok")) * 100 + static_cast<int>(va->number("mies"));
                              return Value(va->text("nr_prac") == nr && m >= from && m <= to);
                            }});
      v.goTop();
      ok = !v.eof();
    } else {
      v.setOrder(1);
      ok = v.seek(Value(monthly::monthKey(nr, run.year1, run.month1)));
    }
  }
  return ok ? Value(false) : Value("T");
}

// column counts from 1. A value that is not an array, a column outside it or a heading that is not
// text leaves the search key empty.
std::string DAJ_KODEK_(context::App& app, const Value& naglowki, int column) {
  dbf::Area& sl = area(app, "SL");
  const int order = sl.order();
  std::string head;
  if (naglowki.isArray() && column >= 1 && static_cast<std::size_t>(column) <= naglowki.arr()->size()) {
    const Value& h = (*naglowki.arr())[static_cast<std::size_t>(column - 1)];
    if (h.isString()) head = h.str();
  }
  sl.setOrder(2);
  // The heading starts with the short name, so its first len_slow characters are the key: with
  // len_slow 4, "ABCD - Name" seeks "ABCD".
  sl.seek(Value(core::LEFT(core::LTRIM(head), static_cast<long>(app.num("len_slow")))));
  const std::string kod = sl.text("kod");
  sl.setOrder(order);
  return kod;
}

void buildTimeCard(context::App& app, TimeCardRun& run, TimeCardCall& call) {
  dbf::Area& main = area(app, "MAIN");
  PRZYG_GEN(app, run, call);
  app.ws.select("MAIN");
  const bool months = run.byMonths();
  call.title = months ? "Karta czasu pracy wg miesie`cy" : "Karta czasu pracy wg pracowniko`w";
  call.subtitle = "Wskazany okres: " + monthName(app, run.month1) + " " + core::STR(run.year1, 4, 0) + " - " +
                  monthName(app, run.month2) + " " + core::STR(run.year2, 4, 0);
  // list columns
  Value lb = Value::array(), lh = Value::array();
  auto list = [&](const char* f, const char* h) {
    lb.arr()->push_back(block([&main, f] { return main.get(f); }));
    lh.arr()->push_back(Value(h));
  };
  list("nr_prac", "Numer");
  if (textField(main, "nr_pseudo")) list("nr_pseudo", "Nr dod.");
  list("nazwisko", "Nazwisko");
  list("imie", "Imie");
  // sort orders
  Value ob = Value::array(), on = Value::array();
  auto order = [&](const char* name, int n) {
    ob.arr()->push_back(block([n] { return Value(n); }));
    on.arr()->push_back(Value(name));
  };
  const int pseudo = main.orderOf("NR_PSEUDO");
  const bool alfa = app.flag("QOX_alfa");
  if (pseudo) {
    if (alfa) {
      order("Wg nazwiska i imienia", 2);
      order("Wg numeru dodatkowego", pseudo);
    } else {
      order("Wg numeru dodatkowego", pseudo);
      order("Wg nazwiska i imienia", 2);
    }
    order("Wg numeru", 1);
  } else if (alfa) {
    order("Wg nazwiska i imienia", 2);
    order("Wg numeru", 1);
  } else {
    order("Wg numeru", 1);
    order("Wg nazwiska i imienia", 2);
  }
  // the engine takes the initial choice as catalogue positions in layout
  // order: the layout position of each column turned round
  std::vector<std::pair<int, int>> chosen;  // layout position, column
  // Example by months, with no additional number and two dictionary links: "4" and "5" stand at
  // columns 11 and 12, so initial becomes "  1  2  3 11 12". Zero entries drop out, and the sort
  // puts the columns in layout order.
  for (std::size_t i = 0; i * 3 < call.wybrane.size(); ++i) {
    const int pos = static_cast<int>(core::VAL(call.wybrane.substr(i * 3, 3)).v);
    if (pos > 0) chosen.emplace_back(pos, static_cast<int>(i) + 1);
  }
  std::sort(chosen.begin(), chosen.end());
  std::string initial;
  for (const auto& [pos, col] : chosen) initial += core::STR(col, 3, 0);

  // The block in a[14] keeps this pointer, so the arguments must not be used after run is gone.
  TimeCardRun* r = &run;
  call.args = detail::engineCall(27, call.wartosci, call.typy, call.naglowki, call.title, ob, on, lb, lh);
  std::vector<Value>& a = call.args;
  a[11] = block([] { return Value(""); });
  a[12] = block([] { return Value(true); });
  a[13] = Value(initial);
  a[14] = block([&app, r] { return MY_FUN(app, *r); });
  if (months) {
    a[15] = block([] { return Value(false); });
    a[16] = Value(run.values);
    dbf::Area* v = &area(app, run.values);
    a[17] = block([v] { return Value(v->text("nr_prac")); });
    a[18] = block([&main] { return Value(main.text("nr_prac")); });
  }
  a[26] = Value(true);
}

void GEN_CZAS(context::App& app, const std::string& rodzaj, const std::string& baza, TimeCardRun** open) {
  vars::Store::Frame frame(app.vars);
  dbf::KeepPlace keepSelected(app.ws);
  TimeCardRun run;
  run.rodzaj = rodzaj;
  Value miesp(0), miesk(0);
  const bool months = run.byMonths();
  // The end of the period is asked for only by months. Otherwise the start is copied to it below,
  // which gives a period of one month.
  auto period = [&] { return ui::WYB_OKRESU(app.reader, app.vars, 8, 0, miesp, months ? &miesk : nullptr); };
  if (!period()) return;
  if (!months) miesk = miesp;
  const core::Date working = ui::workingDate(app.vars);
  run.year1 = ui::ROK_(miesp, working);
  run.month1 = ui::MIESIAC_(miesp, working);
  run.year2 = ui::ROK_(miesk, working);
  run.month2 = ui::MIESIAC_(miesk, working);
  run.values = monthly::valuesTable(baza);
  for (const auto& [name, v] : std::vector<std::pair<const char*, Value>>{
           {"rodzaj", Value(rodzaj)}, {"_baza", Value(baza)}, {"miesp", miesp}, {"miesk", miesk},
           {"bufor", Value::array()}, {"_nazwa", Value()}, {"ile_pr", Value(0)}, {"nr_ind", Value(1)},
           {"extension", Value(months ? ".KCM" : ".KCP")}})
    app.vars.declarePrivate(name) = v;
  suite::TableSet set(app.rt, "MAIN | SLOWNIK | EW_DEF | " + run.values + " | MAIN_2 | STATUS", "SSSSSS");
  if (!set) return;
  TimeCardCall call;
  {
    ui::WaitBox waitBox(app.ui, "przygotowanie danych.");
    dbf::Area& main = app.ws.select("MAIN");
    // Old relations go first. MAIN_2 must be in order 1 before the relation is set, because the
    // relation looks employees up by nr_prac.
    main.clearRelations();
    dbf::Area& main2 = area(app, "MAIN_2");
    main2.setOrder(1);
    main.setRelation(main2, "nr_prac");
    app.vars.declarePrivate("ord_main") = Value(main.order());
    main.setOrder(1);
    main.goTop();
    if (main.eof()) {
      waitBox.close();
      app.message(kNoEmployees);
      return;
    }
    buildTimeCard(app, run, call);
  }
  // These go out by name because _DAJ_KODEK reads naglowki while the engine runs.
  app.vars.declarePrivate("wartosci") = call.wartosci;
  app.vars.declarePrivate("typy") = call.typy;
  app.vars.declarePrivate("naglowki") = call.naglowki;
  app.vars.declarePrivate("mk_dod_tyt") = Value(call.subtitle);
  dbf::Area& main = app.ws.select("MAIN");
  main.goTop();
  report::Host host = suite::reportHost(app.rt);
  {
    // Makes the run reachable for the MY_FUN expression during GENERUJ. The destructor puts the
    // previous pointer back even when GENERUJ throws, so a nested card returns the slot to the
    // outer one. A null slot is allowed.
    struct Shown {
      TimeCardRun** open;
      TimeCardRun* before;
      Shown(TimeCardRun** o, TimeCardRun* now) : open(o), before(o ? *o : nullptr) {
        if (open) *open = now;
      }
      ~Shown() {
        if (open) *open = before;
      }
    } shown(open, &run);
    report::GENERUJ(host, call.args);
  }
  main.clearRelations();
  // MY_FUN leaves the filter of the last employee it applied one for, which would hide other
  // records from later readers.
  if (dbf::Area* v = app.ws.find(run.values)) v->clearFilter();
}

}  // namespace cards
