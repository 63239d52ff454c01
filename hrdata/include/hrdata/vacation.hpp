// Vacation balance fields of MAIN_2 edited in the HR data editor: the link
// of a balance to the balance of days still to take that moves with it,
// the check of an entered balance and its write.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hrdata/items.hpp"
#include "context/app.hpp"

namespace hrdata {

// ZW_KOD: the vacation type (URLOPY kod_sl) of a MAIN_2 balance field, " XX"
// when URLOPY is not open or links no such field.
std::string ZW_KOD(context::App& app, std::string_view field);

// The balance that moves with an edited one: its field name and the sign
// applied to the difference; empty field when none moves.
struct LinkedBalance {
  std::string field;
  int sign = 0;
};
LinkedBalance linkedBalance(context::App& app, std::string_view field);

// POPRAWNA_DU: nullopt when a balance of `minutes` is accepted for the
// field, else the message.
std::optional<std::string> POPRAWNA_DU(context::App& app, std::string_view field, double minutes);

enum class VacationResult { Written, Unchanged, Locked, LinkedTooLarge, TooLarge, NoTable };

// Writes an entered balance (minutes, or days for a type that is not annual
// leave) into the field of MAIN_2's current record and moves the linked
// balance by the difference, both under the record's lock. An unchanged
// value writes nothing. A change whose linked balance (or the value itself)
// would not fit its field changes nothing. A write that fails is thrown
// (core::Error) and the area holds the record as the file has it: nothing
// of the change is written by a later move.
VacationResult writeVacation(context::App& app, const Item& item, double value);

inline constexpr const char* kLinkedTooLarge = "Powia`zane saldo urlopu nie mies`ci sie` w polu - zmiana odrzucona !";

}  // namespace hrdata
