// The daily register CZAS_P (and its archive twin CZAS_PA): one record per
// entry of presence or absence of one employee on one day, any number per
// day, in the order they were added. Order 1 is nr_prac + DTOS(data); a
// month is the prefix nr_prac + the six digits year-month.
//
// Readers here never move the caller's record unless they say so; every
// reader checks the employee and the day of the record it lands on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "context/app.hpp"

namespace dbf {
class Area;
}

namespace worktime {

// Whole minutes from start to end; an end before the start runs past
// midnight (1440 added); equal times give 0.
int durationMinutes(int godzRoz, int minRoz, int godzZak, int minZak);

// Who wrote an entry, from its kod_wew as stored.
enum class Origin {
  Own,       // empty: the day editors of this program
  Template,  // "GM": the presence fill from the calendar template
  Recorder,  // first character "!": the time-recording interface
  Benefits,  // any other value: the payroll program's benefits module
};
Origin originOf(std::string_view kodWew);

// Keys of order 1.
std::string dayKey(std::string_view nrPrac, core::Date day);
std::string monthKey(std::string_view nrPrac, int year, int month);
// The number as stored: right-aligned in five characters ("" when it does
// not fit).
std::string employeeKey(std::string_view number);

// One entry as read from the register.
struct Entry {
  std::uint32_t recno = 0;
  std::string nrPrac;
  core::Date data;
  std::string kod;
  int godzRoz = 0, minRoz = 0, godzZak = 0, minZak = 0;
  double lGodz = 0;
  std::string uwagi;
  std::string kodWew;  // empty when the table has no marker field
  std::string oznacz;
  bool hasTimes() const { return godzRoz || minRoz || godzZak || minZak; }
};
Entry readEntry(const dbf::Area& czas);
// The same record with the same value in every field an editor shows or
// writes, the marker among them.
bool sameRecord(const Entry& a, const Entry& b);

// What an editor says when the entry it was about to edit or store was
// deleted, or changed, on another workstation meanwhile.
inline constexpr const char* kEntryGone = "Pozycja zostal`a usunie`ta na innym stanowisku !";
inline constexpr const char* kEntryChanged = "Pozycja zostal`a zmieniona na innym stanowisku - widoczne sa` aktualne dane.";
// What is said of an entry stored or deleted when something after the write
// failed (its index, the list's reading).
inline constexpr const char* kEntryStored = "Pozycja zostal`a zapisana";
inline constexpr const char* kEntryDeleted = "Pozycja zostal`a wykasowana";

// True when the record under the pointer is an entry of that employee and day.
bool atDay(const dbf::Area& czas, std::string_view nrPrac, core::Date day);
// The entries of the employee's day in the order they were added; the area's
// order and record are kept.
std::vector<Entry> dayEntries(dbf::Area& czas, std::string_view nrPrac, core::Date day);

// The lock over an employee's day, held by a step that searches the day and
// writes what the search decided (the time-recording interface's write and
// deletion), so that two such steps never both miss an entry and both append
// it. Waits while another process holds it, at most the process's limit of
// lock waits (core::fio::setLockWaitLimit; then core::ErrorKind::Lock);
// entries still take their own record locks under it. Released when it goes.
class DayLock {
public:
  DayLock(dbf::Area& czas, std::string_view nrPrac, core::Date day);
  ~DayLock();
  DayLock(const DayLock&) = delete;
  DayLock& operator=(const DayLock&) = delete;

private:
  dbf::Area& czas_;
  std::string key_;
};

// The register that screens of the register read: CZAS_P when open, else
// CZAS_PA; nullptr when neither is open.
dbf::Area* registerArea(context::App& app);

// The row symbol of the first transfer table, whose rows tell which kinds
// count as working time.
inline constexpr const char* kFirstTransferTable = "T   1";
// Whether the kind's row of the first transfer table of TRANS_KD leaves its
// time out of the daily working time (czy_niesum); nullopt when TRANS_KD is
// not open or has no row of the kind. TRANS_KD's order and record are kept.
std::optional<bool> leftOutOfWorkingTime(context::App& app, const std::string& kod);

// DODAJ_CZAS: total l_godz of the employee where MAIN stands on the day, in
// minutes, without the kinds the first transfer table leaves out (every
// entry when TRANS_KD is not open). Zero when MAIN or the register is not
// open.
double dayTotal(context::App& app, core::Date day);
// Minutes as "hh:mm" (two digits of hours at least); negative as "-hh:mm".
std::string hoursText(double minutes);

// A vacation type: a key of the first order of URLOPY (open under that
// alias); false for an empty code. URLOPY's order and record are kept.
bool isVacationType(context::App& app, const std::string& kod);

// DODAJ_CZAS as a public function (text, or minutes when the second
// argument is true).
void registerRegisterFunctions(context::App& app);

}  // namespace worktime
