// The transfer of working-time figures to payroll. Per employee (MAIN
// standing on him, his record locked for the whole transfer and after it
// until the next lock) the figures of the month or period are collected per
// kind: days, minutes and days on each day status of the absence entries of
// the daily register, and days and minutes of the monthly record's presence
// and formula items. Each figure for which the chosen transfer table has a
// row (direction "P") is written as a payroll input value through the
// payroll library (SAV_SKL, after DEL_SKL of the value sent before); the
// value sent is kept in the kind's control record (KONTR_KD), so that a rerun
// sends only what changed. Hours go to payroll as minutes / 60 with two
// decimals; days of the monthly record as they are, the control slot holding
// them rounded to whole days.
//
// A month the payroll program has already closed for the employee (MAIN's
// rok_arc and mies_arc) gets corrections: the item (the overdue-hours item
// for hours when the row names one) receives the figure less the value sent
// before the closing, which stays in the kind's own slot. The operator is
// asked before anything is deleted or written; the value the item holds is
// deleted and the correction written in its place, so an unchanged figure
// sends nothing again.
//
// Kinds that no longer occur in the month (no day entry, not supplied by the
// monthly record) lose what was sent for them before anything is written.
// An employee without a usable calendar template for a day of an absence
// entry gets nothing written and counts as an error. stat_obl of MAIN
// becomes 1 whenever anything was written or deleted for the employee.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "calendars/statuses.hpp"
#include "core/dates.hpp"
#include "context/app.hpp"

namespace payroll {

// One call of the payroll library, as sent.
struct PayCall {
  enum Kind { Delete, Save } kind = Save;
  std::string kod, nr;
  double value = 0;
  int result = 0;
  bool operator==(const PayCall&) const = default;
};

struct Counts {
  long prac = 0;   // razem_prac: employees transferred
  long nieob = 0;  // razem_nieob: values above zero written
  long kas = 0;    // razem_kas: values deleted for kinds gone
  long lock = 0;   // razem_lock: employees held by another workstation
  long bledy = 0;  // bylybledy: failed deletions and writes
};

// What a run transfers.
struct RunSpec {
  bool period = false;     // kind "M1": day entries from..to
  core::Date from, to;     // the span of day entries
  int year = 0, month = 0; // the month of the monthly record and the control records
  std::string idTab;       // row symbol of the transfer table
};

// The table set of a run's kind.
const char* runTableNames(bool period);
inline constexpr const char* kRunTableModes = "sSSSSSSSSSs";

// Answers of the closed-month question (0 Esc).
enum ClosedAnswer : int { kAskNone = 0, kYes = 1, kNo = 2, kAllYes = 3, kAllNo = 4 };

// CZY_ZLICZYC: status equals the code at position nr (1-based) of the list.
bool CZY_ZLICZYC(std::string_view status, int nr, const calendars::StatusList& list);

class Transfer {
public:
  // The run's table set is open; TRANS_KD's scope is set to the table here.
  Transfer(context::App& app, RunSpec spec);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The closed-month question for the employee named; kAskNone on Esc. The
  // default asks with the choice box.
  std::function<int(const std::string& who)> askClosed;

  // PLACUJ_FACETA: the employee MAIN stands on.
  void employee();
  // SPR_KASOWANE for the employee MAIN stands on, over the kinds his
  // monthly record supplies; true when a value was deleted.
  bool purgeGone();
  // PLACUJ_TAB for the kind whose control record KONTR_KD stands on (of the
  // employee last transferred or purged); nothing at its end.
  void figure(double value, const std::string& kod, int nr, bool hours, const std::string& kod2, int nr2);
  const RunSpec& spec() const;

  Counts& counts() { return counts_; }
  const std::vector<PayCall>& calls() const { return calls_; }

private:
  // SPR_KASOWANE: deletes what was sent for the employee's kinds that have
  // no day entry in the month and are not among `supplied`; true when a
  // value was deleted.
  bool SPR_KASOWANE(const std::set<std::string>& supplied);
  // PLACUJ_TAB: one figure of the kind whose control record KONTR_KD stands
  // on, to item kod with slot nr (kod2 and nr2: the item and slot of the
  // hours of a closed month).
  void PLACUJ_TAB(double value, const std::string& kod, int nr, bool hours = false, const std::string& kod2 = {},
                  int nr2 = 0);
  void setStatObl();
  struct Impl;
  std::unique_ptr<Impl> m_;
  Counts counts_;
  std::vector<PayCall> calls_;
};

// Where a transfer run shows itself while its employees are walked, for the
// functions the program calls by name.
struct TransferSlot {
  Transfer* open = nullptr;
};

// The six lines of the closing summary.
std::vector<std::string> summaryLines(const Counts& c);

}  // namespace payroll
