/*
 * Adds one working-time entry to CZAS_P and edits single cells of existing ones. DAJ_INS settles
 * the date and the code first and appends the record last, so a cancelled dialog leaves nothing
 * stored. ED_UWAG locks the record, reads it, lets the user type, then reads it again and stores
 * only if it is still the entry it began with. Times travel as "hh:mm" text: timeText builds it,
 * validTime checks it at the field, hourOf and minuteOf take it apart for the store.
 */
#include "worktime/entry_edit.hpp"

#include <cmath>

#include "calendars/hours.hpp"
#include "core/dates.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "suite/dictionaries.hpp"
#include "suite/record_lock.hpp"
#include "term/console.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/guards.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "worktime/register.hpp"

namespace worktime {

using core::Value;

// The hour is padded with a blank and the minute with a zero: 8 and 5 give " 8:05". A typed digit
// replaces the whole hour and keeps the minute: "7" gives "07:05", as no hour starts with 7, while
// "1" gives "10:05" and leaves the second digit to be typed.
std::string timeText(int hour, int minute, std::string_view digit) {
  std::string h = core::PADL(std::to_string(hour), 2);
  if (!digit.empty()) h = digit > "2" ? "0" + std::string(digit.substr(0, 1)) : std::string(digit.substr(0, 1)) + "0";
  return h + ":" + (minute < 10 ? "0" + std::to_string(minute) : core::PADL(std::to_string(minute), 2));
}

// Takes the end before the start, the reverse of durationMinutes. All four are plain ints, so a
// swapped pair would compile unnoticed.
int WART_CZAS(int gZak, int mZak, int gRoz, int mRoz) { return durationMinutes(gRoz, mRoz, gZak, mZak); }

bool validTime(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || text.size() < 3) return false;
  auto number = [](std::string_view s) {
    int v = 0;
    for (char c : s) {
      if (c == ' ') continue;
      if (c < '0' || c > '9') return -1;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  // Blanks are skipped, so " 8:05" passes and a blank part counts as 0. The minute is the last two
  // characters wherever the colon stands: "8:5" is refused, because ":5" holds a non-digit and
  // yields -1.
  const int h = number(text.substr(0, colon)), m = number(text.substr(text.size() - 2));
  return h >= 0 && h <= 23 && m >= 0 && m <= 59;
}

namespace {

int hourOf(const std::string& t) { return static_cast<int>(calendars::ZAM_MIN(t) - calendars::IL_MIN(calendars::ZAM_MIN(t))) / 60; }
int minuteOf(const std::string& t) { return static_cast<int>(calendars::IL_MIN(calendars::ZAM_MIN(t))); }

bool escaped(context::App& app) { return app.ui.console().lastKey() == term::key::Esc; }

}  // namespace

bool DAJ_INS(context::App& app, bool dayOnly) {
  dbf::Area* czas = app.ws.find("CZAS_P");
  dbf::Area* main = app.ws.find("MAIN");
  if (!czas || !main || main->eof()) return false;
  ui::ScopedColourSet set(app.ui, ui::kSetDialog);
  const Value cur = czas->eof() ? Value() : czas->get("data");
  // With CZAS_P at its end, or no date in the record, the first day of the month in rok and
  // miesiac is taken. With dayOnly this date is used without asking.
  core::Date d = cur.isDate() ? cur.date() : core::Date{};
  const int year = static_cast<int>(app.num("rok")), month = static_cast<int>(app.num("miesiac"));
  if (d.empty()) d = core::makeDate(year, month, 1);
  if (!dayOnly) {
    ui::ScopedWindow w(app.ui, ui::kStyleDialog, 10, 21, 13, 41, "Wpisz date`", ui::kSetDialog);
    app.ui.say(12, 23, "Data:", app.ui.color(ui::kSetDialog, 1));
    ui::GetList list;
    ui::Get g = ui::Get::accessor(
        "DATA", [&d] { return Value(d); }, [&d](const Value& v) { d = v.isDate() ? v.date() : core::Date{}; }, 12, 29);
    g.valid = ui::Check(std::function<bool()>([&] { return core::YEAR(d) == year && core::MONTH(d) == month; }));
    g.valid.refusal = ui::rangeText(Value(core::makeDate(year, month, 1)),
                                    Value(core::makeDate(year, month, core::daysInMonth(year, month))));
    list.push_back(std::move(g));
    app.reader.readModal(list);
    if (escaped(app)) return false;
  }
  const std::string kod = suite::Dictionaries(app.rt).POBSLOWO(10, 21, 10, app.text("kod_obec"));
  // A blank code or the one held in Pustykod means no choice was made; nothing has been written
  // yet.
  if (core::TRIM(kod).empty() || kod == app.text("Pustykod")) return false;
  // the new entry is written in one step at its commit
  try {
    czas->appendRecord([&] {
      czas->put("nr_prac", Value(main->text("nr_prac")));
      czas->put("data", Value(d));
      czas->put("kod", Value(kod));
    });
  } catch (const core::Error& e) {
    app.message(suite::recordFailureText(e), 3);
    return false;
  }
  if (const auto behind = suite::indexBehindText(*czas, kEntryStored); !behind.empty()) app.message(behind, 5);
  if (Value* v = app.vars.find("byl_ins")) *v = Value(false);
  return true;
}

bool ED_UWAG(context::App& app, int column, std::string_view digit, int row, int col, const Entry* seen,
             const std::function<void()>& showCurrent) {
  dbf::Area* czas = registerArea(app);
  if (!czas || czas->eof()) return false;
  if (column < 4) {
    app.message("Edycja tej wartos`ci jest zabroniona !", 3);
    return false;
  }
  // held from the start of the edit to its store
  const std::uint32_t rec = czas->recno();
  // The lock comes before readEntry, so e holds the values as they stand under it. If they differ
  // from what the caller showed (seen), the user is told, the list is redrawn and the edit goes on
  // with e.
  suite::RecordLock lock(*czas, rec, app.ui);
  if (!lock.held()) return false;
  czas->goTo(rec);
  if (czas->deleted()) {
    app.message(kEntryGone, 3);
    return false;
  }
  const Entry e = readEntry(*czas);
  if (seen && !sameRecord(*seen, e)) {
    app.message(kEntryChanged, 3);
    if (showCurrent) showCurrent();
  }
  std::string start;
  if (column == 4) start = timeText(e.godzRoz, e.minRoz, digit);
  if (column == 5) start = timeText(e.godzZak, e.minZak, digit);
  if (column == 6) {
    // l_godz counts minutes: 485 opens as "08:05". The typed duration passes the same validTime
    // check as a time of day, so it ends at 23:59.
    const long m = std::lround(e.lGodz);
    start = core::PADL(std::to_string(m / 60), 2, '0') + ":" + core::PADL(std::to_string(m % 60), 2, '0');
  }
  if (column == 7) start = core::PADR(e.uwagi, static_cast<long>(czas->field(czas->fieldPos("uwagi")).len));
  std::string value = start;
  // the cell's own keys while it is typed; the list's come back after
  ui::Screen entry(app.ui);
  ui::readerKeys(entry.keys(), app.reader);
  entry.showStatus();
  for (;;) {
    // Each pass starts from the opening value: after Esc and a yes to continuing, what was typed
    // is dropped.
    value = start;
    ui::GetList list;
    ui::Get g = ui::Get::accessor(
        "POLE", [&value] { return Value(value); }, [&value](const Value& v) { value = core::textOr(v); },
        row, col, column == 7 ? std::string() : std::string("99:99"));
    if (column != 7) {
      g.valid = ui::Check(std::function<bool()>([&value] { return validTime(value); }));
      g.valid.refusal = kTimeRefusal;
    }
    list.push_back(std::move(g));
    // the digit that opened the edit was typed: the cursor goes on after it
    // (an hour "08" is whole, "10" waits for its second digit)
    if (!digit.empty() && (column == 4 || column == 5)) {
      app.ui.console().pushKey(term::key::Right);
      if (digit > "2") app.ui.console().pushKey(term::key::Right);
    }
    app.reader.readModal(list);
    if (!escaped(app)) break;
    if (!ui::MY_DECYZJA(app.ui, true, "Czy kontynuowac` modyfikacje` pola ?", 0, 0)) return false;
  }
  // read again at the store: nothing is stored over an entry that is gone
  // or no longer the one edited
  czas->goTo(e.recno);
  const Entry now = readEntry(*czas);
  if (czas->deleted() || !sameRecord(now, e)) {
    app.message(czas->deleted() ? kEntryGone : kEntryChanged, 3);
    return false;
  }
  try {
    if (column == 4 || column == 5) {
      const int h = hourOf(value), m = minuteOf(value);
      czas->put(column == 4 ? "godz_roz" : "godz_zak", Value(h));
      czas->put(column == 4 ? "min_roz" : "min_zak", Value(m));
      const int gr = column == 4 ? h : now.godzRoz, mr = column == 4 ? m : now.minRoz;
      const int gz = column == 5 ? h : now.godzZak, mz = column == 5 ? m : now.minZak;
      // A new end sets the duration in any case, a new start only where one exists: with l_godz at
      // 0, typing the start leaves it 0 until the end is typed. The side not edited comes from
      // now, the record as just read.
      if (column == 5 || now.lGodz != 0) czas->put("l_godz", Value(WART_CZAS(gz, mz, gr, mr)));
    } else if (column == 6) {
      czas->put("l_godz", Value(calendars::ZAM_MIN(value)));
    } else {
      czas->put("uwagi", Value(value));
    }
    czas->save();
  } catch (const core::Error& err) {
    app.message(suite::recordFailureText(err), 3);
    return false;
  }
  // Given up before the message, so the record is not held while the user reads it.
  lock.release();
  if (const auto behind = suite::indexBehindText(*czas, kEntryStored); !behind.empty()) app.message(behind, 5);
  return true;
}

}  // namespace worktime
