// Control records of the transfer (KONTR_KD): one per employee, month and
// kind, with the values last sent in `wartosci`, eight slots of a signed
// 16-bit integer each, low byte first (slot n at characters 2n-1 and 2n).
// Slot 1 days, 2-6 days on the 1st to 5th day status, 7 hours (as minutes),
// 8 hours sent to the overdue-hours item of a closed month (minutes).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace payroll {

inline constexpr int kSlots = 8;
inline constexpr int kMaxInt = 32767;
inline constexpr int kMinInt = -32768;
inline constexpr const char* kOutOfRange = "Przekroczono zakres liczby !";

// Eight zero slots.
std::string emptySlots();
// LAD_STR: the string with slot nr set to value; nullopt when the value does
// not fit a slot (the string is then left as it was by the caller).
std::optional<std::string> LAD_STR(std::string_view slots, int nr, long value);
// WART_LICZB: the signed value of slot nr (0 for a slot beyond the string).
long WART_LICZB(std::string_view slots, int nr);

// Key of the control records: STR(rok, 4) + STR(mies, 2) + nr_prac + kod_sl.
std::string controlKey(int year, int month, std::string_view nrPrac, std::string_view kind = {});

}  // namespace payroll
