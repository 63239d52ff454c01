// Vacation types: the list of their dictionary codes (symbol_u_1 saved in
// the memory file ZUNTA_pp, symb_ua its array) and the five URLOPY rows of
// each type that link its balance kinds to MAIN_2 columns.
//
// The list is changed under the memory file's lock from the file's own
// value, so that a type another workstation added meanwhile is kept; only
// symbol_u_1 is written. URLOPY rows are locked before each change.
#pragma once

#include <string>
#include <string_view>

#include "context/app.hpp"

namespace dbf {
class Area;
}

namespace vacations {

// The dictionary table SLOWNIK where it is open (under its catalogue alias).
dbf::Area* dictionaryArea(context::App& app);
// DAJ_O_SL: the short name (co 1) or the name (otherwise) of the SLOWNIK
// entry, as stored, at the field's width; blanks when the code is blank or
// unknown. SLOWNIK stays on the entry found (end when none); a blank code
// leaves it where it stood. The selected area is kept.
std::string DAJ_O_SL(context::App& app, std::string_view kod, int co);
// O_RODZ: the caption of a rodzaj code in display form, left-aligned in 19;
// 19 blanks for an unknown code.
std::string O_RODZ(std::string_view rodzaj);

// DOD_POZ: appends the five unlinked rows of the type (NOM, ZDP, ZP, BDP, BP).
void DOD_POZ(context::App& app, std::string_view kod);
// ZAPISZ_POZ: links the row kod + rodzaj to the first numeric item of
// category 2 whose code begins with `item`; the row stays as it was when
// there is none or the row cannot be locked.
void ZAPISZ_POZ(context::App& app, std::string_view kod, std::string_view rodzaj, std::string_view item);
// WYP_POZ: the default links "a1" .. "e1" of the five rows.
void WYP_POZ(context::App& app, std::string_view kod);

// Adding a type (after the operator chose its code).
enum class AddResult { Added, Duplicate, SaveFailed };
AddResult addType(context::App& app, const std::string& kod);
// Deleting the type at a 1-based position.
enum class DeleteResult { Deleted, OnlyOne, Locked, BadPosition, SaveFailed };
DeleteResult deleteType(context::App& app, int position);
// How often a refused URLOPY row lock is tried again before giving up.
inline constexpr int kDeleteLockTries = 5;

// Texts of the list.
inline constexpr const char* kDuplicateType = "Ten kod jest jux` typem URLOPU !";
inline constexpr const char* kTypeRowsInUse = "Dane typu URLOPY sa` ux`ywane na innym stanowisku - spro`buj po`z`niej !";

// CZY_URLOP: the code is a vacation type (a kod_sl of URLOPY); false for a
// blank code or without URLOPY. URLOPY's order and record are kept.
bool CZY_URLOP(context::App& app, std::string_view kod);
// CZY_UR_WYPOCZ: czy_wypocz of the type's first (NOM) row; false without one.
bool CZY_UR_WYPOCZ(context::App& app, std::string_view kod);

}  // namespace vacations
