/*
 * Turns the stored definition of a data set into a list of items, shows their values as text, and
 * checks and saves what was entered. loadItems joins three tables into Item records; WAR_TAB and
 * cellValue read the value an item names and format it with its picture or through the dictionary.
 * writeValue stores an edit under a record lock and, when czy_kedu is on, uses SPR_ATR to find the
 * log field and logIdentity to keep the previous value. Most functions move through shared work
 * areas, so they restore the selected area or position when they leave.
 */
#include "hrdata/items.hpp"

#include <cmath>

#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/picture.hpp"
#include "core/polish.hpp"
#include "core/strings.hpp"
#include "dbf/table.hpp"
#include "dbf/workspace.hpp"
#include "hrdata/work_area.hpp"
#include "shell/hours.hpp"
#include "suite/payroll_values.hpp"
#include "suite/record_lock.hpp"
#include "suite/services.hpp"

namespace hrdata {

using core::Value;

namespace {

constexpr int kValueWidth = 40;

// Pads to 40 display columns, not bytes, since an accented letter may take more than one byte;
// longer text is returned uncut.
std::string fit40(std::string s) {
  if (s.empty()) return std::string(kValueWidth, ' ');
  const long w = static_cast<long>(core::displayWidth(s));
  if (w < kValueWidth) s += std::string(static_cast<std::size_t>(kValueWidth - w), ' ');
  return s;
}

// A number as the runtime shows it without a picture.
std::string numberText(const Value& v) { return core::STR(v.num()); }

std::string plainText(const Value& v) {
  if (v.isString()) return v.str();
  if (v.isNumber()) return numberText(v);
  if (v.isDate()) return core::DTOC(v.date());
  if (v.isLogical()) return v.logical() ? "T" : "N";
  return {};
}

}  // namespace

// Removes one matching pair of quotes or brackets: [999.99] becomes 999.99, while a text with only
// an opening mark stays whole. The length test keeps a lone quote from counting as both ends.
std::string pictureOf(std::string_view szablon) {
  std::string s = core::ALLTRIM(szablon);
  if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') return s.substr(1, s.size() - 2);
  return s;
}

std::vector<Item> loadItems(context::App& app, int setCode) {
  KeepArea keep(app.ws);
  std::vector<Item> out;
  dbf::Area* zd = app.ws.find("ZEST_DK");
  dbf::Area* dk = app.ws.find("DANE_KD");
  dbf::Area* bk = app.ws.find("BAZY_KD");
  if (!zd || !dk || !bk) return out;
  KeepPlace zdPlace(*zd), dkPlace(*dk), bkPlace(*bk);
  zd->setOrder("ZD_NP");
  dk->setOrder("DK_KOD");
  bk->setOrder("BK_KOD");
  // The soft seek stops at the next higher key when the set has no rows, and the loop test then
  // ends the walk at once. The code is sought as two characters, set 5 as a blank and 5.
  for (zd->seek(Value(core::STR(setCode, 2)), dbf::SeekMode::Soft);
       !zd->eof() && static_cast<int>(zd->number("kod_zs")) == setCode; zd->skip()) {
    if (!dk->seek(Value(zd->text("kod_dk")))) continue;
    Item it;
    it.kod_b = static_cast<int>(dk->number("kod_b"));
    if (!bk->seek(Value(it.kod_b))) continue;
    it.dlugosc = static_cast<int>(dk->number("dlugosc"));
    const std::string nazwa = core::TRIM(dk->text("nazwa"));
    it.nazwaNag = nazwa;
    it.nazwa = suite::CHARREPL(";", nazwa, " ");
    it.edycja = dk->get("edycja").isLogical() && dk->get("edycja").logical();
    it.szablon = core::TRIM(dk->text("szablon"));
    it.zakresD = dk->number("zakres_d");
    it.zakresG = dk->number("zakres_g");
    if (it.kod_b == kCatPayInput || it.kod_b == kCatPayArchive) {
      // For payroll items a positive length becomes a marker, 0 for input and -1 for archive; zero
      // or less stays as stored.
      if (it.dlugosc > 0) it.dlugosc = it.kod_b == kCatPayInput ? 0 : -1;
      it.kodPl = core::LEFT(dk->text("kod_dk"), 2);
    } else {
      it.baza = core::ALLTRIM(bk->text("baza"));
      it.atrybut = core::ALLTRIM(dk->text("atrybut"));
      it.typ = core::ALLTRIM(dk->text("typ"));
      it.poKropce = static_cast<int>(dk->number("po_kropce"));
      it.slownik = dk->get("slownik").isLogical() && dk->get("slownik").logical();
      it.typSl = core::TRIM(dk->text("typ_sl"));
      it.kodSlow = dk->text("kod_slow");
      it.wiele = bk->get("wiele").isLogical() && bk->get("wiele").logical();
      if (it.dlugosc <= 0) it.dlugosc = 1;
    }
    out.push_back(std::move(it));
  }
  return out;
}

Value storedValue(context::App& app, const Item& item) {
  dbf::Area* a = app.ws.find(item.baza);
  if (!a || a->fieldPos(item.atrybut) <= 0) return Value();
  return a->get(item.atrybut);
}

std::string dictionaryText(context::App& app, std::string_view code, std::string_view letter, std::string_view kind) {
  const int width = suite::PayrollValues(app.rt).DAJ_DL_S(kind);
  const std::string c(code);
  // The blank test comes first, so c[0] is read only from a non-empty code. A blank code gives
  // blanks; question marks stand for a code that is not found or does not begin with the expected
  // letter, such as A01 where B is expected.
  if (core::ALLTRIM(c).empty() || static_cast<unsigned char>(c[0]) == 0xFF) return std::string(static_cast<std::size_t>(width), ' ');
  dbf::Area* sl = app.ws.find("SL");
  if (!sl) return std::string(static_cast<std::size_t>(width), '?');
  KeepPlace place(*sl);
  sl->setOrder("SLKOD");
  if (!sl->seek(Value(c)) || letter.empty() || c[0] != letter[0]) return std::string(static_cast<std::size_t>(width), '?');
  const char* field = kind == "3" ? "KOD_KEDU" : kind == "2" ? "mnemo" : "nazwa";
  return core::padRightDisplay(core::TRIM(sl->text(field)), width);
}

// A pending value, when given, takes the place of the stored one, so an edit can be shown before
// it is saved. Payroll items take their value from the item itself and ignore pending.
std::string WAR_TAB(context::App& app, const Item& item, const Value* pending) {
  KeepArea keep(app.ws);
  if (item.payroll()) {
    std::string pic = pictureOf(item.szablon);
    return fit40(pic.empty() ? numberText(Value(item.value)) : core::TRANSFORM(Value(item.value), pic));
  }
  const bool given = pending != nullptr && !pending->isNil();
  const Value v = given ? *pending : storedValue(app, item);
  std::string pic = pictureOf(item.szablon);
  std::string hours;
  if (suite::CZY_U_WYPOCZ(app.rt, item.baza, item.atrybut)) {
    hours = pic.empty() ? "999:99" : pic;
    // In this mode the picture loses its part from the colon on, so 999:99 becomes 999.
    if (app.wzRozUr() == 1 && hours.find(':') != std::string::npos) hours = hours.substr(0, hours.find(':'));
  }
  std::string text;
  if (!item.slownik && (given || !item.wiele)) {
    if (!hours.empty() && v.isNumber()) {
      const Value h = shell::NA_GODZINY(v, Value(hours), Value(), app.wzRozUr());
      text = h.isString() ? h.str() : plainText(h);
    } else if (!pic.empty() && !given && !v.isLogical()) {
      text = core::TRANSFORM(v, pic);
    } else {
      text = plainText(v);
    }
  } else if (item.slownik && (given || !item.wiele)) {
    text = dictionaryText(app, core::textOr(v), item.kodSlow, item.typSl);
  } else {
    // a multi-valued item: does the employee have rows?
    dbf::Area* t = app.ws.find(item.baza);
    dbf::Area* main = app.ws.find("MAIN");
    // No seek is made here: the answer depends on the table already standing on one of the
    // employee's rows.
    const bool rows = t && main && !t->eof() && t->text("nr_prac") == main->text("nr_prac");
    text = rows ? "wedl`ug listy" : "brak danych";
  }
  return fit40(text);
}

// Unlike WAR_TAB it neither pads to 40 columns nor forces text: without a picture a number or date
// comes back in its own type, and a missing value of a non-dictionary item stays nil.
Value cellValue(context::App& app, const Item& item) {
  KeepArea keep(app.ws);
  const Value v = storedValue(app, item);
  if (item.slownik) return Value(dictionaryText(app, core::textOr(v), item.kodSlow, item.typSl));
  const std::string pic = pictureOf(item.szablon);
  if (!pic.empty() && !v.isNil()) return Value(core::TRANSFORM(v, pic));
  if (v.isLogical()) return Value(v.logical() ? "T" : "N");
  return v;
}

// The comparison is case-sensitive, so the field name has to come in capitals; writeValue sees to
// that. A blank dok1 or dok2 matches nothing, and an empty result means the field has no place in
// the log.
std::string SPR_ATR(std::string_view field, std::string_view dok1, std::string_view dok2) {
  const std::string f = core::ALLTRIM(field);
  if (f.empty()) return {};
  if (f == "NAZWISKO") return "old_naz";
  if (f == "IMIE") return "old_imie";
  if (f == "DATA_UR") return "old_ur";
  if (f == "NR_NIP") return "old_nip";
  if (f == "NR_PESEL") return "old_pesel";
  if (!core::ALLTRIM(dok1).empty() && f == core::ALLTRIM(dok1)) return "old_dow";
  if (!core::ALLTRIM(dok2).empty() && f == core::ALLTRIM(dok2)) return "old_pasz";
  return {};
}

// After the general kNumberLimit test, a pair of zeros means no limits, and so does a pair with a
// negative bound. With d 10 and g 0 only the minimum counts, so 9 is refused; with d 0 and g 5
// both count, so -1 and 6 are refused. The bounds are rounded for the message only, not for the
// comparison.
std::optional<RangeRefusal> rangeRefusal(const Value& v, double d, double g) {
  if (!v.isNumber()) return std::nullopt;
  const double x = v.num();
  if (x > kNumberLimit) return RangeRefusal{{kTooLarge}, false};
  auto whole = [](double b) { return core::ALLTRIM(core::STR(std::round(b), 18)); };
  if (d == 0 && g == 0) return std::nullopt;
  if (d > 0 && g == 0) {
    if (x >= d) return std::nullopt;
    return RangeRefusal{{"Wartos`c` spoza zakresu !", "Minimalna poprawna wartos`c` : " + whole(d)}, true};
  }
  if (d >= 0 && g > 0) {
    if (d <= x && x <= g) return std::nullopt;
    return RangeRefusal{{"Wartos`c` spoza zakresu !", "Wartos`c` poprawna: " + whole(d) + " ... " + whole(g)}, true};
  }
  return std::nullopt;
}

// Trailing blanks do not count as a change, because a character field may return its text padded.
// Values of different types count as changed.
bool changed(const Value& a, const Value& b) {
  if (a.isString() && b.isString()) return core::TRIM(a.str()) != core::TRIM(b.str());
  if (a.isNumber() && b.isNumber()) return a.num() != b.num();
  if (a.isDate() && b.isDate()) return a.date() != b.date();
  if (a.isLogical() && b.isLogical()) return a.logical() != b.logical();
  return a.type() != b.type();
}

// Overwrites the log fields in the employee's existing row, or adds a row when there is none.
// False means that the table is not open or a lock was refused; other errors go on to the caller.
bool logIdentity(context::App& app, std::string_view nr, const std::vector<std::pair<std::string, Value>>& old) {
  if (old.empty()) return true;
  dbf::Area* k = app.ws.find("KEDUMAIN");
  if (!k) return false;
  KeepArea keep(app.ws);
  app.ws.select(k->number());
  k->setOrder(1);
  auto fill = [&] {
    for (const auto& [field, value] : old)
      if (k->fieldPos(field) > 0) k->put(field, value);
  };
  if (k->seek(Value(std::string(nr)))) {
    suite::RecordLock held(*k, k->recno());
    if (!held.held()) return false;
    fill();
    k->save();
    return true;
  }
  // a new record's lock goes back on every way out
  try {
    k->appendRecord([&] {
      k->put("nr_prac", Value(std::string(nr)));
      fill();
    });
  } catch (const core::Error& e) {
    if (e.kind() == core::ErrorKind::Lock) return false;  // the table is held elsewhere
    throw;
  }
  return true;
}

bool copiedToMain(const Item& item) {
  return core::UPPER(item.baza) == "MAIN_2" && core::UPPER(item.atrybut) == "DATA_UR";
}

WriteResult writeValue(context::App& app, const Item& item, const Value& entered, std::exception_ptr* logFailure) {
  dbf::Area* t = app.ws.find(item.baza);
  if (!t || t->fieldPos(item.atrybut) <= 0 || t->eof()) return WriteResult::NoTable;
  Value v = entered;
  if (item.logical() && v.isString()) v = Value(core::UPPER(core::ALLTRIM(v.str())) == "T");
  const std::string field = core::UPPER(item.atrybut);
  if (item.kod_b == kCatMain && (field == "NAZWISKO" || field == "IMIE") && core::EMPTY(v))
    return WriteResult::EmptyName;
  KeepArea keep(app.ws);
  app.ws.select(t->number());
  suite::RecordLock lock(*t, t->recno());
  if (!lock.held()) return WriteResult::Locked;
  dbf::Area* main = copiedToMain(item) ? app.ws.find("MAIN") : nullptr;
  if (main && main->eof()) main = nullptr;
  std::optional<suite::RecordLock> ml;
  // Both locks are held before the first put, so a refused lock on MAIN cannot leave the two
  // copies of DATA_UR different.
  if (main && !ml.emplace(*main, main->recno()).held()) return WriteResult::Locked;
  const Value before = t->get(item.atrybut);
  t->put(item.atrybut, v);
  if (main) {
    main->put("data_ur", v);
    main->save();
  }
  t->save();
  lock.release();
  ml.reset();
  // Read back from the table because the field may cut or pad what was entered; comparing stored
  // with stored keeps an edit without effect out of the log.
  const Value now = t->get(item.atrybut);
  if (!changed(before, now)) return WriteResult::Unchanged;
  if (app.flag("czy_kedu")) {
    const std::string logField =
        (item.kod_b == kCatMain || item.kod_b == kCatMain2) ? SPR_ATR(field, app.text("kdu_dok1"), app.text("kdu_dok2"))
                                                            : std::string();
    const bool mainField = logField == "old_naz" || logField == "old_imie";
    // Names are logged only from kCatMain, the other fields only from kCatMain2: old_pesel under
    // kCatMain compares true with false and is skipped.
    if (!logField.empty() && (item.kod_b == kCatMain) == mainField) {
      dbf::Area* main = app.ws.find("MAIN");
      try {
        if (main && !main->eof()) logIdentity(app, main->text("nr_prac"), {{logField, before}});
      } catch (const core::Error&) {
        // The value is already saved at this point, so a logging error gets its own result instead
        // of looking like a failed write.
        if (logFailure) *logFailure = std::current_exception();
        return WriteResult::WrittenNotLogged;
      }
    }
  }
  return WriteResult::Written;
}

}  // namespace hrdata
