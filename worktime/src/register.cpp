/*
 * Works out durations, keys and totals for the working-time register. dayKey builds the
 * employee-plus-date text that dayEntries seeks. atDay then ends its walk, and readEntry turns
 * each row into an Entry. dayTotal adds those entries for the employee MAIN stands on, and
 * DODAJ_CZAS offers the sum to expressions as a number or as hoursText. Look-ups put a KeepPlace
 * on the table they move, so callers keep their row and order.
 */
#include "worktime/register.hpp"

#include <cmath>
#include <map>
#include <optional>

#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "expr/context.hpp"

namespace worktime {

using core::Value;

// An end earlier than the start counts as the next day: 22:00 to 6:00 gives 1440 - (1320 - 360) =
// 480. Equal times give 0, not a full day.
int durationMinutes(int godzRoz, int minRoz, int godzZak, int minZak) {
  const int s = godzRoz * 60 + minRoz;
  const int e = godzZak * 60 + minZak;
  return e >= s ? e - s : 1440 - (s - e);
}

// The blank test must stay first, because front() on an empty view is undefined.
Origin originOf(std::string_view kodWew) {
  if (core::TRIM(kodWew).empty()) return Origin::Own;
  if (kodWew.front() == '!') return Origin::Recorder;
  if (core::TRIM(kodWew) == "GM") return Origin::Template;
  return Origin::Benefits;
}

std::string dayKey(std::string_view nrPrac, core::Date day) { return std::string(nrPrac) + core::DTOS(day); }

// Locks a text key for one employee and day, not a record, so the day can be held even when it has
// no rows. The key is kept because the destructor must release the same text.
DayLock::DayLock(dbf::Area& czas, std::string_view nrPrac, core::Date day)
    : czas_(czas), key_("CZAS_P day " + dayKey(nrPrac, day)) {
  czas_.table().lockKey(key_);
}

DayLock::~DayLock() { czas_.table().unlockKey(key_); }

std::string monthKey(std::string_view nrPrac, int year, int month) {
  return std::string(nrPrac) + core::DTOS(core::makeDate(year, month, 1)).substr(0, 6);
}

// "12" becomes "   12". More than five characters give an empty string rather than a cut number
// that could match another employee.
std::string employeeKey(std::string_view number) {
  const std::string t = core::ALLTRIM(number);
  return t.size() > 5 ? std::string() : core::PADL(t, 5);
}

namespace {

int whole(const dbf::Area& a, std::string_view f) {
  // Converting NaN or infinity to int is undefined, so these become 0; fractions are cut off.
  const double v = a.number(f);
  return std::isfinite(v) ? static_cast<int>(v) : 0;
}

}  // namespace

Entry readEntry(const dbf::Area& a) {
  Entry e;
  e.recno = a.recno();
  e.nrPrac = a.text("nr_prac");
  const Value d = a.get("data");
  e.data = d.isDate() ? d.date() : core::Date{};
  e.kod = a.text("kod");
  e.godzRoz = whole(a, "godz_roz");
  e.minRoz = whole(a, "min_roz");
  e.godzZak = whole(a, "godz_zak");
  e.minZak = whole(a, "min_zak");
  e.lGodz = a.number("l_godz");
  e.uwagi = a.text("uwagi");
  // Both fields are optional in the table, so their position is checked before they are read.
  if (a.fieldPos("kod_wew") > 0) e.kodWew = a.text("kod_wew");
  if (a.fieldPos("oznacz") > 0) e.oznacz = a.text("oznacz");
  return e;
}

// oznacz takes no part: entries that differ only there count as the same.
bool sameRecord(const Entry& a, const Entry& b) {
  return a.recno == b.recno && a.nrPrac == b.nrPrac && a.data == b.data && a.kod == b.kod && a.godzRoz == b.godzRoz &&
         a.minRoz == b.minRoz && a.godzZak == b.godzZak && a.minZak == b.minZak && a.lGodz == b.lGodz &&
         a.uwagi == b.uwagi && a.kodWew == b.kodWew;
}

// The number is compared as stored, padding included, so callers pass the full-width field text.
bool atDay(const dbf::Area& a, std::string_view nrPrac, core::Date day) {
  if (a.eof() || a.deleted()) return false;
  const Value d = a.get("data");
  return a.text("nr_prac") == nrPrac && d.isDate() && d.date() == day;
}

std::vector<Entry> dayEntries(dbf::Area& a, std::string_view nrPrac, core::Date day) {
  dbf::KeepPlace keep(a);
  a.setOrder(1);
  std::vector<Entry> out;
  for (a.seek(Value(dayKey(nrPrac, day))); atDay(a, nrPrac, day); a.skip()) out.push_back(readEntry(a));
  return out;
}

dbf::Area* registerArea(context::App& app) {
  if (dbf::Area* a = app.ws.find("CZAS_P")) return a;
  return app.ws.find("CZAS_PA");
}

bool isVacationType(context::App& app, const std::string& kod) {
  dbf::Area* u = app.ws.find("URLOPY");
  if (!u || core::TRIM(kod).empty()) return false;
  dbf::KeepPlace keep(*u);
  u->setOrder(1);
  return u->seek(core::Value(kod));
}

// Three answers: empty when the table is not open or has no row for the kind, otherwise the row's
// flag. dayTotal counts the hours when the answer is empty.
std::optional<bool> leftOutOfWorkingTime(context::App& app, const std::string& kod) {
  dbf::Area* trans = app.ws.find("TRANS_KD");
  if (!trans) return std::nullopt;
  dbf::KeepPlace keep(*trans);
  trans->setOrder(1);
  if (!trans->seek(Value(kFirstTransferTable + kod))) return std::nullopt;
  return core::flagOr(trans->get("czy_niesum"));
}

double dayTotal(context::App& app, core::Date day) {
  dbf::Area* main = app.ws.find("MAIN");
  dbf::Area* czas = registerArea(app);
  if (!main || main->eof() || !czas) return 0;
  double sum = 0;
  std::map<std::string, bool> leftOut;  // by kind: one look-up each
  for (const Entry& e : dayEntries(*czas, main->text("nr_prac"), day)) {
    auto it = leftOut.find(e.kod);
    if (it == leftOut.end()) it = leftOut.emplace(e.kod, leftOutOfWorkingTime(app, e.kod).value_or(false)).first;
    if (!it->second) sum += e.lGodz;
  }
  return sum;
}

std::string hoursText(double minutes) {
  // The sign is tested against the rounded minutes, so -0.4 gives "00:00", while -90 gives
  // "-01:30". Hours may pass two digits: 6000 gives "100:00".
  const long m = std::lround(std::fabs(minutes));
  std::string h = std::to_string(m / 60);
  if (h.size() < 2) h.insert(0, 1, '0');
  std::string mm = std::to_string(m % 60);
  if (mm.size() < 2) mm.insert(0, 1, '0');
  return (minutes < 0 && m ? "-" : "") + h + ":" + mm;
}

void registerRegisterFunctions(context::App& app) {
  app.registry.add("DODAJ_CZAS", [&app](expr::CallContext& c) {
    const Value& d = c.arg(0);
    const Value& w = c.arg(1);
    const double total = dayTotal(app, d.isDate() ? d.date() : core::Date{});
    return w.isLogical() && w.logical() ? Value(total) : Value(hoursText(total));
  });
}

}  // namespace worktime
