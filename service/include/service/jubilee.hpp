// Jubilee dates: for the chosen employed employees the next work jubilee
// (years and date) stored in MAIN_2 (lata_jub, data_jub).
//
// Jubilees fall every five years from the lowest one (wz_jubil: 15, 20 or
// 25) up to 50; the next is the first whose date lies after the last day of
// the working month. The date is counted from the hire date, moved earlier by
// prior service (payroll input values named by the copy-scheme rows marked
// "Tak" whose source is a service-length result item) and later by unpaid
// days (the payroll input value of wz_bezp). A missing input value counts 0.
// Each MAIN_2 record is written under the suite semaphore and its lock; a
// record held elsewhere, or one whose write fails (a full disk), is left as
// it was and counted by cause. A failure that the run cannot go past (a
// device gone) ends it with its summary, which says so first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "service/copy.hpp"
#include "service/schemes.hpp"
#include "service/unwritten.hpp"
#include "suite/services.hpp"

namespace context {
class App;
}

namespace service {

bool RokPrzest(int year);
// The date moved by whole calendar years; 29 February in a year without one
// becomes 1 March.
core::Date moveYears(core::Date d, int years);

struct Jubilee {
  int years = 0;
  core::Date date;
  friend bool operator==(const Jubilee&, const Jubilee&) = default;
};
// WylDatJub without its message: nullopt when no jubilee up to 50 years is
// after `limit`.
std::optional<Jubilee> nextJubilee(int priorYears, long priorDays, core::Date hired, long unpaid, int lowest,
                                   core::Date limit);

struct JubileeCounts {
  long employees = 0;   // employees computed
  long stored = 0;
  long noRecord = 0;    // no MAIN_2 record of the employee
  Unwritten unwritten;  // MAIN_2 records not written, by cause
  long noneLeft = 0;    // the 50-year jubilee has passed
  long noHireDate = 0;  // no hire date: nothing computed
  long unsavedTables = 0;  // table sets not written out at the run's end
  bool abandoned = false;
  std::string broken;  // the failure that broke the run off ("" when none)
  std::vector<std::string> problems;
};

// daj_lprzed: prior service {years, days} of the employee MAIN stands on from
// the marked rows (with their categories). nullopt when a row's source is
// not in a history table (the run stops after the message).
std::optional<suite::YearsDays> daj_lprzed(context::App& app, const Scheme& staz, const Scheme& marked,
                                           const SchemeCategories& cats, const core::Value& month);

// JubilPrac: computes and stores the employee's next jubilee. False when none
// is left.
bool JubilPrac(context::App& app, suite::YearsDays prior, JubileeCounts& counts);

std::vector<std::string> jubileeSummary(const JubileeCounts& c);

// The option OBL_JUBIL. Rights level 2. False when it ends before the range.
bool OBL_JUBIL(context::App& app, JubileeCounts* out = nullptr);

}  // namespace service
