#include "monthly/sheet.hpp"

#include <algorithm>
#include <cmath>

#include "core/error.hpp"
#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "monthly/formula.hpp"
#include "suite/dictionaries.hpp"
#include "suite/record_lock.hpp"

namespace monthly {

using core::Value;

std::string W_MIN(double minutes) {
  const long total = std::lround(minutes);
  const long a = std::labs(total);
  std::string h = std::to_string(a / 60);
  if (h.size() < 3) h = std::string(3 - h.size(), '0') + h;
  std::string m = std::to_string(a % 60);
  if (m.size() < 2) m = "0" + m;
  return (total < 0 ? "-" : "") + h + ":" + m;
}

std::string DZ_MIN(double hours) { return W_MIN(hours * 60); }

std::optional<double> textMinutes(std::string_view text) {
  std::string t(text);
  bool negative = false;
  const std::size_t first = t.find_first_not_of(' ');
  if (first != std::string::npos && t[first] == '-') {
    negative = true;
    t[first] = ' ';
  }
  const std::size_t colon = t.find(':');
  if (colon != t.rfind(':')) return std::nullopt;
  const std::string hs = colon == std::string::npos ? t : t.substr(0, colon);
  const std::string ms = colon == std::string::npos ? std::string() : t.substr(colon + 1);
  for (const char c : hs + ms)
    if (c != ' ' && (c < '0' || c > '9')) return std::nullopt;
  // The hours are read as a number is read from a text: leading blanks are
  // skipped and the digits count up to the first blank after them.
  const std::string trimmed = core::ALLTRIM(hs);
  long h = 0;
  for (std::size_t k = 0; k < trimmed.size() && trimmed[k] != ' '; ++k) {
    h = h * 10 + (trimmed[k] - '0');
    if (h > 100000000) return std::nullopt;
  }
  // The minutes are typed over a field of two places, so a blank left in it
  // counts as a zero.
  long m = 0;
  for (const char c : ms) m = m * 10 + (c == ' ' ? 0 : c - '0');
  if (ms.size() > 2 || m > 59) return std::nullopt;
  const double v = static_cast<double>(h * 60 + m);
  return negative ? -v : v;
}

double decimalHours(double minutes) { return std::round(minutes / 60 * 100) / 100; }

std::vector<std::string> itemHeadings(context::App& app, const std::vector<Item>& items) {
  suite::Dictionaries dict(app.rt);
  std::vector<std::string> out;
  int n = 0;
  for (const Item& i : items) {
    std::string h = i.counts() ? core::TRIM(dict.SKROT(i.kodSl)) : std::string();
    if (h.empty()) h = "SUMA" + std::to_string(++n);
    out.push_back(h);
  }
  return out;
}

MonthSheet::MonthSheet(dbf::Area& values, std::vector<Item> items)
    : values_(values), items_(std::move(items)), cells_(items_.size()) {}

MonthSheet::~MonthSheet() { release(); }

void MonthSheet::release() {
  lock_.reset();
  rec_ = 0;
  if (!key_.empty()) values_.table().unlockKey(key_);
  key_.clear();
}

MonthSheet::Load MonthSheet::load(std::string_view nrPrac, int year, int month) {
  release();
  nr_ = std::string(nrPrac);
  year_ = year;
  month_ = month;
  changed_ = inUse_ = false;
  cells_.assign(items_.size(), Cell{0, 0, false, {}});
  std::optional<MonthRecord> r = readMonth(values_, items_, nrPrac, year, month);
  if (!r) {
    // The month has no record yet. Its key is locked so that no other
    // station stores it while it is edited here; then it is looked for
    // again, because another station may have stored it before the key was
    // locked, and such a record is held by its own lock like any other.
    const std::string key = monthKey(nr_, year, month);
    if (!values_.table().tryLockKey(key)) {
      inUse_ = true;
      return Load::InUse;
    }
    r = readMonth(values_, items_, nrPrac, year, month);
    if (!r) {
      key_ = key;
      return Load::NoRecord;
    }
    values_.table().unlockKey(key);
  }
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const ItemValue v = r->value(items_[i].kod);
    cells_[i] = {v.days, v.minutes, true, {}};
  }
  lock_ = std::make_unique<suite::RecordLock>(values_, r->recno);
  if (!lock_->held()) {
    lock_.reset();
    inUse_ = true;
    return Load::InUse;
  }
  rec_ = r->recno;
  return Load::Locked;
}

bool MonthSheet::retake() {
  if (!inUse_) return true;
  return load(nr_, year_, month_) != Load::InUse;
}

std::string normalHoursText(std::string_view text) {
  const std::string hours = core::ALLTRIM(text.substr(0, std::min<std::size_t>(3, text.size())));
  std::string minutes(text.substr(text.size() >= 2 ? text.size() - 2 : 0));
  for (char& c : minutes)
    if (c == ' ') c = '0';
  return core::PADL(hours, 3) + ":" + minutes;
}

std::string MonthSheet::hoursText(std::size_t i) const {
  if (!cells_.at(i).typed.empty()) return cells_[i].typed;
  return cells_[i].hoursText ? W_MIN(cells_[i].minutes) : std::string();
}

MonthSheet::Save MonthSheet::save() {
  if (!changed_) return Save::Nothing;
  if (inUse_) return Save::InUse;
  failure_.clear();
  dbf::KeepPlace keep(values_);
  auto putCells = [this] {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const std::string d = daysField(items_[i].kod), g = minutesField(items_[i].kod);
      if (values_.fieldPos(d) > 0) values_.put(d, Value(core::ROUND(cells_[i].days, 2)));
      if (values_.fieldPos(g) > 0) values_.put(g, Value(std::round(cells_[i].minutes)));
    }
  };
  // Every lock taken here goes back on a failure, and nothing of a write
  // that failed stays in the area to be written later.
  try {
    if (!rec_) {
      // The month had no record at load. Another station may have appended
      // one since: that record is written under its lock, so the month never
      // gets a second record.
      values_.setOrder(1);
      if (values_.seek(Value(monthKey(nr_, year_, month_)))) {
        lock_ = std::make_unique<suite::RecordLock>(values_, values_.recno());
        if (!lock_->held()) {
          lock_.reset();
          return Save::InUse;
        }
        rec_ = values_.recno();
      } else {
        values_.appendRecord([&] {
          values_.put("nr_prac", Value(nr_));
          values_.put("rok", Value(year_));
          values_.put("mies", Value(month_));
          putCells();
        });
        changed_ = false;
        // The month is stored. The new record stays locked while the month is
        // edited, as a record found at load does, so that the next save needs
        // no new lock; when its lock cannot be had for a failing file, the next
        // save seeks it again and locks it then.
        const std::uint32_t added = values_.recno();
        try {
          lock_ = std::make_unique<suite::RecordLock>(values_, added);
          if (lock_->held()) {
            rec_ = added;
          } else {
            lock_.reset();
            inUse_ = true;
          }
        } catch (const core::Error&) {
          lock_.reset();
        }
        return Save::Saved;
      }
    }
    values_.goTo(rec_);
    if (values_.eof() || values_.deleted()) return Save::Failed;
    putCells();
    values_.save();
  } catch (const core::Error& e) {
    if (e.cause() == core::Cause::InUse) return Save::InUse;
    failure_ = core::errorText(e);
    return Save::Failed;
  }
  changed_ = false;
  return Save::Saved;
}

bool MonthSheet::fits(std::size_t i, bool days, double value) const {
  return fitsField(values_, values_.fieldPos(days ? daysField(items_.at(i).kod) : minutesField(items_.at(i).kod)), value);
}

void MonthSheet::setDays(std::size_t i, double days) {
  cells_.at(i).days = days;
  changed_ = true;
}
void MonthSheet::setHours(std::size_t i, double hours) {
  cells_.at(i).minutes = std::round(hours * 60);
  cells_[i].hoursText = true;
  cells_[i].typed.clear();
  changed_ = true;
}
void MonthSheet::setMinutes(std::size_t i, double minutes, std::string typed) {
  cells_.at(i).minutes = std::round(minutes);
  cells_[i].hoursText = true;
  cells_[i].typed = std::move(typed);
  changed_ = true;
}

void MonthSheet::recalc(const std::function<void(const std::vector<std::string>&)>& error) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const Item& it = items_[i];
    // Nominal time comes from the calendar and is computed by the batch
    // fill; the editor leaves the stored value as the fill wrote it.
    if (!it.computed() || isNominal(it.algorytm)) continue;
    auto row = [&](bool days) {
      return evaluateFormula(it.algorytm, [&](std::string_view code) -> std::optional<double> {
        for (std::size_t k = 0; k < items_.size(); ++k)
          if (items_[k].kod == code) return days ? cells_[k].days : hours(k);
        return std::nullopt;
      });
    };
    const FormulaResult d = row(true);
    if (!d.ok || !fits(i, true, d.value)) {
      error(formulaErrorText(it.kod, it.nazwa));
      cells_[i].days = 0;
      continue;
    }
    cells_[i].days = d.value;
    changed_ = true;
    cells_[i].hoursText = true;
    cells_[i].typed.clear();
    const FormulaResult h = row(false);
    if (!h.ok || !fits(i, false, std::round(h.value * 60))) {
      error(formulaErrorText(it.kod, it.nazwa));
      cells_[i].minutes = 0;
      continue;
    }
    cells_[i].minutes = std::round(h.value * 60);
    changed_ = true;
  }
}

}  // namespace monthly
