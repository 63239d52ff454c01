// Data sets of HR data items: ZESTAWY (one record per set) and ZEST_DK (the
// items of a set in position order), the list of sets ZESTAW_D in its three
// modes and the set editor.
//
// ZESTAW_D(3) is the choice of the HR data editor and of the printed
// data-set forms: it works in the caller's open tables (BAZY_KD, DANE_KD,
// ZESTAWY, ZEST_DK) and, when it returns true, leaves kod_zestawu set to the
// chosen code, that set's ZESTAWY record current, Enter as the last key and
// the visibility filter (poziom_up <= QOXUPRAWN()) on ZESTAWY.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/value.hpp"
#include "context/app.hpp"

namespace dbf {
class Area;
}

namespace dictionary {

// ---- the tables' invariants (orders of ZESTAWY: 1 name key, 2 code; of
// ZEST_DK: 1 code+position, 2 code, 3 code+item, 4 item)

// The smallest positive code no set uses.
int nextSetCode(dbf::Area& zestawy);
// Another set (not record `except`) whose name has the same collation key.
bool setNameTaken(dbf::Area& zestawy, std::string_view stored, std::uint32_t except = 0);
// Appends a set; the new record is current, order 1 is made current.
int createSet(dbf::Area& zestawy, std::string_view stored, int poziom);
// Number of items of a set.
int setItemCount(dbf::Area& zestDk, int setCode);
// Position of an item in a set; 0 when it is not there.
int itemPosition(dbf::Area& zestDk, int setCode, std::string_view kodDk);
// Appends an item as the set's last position (nothing when it is there).
void addSetItem(dbf::Area& zestDk, int setCode, std::string_view kodDk);
// USUN_DANEJ: removes the current ZEST_DK record and closes the gap; the
// item that took its position (or the new last one) becomes current.
void removeSetItem(dbf::Area& zestDk);
// ZMIANA_NP without the entry: moves the item at position `from` to `to`,
// shifting the items between by one.
void moveSetItem(dbf::Area& zestDk, int setCode, int from, int to);
// USUNIECIE: deletes the current set's items and its record; the next
// record (or the last one) becomes current.
void deleteSet(dbf::Area& zestawy, dbf::Area& zestDk);

// ZESTAW_D(rodzaj_op): NIL, true or false as described above.
core::Value ZESTAW_D(context::App& app, int mode = 1);

}  // namespace dictionary
