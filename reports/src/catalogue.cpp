// The HR and payroll report: its catalogue, sort choices, child tables and
// the report-time functions its columns call.
#include <algorithm>
#include <filesystem>
#include <optional>

#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "reports/birth_order.hpp"
#include "reports/catalogue.hpp"
#include "option_parts.hpp"
#include "suite/company.hpp"
#include "suite/dictionaries.hpp"
#include "suite/employees.hpp"
#include "suite/payroll_values.hpp"
#include "suite/reports.hpp"
#include "suite/services.hpp"
#include "shell/hours.hpp"
#include "ui/dialogs.hpp"
#include "vars/store.hpp"
#include "worktime/fraction.hpp"

namespace reports {

namespace fs = std::filesystem;
using core::Value;
using detail::blanks;
using detail::fieldOf;

namespace {

// Builds the employee report's catalogue of columns and hands it to the report engine. GEN_ZEST
// opens the tables and creates the variables, buildGenZest then fills a ReportCall with order
// choices, list columns, child tables and catalogue columns, and PRZYG_T_KD turns the rows of
// DANE_KD into columns. Values are not computed here: the blocks capture the application and read
// the current records when the engine calls them. The list of child tables must be complete before
// PRZYG_T_KD runs, because a column refers to its table by position in that list.
class TextBlock : public core::Block {
public:
  TextBlock(std::string text, std::function<Value()> f) : text_(std::move(text)), f_(std::move(f)) {}
  // The arguments are ignored: the wrapped function takes none and reads what it needs from its
  // captures.
  Value call(std::span<Value>) override { return f_(); }
  std::string text() const override { return text_; }

private:
  std::string text_;
  std::function<Value()> f_;
};

// STR right-aligns in five places and LTRIM drops the padding, so 14 becomes "14" and can be
// pasted into a type description.
std::string digits(int n) { return core::LTRIM(core::STR(n, 5, 0)); }

}  // namespace

// The four arrays run in parallel: one push to each per call keeps index i describing the same
// column in all of them.
void Catalogue::add(Value block, std::string typ, std::string naglowek, std::string dziecko) {
  pola.arr()->push_back(std::move(block));
  typy.arr()->push_back(Value(std::move(typ)));
  naglowki.arr()->push_back(Value(std::move(naglowek)));
  dzieci.arr()->push_back(Value(std::move(dziecko)));
}

// The text is only what text() reports; calling the block runs f, so the two have to be kept in
// agreement by hand.
Value nativeBlock(std::string text, std::function<Value()> f) {
  return Value(core::BlockPtr(std::make_shared<TextBlock>(std::move(text), std::move(f))));
}

// ---- report-time functions

double ODCZYT_DP(context::App& app, std::string_view code, std::optional<int> from, std::optional<int> to) {
  std::string c(code);
  // 0x1e is read as a double quote and 0x1f as a single quote, so a code with quotes in it can be
  // passed without them.
  std::replace(c.begin(), c.end(), '\x1e', '"');
  std::replace(c.begin(), c.end(), '\x1f', '\'');
  // Forces exactly two characters: "A" becomes "A " and "ABC" becomes "AB".
  c = core::PADR(c, 2).substr(0, 2);
  dbf::Area* main = app.ws.find("MAIN");
  if (!main || main->eof()) return 0;
  const std::string nr = main->text("nr_prac");
  suite::PayrollValues pv(app.rt);
  // Without a starting month the answer is the single input value, and a value that does not exist
  // counts as 0.
  if (!from) return pv.WEZ_WE(nr, c).value_or(0);
  const std::vector<double> months = pv.archive(nr, c);
  double sum = 0;
  // Runs downwards with both ends included: from 3 to 1 adds months[3], months[2] and months[1]. A
  // missing end means 0, a start below the end gives 0, and indexes outside the archive are
  // skipped.
  for (int m = *from; m >= to.value_or(0); --m)
    if (m >= 0 && static_cast<std::size_t>(m) < months.size()) sum += months[static_cast<std::size_t>(m)];
  return sum;
}

// Looks the code up in the dictionary and divides its value by 1000, so 500 yields 0.5. A missing
// table, a blank code and an unknown code all yield 0.
double ETAT_DZIES(context::App& app, std::string_view code) {
  dbf::Area* sl = app.ws.find("SL");
  if (!sl || core::TRIM(code).empty()) return 0;
  // Taken before the order and position of SL are changed, so it covers both the failed and the
  // successful seek.
  dbf::KeepPlace keep(*sl);
  sl->setOrder("SLKOD");
  if (!sl->seek(Value(std::string(code)))) return 0;
  return suite::wartValue(sl->text("wart")) / 1000.0;
}

double GEN_ETAT(context::App& app) {
  // the month calendar's vacation day: the nominal day (8 hours when not
  // set) scaled by the employee's employment fraction
  const double nomin = shell::NA_MINUTY(app.get("wz_nomin"), 2);
  // The values are in minutes, and 480 is 8 hours. If the scaling below yields nothing positive,
  // the unscaled day is returned, so the result is above zero in either case.
  const double day = nomin > 0 ? nomin : 480.0;
  const double scaled = worktime::PRZEL_ETAT(app, day);
  return scaled > 0 ? scaled : day;
}

std::string DAJ_US_SKARBOWY(context::App& app, std::string_view nr, int co) {
  // The result is 35 characters wide on each path, blank when a table, the employee or the office
  // is missing or co is not 1. The width agrees with the "1C35" type of the column that shows it.
  std::string out(35, ' ');
  dbf::Area* m2 = app.ws.find("MAIN_2");
  dbf::Area* sk = app.ws.find("SKARBOWY");
  if (!m2 || !sk) return out;
  dbf::KeepPlace keep2(*m2);
  const int skOrder = sk->order();
  m2->setOrder(1);
  sk->setOrder(1);
  // The chain goes from the employee number to the MAIN_2 record, from its nr_skarb to the
  // SKARBOWY record, and from there to the name. The second seek must come after the first, since
  // it reads its key from the record just found.
  if (m2->seek(Value(std::string(nr))) && sk->seek(m2->get("nr_skarb")) && co == 1) out = core::PADR(sk->text("nazwa"), 35);
  sk->setOrder(skOrder);
  return out;
}

std::string SEL_SKARBOWY(context::App& app, int co) {
  dbf::Area* sk = app.ws.find("SKARBOWY");
  if (!sk) return {};
  dbf::KeepPlace keep(*sk);
  suite::FIND_SKARB(app.rt);
  // Esc (27), a co other than 1 or no current record gives an empty string. On success the name is
  // copied into the result before the guard goes out of scope, so it comes from the chosen record.
  if (app.ui.console().lastKey() == 27 || co != 1 || sk->eof()) return {};
  return sk->text("nazwa");
}

// ---- the item columns

void PRZYG_T_KD(context::App& app, Catalogue& cat, const std::vector<std::string>* child) {
  dbf::KeepPlace keep(app.ws);
  dbf::Area* dk = app.ws.find("DANE_KD");
  dbf::Area* bk = app.ws.find("BAZY_KD");
  // Without either table the catalogue is left as it was and the caller is not told.
  if (!dk || !bk) return;
  dbf::KeepPlace dkPlace(*dk), bkPlace(*bk);
  dk->setOrder("DK_KOD");
  bk->setOrder("BK_KOD");
  suite::PayrollValues pv(app.rt);
  for (dk->goTop(); !dk->eof(); dk->skip()) {
    // kod_b decides the source: 3 and 4 are payroll items, and other codes are keys into BAZY_KD,
    // which names the table holding the field.
    const int kodB = static_cast<int>(dk->number("kod_b"));
    const std::string kod = dk->text("kod_dk");
    const std::string nazwa = core::ALLTRIM(blanks(dk->text("nazwa")));
    const std::string heading = " " + nazwa;
    if (kodB == 3 || kodB == 4) {
      const std::string c = kod.substr(0, 2);
      std::optional<std::pair<int, int>> months;
      // Only code 4 carries a month range; for code 3 the optional stays empty.
      if (kodB == 4) months.emplace(static_cast<int>(dk->number("zakres_d")), static_cast<int>(dk->number("zakres_g")));
      cat.add(detail::payrollBlock(app, c, c, months), "0N122", heading);
      continue;
    }
    // An item whose category is not found gets no column.
    if (!bk->seek(Value(kodB))) continue;
    const std::string baza = core::ALLTRIM(bk->text("baza"));
    // The marker names the child table by its 1-based position in two places: " 0|" for none, "
    // 1|" for the first, "12|" for the twelfth.
    std::string marker = " 0|";
    if (core::flagOr(bk->get("wiele"))) {
      // Items of multi-valued categories need a child table, so a caller passing a null list, as
      // FORMULARZE does, gets the single-valued ones only. With a list, a category not on it is
      // skipped too.
      if (!child) continue;
      auto it = std::find_if(child->begin(), child->end(),
                             [&](const std::string& c) { return core::UPPER(core::ALLTRIM(c)) == core::UPPER(baza); });
      if (it == child->end()) continue;
      marker = core::STR(static_cast<int>(it - child->begin()) + 1, 2, 0) + "|";
    }
    const std::string atr = core::ALLTRIM(dk->text("atrybut"));
    const std::string typ = core::ALLTRIM(dk->text("typ"));
    const int len = static_cast<int>(dk->number("dlugosc"));
    const int dec = static_cast<int>(dk->number("po_kropce"));
    if (core::flagOr(dk->get("slownik"))) {
      const std::string kind = core::ALLTRIM(dk->text("typ_sl"));
      // The dictionary letter goes into the type text as a character code. With letter "A", kind
      // "1" and width 14 the type reads "0C14 ;get_zas_1( chr(65), 1, 14 )"; an empty kod_slow
      // gives chr(32).
      const std::string letter = dk->text("kod_slow").substr(0, 1);
      const std::string w = digits(pv.DAJ_DL_S(kind));
      cat.add(detail::dictionaryValue(app, baza, atr, kind, w),
              "0C" + w + " ;get_zas_1( chr(" + digits(static_cast<unsigned char>(letter.empty() ? ' ' : letter[0])) +
                  "), " + kind + ", " + w + " )",
              heading, marker);
      continue;
    }
    // One numeric field yields two columns here. The hours column is five places wider and has two
    // more decimals than the field: length 4 with 0 decimals becomes "0N9 2", length 5 becomes
    // "0N102".
    if (typ == "N" && suite::CZY_U_WYPOCZ(app.rt, baza, atr)) {
      // a leave balance is kept in minutes: shown in hours and in days
      cat.add(detail::fieldValue(app, detail::FieldForm::Hours, baza, atr),
              core::PADR("0N" + digits(std::min(len + 5, 99)), 4) + digits(std::clamp(dec + 2, 0, 9)), heading + " (Godz)",
              marker);
      cat.add(detail::fieldValue(app, detail::FieldForm::Days, baza, atr), "0N8 2", heading + " (Dni)", marker);
      continue;
    }
    // The type text has fixed positions: "0", the type letter, the width in two places, then the
    // decimals. N 8 with 2 decimals gives "0N8 2", N 12 with 2 gives "0N122", C 20 gives "0C20".
    // The caps of 99 and 9 keep a part from running into the next.
    std::string desc = "0" + typ;
    if (typ == "N" || typ == "C") desc += digits(std::min(len, 99));
    if (typ == "N") desc = core::PADR(desc, 4) + digits(std::clamp(dec, 0, 9));
    cat.add(detail::fieldValue(app, detail::FieldForm::Plain, baza, atr), desc, heading, marker);
  }
}

// ---- GEN_ZEST

namespace {

Value cblock(std::function<Value()> f) { return nativeBlock({}, std::move(f)); }

}  // namespace

// Builds the engine's catalogue from the four arrays afresh on each call, so it reflects what they
// hold at that moment.
report::Request ReportCall::request() const {
  return {report::buildCatalogue(cat.pola, cat.typy, cat.naglowki, cat.dzieci), source, initial, extension};
}

// Fills the call and returns false when MAIN or BAZY_KD is not open or a child table cannot be
// opened. The call may then be partly filled, and GEN_ZEST drops it.
bool buildGenZest(context::App& app, ReportCall& call) {
  dbf::Area* main = app.ws.find("MAIN");
  if (!main) return false;
  report::Source& s = call.source;
  s.area = main->number();
  s.title = "Drukowanie zestawien` kadrowych i pl`acowych";
  const int pseudoOrder = main->orderOf("NR_PSEUDO");
  const bool alfa = app.flag("QOX_alfa");
  // Name and block are pushed together, so the index chosen in the list of names also finds the
  // block that returns the order number.
  auto choice = [&](std::string name, std::function<Value()> f) {
    s.orderNames.push_back(std::move(name));
    s.orderBlocks.push_back(cblock(std::move(f)));
  };
  // Rob_porz runs when the choice's block is called, not while the list is being built.
  auto birth = [&] { choice("Wedl`ug daty urodzenia       ", [&app] { return Value(Rob_porz(app.rt)); }); };
  auto pseudo = [&] {
    if (pseudoOrder > 0) choice("Wedl`ug numero`w dodatkowych", [pseudoOrder] { return Value(pseudoOrder); });
  };
  // The flag changes only the sequence of the choices: names first when it is set, numbers before
  // names otherwise. Order 1 is by number and 2 by name.
  if (alfa) {
    choice("Alfabetycznie wedl`ug nazwisk", [] { return Value(2); });
    choice("Rosna`co wedl`ug numero`w    ", [] { return Value(1); });
    birth();
    pseudo();
  } else {
    pseudo();
    choice("Rosna`co wedl`ug numero`w    ", [] { return Value(1); });
    choice("Alfabetycznie wedl`ug nazwisk", [] { return Value(2); });
    birth();
  }
  auto listColumn = [&](const char* field, const char* heading) {
    s.listBlocks.push_back(detail::fieldValue(app, detail::FieldForm::Plain, "MAIN", field));
    s.listHeadings.emplace_back(heading);
  };
  listColumn("nr_prac", "Numer");
  if (suite::nrPseudoWidth(app.rt) > 0) listColumn("nr_pseudo", "Nr dod.");
  listColumn("nazwisko", "Nazwisko");
  listColumn("imie", "Imie`");

  // oznacz_bw: the multi-valued categories' tables
  std::vector<std::string> child;
  {
    dbf::KeepPlace keep(app.ws);
    dbf::Area* bk = app.ws.find("BAZY_KD");
    if (!bk) return false;
    dbf::KeepPlace bkPlace(*bk);
    bk->setOrder("BK_KOD");
    // The sequence of this walk fixes the position of each child table, and with it the marker
    // PRZYG_T_KD writes.
    for (bk->goTop(); !bk->eof(); bk->skip()) {
      if (!core::flagOr(bk->get("wiele"))) continue;
      const std::string baza = core::ALLTRIM(bk->text("baza"));
      // rfind at position 0 tests for a prefix. Tables starting with CZAS_P are not put on the
      // list, so PRZYG_T_KD leaves out their multi-valued items as well.
      if (core::UPPER(baza).rfind("CZAS_P", 0) == 0 || baza.empty()) continue;
      if (!app.ws.find(baza) && !app.rt.OPEN_SET_(baza, "S")) return false;
      child.push_back(baza);
      // Each child brings two key blocks, its own nr_prac and that of main. The alias is captured
      // by value because the loop's string is gone when the block runs.
      s.children.push_back({baza, nativeBlock("{|| nr_prac}", [&app, baza] { return fieldOf(app.ws, baza, "nr_prac"); }),
                            detail::fieldValue(app, detail::FieldForm::Plain, "main", "nr_prac")});
    }
  }

  Catalogue& cat = call.cat;
  cat.add(nativeBlock("{|| daj_us_skarbowy(main->nr_prac, 1)}",
                      [&app] {
                        const Value nr = fieldOf(app.ws, "MAIN", "nr_prac");
                        return Value(DAJ_US_SKARBOWY(app, core::textOr(nr), 1));
                      }),
          "1C35 ;sel_skarbowy ( 1 )", " Urza`d Skarbowy");
  detail::addSignature(cat);
  PRZYG_T_KD(app, cat, &child);

  // Read once and shared with the row block, which is called after this function has returned.
  auto rights = std::make_shared<suite::DivisionRights>(suite::divisionRights(app.rt, app.rt.operatorName()));
  s.startBlock = cblock([] { return Value(""); });
  s.endBlock = cblock([] { return Value(true); });
  // POB_DP runs before the rights check for each row. The block answers false when SPRMAINUPR
  // accepts the employee and "T" when it does not.
  s.rowFunction = cblock([&app, rights] {
    suite::PayrollValues(app.rt).POB_DP();
    return suite::SPRMAINUPR(app.rt, *rights) ? Value(false) : Value("T");
  });
  s.lists = app.get("T_Glob");
  call.extension = ".kyd";
  return true;
}

void GEN_ZEST(context::App& app) {
  // Declared first and so destroyed last, after the table guards and the option scope below.
  vars::Store::Frame frame(app.vars);
  detail::reportVariables(app, Value(), Value());
  dbf::KeepPlace keep(app.ws);
  if (app.rt.BLOKADA(1)) return;
  detail::OptionScope scope(app);
  // The second string holds one letter for each table named in the first, ten of each. Adding a
  // table means adding a letter.
  if (!app.rt.OPEN_SET_("DANEPLAC | MAIN | SLOWNIK | DANE_WE | ARCHIW | BAZY_KD | DANE_KD | ZESTAWY | ZEST_DK | URLOPY ",
                        "SSSSSSSSSS"))
    return;
  scope.opened = true;
  app.ws.at("DANEPLAC").setOrder("DP_KOD");
  const std::string eta = core::ALLTRIM(app.text("symbol_eta"));
  if (!eta.empty()) {
    dbf::Area* sl = app.ws.find("SL");
    dbf::KeepPlace slPlace(*sl);
    sl->setOrder("SLSKROT");
    if (sl->seek(Value(eta))) app.vars.assign("kod_etat", Value(sl->text("kod").substr(0, 1)));
    // The guard is released before order 1 is set, so that it does not act on SL again at the end
    // of the block.
    slPlace.release();
    sl->setOrder(1);
  }
  dbf::Area& main = app.ws.select("MAIN");
  main.goTop();
  if (main.eof()) {
    scope.wait.close();
    app.message("Baza pracowniko`w jest pusta !");
    return;
  }
  app.vars.assign("kod", Value(3));
  // The tax office column reads MAIN_2 and SKARBOWY, which are not in the set opened above.
  if (!app.ws.find("MAIN_2") && !app.rt.OPEN_SET_("MAIN_2", "S")) return;
  if (!app.ws.find("SKARBOWY") && !app.rt.OPEN_SET_("SKARBOWY", "S")) return;
  // Has to live until GENERUJ returns, because the lambda passed to it holds a reference.
  ReportCall call;
  if (!buildGenZest(app, call)) return;
  scope.birth = true;
  dbf::Area& m = app.ws.select("MAIN");
  // Old relations are dropped first; then each child gets its order 1 before being linked, since a
  // relation seeks the parent's nr_prac in the child's current order.
  m.clearRelations();
  if (dbf::Area* m2 = app.ws.find("MAIN_2")) {
    m2->setOrder(1);
    m.setRelation(*m2, "nr_prac");
  }
  for (const report::Child& c : call.source.children)
    if (dbf::Area* ch = app.ws.find(c.alias)) {
      ch->setOrder(1);
      m.setRelation(*ch, "nr_prac");
    }
  scope.wait.close();
  report::Host host = suite::reportHost(app.rt);
  report::GENERUJ(host, [&call] { return call.request(); });
}

}  // namespace reports
