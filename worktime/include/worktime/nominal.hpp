// Nominal minutes of a day from the employee's calendar template, read from
// the run's copy of the template month rows (alias wzg_tmp).
//
// The copy is the process's own table in the HR data directory (its file
// named after the process, so two workstations never share or erase each
// other's copy), opened exclusive under the alias wzg_tmp: the rows of
// WZ_GODZ first, then those of WZ_GODZ2 (further shifts), so that shift k of
// a month is the k-th row of year + nr_wz + month.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/value.hpp"
#include "context/app.hpp"
#include "worktime/register.hpp"

namespace worktime {

inline constexpr std::string_view kCopyAlias = "wzg_tmp";
inline constexpr const char* kCannotCreate = "Brak mox`liwos`ci utworzenia bazy tymczasowej !";
inline constexpr const char* kCannotOpen = "Brak mox`liwos`ci otworzenia bazy tymczasowej !";
inline constexpr const char* kBadRow = "Wzorce - nieprawidlowy rekord. ";

// CREATE_BT: creates path + ".dbf" (replacing it) with the structure of the
// open table `model` and opens it exclusive under `alias` in a new area
// (an area of that alias is closed first). False after the message when the
// file cannot be made or opened. The selected area is kept.
bool CREATE_BT(context::App& app, const std::string& path, std::string_view alias, std::string_view model);
// DEL_BT: when an area is open under `alias`, closes it and erases its table
// and index files; nothing otherwise. The selected area is kept.
void DEL_BT(context::App& app, std::string_view alias);

// The copy's file (without extension) for this process.
std::string copyPath(context::App& app);

// ZROBWZTMP: builds the copy for the months from..to (only `from` when `to`
// is not given; year and month default to the working date's) of one
// template (nr_wz) or all. Each month of the range is sought on its own, so
// a range over a year end copies every month. Needs WZ_GODZ open (WZ_GODZ2
// when open). False after the message when the copy cannot be built; the
// caller then abandons its run.
struct Month {
  int year = 0, month = 0;
};
bool ZROBWZTMP(context::App& app, std::optional<Month> from = {}, std::optional<Month> to = {},
               std::optional<std::string> nrWz = {});

// The copy of a run: built by the constructor, removed (DEL_BT) at the end
// of the scope. ok() false when it could not be built.
class TemplateCopy {
public:
  TemplateCopy(context::App& app, std::optional<Month> from, std::optional<Month> to, std::optional<std::string> nrWz)
      : app_(app), ok_(ZROBWZTMP(app, from, to, std::move(nrWz))) {}
  ~TemplateCopy() {
    try {
      DEL_BT(app_, kCopyAlias);
    } catch (const std::exception&) {
      // a copy that could not be removed is this process's own, made anew by its next run
    }
  }
  TemplateCopy(const TemplateCopy&) = delete;
  TemplateCopy& operator=(const TemplateCopy&) = delete;
  bool ok() const { return ok_; }

private:
  context::App& app_;
  bool ok_;
};

// DAJ_NOMIN's answer: the minutes (not rounded) and the hour kind that goes
// with them (_kod__kd).
struct Nominal {
  double minutes = 0;
  std::string kod;
};

// DAJ_NOMIN: the nominal minutes of the employee where MAIN stands on the
// day, shift skip + 1. An existing register entry counts when the selected
// area's last search found a record (CZAS_P then stands on it). Looks up the
// template with ZNAJDZ_ST (WZORCE is left on it); reads symbol_ob, symb1..3
// (cut from symbol_obd when not set), wz_nomin, symbol_eta and czy_etat.
// Sets _kod__kd when that variable is visible. The selected area is kept.
Nominal DAJ_NOMIN(context::App& app, core::Date day, bool czyCp, bool dnizz, int skip);
// The same with the register entry given (none: no entry of the day counts).
Nominal nominalMinutes(context::App& app, core::Date day, bool czyCp, bool dnizz, int skip,
                       const std::optional<Entry>& entry);

// ILEZMIAN: the shifts the employee's template plans on the day, counted in
// the copy: its first row of the month always, each further row when it has
// minutes that day; 0 when the copy has no row of the month. Looks up the
// template (ZNAJDZ_ST with its message).
int ILEZMIAN(context::App& app, core::Date day);

// ZROBWZTMP, DAJ_NOMIN, ILEZMIAN, CREATE_BT and DEL_BT as public functions.
void registerNominalFunctions(context::App& app);

}  // namespace worktime
