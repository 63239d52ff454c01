// Absence periods copied into multi-valued categories: the link of a
// category to up to eight absence codes (BAZY_KD kod_sl, eight slots of
// three characters) and the fill run that writes, per employee, one row per
// run of consecutive days on which the daily register (CZAS_P) or its
// archive (CZAS_PA) holds one of those codes.
//
// A category table qualifies when it has 4 or 5 fields: nr_prac, two dates
// (first and last day), a logical (the row was written by the run) and
// optionally a text left blank.
//
// The days of the archive and the register are merged: a day found twice,
// or twice in one table, counts once, and a run of days crossing from the
// archive into the register is one period. Rows written earlier by the run
// are replaced, never written beside: in mode T every automatic row from the
// start date on is deleted and the periods written again; in mode N an
// automatic row of a period found again stays (a grown period replaces the
// row it grew from). An employee any of whose rows to change is held by
// another workstation is skipped and counted; nothing of his changes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "context/app.hpp"

namespace dbf {
class Area;
}

namespace hrdata {

struct Period {
  core::Date from, to;
  friend bool operator==(const Period&, const Period&) = default;
};

// The absence codes of a link text: its non-empty three-character slots.
std::set<std::string> linkCodes(std::string_view kodSl);

// Maximal runs of consecutive days.
std::vector<Period> periodsOf(const std::set<core::Date>& days);

// Days from `start` on of the employee's entries with one of the codes, in
// the tables given (those not open are left out).
std::set<core::Date> absenceDays(context::App& app, std::string_view nr, const std::set<std::string>& codes,
                                 core::Date start, const std::vector<std::string>& tables = {"CZAS_PA", "CZAS_P"});

// CZY_OK_BAZKA without its message.
bool periodTableOk(dbf::Area& t);
inline constexpr const char* kBadPeriodTable = "Dana wielokrotna ma zawierac` 2 dane typu Data oraz 1 typu Logicznego";

struct FillCount {
  long rows = 0;     // rows written
  long skipped = 0;  // employees skipped: a row held elsewhere
};

// Fills the category table `t` (open, its order 1 by nr_prac) for one
// employee with the periods found. replaceAll: mode T. Returns false when a
// row to change is held elsewhere (nothing changed, counted as skipped).
bool fillEmployee(context::App& app, dbf::Area& t, std::string_view nr, const std::vector<Period>& periods,
                  core::Date start, bool replaceAll, FillCount& count);

}  // namespace hrdata

namespace hrdata {

// ED_OKRESY's category list while it is open, and the fill run while it
// runs, for the functions the program calls by name (DAJ_OZN, OKNO_DOL_1,
// WYP_LUD_OKR, WYP_OKRESY). Empty functions: no list is open.
struct PeriodListSlot {
  std::function<std::string(std::string_view)> mark;  // "*" mark of a marked category's link text, else " "
  std::function<void(int, int, bool)> lowerPanel;     // x, y, with its label
  std::function<std::vector<std::uint32_t>()> marked;  // the marked categories
  struct Run {
    std::vector<std::uint32_t> categories;
    core::Date start;
    bool replaceAll = false;
  };
  std::optional<Run> run;  // the start date and mode of the run under way
};

// The fill run over the marked categories (BAZY_KD record numbers): the
// start date and mode form, the employee range, the walk, the summary.
// Works in the tables ED_OKRESY holds open (MAIN, SLOWNIK, CZAS_P, CZAS_PA,
// BAZY_KD); each category table is opened shared for the run. Returns the
// counts (rows written, employees skipped); stops at a category table of
// the wrong structure, after its message.
FillCount WYP_LUD_OKR(context::App& app, const std::vector<std::uint32_t>& categories,
                      PeriodListSlot* slot = nullptr);

// Fills the marked categories for the employee MAIN stands on. False when a
// category table has the wrong structure (the run stops).
bool WYP_OKRESY(context::App& app, const std::vector<std::uint32_t>& categories, core::Date start, bool replaceAll,
                FillCount& count);

// The option: link mode (tryb 1) binds absence codes to the employer's
// multi-valued categories; fill mode (tryb 0) marks linked categories and
// starts the fill run.
void ED_OKRESY(context::App& app, int tryb, PeriodListSlot* slot = nullptr);

}  // namespace hrdata
