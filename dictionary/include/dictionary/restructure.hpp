// Rebuilds of the category tables (BAZY_KD's MAIN, MAIN_2 and KDR_<n>) when
// an item column is added, changed or dropped, and the item length shown in
// the item list.
//
// Every rebuild goes through dbf::rebuildTable: the new file is built beside
// the old one and takes its name only when complete, so a failure leaves the
// table and its data as they were. The operator is told which file failed.
// The callers hold the item list's tables exclusive in single-station work;
// the category table itself must not be open. For MAIN the item list's
// tables from SLOWNIK on are closed around the rebuild and reopened exclusive
// ("SLOWNIK | BAZY_KD | DANE_KD | ZESTAWY | ZEST_DK", DANE_KD related to
// BAZY_KD and SL); MAIN's SL_ columns stay last and main_const follows.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dbf/table.hpp"

namespace dbf {
class Area;
}
namespace suite {
class Runtime;
}

namespace dictionary {

// Column name of an item code: "DK" and each character's code in two
// hexadecimal digits ("!!!" -> "DK212121").
std::string columnName(std::string_view code);

// A user category table name: "KDR_" followed by digits only.
bool isUserTableName(std::string_view name);

// The trimmed `baza` of category kodB ("" when BAZY_KD has no such row).
// Uses the open BAZY_KD (order and record kept) or opens it shared for the
// call.
std::string categoryTable(suite::Runtime& rt, int kodB);

// What an item's column looks like.
struct ItemColumn {
  char type = 'C';           // C N L D
  int len = 0;
  int dec = 0;
  bool dictionary = false;   // a dictionary item stores the 3-character key
};

// MOD_BAZE: gives the item of code `code` its column in the table of
// category kodB (before the SL_ columns in MAIN, last elsewhere; blank in
// every record) and returns the column name; a column of that name (left by
// an add cut short before its item was written) is given this form. nullopt
// when it failed: a
// message naming the file was shown and the table is unchanged.
std::optional<std::string> MOD_BAZE(suite::Runtime& rt, std::string_view code, int kodB, const ItemColumn& col);

// The change or removal of one item column (item modification and deletion):
// the column keeps its place and the values that fit. False (message shown,
// table unchanged) when the rebuild failed or the column is not there.
bool changeItemColumn(suite::Runtime& rt, int kodB, std::string_view column, int len, int dec);
bool dropItemColumn(suite::Runtime& rt, int kodB, std::string_view column);

// The common rebuild: `change` edits the structure (false: nothing to do,
// the rebuild fails). mainStep is added to main_const when kodB is 1 and the
// rebuild succeeded.
bool rebuildCategoryTable(suite::Runtime& rt, int kodB, const std::function<bool(dbf::Structure&)>& change,
                          int mainStep);

// PODAJ_DL: the displayed length of the current DANE_KD row ("99" picture).
// mnemoWidth is SLOWNIK_MNEMO.
std::string PODAJ_DL(const dbf::Area& daneKd, int mnemoWidth);

}  // namespace dictionary
