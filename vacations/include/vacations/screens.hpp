// The vacation screens: the list of vacation types and the link editor of
// one type. Each leaves windows, colour sets, status line and the work areas
// as it found them on every way out.
#pragma once

#include <functional>
#include <string>

#include "context/app.hpp"

namespace vacations {

// The item picker of the link editor while it runs, for KDR_FUN: its
// handling of the list's state `mode` (0 idle, 4 a key left to it) and the
// last key; 0 ends the picker, 1 goes on.
struct PickerSlot {
  std::function<int(int mode)> open;
};

// ED_URLOPY(tryb): 1 maintains the list (Ins adds, Del deletes, Enter opens
// the link editor), 0 chooses (Enter leaves), any other only shows. The row
// the list was left on; 0 when refused, the tables could not be opened or
// there is no type and none was added.
int ED_URLOPY(context::App& app, int tryb, PickerSlot* picker = nullptr);
// DODAJ_URL: asks, lets the operator choose a dictionary entry and adds it
// as a type (a code that is already a type is refused); true when added.
bool DODAJ_URL(context::App& app);
// USUN_URL: deletes the type at the 1-based row after the question; the only
// type is never deleted.
bool USUN_URL(context::App& app, int row);

// The link editor's status line, fitted to the row.
inline constexpr const char* kLinkKeys =
    "Enter-Pol`a`cz,F4-Wypel`nij,Ctrl+F4-Zeruj,Del-Odl`a`cz,Esc/Ctrl_W-Koniec,F10-Przelicz";
// EDYC_URL: the link editor of the type; a type without rows gets its five
// rows with the default links first.
void EDYC_URL(context::App& app, const std::string& kod, PickerSlot* picker = nullptr);
// WYBOR_KD: the item picker for URLOPY's current row (the row held from the
// opening to the write); true.
bool WYBOR_KD(context::App& app, PickerSlot* picker = nullptr);
// O_TYP: caption of a data type letter, display width 10.
std::string O_TYP(std::string_view typ);

}  // namespace vacations
