/*
 * Adds an item to DANE_KD for MAIN columns that have none yet, treating them as single dictionary
 * columns. SPROWADZ_S takes single-station work, opens the tables and, column by column, finds the
 * dictionary, a free code and an unused name, then asks before appending. At the end it shows the
 * totals and closes the tables before it returns to shared work.
 */
#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "dictionary/item_list.hpp"
#include "dictionary/items.hpp"
#include "dictionary/validators.hpp"
#include "context/app.hpp"
#include "suite/scoped.hpp"
#include "ui/dialogs.hpp"

namespace dictionary {

using core::Value;

namespace detail {
// Both are defined in item_list.cpp, so the signatures must be kept in step.
bool singleStation(context::App& app, suite::SingleStation& station, std::string_view refusal);
void sharedAgain(context::App& app, suite::SingleStation& station);
}  // namespace detail

namespace {

constexpr long kNameWidth = 33;

// The dictionary of a link column: its header record when one has the short
// name, else the first record that has it.
bool findDictionary(dbf::Area& sl, const std::string& code) {
  sl.setOrder(2);
  if (!sl.seek(Value(code))) return false;
  // The scan moves off the first match, so its number is kept as the fallback. On true, sl stands
  // on the chosen record, from which the caller reads kod and nazwa.
  const std::uint32_t first = sl.recno();
  for (; !sl.eof() && core::ALLTRIM(sl.text("skrot")) == code; sl.skip())
    if (core::RIGHT(sl.text("kod"), 2) == "  ") return true;
  sl.goTo(first);
  return true;
}

std::string capitalised(const std::string& s) {
  if (s.empty()) return s;
  // A Polish letter is written as two characters, so both must reach UPPER_ together; any other
  // first letter is one.
  const std::size_t n = core::isPolishPair(s, 0) ? 2 : 1;
  return core::UPPER_(s.substr(0, n)) + s.substr(n);
}

}  // namespace

void SPROWADZ_S(context::App& app) {
  if (app.rt.BLOKADA(3)) return;
  if (!ui::MY_DECYZJA(app.ui, true, "Czy chcesz wykonac` operacje` ?", 0, 0,
                      {"Opcja ta uzupel`nia zbio`r danych kadrowych o dane kadrowe",
                       "pojedyncze sl`ownikowe stworzone poza systemem ZUNTA"}))
    return;
  suite::SingleStation station(app.rt, "MERVO");
  if (!detail::singleStation(app, station,
                             "System eksploatowany na innym stanowisku - wykonanie opcji niemox`liwe !"))
    return;
  suite::TableSet tables(app.rt, "RAPORT | UPR_OPER | MAIN | SLOWNIK | DANE_KD", "EEEEE");
  if (!tables) app.rt.MFKONIEC();
  dbf::Area& main = *app.ws.find("MAIN");
  dbf::Area& sl = *app.ws.find("SL");
  dbf::Area& dk = *app.ws.find("DANE_KD");
  const int mainConst = static_cast<int>(app.num("main_const"));
  const int columns = std::max(0, main.fieldCount() - mainConst);
  const long atrWidth = dk.field(dk.fieldPos("atrybut")).len;
  int added = 0;
  // Field numbers start at 1. With main_const 20 and 23 fields, columns 21 to 23 are handled and
  // the report counts 3.
  for (int i = mainConst + 1; i <= main.fieldCount(); ++i) {
    const std::string column = main.field(i).name;
    // Set again in each pass, because the name search below switches to order 1.
    dk.setOrder(4);
    // The column name is padded to the field width to match the stored key; only an item of
    // category 1 counts as already present.
    if (dk.seek(Value(core::PADR(column, atrWidth))) && dk.get("kod_b").num() == 1) continue;
    // The dictionary's short name is the column name from its fourth character on.
    const std::string code = core::ALLTRIM(core::SUBSTR(column, 4));
    if (!findDictionary(sl, code)) {
      app.message("Brak sl`ownika " + code, 3);
      continue;
    }
    const std::string kod_slow = core::LEFT(sl.text("kod"), 1);
    const std::string base = capitalised(core::ALLTRIM(sl.text("nazwa")));
    app.ws.select(dk.number());
    const std::string kod_dk = SZUKAJ_KODU(app.ws);
    // Without a free code no later column could be added either, so the loop ends, but the totals
    // are still shown.
    if (kod_dk.empty()) break;
    std::string name = base;
    dk.setOrder(1);
    // Suffixes pile up on a taken name: "Abc" becomes "Abc   1", then "Abc   1   2". Once that
    // passes 33 characters, the name is the first 29 of base plus the 4-wide counter. The counter
    // stays below 10000 so that it fits those four places.
    for (int counter = 1; dk.seek(Value(nameKey(name))) && counter < 10000; ++counter) {
      name += core::STR(counter, 4);
      // a suffix that would be cut off the stored name could never make it unique
      if (static_cast<long>(name.size()) > kNameWidth) name = core::LEFT(base, kNameWidth - 4) + core::STR(counter, 4);
    }
    if (!ui::DECYZJA(app.ui, true, "Czy dopisac` dana` \"" + core::ALLTRIM(name) + "\" ?", 0, 0)) continue;
    dk.appendRecord([&] {
      dk.put("nazwa", Value(core::PADR(name, kNameWidth)));
      dk.put("atrybut", Value(core::PADR(column, atrWidth)));
      dk.put("kod_b", Value(1));
      dk.put("kod_dk", Value(kod_dk));
      dk.put("typ", Value("C"));
      dk.put("dlugosc", Value(3));
      dk.put("po_kropce", Value(0));
      dk.put("szablon", Value(""));
      dk.put("zakres_g", Value(0));
      dk.put("zakres_d", Value(0));
      dk.put("slownik", Value(true));
      dk.put("kod_slow", Value(kod_slow));
      dk.put("zmiana", Value(true));
      dk.put("edycja", Value(true));
      dk.put("typ_sl", Value(""));
      dk.put("mnemo", Value(false));
    });
    ++added;
  }
  ui::KOM5(app.ui,
           {"Liczba danych sl`ownikowych pojedynczych : " + core::STR(columns, 3),
            "Liczba danych kadrowych dopisanych      : " + core::STR(added, 3)},
           14, 0, "Komunikat", 15.0);
  app.rt.CLOSE_SET_("RAPORT");
  tables.close();
  detail::sharedAgain(app, station);
}

}  // namespace dictionary
