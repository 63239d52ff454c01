#include "worktime/recorder.hpp"

#include <cmath>
#include <optional>
#include <vector>

#include "calendars/templates.hpp"
#include "core/dates.hpp"
#include "core/error.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"
#include "suite/record_lock.hpp"
#include "suite/runtime.hpp"
#include "suite/scoped.hpp"
#include "worktime/register.hpp"

namespace worktime {

using core::Value;

namespace {

constexpr double kMaxMinutes = 9999;  // as wide as l_godz
// another process holds the register's file lock
constexpr const char* kRegisterInUse = "Rejestr czasu pracy jest ux`ywany na innym stanowisku - spro`buj po`z`niej !";

RcpResult fail(RcpStatus s, std::string why, double value = 0) { return {s, value, std::move(why), {}}; }

RcpResult refuse(RcpRefusal r, double value = 0) {
  RcpResult out{RcpStatus::BadValue, value, r.sentence(), {}};
  out.refusal = std::move(r);
  return out;
}

// A date as the command line writes it.
std::string dateText(core::Date d) {
  if (d.empty()) return {};
  const std::string s = core::DTOS(d);
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
}

std::string number(double v) { return core::ALLTRIM(core::STR(v, 20, v == std::floor(v) ? 0 : 4)); }

int fieldWidth(const dbf::Area& a, std::string_view name) {
  const int pos = a.fieldPos(name);
  return pos > 0 ? a.field(pos).len : 0;
}

// MAIN on the employee (order 1, the order in force put back); false when
// MAIN does not hold him.
bool findEmployee(context::App& app, const std::string& nr) {
  dbf::Area* main = app.ws.find("MAIN");
  if (!main || nr.empty()) return false;
  const int order = main->order();
  main->setOrder(1);
  const bool found = main->seek(Value(nr));
  main->setOrder(order);
  return found;
}

std::optional<RcpResult> checkEmployee(context::App& app, std::string& nr) {
  const std::string key = employeeKey(nr);
  if (key.empty() || core::ALLTRIM(key).empty())
    return refuse({"Nieprawidl`owy numer pracownika", "_nr_prac", nr, "liczba 0-99999"});
  nr = key;
  if (!findEmployee(app, nr))
    return fail(RcpStatus::UnknownEmployee, "Brak pracownika nr " + core::ALLTRIM(nr) + " !", -1);
  return std::nullopt;
}

std::optional<RcpResult> checkDate(core::Date d, const char* what, const char* argument) {
  // the years ZUNTA's own entry takes
  if (d.empty() || core::YEAR(d) < 1901 || core::YEAR(d) > 2099)
    return refuse({std::string("Nieprawidl`owa data ") + what, argument, dateText(d), "data z lat 1901-2099"});
  return std::nullopt;
}

// The letters of the dictionaries KODY_NO names, presence (czy_ob) and
// absence apart, each once, in the table's order. KODY_NO is opened for the
// look when it is not open; nullopt, with why, when it cannot be.
struct KindLetters {
  std::string presence, absence;
  bool has(char letter) const {
    return presence.find(letter) != std::string::npos || absence.find(letter) != std::string::npos;
  }
};

std::optional<KindLetters> kindLetters(context::App& app, std::string& why) {
  KindLetters out;
  dbf::KeepPlace keepSelected(app.ws);
  std::optional<suite::TableSet> opened;
  dbf::Area* kody = app.ws.find("KODY_NO");
  if (!kody) {
    suite::Runtime::QuietOpen quiet(app.rt);
    opened.emplace(app.rt, "KODY_NO", "S");
    kody = *opened ? app.ws.find("KODY_NO") : nullptr;
  }
  if (!kody) {
    for (const std::string& l : suite::openFailureText(app.rt.lastOpenFailure())) why += (why.empty() ? "" : " ") + l;
    return std::nullopt;
  }
  dbf::KeepPlace keepKody(*kody);
  for (kody->goTop(); !kody->eof(); kody->skip()) {
    const std::string kod = core::TRIM(kody->text("kod"));
    if (kod.empty()) continue;
    const Value ob = kody->get("czy_ob");
    std::string& into = ob.isLogical() && ob.logical() ? out.presence : out.absence;
    if (!out.has(kod[0])) into += kod[0];
  }
  return out;
}

// What the kind codes of the register are: the words of the dictionaries
// KODY_NO names, the presence dictionary's first word as the example.
std::string kindsAllowed(const KindLetters& letters, dbf::Area& sl) {
  auto listed = [](const std::string& l) {
    std::string out;
    for (char c : l) out += (out.empty() ? "" : ", ") + std::string(1, c);
    return out.empty() ? std::string("-") : out;
  };
  std::string example;
  if (!letters.presence.empty()) {
    const std::string first(1, letters.presence[0]);
    dbf::KeepPlace keep(sl);
    sl.setOrder(1);
    sl.seek(Value(first), dbf::SeekMode::Soft);
    for (; !sl.eof() && sl.text("kod").substr(0, 1) == first; sl.skip())
      if (!core::TRIM(sl.text("kod").substr(1)).empty()) {
        example = sl.text("kod");
        break;
      }
  }
  std::string allowed = "kod sl`owa: litera sl`ownika i dwa znaki";
  if (!letters.presence.empty() || !letters.absence.empty())
    allowed = "sl`owo sl`ownika obecnos`ci " + listed(letters.presence) + " lub nieobecnos`ci " + listed(letters.absence);
  if (!example.empty()) allowed += ", np. " + example;
  return allowed + "; sl`owa w ZUNTA: Sl`owniki obecnos`ci i Sl`owniki nieobecnos`ci";
}

// "10 znako`w", "4 znaki", "1 znak"
std::string characters(int n) {
  const int last = n % 10, tens = n % 100 / 10;
  const char* word = n == 1 ? "znak" : last >= 2 && last <= 4 && tens != 1 ? "znaki" : "znako`w";
  return std::to_string(n) + " " + word;
}

std::optional<RcpResult> checkWrite(context::App& app, const dbf::Area& czas, const RcpWrite& w) {
  if (auto r = checkDate(w.data, "wpisu", "_data")) return r;
  struct Range {
    int v, hi;
    const char* what;
    const char* argument;
  };
  for (const Range& r : {Range{w.gRoz, 23, "godzina rozpocze`cia", "_g_roz"},
                         Range{w.mRoz, 59, "minuta rozpocze`cia", "_m_roz"},
                         Range{w.gZak, 23, "godzina zakon`czenia", "_g_zak"},
                         Range{w.mZak, 59, "minuta zakon`czenia", "_m_zak"}})
    if (r.v < 0 || r.v > r.hi)
      return refuse({std::string("Nieprawidl`owa ") + r.what, r.argument, std::to_string(r.v),
                     "0-" + std::to_string(r.hi)});
  if (!std::isfinite(w.czas) || w.czas < 0 || w.czas > kMaxMinutes || w.czas != std::floor(w.czas))
    return refuse({"Nieprawidl`owy czas w minutach", "_czas", number(w.czas),
                   "liczba cal`kowita 0-" + std::to_string(int(kMaxMinutes))});
  if (w.kod.size() != 3 || core::TRIM(w.kod.substr(1)).empty())
    return refuse({"Nieprawidl`owy kod rodzaju czasu pracy", "_kod", w.kod,
                   "trzy znaki: litera sl`ownika i dwa znaki sl`owa"});
  {
    dbf::Area* sl = app.ws.find("SL");
    if (!sl) sl = app.ws.find("SLOWNIK");
    if (sl) {
      // a word of the presence or the absence dictionary, nothing else
      std::string why;
      const auto letters = kindLetters(app, why);
      if (!letters) return fail(RcpStatus::Refused, why);
      if (!letters->has(w.kod[0]))
        return refuse({"Kod spoza sl`ownika obecnos`ci i nieobecnos`ci", "_kod", w.kod, kindsAllowed(*letters, *sl)});
      dbf::KeepPlace keep(*sl);
      sl->setOrder(1);
      if (!sl->seek(Value(w.kod)))
        return refuse({"Nieznany kod rodzaju czasu pracy", "_kod", w.kod, kindsAllowed(*letters, *sl)});
    }
  }
  struct Text {
    const std::optional<std::string>& value;
    const char* field;
    const char* longer;
    const char* control;
    const char* argument;
  };
  for (const Text& t : {Text{w.oznacz, "oznacz", "Za dl`ugie oznaczenie", "Znak steruja`cy w oznaczeniu", "_oznacz"},
                        Text{w.symbRcp, "kod_wew", "Za dl`ugi znacznik pochodzenia",
                             "Znak steruja`cy w znaczniku pochodzenia", "symb_rcp"}}) {
    if (!t.value) continue;
    const int width = fieldWidth(czas, t.field);
    // the stored text: a Polish letter takes two places of the field
    if (static_cast<int>(t.value->size()) > width)
      return refuse({t.longer, t.argument, *t.value, "najwyx`ej " + characters(width) + ", polska litera zajmuje dwa"});
    for (const char c : *t.value)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
        return refuse({t.control, t.argument, *t.value, "znaki drukowalne, bez znako`w steruja`cych"});
  }
  return std::nullopt;
}

void writeTimes(dbf::Area& a, const RcpWrite& w, const std::string& oznacz) {
  a.put("godz_roz", Value(w.gRoz));
  a.put("min_roz", Value(w.mRoz));
  a.put("godz_zak", Value(w.gZak));
  a.put("min_zak", Value(w.mZak));
  a.put("l_godz", Value(w.czas));
  a.put("oznacz", Value(oznacz));
}

// Whether the register file holds record rec as the write meant it: deleted
// (czas 0), or with the call's times and marking (and, appended, its
// employee, day, kind and marker).
bool stored(dbf::Area& czas, std::uint32_t rec, const RcpWrite& w, const std::string& oznacz,
            const std::string& symb, bool appended) {
  dbf::Table& t = czas.table();
  std::vector<char> buf(t.recordLength());
  if (rec > t.recordCount(true) || !t.readRecord(rec, buf.data())) return false;
  if (w.czas == 0 && !appended) return buf[0] == '*';
  if (buf[0] == '*') return false;
  auto is = [&](const char* name, const Value& want) {
    const int i = t.fieldIndex(name);
    if (i < 0) return false;
    Value v;
    t.getField(buf.data(), i, v);
    if (want.isString()) return v.isString() && core::RTRIM(v.str()) == core::RTRIM(want.str());
    if (want.isNumber()) return v.isNumber() && v.num() == want.num();
    return v.isDate() && v.date() == want.date();
  };
  if (!(is("godz_roz", Value(w.gRoz)) && is("min_roz", Value(w.mRoz)) && is("godz_zak", Value(w.gZak)) &&
        is("min_zak", Value(w.mZak)) && is("l_godz", Value(w.czas)) && is("oznacz", Value(oznacz))))
    return false;
  return !appended || (is("nr_prac", Value(w.nrPrac)) && is("data", Value(w.data)) && is("kod", Value(w.kod)) &&
                       is("kod_wew", Value(symb)));
}

}  // namespace

std::string RcpRefusal::sentence(std::string_view where, std::string_view given) const {
  return what + std::string(where) + ": \"" + std::string(given.empty() ? std::string_view(value) : given) +
         "\" (" + allowed + ") !";
}

namespace {

RcpResult writeEntry(context::App& app, const RcpWrite& in) {
  dbf::Area* czas = app.ws.find("CZAS_P");
  if (!czas) return fail(RcpStatus::BadValue, "Rejestr czasu pracy nie jest otwarty !");
  RcpWrite w = in;
  if (auto r = checkEmployee(app, w.nrPrac)) return *r;
  if (auto r = checkWrite(app, *czas, w)) return *r;
  const std::string oznacz = w.oznacz ? *w.oznacz : std::string(" ");
  const std::string symb = w.symbRcp && !w.symbRcp->empty() ? *w.symbRcp : std::string("!");

  dbf::KeepPlace keep(app.ws);
  const int order = czas->order();
  struct PutOrder {
    dbf::Area& a;
    int order;
    ~PutOrder() { a.setOrder(order); }
  } putOrder{*czas, order};
  czas->setOrder(1);
  const int start = w.gRoz * 60 + w.mRoz, end = w.gZak * 60 + w.mZak;
  auto matches = [&](const Entry& e) {
    return e.kod == w.kod && (e.godzRoz * 60 + e.minRoz == start || e.godzZak * 60 + e.minZak == end);
  };
  // the record being written (0: none yet) and whether it is the append
  std::uint32_t writing = 0;
  bool appending = false, filled = false;
  try {
    // the search and the write it decides are one step: no other write of
    // the interface searches the day meanwhile
    DayLock dayLock(*czas, w.nrPrac, w.data);
    // A writer that takes no day lock (a workstation) may change or delete
    // the entry found before its lock is had: it is then sought again.
    for (int tries = 0;; ++tries) {
      std::uint32_t match = 0;
      for (czas->seek(Value(dayKey(w.nrPrac, w.data))); atDay(*czas, w.nrPrac, w.data); czas->skip())
        if (matches(readEntry(*czas))) {
          match = czas->recno();
          break;
        }
      if (!match) break;
      suite::RecordLock lock(*czas, match);
      if (!lock.held() || tries == 8) return fail(RcpStatus::Refused, suite::kRecordInUse);
      czas->goTo(match);
      if (!atDay(*czas, w.nrPrac, w.data) || !matches(readEntry(*czas))) continue;
      writing = match;
      if (w.czas == 0)
        czas->deleteRecord();
      else
        writeTimes(*czas, w, oznacz);
      czas->save();
      return {};
    }
    if (w.czas == 0) return {};
    // the new entry is written in one step, and let go under the day's
    // lock: the next writer of the day finds it free
    appending = true;
    czas->appendRecord([&] {
      czas->put("nr_prac", Value(w.nrPrac));
      czas->put("data", Value(w.data));
      czas->put("kod", Value(w.kod));
      czas->put("kod_wew", Value(symb));
      writeTimes(*czas, w, oznacz);
      filled = true;
    });
  } catch (const core::Error& e) {
    // The write stopped part way: the entry is as the register file now
    // holds it, and the answer says which (an index left behind is rebuilt
    // from the register by the next opener). Its lock is given back either
    // way; a new record written stays current.
    czas->revert();
    if (appending && filled && !czas->eof()) writing = czas->recno();
    if (writing && stored(*czas, writing, w, oznacz, symb, appending)) return {};
    if (e.kind() == core::ErrorKind::Lock)
      return fail(RcpStatus::Refused, writing || appending ? kRegisterInUse : suite::kRecordInUse);
    return fail(RcpStatus::Refused, core::errorText(e));
  }
  return {};
}

// A file that cannot be read before anything is written: nothing changed.
RcpResult unread(const core::Error& e, double value = 0) {
  return fail(RcpStatus::Refused, e.kind() == core::ErrorKind::Lock ? kRegisterInUse : core::errorText(e), value);
}

}  // namespace

RcpResult PISZ_DECZP(context::App& app, const RcpWrite& w) {
  try {
    return writeEntry(app, w);
  } catch (const core::Error& e) {
    return unread(e);
  }
}

RcpResult RCP_NOMIN(context::App& app, const std::string& nrPrac, core::Date day) {
  std::string nr = nrPrac;
  if (auto r = checkDate(day, "dnia", "_data")) return r->value = -1, *r;
  if (auto r = checkEmployee(app, nr)) return r->value = -1, *r;
  dbf::KeepPlace keep(app.ws);
  vars::Store::Frame frame(app.vars);
  app.vars.declarePrivate("brak_kalen") = Value(false);
  calendars::ZNAJDZ_ST(app, day, false);
  dbf::Area* wz = app.ws.find("WZORCE");
  dbf::Area* rows = app.ws.find("WZ_GODZ");
  if (app.flag("brak_kalen") || !wz || wz->eof() || !rows)
    return fail(RcpStatus::NoTemplate,
                "Pracownik nr " + core::ALLTRIM(nr) + " nie ma wzorca kalendarza na rok " +
                    std::to_string(core::YEAR(day)) + " !",
                -1);
  rows->setOrder(1);
  const std::string key = core::STR(core::YEAR(day), 4) + wz->text("nr_wz") + core::STR(core::MONTH(day), 2);
  if (!rows->seek(Value(key)))
    return fail(RcpStatus::NoMonthRow, "Wzorzec kalendarza nie ma godzin na ten miesia`c !", -2);
  return {RcpStatus::Done, rows->number("dzien_" + std::to_string(core::DAY(day))), {}, {}};
}

namespace {

RcpResult deleteOwn(context::App& app, const std::string& nrPrac, core::Date from, core::Date to) {
  dbf::Area* czas = app.ws.find("CZAS_P");
  if (!czas) return fail(RcpStatus::BadValue, "Rejestr czasu pracy nie jest otwarty !", -1);
  std::string nr = nrPrac;
  if (auto r = checkDate(from, "pocza`tkowa", "_data_od")) return r->value = -1, *r;
  if (auto r = checkDate(to, "kon`cowa", "_data_do")) return r->value = -1, *r;
  if (to < from)
    return refuse({"Data pocza`tkowa po`z`niejsza nix` kon`cowa", "_data_od", dateText(from),
                   "najpo`z`niej kon`cowa " + dateText(to)},
                  -1);
  if (auto r = checkEmployee(app, nr)) return *r;
  dbf::KeepPlace keep(app.ws);
  const int order = czas->order();
  czas->setOrder(1);
  std::vector<std::uint32_t> own;
  for (czas->seek(Value(dayKey(nr, from)), dbf::SeekMode::Soft); !czas->eof(); czas->skip()) {
    const Entry e = readEntry(*czas);
    if (e.nrPrac != nr || e.data < from || e.data > to) break;
    if (!e.kodWew.empty() && e.kodWew.front() == '!') own.push_back(e.recno);
  }
  RcpResult result;
  for (std::uint32_t rec : own) {
    bool deleting = false;
    try {
      czas->goTo(rec);
      const Value d = czas->get("data");
      if (!d.isDate()) continue;
      // as a write of the interface: the day's search and change are one step
      DayLock dayLock(*czas, nr, d.date());
      suite::RecordLock lock(*czas, rec);
      if (!lock.held()) {
        result.status = RcpStatus::Refused;
        result.error = suite::kRecordInUse;
        continue;
      }
      czas->goTo(rec);
      // read again under the lock: gone or changed meanwhile, it is not ours to delete
      const Entry e = readEntry(*czas);
      if (czas->deleted() || e.nrPrac != nr || e.data < from || e.data > to || e.kodWew.empty() ||
          e.kodWew.front() != '!')
        continue;
      deleting = true;
      czas->deleteRecord();
      ++result.value;
    } catch (const core::Error& err) {
      // the deletion counts when the register file holds it done
      czas->revert();
      if (deleting && czas->recno() == rec && czas->deleted()) {
        ++result.value;
        continue;
      }
      result.status = RcpStatus::Refused;
      result.error = err.kind() == core::ErrorKind::Lock ? suite::kRecordInUse : core::errorText(err);
      // a failing file fails the rest as well; an entry in use is passed over
      if (err.kind() != core::ErrorKind::Lock) break;
    }
  }
  czas->setOrder(order);
  return result;
}

}  // namespace

RcpResult KAS_RCP(context::App& app, const std::string& nrPrac, core::Date from, core::Date to) {
  try {
    return deleteOwn(app, nrPrac, from, to);
  } catch (const core::Error& e) {
    return unread(e);
  }
}

void registerRecorderFunctions(context::App& app) {
  using C = expr::CallContext;
  auto whole = [](const Value& v) { return v.isNumber() && std::isfinite(v.num()) ? static_cast<int>(v.num()) : -1; };
  auto date = [](const Value& v) { return v.isDate() ? v.date() : core::Date{}; };
  app.registry.add("PISZ_DECZP", [&app, whole, date](C& c) {
    RcpWrite w;
    w.nrPrac = c.text(0);
    w.data = date(c.arg(1));
    w.gRoz = whole(c.arg(2));
    w.mRoz = whole(c.arg(3));
    w.gZak = whole(c.arg(4));
    w.mZak = whole(c.arg(5));
    w.czas = c.arg(6).isNumber() ? c.arg(6).num() : -1;
    w.kod = c.text(7);
    if (c.arg(8).isString()) w.oznacz = c.arg(8).str();
    if (c.arg(9).isString()) w.symbRcp = c.arg(9).str();
    return Value(PISZ_DECZP(app, w).ok());
  });
  app.registry.add("RCP_NOMIN", [&app, date](C& c) {
    return Value(RCP_NOMIN(app, c.text(0), date(c.arg(1))).value);
  });
  app.registry.add("KAS_RCP", [&app, date](C& c) {
    return Value(KAS_RCP(app, c.text(0), date(c.arg(1)), date(c.arg(2))).value);
  });
}

}  // namespace worktime
