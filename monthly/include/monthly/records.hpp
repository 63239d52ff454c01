// Monthly working-time records: the items the employer defines (EW_DEF, with
// two print-layout records each in EW_DEF_P) and the values tables EW_MIES and
// EW_MIES1 (one record per employee, year and month; per item X<nn> a days
// field D<nn> N(6,2) and a minutes field G<nn> N(8)).
//
// This header is also the read interface of the cards and of the payroll
// link: readItems and readMonth read the tables as they are, never lock and
// keep the areas' order and record. Fields an item lacks in a values table
// read as 0.
//
// The structure of the values tables follows the items: syncValueTables adds
// the fields of items that lack them or drops a deleted item's fields, in
// every values table at once, each through the engine's safe rebuild (the new
// file takes the old name only when complete; on any failure the old table
// stays as it was and the operator is told why), and rebuilds its index.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {
class Area;
}
namespace suite {
class Runtime;
}

namespace monthly {

inline constexpr const char* kValues = "EW_MIES";
inline constexpr const char* kValues1 = "EW_MIES1";
// The values table of an option's kind: EW_MIES1 for exactly "M1".
std::string valuesTable(std::string_view kind);

// Orders of EW_DEF.
enum ItemOrder : int { kByCode = 1, kByPosition = 2, kByKind = 3 };

struct Item {
  std::string kod;       // "X" + two digits
  std::string nazwa;
  std::string kodSl;     // register kind counted; blanks = none
  std::string algorytm;  // formula or "NOM"; blanks = none
  int kolej = 0;
  bool czyAll = false;   // absence days as calendar days
  bool czyDziu = false;  // days counted from hours
  std::uint32_t recno = 0;
  std::string digits() const { return kod.size() >= 3 ? kod.substr(1, 2) : std::string(); }
  bool counts() const;       // kodSl not blank
  bool computed() const;     // algorytm not blank
};

// D<nn> and G<nn> of an item code.
std::string daysField(std::string_view kod);
std::string minutesField(std::string_view kod);
// Whether a value fits the numeric field at `pos` of the area as the table
// writes it (true when there is no such field).
bool fitsField(const dbf::Area& a, int pos, double value);

// The items in an order of EW_DEF (deleted ones skipped).
std::vector<Item> readItems(dbf::Area& ewDef, int order = kByCode);

struct ItemValue {
  double days = 0;
  double minutes = 0;  // whole minutes as stored
};

// One monthly record.
struct MonthRecord {
  std::uint32_t recno = 0;
  std::string nrPrac;
  int rok = 0, mies = 0;
  std::map<std::string, ItemValue> values;  // by item code
  ItemValue value(std::string_view kod) const;
};

// Key of order 1: nr_prac + STR(rok, 4) + STR(mies, 2).
std::string monthKey(std::string_view nrPrac, int year, int month);

// The employee's record of the month in a values table, or nullopt.
std::optional<MonthRecord> readMonth(dbf::Area& values, const std::vector<Item>& items, std::string_view nrPrac,
                                     int year, int month);

// ---- item codes

// DAJ_KOD: the code after the highest code of EW_DEF ("X01" when none);
// nullopt when the highest is X99 (no code is left). The record is kept.
std::optional<std::string> DAJ_KOD(dbf::Area& ewDef);
inline constexpr const char* kNoFreeCode = "Wykorzystano wszystkie kody danych X01 - X99 !";

// MOZNA_KAS: the first item (in EW_DEF's current order, the item itself
// included) whose formula names the code; nullopt when none does.
std::optional<std::string> formulaNaming(dbf::Area& ewDef, std::string_view kod);
std::vector<std::string> cannotDeleteText(std::string_view kod, std::string_view referrer);

// ---- print-layout records

// Appends the item's days record ("T") and hours record ("N") to EW_DEF_P;
// hoursFormat fills f_mies of the hours record when given, f_rokmie always.
// Both or neither: false when one could not be appended (a days record
// made before the hours record failed is deleted again; only when that
// delete fails too does it stay).
bool addLayoutRecords(dbf::Area& ewDefP, std::string_view kod, std::string_view hoursPicture, bool hoursMonthly);
// LADUJ_EW_P: when EW_DEF_P has no record, the two records of every item
// (the hours record with f_mies blank). Returns how many were appended.
int LADUJ_EW_P(dbf::Area& ewDef, dbf::Area& ewDefP, std::string_view hoursPicture);
// Deletes the item's layout records; false when one is held elsewhere (none
// is deleted then).
bool deleteLayoutRecords(dbf::Area& ewDefP, std::string_view kod);

// ---- structure of the values tables

// What a restructure did or why it failed.
struct SyncResult {
  bool ok = true;
  std::vector<std::string> changed;  // tables rebuilt
  std::string table, reason;         // the failure
};

// Gives every values table (EW_MIES and EW_MIES1, each where catalogued) the
// fields of `items` it lacks (drop empty), or takes away the two fields of
// the item whose two digits `drop` gives. A table open in this process is
// closed for the rebuild (CLOSE_SET_, so the tables opened after it close
// too) and, when reopen, opened again exclusive in the table set. Stops at
// the first failure: that table is unchanged, tables rebuilt before it keep
// the change. Shows the failure's message.
SyncResult syncValueTables(suite::Runtime& rt, const std::vector<Item>& items, std::string_view drop = {},
                           bool reopen = false);

// The fields the values table lacks for the items.
std::vector<std::string> missingFields(dbf::Area& values, const std::vector<Item>& items);

}  // namespace monthly

namespace monthly {

// ---- checks of the card number formats (the item entry form)

// CZY_FRM_OK: a format of "9", blanks and at most one "." or ":"; a blank
// format only for column 0. The message to show, or nullopt when it passes.
std::optional<std::vector<std::string>> formatProblem(std::string_view format, double column);
// OK_RM_NAZ: the hours record's monthly-yearly heading must be filled when
// the days record's is.
std::optional<std::vector<std::string>> headingProblem(bool daysHeadingFilled, std::string_view hoursHeading);
// FRMPODS_OK: with a heading, a column other than 0 needs a format.
std::optional<std::vector<std::string>> hoursFormatProblem(std::string_view format, double column,
                                                            std::string_view heading);

}  // namespace monthly
