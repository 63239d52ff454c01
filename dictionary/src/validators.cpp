/*
 * Checks the values typed for a personnel item, both when it is added and when it is edited. Each
 * check returns true to accept, or shows a message through the context and returns false. For an
 * edit the limits come from the current DANE_KD record; while adding, some checks use the form's
 * other values and adjust them to fit. The context's table, form and callbacks may each be absent,
 * and the code then does without them.
 */
#include "dictionary/validators.hpp"

#include "core/numbers.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"

namespace dictionary {

using core::Value;

namespace {

constexpr long kNameWidth = 33;

// Hides the cursor while a check runs.
struct CursorOff {
  const CheckContext& c;
  explicit CursorOff(const CheckContext& ctx) : c(ctx) {
    if (c.cursor) c.cursor(false);
  }
  ~CursorOff() {
    if (c.cursor) c.cursor(true);
  }
};

bool refuse(const CheckContext& c, std::string_view text) {
  if (c.say) c.say(text);
  return false;
}

// Reads as 0 without a table or when the field is not a number, so callers compare against 0 in
// those cases.
double stored(const CheckContext& c, std::string_view field) {
  if (!c.daneKd) return 0;
  const Value v = c.daneKd->get(field);
  return v.isNumber() ? v.num() : 0;
}


}  // namespace

// Padding to the full name width comes before the conversion, so that short names give a key of
// the same form as stored ones.
std::string nameKey(std::string_view s) {
  return core::PL_(core::PADR(s, kNameWidth));
}

// Refuses blank and duplicate names. The seek uses the order active on DANE_KD, which must
// therefore be the one by name key.
bool TEST_NAZWA(const CheckContext& c, std::string_view wartosc, bool dopisanie) {
  CursorOff off(c);
  if (core::ALLTRIM(wartosc).empty()) return refuse(c, "Dana kadrowa musi posiadac` nazwe` !");
  if (!c.daneKd) return true;
  dbf::Area& dk = *c.daneKd;
  const std::uint32_t rec = dk.recno();
  const bool wasEof = dk.eof();
  bool taken = false;
  // Finding the record being edited is no clash. While adding, or when the table stood at its end,
  // there is no such record and any hit counts.
  if (dk.seek(Value(nameKey(wartosc)))) taken = dk.recno() != rec || wasEof || dopisanie;
  dk.goTo(rec);
  if (taken) return refuse(c, "Dana kadrowa o podanej nazwie jux` istnieje !");
  return true;
}

// Besides checking the letter, sets the form fields that depend on it: D gets length 8, L gets 1,
// and both lose decimals, picture and ranges. C loses decimals and ranges, and N is cut to 15
// places.
bool TEST_TYP(const CheckContext& c, std::string_view wartosc, bool) {
  CursorOff off(c);
  const std::string t = core::UPPER(core::ALLTRIM(wartosc));
  // Without a form the adjustments go to this throwaway copy.
  FormValues dummy;
  FormValues& f = c.form ? *c.form : dummy;
  if (t == "C") {
    f.po_kropce = 0;
    f.zakres_d = f.zakres_g = 0;
    return true;
  }
  if (t == "D" || t == "L") {
    f.dlugosc = t == "D" ? 8 : 1;
    f.po_kropce = 0;
    f.szablon = std::string(40, ' ');
    f.zakres_d = f.zakres_g = 0;
    return true;
  }
  if (t == "N") {
    if (f.dlugosc > 15) f.dlugosc = 15;
    return true;
  }
  if (t.empty()) return refuse(c, "Pole Typ musi byc` wypel`nione !");
  return refuse(c, "Dopuszczalne wartos`ci to: 'C', 'D', 'L', 'N' !");
}

bool TEST_DLUGOSC(const CheckContext& c, int wartosc, std::string_view typ_dk, int ilosc_md, bool dopisanie) {
  CursorOff off(c);
  const std::string typ = core::UPPER(core::ALLTRIM(typ_dk));
  // An unchanged length passes before the limits are applied, even if it would break them.
  if (!dopisanie && wartosc == stored(c, "dlugosc")) return true;
  if (wartosc <= 0) return refuse(c, "Dl`ugos`c` danej kadrowej musi byc` liczba` dodatnia` !");
  if (typ == "C" && wartosc > 70)
    return refuse(c, "Dl`ugos`c` danej typu znakowego nie mox`e byc` wie`ksza nix` " + core::STR(70, 2));
  if (!dopisanie && typ == "N" && wartosc < stored(c, "dlugosc"))
    return refuse(c, "Dl`ugos`c` danej typu numerycznego mox`e byc` tylko zwie`kszona !");
  if (typ == "N" && wartosc > 15)
    return refuse(c, "Dl`ugos`c` danej typu numerycznego nie mox`e byc` wie`ksza nix` " + core::STR(15, 2));
  // With decimals, one digit and the point must still fit: length 6 with 4 decimals passes, length
  // 5 with 4 does not.
  if (typ == "N" && ilosc_md > 0 && wartosc - ilosc_md < 2)
    return refuse(c, "Zbyt dux`a liczba miejsc po kropce dziesie`tnej !");
  return true;
}

bool TEST_PO_KROPCE(const CheckContext& c, int wartosc, int dlugosc, bool dopisanie) {
  CursorOff off(c);
  if (dopisanie) {
    // The form's length is preferred to the argument while adding.
    const int len = c.form ? c.form->dlugosc : dlugosc;
    if (wartosc != 0 && len - wartosc < 2) return refuse(c, "Zbyt mal`a dl`ugos`c` danej kadrowej !");
    return true;
  }
  // On an edit decimals may only grow, and only as far as the length allows: with length 6, going
  // from 2 to 4 passes but 5 is refused.
  const double was = stored(c, "po_kropce");
  if (wartosc == was) return true;
  if (wartosc < was) return refuse(c, "Liczba miejsc po kropce mox`e byc` tylko zwie`kszona !");
  if (wartosc != 0 && dlugosc - wartosc < 2) return refuse(c, "Zbyt mal`a dl`ugos`c` danej kadrowej !");
  return true;
}

// Compares the nines before the point with the places available. "99 999 999.99" counts as 8;
// those after the point are not counted, and types other than N pass unchecked.
bool TEST_SZABLON(const CheckContext& c, std::string_view wartosc, std::string_view typ_dk, int ilm_przed_k) {
  CursorOff off(c);
  if (core::UPPER(core::ALLTRIM(typ_dk)) != "N") return true;
  const std::size_t dot = wartosc.find('.');
  const std::size_t end = dot == std::string_view::npos ? wartosc.size() : dot + 1;
  int nines = 0;
  for (std::size_t i = 0; i < end; ++i)
    if (wartosc[i] == '9') ++nines;
  if (nines <= ilm_przed_k) return true;
  return refuse(c, "Zbyt dux`a liczba znako`w '9' w szablonie !");
}

bool TEST_ZAKRES(const CheckContext& c, double wartosc, bool dolny, bool dopisanie) {
  CursorOff off(c);
  if (dopisanie) {
    if (wartosc == 0 || !c.form) return true;
    FormValues& f = *c.form;
    // While adding, a bound that crosses the other one moves it instead of being refused: lower 50
    // against upper 20 sets the upper to 50. Zero means no bound.
    if (dolny && f.zakres_g != 0 && wartosc > f.zakres_g) {
      if (c.say) c.say("Modyfikacja zakresu go`rnego !");
      f.zakres_g = wartosc;
    } else if (!dolny && f.zakres_d != 0 && wartosc < f.zakres_d) {
      if (c.say) c.say("Modyfikacja zakresu dolnego !");
      f.zakres_d = wartosc;
    }
    return true;
  }
  // For archive items the bounds are relative months between 0 and zaglarch, and zero is an
  // ordinary value that gets checked.
  const bool archive = stored(c, "kod_b") == 4;
  const double d = stored(c, "zakres_d"), g = stored(c, "zakres_g");
  if (wartosc == (dolny ? d : g) || (!archive && wartosc == 0)) return true;
  if (!archive) {
    if (dolny && g != 0 && wartosc > g) return refuse(c, "Zakres dolny wyx`szy nix` zakres go`rny !");
    if (!dolny && d != 0 && wartosc < d) return refuse(c, "Zakres go`rny nix`szy nix` zakres dolny !");
    return true;
  }
  if (wartosc < 0) return refuse(c, "Miesia`c wzgle`dny archiwum nie mox`e byc` ujemny !");
  if (wartosc > c.zaglarch)
    return refuse(c, "Miesia`c wzgle`dny archiwum nie mox`e byc` wie`kszy nix` " + core::LTRIM(core::STR(c.zaglarch, 3)));
  // The comparison is reversed for the archive: the lower bound may not be the smaller number.
  // With 12 and 3 stored, a lower bound of 2 and an upper bound of 13 are both refused.
  if (dolny && wartosc < g) return refuse(c, "Zbyt niski miesia`c wzgle`dny archiwum !");
  if (!dolny && wartosc > d) return refuse(c, "Zbyt wysoki miesia`c wzgle`dny archiwum !");
  return true;
}

}  // namespace dictionary
