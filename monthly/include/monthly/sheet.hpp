// One employee's month as the per-employee editor holds it: the items in
// their editing order, a days row and an hours row. Hours are kept as whole
// minutes; the grid shows them as decimal hours, the panel as an hours text.
//
// The month's record is locked from load() until the next load(), release()
// or the end of the sheet; a month not yet stored is held the same way by a
// key lock of its month key, so that two workstations never edit it both. A
// month held by another workstation is shown but never written: save() then
// refuses (InUse). A month without a record gets one appended (locked) at
// the first save that has something to write.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monthly/records.hpp"
#include "context/app.hpp"

namespace suite {
class RecordLock;
}

namespace monthly {

// W_MIN: minutes as an hours text, hours in three digits at least ("007:30";
// 1000 hours and more take more digits), "-" before a negative value.
std::string W_MIN(double minutes);
// DZ_MIN: decimal hours as an hours text (to the nearest minute).
std::string DZ_MIN(double hours);
// The minutes of an hours text ("hhh:mm"): the hours trimmed and read up to
// their first blank ("7  " and "  7" are 7 hours), the minutes with blanks as
// zeros ("5 " is 50); nullopt when the minutes are above 59 or the text holds
// anything but digits, blanks, one ':' and a leading '-'.
std::optional<double> textMinutes(std::string_view text);
// The hours entry's text as it stands after the read: the first three
// characters trimmed and right-aligned in three, ':', the last two with
// blanks as zeros ("7  :5 " is "  7:50").
std::string normalHoursText(std::string_view text);
// Decimal hours of minutes, to the hundredth.
double decimalHours(double minutes);

// The grid headings: the short name of each item's dictionary word, or
// "SUMA" + a running number for items without one.
std::vector<std::string> itemHeadings(context::App& app, const std::vector<Item>& items);

class MonthSheet {
public:
  MonthSheet(dbf::Area& values, std::vector<Item> items);
  ~MonthSheet();
  MonthSheet(const MonthSheet&) = delete;
  MonthSheet& operator=(const MonthSheet&) = delete;

  enum class Load { Locked, NoRecord, InUse };
  Load load(std::string_view nrPrac, int year, int month);
  enum class Save { Nothing, Saved, InUse, Failed };
  Save save();
  // Why the last save failed (the standard message of its cause), when known.
  const std::string& failure() const { return failure_; }
  void release();
  // A month shown while held elsewhere: loaded again when its record can
  // be locked now (true), else false. True for a month this sheet holds.
  bool retake();

  struct Cell {
    double days = 0;
    double minutes = 0;
    bool hoursText = true;  // false: a month without a record, hours not given yet
    std::string typed;      // the hours as last typed, normalised; empty: the minutes' own text
  };
  dbf::Area& values() { return values_; }
  const std::vector<Item>& items() const { return items_; }
  const std::vector<Cell>& cells() const { return cells_; }
  double hours(std::size_t i) const { return decimalHours(cells_.at(i).minutes); }
  // The panel's hours text of item i: empty while it has none.
  std::string hoursText(std::size_t i) const;
  // Whether item i's days (or its minutes) fit the values table's field.
  bool fits(std::size_t i, bool days, double value) const;
  void setDays(std::size_t i, double days);
  void setHours(std::size_t i, double hours);
  // typed: the entry's text as the panel shows it until the hours change otherwise.
  void setMinutes(std::size_t i, double minutes, std::string typed = {});
  bool changed() const { return changed_; }
  void markChanged() { changed_ = true; }
  bool inUse() const { return inUse_; }
  const std::string& nrPrac() const { return nr_; }
  int year() const { return year_; }
  int month() const { return month_; }

  // PRZEL_SUMY: each item's formula, in editing order, on the days row (over
  // the days) and, when that succeeded, on the hours row (over decimal
  // hours). A failure (a result that does not fit the field too) calls
  // `error` with its two lines and stores 0 in the row that failed. Every success marks the month changed. Items of the
  // keyword NOM keep the values the fill gave them.
  void recalc(const std::function<void(const std::vector<std::string>&)>& error);

private:
  dbf::Area& values_;
  std::vector<Item> items_;
  std::vector<Cell> cells_;
  std::unique_ptr<suite::RecordLock> lock_;
  std::string key_;  // the month key held while the month is not stored
  std::uint32_t rec_ = 0;
  bool changed_ = false, inUse_ = false;
  std::string nr_, failure_;
  int year_ = 0, month_ = 0;
};

}  // namespace monthly
