// The batch fill of monthly records, apart from its screens.
//
// Kinds: "M" fills each employee's record of one month in EW_MIES, "M1" the
// record of the month in which a date range ends, in EW_MIES1, "D" writes the
// calendar's nominal time into the daily register (the register's own
// presence fill). For "M" and "M1" the options are digits: 1 sums of the
// register per item kind, 2 the same plus the calendar's nominal time of days
// without entries, 3 the payroll program's input values added.
//
// A FillRun opens its table set (all shared), builds the run's template copy
// and lists the presence codes in prepare(); the destructor closes what it
// opened and erases the copy. employee() handles the employee where MAIN
// stands: his MAIN record is locked for the work (another workstation
// holding it: counted as locked, skipped), a dismissed employee is skipped
// uncounted, an employee without a calendar template for a year of the
// period or whose monthly record is held elsewhere is counted unavailable and
// nothing of his is written. An employee whose values a failure kept out of
// the file (his record's write, or a read before it) is counted unavailable
// too: every employee reached is held elsewhere, or processed and written,
// or processed and unavailable. A monthly record is written whole, under its
// lock, or not at all. The records of up to 256 employees are written
// together under the values table's file lock (another workstation sees
// them when the section ends; nothing is held while a message or question
// waits for the operator); while another workstation holds a record of the
// table, employee by employee under each record's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "monthly/records.hpp"
#include "context/app.hpp"

namespace monthly {

struct FillSettings {
  std::string kind = "M";
  std::string jakie = "13";
  bool czyEtat = false;   // the employment fraction scales nominal time
  bool wypWolne = true;   // kind D: days of zero nominal time written too
  core::Date from, to;    // the period; M and D: the month's first and last day
};

struct FillCounts {
  long processed = 0;    // razem_prac
  long locked = 0;       // razem_lock: employee record held elsewhere
  long unavailable = 0;  // no calendar template, the monthly record held elsewhere, or entries not written
  long values = 0;       // razem_dane
  long unsavedTables = 0;  // table sets not written out at the run's end
};

// The closing summary lines (JUZ_STOP); the employees with unavailable data
// are the locked ones and the skipped ones together.
std::vector<std::string> summaryText(const FillCounts& c);

// A message when a setting the fill needs is missing (calendar dictionary,
// hours-worked word); nullopt when both are set.
std::optional<std::string> missingSetting(context::App& app);

// The period of a settlement day (1..31) with the working month: from day
// `day` of the month before to day `day` - 1 of the working month (capped at
// its last day); a start beyond the month before's end is its first day.
// Day 1, or out of range, gives the working month.
std::pair<core::Date, core::Date> settlementPeriod(core::Date working, int day);

// TWORZ_OB: the codes of the presence dictionary (kod_obec's words in SL),
// in its order; nullopt after the message when kod_obec is empty.
std::optional<std::vector<std::string>> presenceCodes(context::App& app);
// IF_NAL_DNI: {czy_dziu, czy_all} of the first item (EW_DEF open; kind order)
// that counts register kind kod; nullopt when none does.
std::optional<std::pair<bool, bool>> itemOfKind(context::App& app, std::string_view kod);
// DAJ_NR_II: the 1-based position of kod among the third elements of the
// absence list nieob; 0 when it is not there.
int absencePosition(context::App& app, std::string_view kod);

class FillRun;
// The fill run in progress, for its steps called by name.
struct FillRunSlot {
  FillRun* open = nullptr;
};

class FillRun {
public:
  FillRun(context::App& app, FillSettings s);
  ~FillRun();
  FillRun(const FillRun&) = delete;
  FillRun& operator=(const FillRun&) = delete;

  // Opens the set, lists the presence codes and checks that calendar
  // templates exist for the period's years. False after the message; nothing
  // stays open then. The template copy is made at the first absence entry
  // without minutes (an employee is unavailable when it cannot be made).
  bool prepare();
  // The employee where MAIN stands.
  void employee();
  // Writes what the last section holds (throws when the writing fails); the
  // destructor does it too, silently.
  void finish();
  // finish(), then the run's tables closed before its summary: a set that
  // cannot be written out is told and counted.
  void close();
  // Kind D: whether days of zero nominal time are written too.
  void setZeroDays(bool on) { s_.wypWolne = on; }
  const FillCounts& counts() const { return counts_; }
  // WEZ_Z_PLAC: the payroll input values of the presence kinds of the
  // employee where MAIN stands added to ob1 (minutes) and ob2 (days), by the
  // positions of presenceCodes().
  void addPayroll(std::vector<double>& ob1, std::vector<double>& ob2);
  // OBL_SUMY: item nn's days and minutes written into the current record of
  // the values table (positioned and locked by the caller): the template's
  // nominal time for NOM, else the formula over the record's own fields (a
  // failing one told, its values 0). How many of the two are above 0.
  int itemSums(const std::string& algorytm, const std::string& nazwa, const std::string& nn);
  const std::vector<std::string>& presenceCodes() const { return tObec_; }
  bool nominalFromPayroll() const { return czyNomin_; }

  // The question whether to take payroll values of another month (lines as
  // shown); default: no.
  std::function<bool(const std::vector<std::string>& lines)> askPayroll;
  // A failing formula (its two lines); default: the message box.
  std::function<void(const std::vector<std::string>& lines)> formulaError;
  // Each employee's name as he is taken.
  std::function<void(const std::string& name)> showName;

private:
  struct Impl;
  struct Totals;
  struct Record;
  void fillEmployee();
  void fillMonth(const std::string& nr);
  bool presenceKind(const std::string& kod);
  int codeOf(std::string_view kod);
  void readEntries(const std::string& nr);
  std::optional<double> absenceNominal(core::Date d, std::uint32_t recno);
  bool sumEntries(Totals& t);
  void addPayrollValues(const std::string& nr, Totals& t);
  bool openRecord(const std::string& nr, Record& r);
  void writeValue(int pos, double v, bool minutes);
  void writeCounted(const Totals& t);
  std::vector<std::vector<std::string>> writeComputed();
  void fillRegister();

  context::App& app_;
  FillSettings s_;
  FillCounts counts_;
  std::vector<std::string> tObec_;
  bool czyNomin_ = false;
  std::unique_ptr<Impl> impl_;
  FillRun* shownBefore_ = nullptr;  // the slot's run before this one
};

}  // namespace monthly
