/*
 * Fills an employee's month in the register CZAS_P from the calendar template, and clears such
 * entries again. fillMonth walks the days and, for each shift ILEZMIAN counts, takes the value of
 * nominalMinutes and appends an entry or updates one the day already had. clearMonth deletes
 * presence entries that have no hours or carry the GM marker set by the fill. Both work on the
 * employee MAIN stands on, and change an existing entry only under its record lock, after reading
 * it again.
 */
#include "worktime/presence_fill.hpp"

#include "calendars/templates.hpp"
#include "core/dates.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "suite/dictionaries.hpp"
#include "suite/record_lock.hpp"
#include "worktime/fraction.hpp"
#include "worktime/nominal.hpp"
#include "worktime/register.hpp"

namespace worktime {

using core::Value;

namespace {

// symb1..3 as the fill cuts them from symbol_obd.
std::vector<std::string> extraKinds(context::App& app) {
  const std::string obd = app.text("symbol_obd");
  std::vector<std::string> out;
  if (obd.size() > 2) out.push_back(obd.substr(0, 3));
  if (obd.size() > 5) out.push_back(obd.substr(3, 3));
  if (obd.size() > 7) out.push_back(obd.substr(6, 3));
  return out;
}

// The kinds treated as basic presence: symbol_ob and the extra kinds that are not blank. Fill and
// clear share this test, so they agree on which entries are theirs to change.
struct Kinds {
  std::string ob;
  std::vector<std::string> extra;
  bool basic(const std::string& kod) const {
    if (kod == ob) return true;
    for (const auto& e : extra)
      if (!core::TRIM(e).empty() && e == kod) return true;
    return false;
  }
};

// An empty date stands for a value that is not set, which the employment tests below rely on.
core::Date date(const Value& v) { return v.isDate() ? v.date() : core::Date{}; }

}  // namespace

FillCount fillMonth(context::App& app, core::Date month, bool zeroDays, bool czyEtat) {
  FillCount count;
  dbf::Area* main = app.ws.find("MAIN");
  dbf::Area* czas = app.ws.find("CZAS_P");
  dbf::Area* wz = app.ws.find("WZORCE");
  // Returns with zero counts and neither flag set when a needed table is not open or MAIN has no
  // record.
  if (!main || main->eof() || !czas || !wz) return count;
  dbf::KeepPlace keep(app.ws, *czas);
  suite::Dictionaries dict(app.rt);
  const Kinds kinds{app.text("symbol_ob"), extraKinds(app)};
  const std::string nr = main->text("nr_prac");
  const core::Date hired = date(main->get("data_zatr")), left = date(main->get("data_zwol"));
  const std::string dnizz = app.text("wz_dnizz");

  // These privates pass values to and from the functions called below: extraKind reads symb1..3,
  // nominalMinutes reads czy_etat and sets _kod__kd, and brak_kalen is looked at after the
  // template lookups.
  vars::Store::Frame frame(app.vars);
  for (int i = 0; i < 3; ++i)
    app.vars.declarePrivate("symb" + std::to_string(i + 1)) =
        Value(i < static_cast<int>(kinds.extra.size()) ? kinds.extra[static_cast<std::size_t>(i)] : std::string());
  app.vars.declarePrivate("czy_etat") = Value(czyEtat);
  app.vars.declarePrivate("brak_kalen") = Value(false);
  app.vars.declarePrivate("_kod__kd") = Value("");

  const double factor = DZIES_ETAT(app);
  const core::Date first = core::BOM(month);
  calendars::ZNAJDZ_ST(app, first);
  if (app.flag("brak_kalen") || wz->eof()) {
    count.noTemplate = true;
    return count;
  }
  const int gr = static_cast<int>(wz->number("godz_roz")), mr = static_cast<int>(wz->number("min_roz"));
  const int gz = static_cast<int>(wz->number("godz_zak")), mz = static_cast<int>(wz->number("min_zak"));
  // Made before the first day is walked, because ILEZMIAN and nominalMinutes read the copy; it is
  // limited to this month and the template of its first day.
  TemplateCopy copy(app, Month{core::YEAR(first), core::MONTH(first)}, std::nullopt, wz->text("nr_wz"));
  if (!copy.ok()) {
    count.noCopy = true;
    return count;
  }
  czas->setOrder(1);

  // Writes minutes and kind into a record held locked; false when it cannot be locked.
  auto writeEntry = [&](std::uint32_t rec, double minutes, const std::string& kod, bool setKod) {
    suite::RecordLock lock(*czas, rec);
    if (!lock.held()) return false;
    czas->goTo(rec);
    const Entry e = readEntry(*czas);
    // An entry with hours, or with a marker starting with "!", is left as it is. True is still
    // returned, so the caller takes the shift as dealt with and adds no second entry.
    if (e.godzRoz == 0 && e.godzZak == 0 && (e.kodWew.empty() || e.kodWew.front() != '!')) {
      czas->put("l_godz", Value(minutes));
      if (setKod) czas->put("kod", Value(kod));
      czas->commit();
    }
    return true;
  };
  auto append = [&](core::Date d, double minutes, const std::string& kod, bool times, const std::string& marker) {
    // the new entry is written in one step at its commit
    try {
      czas->appendRecord([&] {
        czas->put("nr_prac", Value(nr));
        czas->put("data", Value(d));
        czas->put("kod", Value(kod));
        czas->put("l_godz", Value(minutes));
        if (times) {
          czas->put("godz_roz", Value(gr));
          czas->put("min_roz", Value(mr));
          czas->put("godz_zak", Value(gz));
          czas->put("min_zak", Value(mz));
        }
        czas->put("kod_wew", Value(marker));
      });
    } catch (const core::Error&) {
      // A failed append is counted and the fill goes on with the next shift.
      ++count.failed;
      return false;
    }
    return true;
  };
  const bool sameMonth = !left.empty() && core::YEAR(hired) == core::YEAR(left) && core::MONTH(hired) == core::MONTH(left);
  auto inMonthOf = [](core::Date d, core::Date of) {
    return !of.empty() && core::YEAR(d) == core::YEAR(of) && core::MONTH(d) == core::MONTH(of);
  };

  const core::Date last = core::EOM(first);
  for (core::Date d = first; d <= last; d = core::addDays(d, 1)) {
    // Read once before the shifts, so an entry appended for shift 1 is not taken for an old one
    // when shift 2 is handled.
    const std::vector<Entry> had = dayEntries(*czas, nr, d);
    const int shifts = ILEZMIAN(app, d);
    if (app.flag("brak_kalen")) break;
    for (int n = 1; n <= shifts; ++n) {
      const std::size_t at = static_cast<std::size_t>(n - 1);
      std::optional<Entry> paired;
      if (at < had.size()) paired = had[at];
      // Shifts and entries pair by position: with two entries and three shifts, the third shift
      // has no pair. Shift n reads the row n - 1 steps after the first.
      const Nominal nom = nominalMinutes(app, d, false, false, n - 1, paired);
      const double minutes = nom.minutes;
      std::string kind = nom.kod;
      // The template's own kind is kept only when symbol_obd is set and the row has both minutes
      // and a kind; a day without minutes gets symbol_ob under zeroDays.
      if (core::TRIM(app.text("symbol_obd")).empty() || (minutes > 0 && core::TRIM(kind).empty()) ||
          (minutes == 0 && zeroDays))
        kind = kinds.ob;
      if (minutes == 0 && !zeroDays) continue;
      if (had.empty()) {
        // The days of hiring and leaving both count as employed, and an empty date leaves that
        // side open.
        const bool employed = (hired.empty() || d >= hired) && (left.empty() || d <= left);
        if (employed) {
          const bool times = factor == 1 && minutes > 0;
          // GM marks an entry whose hours came from the template; clearMonth needs it to tell such
          // an entry from one with hours of another origin, which it keeps.
          if (append(d, minutes, kind, times, times && gr > 0 ? "GM" : "")) {
            ++count.entries;
            if (n == 1) ++count.days;
          }
        } else {
          // Hired on the 10th and left on the 20th of the filled month, days 1-9 and those from
          // the 21st on get the wz_dnizz kind. With the dates in different months, each end is
          // looked at only in its own month.
          const bool outside = sameMonth ? (d < hired || d > left)
                                         : ((d < hired && inMonthOf(d, hired)) || (!left.empty() && d > left && inMonthOf(d, left)));
          if (outside && !core::TRIM(dnizz).empty()) {
            double m = minutes;
            // A day of status "0" without minutes is worked out again, now with the wz_nomin
            // fallback and the scaling allowed. These entries are not added to the count.
            if (minutes == 0 && calendars::ZNAJDZ_ST(app, d) == "0") m = nominalMinutes(app, d, true, true, n - 1, {}).minutes;
            append(d, m, dnizz, false, "");
          }
        }
        continue;
      }
      if (!paired) {
        // more shifts than the day had entries: the shift's own entry, unless
        // an absence of the day took the minutes of every shift
        bool absent = false;
        for (const Entry& e : had) absent = absent || (!dict.CZY_OBEC(e.kod) && !e.hasTimes());
        if (!absent && append(d, minutes, kind, false, "")) ++count.entries;
        continue;
      }
      const bool absence = !dict.CZY_OBEC(paired->kod);
      // Only the minutes are written; the entry keeps its kind, so an absence stays an absence.
      if ((kinds.basic(paired->kod) || absence) && writeEntry(paired->recno, minutes, kind, false)) continue;
      // A basic entry gets here only when its lock was not had: it is passed over, since an append
      // would double it.
      if (kinds.basic(paired->kod)) continue;
      // the day's basic presence entry from the paired one on, else a new one
      std::optional<Entry> target;
      for (std::size_t i = at; i < had.size() && !target; ++i)
        if (kinds.basic(had[i].kod)) target = had[i];
      if (target) {
        // The result is not looked at: an entry locked elsewhere keeps its values, and no new one
        // is added in its place.
        writeEntry(target->recno, minutes, kind, true);
      } else if (append(d, minutes, kind, false, "")) {
        ++count.entries;
        if (n == 1) ++count.days;
      }
    }
  }
  return count;
}

// Returns how many entries were deleted; one locked elsewhere is left and not counted.
int clearMonth(context::App& app, core::Date month) {
  dbf::Area* main = app.ws.find("MAIN");
  dbf::Area* czas = app.ws.find("CZAS_P");
  if (!main || main->eof() || !czas) return 0;
  dbf::KeepPlace keep(app.ws, *czas);
  suite::Dictionaries dict(app.rt);
  const Kinds kinds{app.text("symbol_ob"), extraKinds(app)};
  const std::string nr = main->text("nr_prac");
  const int year = core::YEAR(month), mon = core::MONTH(month);
  czas->setOrder(1);
  auto doomedEntry = [&](const Entry& e) {
    const bool recorder = !e.kodWew.empty() && e.kodWew.front() == '!';
    if (!dict.CZY_OBEC(e.kod) || !(kinds.basic(e.kod) || recorder)) return false;
    // Hours protect an entry unless the marker is GM, compared here with the blanks that pad it to
    // four places.
    return (e.godzRoz == 0 && e.godzZak == 0) || e.kodWew == "GM  ";
  };
  auto inMonth = [&](const Entry& e) {
    return e.nrPrac == nr && core::YEAR(e.data) == year && core::MONTH(e.data) == mon;
  };
  // Record numbers are gathered first and deleted afterwards, so that deletions do not disturb the
  // walk along the index.
  std::vector<std::uint32_t> doomed;
  for (czas->seek(Value(monthKey(nr, year, mon)), dbf::SeekMode::Soft); !czas->eof(); czas->skip()) {
    const Entry e = readEntry(*czas);
    if (!inMonth(e)) break;
    if (doomedEntry(e)) doomed.push_back(e.recno);
  }
  int n = 0;
  for (std::uint32_t rec : doomed) {
    suite::RecordLock lock(*czas, rec);
    if (!lock.held()) continue;
    czas->goTo(rec);
    // read again under the lock: deleted or changed meanwhile, it may be one to keep
    if (czas->deleted() || !inMonth(readEntry(*czas)) || !doomedEntry(readEntry(*czas))) continue;
    czas->deleteRecord();
    czas->commit();
    ++n;
  }
  return n;
}

}  // namespace worktime
