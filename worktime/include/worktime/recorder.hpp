// The interface an outside time-recording system writes the register
// through: write, overwrite or delete one entry (PISZ_DECZP), ask for the
// template minutes of a day (RCP_NOMIN) and delete its own entries of a date
// range (KAS_RCP).
//
// Needs MAIN and CZAS_P open (RCP_NOMIN: MAIN, SLOWNIK, WZORCE and WZ_GODZ).
// Every input is checked before anything is touched: an unknown employee
// and a bad value are refused with their reason and change nothing. A kind
// is a word of a dictionary KODY_NO names as the presence or the absence
// dictionary (KODY_NO is opened for the check when it is not open); the
// marking and the marker are stored texts that fit their fields (a Polish
// letter takes two places) and hold no control character. The
// search of a day and the write it decides are one step under the day's lock
// (DayLock), so that two calls for the same entry at once store it once; each
// write also locks its one record, reads it again (an entry deleted or changed
// elsewhere meanwhile is sought again, never written), writes and releases
// it. A record that cannot be locked is left as it was and the call says so;
// an append that another process's file lock refuses says the register is in
// use elsewhere. A write is whole or not at all: when a file operation fails
// part way, the call tells by its status whether the register file holds
// the entry as asked (Done) or as it was (Refused, with the reason); a lock
// waited for beyond the process's limit refuses the call. The selected area and
// the register's order are kept; the register's record is left where the
// work ended.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/value.hpp"
#include "context/app.hpp"

namespace worktime {

enum class RcpStatus {
  Done,             // what was asked was done, or there was nothing to do
  Refused,          // a record lock (the record is in use) or an append failed (error tells which)
  BadValue,         // an argument out of range or of the wrong form
  UnknownEmployee,  // MAIN does not hold the number
  NoTemplate,       // RCP_NOMIN: no calendar template for the year
  NoMonthRow,       // RCP_NOMIN: the template has no row for the month
};

// An argument refused before anything is touched: what is wrong with it,
// the argument as the function names it ("_g_roz"), its value and what is
// allowed. Texts in the program's text notation.
struct RcpRefusal {
  std::string what;      // "Nieprawidl`owa godzina rozpocze`cia"
  std::string argument;  // "_g_roz"
  std::string value;     // "24"
  std::string allowed;   // "0-23"
  // One sentence: what, then `where` when given (" w --g-roz"), the value in
  // quotes (`given` in its place when not empty), what is allowed in
  // brackets, " !".
  std::string sentence(std::string_view where = {}, std::string_view given = {}) const;
};

struct RcpResult {
  RcpStatus status = RcpStatus::Done;
  double value = 0;   // RCP_NOMIN: minutes (-1, -2 as the status says); KAS_RCP: entries deleted
  std::string error;  // the reason, in the program's text notation; empty when done
  // BadValue of one argument: the refusal whose sentence error holds
  std::optional<RcpRefusal> refusal;
  bool ok() const { return status == RcpStatus::Done; }
};

// The longest marking (oznacz) and origin marker (kod_wew) the register
// holds; a register of other widths is held to its own.
inline constexpr int kRcpMarkingWidth = 10;
inline constexpr int kRcpMarkerWidth = 4;

// One call of PISZ_DECZP. czas above 0 writes (appending or overwriting the
// entry of that kind whose start or end time equals the call's), 0 deletes
// the matching entry. oznacz: the marking (" " when not given); symbRcp: the
// marker of appended entries ("!" when not given or empty).
struct RcpWrite {
  std::string nrPrac;
  core::Date data;
  int gRoz = 0, mRoz = 0, gZak = 0, mZak = 0;
  double czas = 0;
  std::string kod;
  std::optional<std::string> oznacz;
  std::optional<std::string> symbRcp;
};

RcpResult PISZ_DECZP(context::App& app, const RcpWrite& w);
// The day's minutes of the employee's template (no fraction, no further
// shifts): value -1 for no template or an unknown employee, -2 for no month
// row. MAIN is left on the employee.
RcpResult RCP_NOMIN(context::App& app, const std::string& nrPrac, core::Date day);
// Deletes the employee's entries from..to (inclusive) whose marker begins
// with "!", starting at his first entry on or after `from`; value = count.
// An entry that cannot be locked stays (status Refused, the rest done).
RcpResult KAS_RCP(context::App& app, const std::string& nrPrac, core::Date from, core::Date to);

// PISZ_DECZP (logical), RCP_NOMIN (number; -1 also for an unknown employee
// or a bad value) and KAS_RCP (number; -1 for an unknown employee or a bad
// value) as public functions.
void registerRecorderFunctions(context::App& app);

}  // namespace worktime
