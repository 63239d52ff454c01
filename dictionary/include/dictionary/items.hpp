// HR data items (DANE_KD): item codes and their allocation, column names,
// storing a new item, deleting an item with its column and its data-set rows.
#pragma once

#include <string>
#include <string_view>

namespace dbf {
class Area;
class Workspace;
}  // namespace dbf
namespace context {
class App;
}

namespace dictionary {

// Successor of an item code: "0\xff " gives "1! ", "05 " gives "06 ". The
// third character plays no part. "" when the code space is used up.
std::string NAST_KOD(std::string_view kod);

// The code for a new item: the first gap in the code order of DANE_KD
// (alias dane_kd, order 2) from "0! " on. Leaves the selected area and the
// order and record of DANE_KD as they were. "" when no code is left.
std::string SZUKAJ_KODU(dbf::Workspace& ws);

// The values of the new-item form (its rows 1 and 3 to 8) and what was
// chosen before it.
struct NewItem {
  std::string nazwa;       // stored form
  std::string typ = "C";
  int dlugosc = 10;
  int po_kropce = 0;
  std::string szablon;     // picture as entered (blanks: none)
  double zakres_d = 0, zakres_g = 0;
  int kod_b = 0;           // category
  std::string kod_slow;    // dictionary letter; empty for other kinds
};

// Stores an item of one of the HR kinds: allocates the code, adds the column
// to the category's table and appends the definition row, which stays
// current in DANE_KD (selected). False when no code is left or the column
// could not be added (nothing written then).
bool NOWY_ATR(context::App& app, const NewItem& item);

// A payroll-linked item (payroll input: archive false; payroll archive:
// true) for the payroll item of that two-character code. False, with the
// message, when an item holds that code already.
struct PayrollItem {
  std::string kod;   // two characters
  std::string nazwa;
  double zakres_d = 0, zakres_g = 0;
};
bool addPayrollItem(context::App& app, const PayrollItem& p, bool archive);

// Deletes the current item of DANE_KD with its column and its data-set
// rows, after the question; with `modyfikacja` rebuilds its column with the
// stored length and decimals instead. Runs inside the item list (tables
// exclusive). True when done.
bool USUN_DK(context::App& app, bool modyfikacja = false);
// Rebuilds the column of the current item of DANE_KD with `len` and `dec`;
// its row is the caller's to write after. True when done, or when the item
// has no column (no length, or a column its table lacks).
bool rebuildItemColumn(context::App& app, int len, int dec);
// Whether the current item's column has `len` and `dec` (true when it has
// no column or its table cannot be read).
bool itemColumnIs(context::App& app, int len, int dec);

// Removes the item from every data set of ZEST_DK: the following items of a
// set move up one position, a set left empty is deleted from ZESTAWY.
// ZEST_DK is packed. The selected area is kept.
void USUN_Z_ZEST(dbf::Workspace& ws, std::string_view kod_danej);

}  // namespace dictionary
