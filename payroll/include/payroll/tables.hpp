// Transfer tables in TRANS_KD: one header row per table (symbol "N" +
// STR(n, 4), its name in nazwa) and item rows (symbol "T" + the same four
// characters, one per kind of working time in kod_sl, with the payroll items
// that receive the kind's figures). Order 1 is keyed by symbol + kod_sl,
// order 2 by symbol.
//
// Every function works on the area it is given and leaves its order, record
// and scope as they were. Changes are made under record locks of this
// process, never waiting for another workstation: a row held elsewhere makes
// the change fail with nothing written. A new table's number is taken under
// the library semaphore, so two workstations never make the same number, and
// is refused above 9999 (the four positions of the symbol). A table is
// deleted all or nothing: its rows and header are locked first, then deleted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dbf {
class Area;
class Workspace;
}
namespace suite {
class Runtime;
}

namespace payroll {

inline constexpr int kMaxTable = 9999;

// The work area of a table the caller's set opened. A public name called
// while the table is closed gets core::ToldError: the operator's Polish
// sentence naming the table.
dbf::Area& openArea(dbf::Workspace& ws, std::string_view alias);
enum TransOrder : int { kBySymbolKind = 1, kBySymbol = 2 };

// "N" + STR(n, 4) and "T" + STR(n, 4).
std::string headerSymbol(int n);
std::string rowSymbol(int n);
// The row symbol of a header symbol (and back): the first letter replaced.
std::string rowOf(std::string_view header);
std::string headerOf(std::string_view row);

// READ_NAG_TBL: the tables' names and header symbols, by number.
struct TableList {
  std::vector<std::string> names, symbols;
};
TableList READ_NAG_TBL(dbf::Area& trans);

// The number the next table takes: the highest number plus one, 1 when there
// is none (it may be above kMaxTable).
int nextTableNumber(dbf::Area& trans);
// UTW_SYMBOL: the header symbol of the next table ("" above kMaxTable).
std::string UTW_SYMBOL(dbf::Area& trans);

enum class TableResult {
  Done,
  Held,     // a row or the header is locked by another workstation
  Busy,     // the library semaphore is held elsewhere
  TooMany,  // no number is left
  Missing,  // no such header
};
inline constexpr const char* kTooManyTables =
    "Nie mox`na utworzyc` nowej tabeli przesyl`o`w: wykorzystano numery do 9999 !";

// A new table with only its header row. symbol receives its header symbol.
// A header row that cannot be added for another reason than a lock held
// elsewhere (a full disk) throws that error, nothing added.
TableResult createTable(suite::Runtime& rt, dbf::Area& trans, std::string_view name, std::string& symbol);
// Writes the name of the header, which the caller has locked.
void writeName(dbf::Area& trans, std::string_view header, std::string_view name);

// DEL_TAB_PRZES without its messages: every row and the header locked first,
// then all deleted; Held (naming what was held) and nothing deleted when one
// is locked elsewhere.
struct DeleteResult {
  TableResult result = TableResult::Done;
  bool headerHeld = false;  // the header, not a row, was held
};
DeleteResult deleteTable(dbf::Area& trans, std::string_view header);
// The two lines of a deletion that could not lock a row or the header.
std::vector<std::string> deleteRefusedText(bool headerHeld);

}  // namespace payroll
