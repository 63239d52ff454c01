/*
 * Adds items to DANE_KD and hands out their three-character codes. An ordinary item gets the first
 * free code, then a column in its category table, and last its row, so a failed rebuild leaves no
 * row behind. Payroll items bring their own code and get a row without any column.
 */
#include <optional>

#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "dictionary/items.hpp"
#include "dictionary/restructure.hpp"
#include "context/app.hpp"

namespace dictionary {

using core::Value;

namespace {

const std::string kStart = std::string("0! ");

unsigned char byte(std::string_view s, std::size_t i) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : static_cast<unsigned char>(' ');
}

std::string code3(std::string_view s) { return core::PADR(s, 3); }

}  // namespace

// Counts the first two bytes up like digits running from '!' to 255, with a blank third byte. "0!"
// is followed by 0 and a double quote; when the second byte is 255 the first goes up and the
// second restarts at '!'. An empty result means no code is left.
std::string NAST_KOD(std::string_view kod) {
  const unsigned char a = byte(kod, 0), b = byte(kod, 1);
  std::string out(3, ' ');
  if (b == 255) {
    if (a == 255) return {};  // the code space ends here
    out[0] = static_cast<char>(a + 1);
    out[1] = '!';
  } else {
    out[0] = static_cast<char>(a);
    out[1] = static_cast<char>(b + 1);
  }
  return out;
}

// Walks the codes in order 2 and returns the successor of the last one before a gap, or of the
// last code when there is none. Second bytes 34 and then 36 under the same first byte give 35. The
// code is not reserved, and order, record and selection are put back.
std::string SZUKAJ_KODU(dbf::Workspace& ws) {
  const int selected = ws.selected();
  dbf::Area& dk = ws.select("DANE_KD");
  const int order = dk.order();
  const std::uint32_t recno = dk.recno();
  dk.setOrder(2);
  dk.seek(Value(kStart), dbf::SeekMode::Soft);
  std::string prev = kStart, cur = kStart;
  std::string result;
  bool gap = false;
  for (; !dk.eof(); dk.skip()) {
    prev = cur;
    cur = code3(dk.get("kod_dk").str());
    if (byte(prev, 0) == byte(cur, 0)) {
      if (byte(cur, 1) > byte(prev, 1) + 1) gap = true;
    } else {
      // When the first byte changes, a gap exists if the successor of the previous code still
      // sorts before the current one.
      const std::string next = NAST_KOD(prev);
      if (!next.empty() && next < cur) gap = true;
    }
    if (gap) break;
  }
  result = NAST_KOD(gap ? prev : cur);
  dk.goTo(recno);
  dk.setOrder(order);
  ws.setSelected(selected);
  return result;
}

// Returns false with DANE_KD unchanged when codes have run out or the table could not be rebuilt.
bool NOWY_ATR(context::App& app, const NewItem& item) {
  const std::string code = SZUKAJ_KODU(app.ws);
  if (code.empty()) return false;
  ItemColumn col;
  col.type = item.typ.empty() ? 'C' : item.typ[0];
  col.len = item.dlugosc;
  col.dec = item.po_kropce;
  col.dictionary = !item.kod_slow.empty();
  const std::optional<std::string> nazwa_atr = MOD_BAZE(app.rt, code, item.kod_b, col);
  if (!nazwa_atr) return false;
  // Selected only now, because a rebuild of MAIN closes and reopens the table.
  dbf::Area& dk = app.ws.select("DANE_KD");
  dk.appendRecord([&] {
    const std::string pic = core::TRIM(item.szablon);
    dk.put("nazwa", Value(core::PADR(item.nazwa, 33)));
    dk.put("atrybut", Value(*nazwa_atr));
    dk.put("kod_b", Value(item.kod_b));
    dk.put("kod_dk", Value(code));
    dk.put("typ", Value(item.typ));
    dk.put("dlugosc", Value(item.dlugosc));
    dk.put("po_kropce", Value(item.po_kropce));
    // The picture is kept in quotes, which the edit form strips and puts back; a blank one is
    // stored empty.
    dk.put("szablon", Value(pic.empty() ? std::string() : "'" + pic + "'"));
    dk.put("zakres_d", Value(item.zakres_d));
    dk.put("zakres_g", Value(item.zakres_g));
    dk.put("slownik", Value(!item.kod_slow.empty()));
    dk.put("kod_slow", Value(item.kod_slow));
    dk.put("zmiana", Value(true));
    dk.put("edycja", Value(true));
    dk.put("typ_sl", Value("1"));
    dk.put("mnemo", Value(false));
  });
  return true;
}

bool addPayrollItem(context::App& app, const PayrollItem& p, bool archive) {
  dbf::Area& dk = app.ws.select("DANE_KD");
  const std::uint32_t recno = dk.recno();
  // The third character keeps both variants of one payroll code apart: "12" becomes "12!" for the
  // archive and "12 " otherwise.
  const std::string code = core::PADR(p.kod, 2) + (archive ? "!" : " ");
  dk.setOrder(2);
  bool done = false;
  // any item on the code refuses: two rows may not share a code
  if (dk.seek(Value(code))) {
    app.message("Wybrana dana pl`acowa istnieje jux` w zbiorze danych kadrowych !", 3);
    dk.goTo(recno);
  } else {
    dk.appendRecord([&] {
      // 30 characters and the three-character suffix fill the 33 that names are padded to
      // elsewhere.
      dk.put("nazwa", Value(core::LEFT(p.nazwa, 30) + (archive ? " /A" : " /W")));
      dk.put("atrybut", Value(""));
      dk.put("kod_b", Value(archive ? 4 : 3));
      dk.put("kod_dk", Value(code));
      dk.put("typ", Value("N"));
      // A length of zero or less marks an item without a column; deletion then skips the table
      // rebuild.
      dk.put("dlugosc", Value(archive ? -1 : 0));
      dk.put("po_kropce", Value(0));
      dk.put("szablon", Value("'99 999 999.99'"));
      dk.put("zakres_g", Value(p.zakres_g));
      dk.put("zakres_d", Value(p.zakres_d));
      dk.put("slownik", Value(false));
      dk.put("kod_slow", Value(""));
      dk.put("zmiana", Value(archive));
      dk.put("edycja", Value(!archive));
      dk.put("typ_sl", Value(""));
      dk.put("mnemo", Value(false));
    });
    done = true;
  }
  // Order 3 is left active on both paths, whatever order was set on entry.
  dk.setOrder(3);
  return done;
}

}  // namespace dictionary
