// The employment fraction of the employee where MAIN stands: his word in the
// dictionary whose short name symbol_eta holds (MAIN column "SL_" +
// symbol_eta). Of the word, the ZUS code kod_kedu (characters 3 and 6 read
// "23" = two thirds, "13" = one third) and wart (thousandths) decide.
//
// Every function keeps the selected area and the order and record of SL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "context/app.hpp"

namespace worktime {

struct FractionWord {
  std::string kodKedu;
  std::int32_t wart = 0;  // thousandths
};

// The employee's word; nullopt when symbol_eta is empty, MAIN has no such
// column or is not open, the column is empty or the word is not in SLOWNIK.
std::optional<FractionWord> fractionWord(context::App& app);

// n scaled by the word: x 2/3 for "23", x 1/3 for "13", else x wart / 1000.
double scaleByWord(const FractionWord& w, double n);

// PRZEL_ETAT: the minutes of a full-time day (or any number) scaled by the
// employee's fraction; unchanged when none applies. A word with wart 0 gives 0.
double PRZEL_ETAT(context::App& app, double zwrot);
// DZIES_ETAT: wart / 1000 of the employee's word, no special thirds; 0 when
// there is no word.
double DZIES_ETAT(context::App& app);

// Minutes as days of dayMinutes each; 0 when a day has no minutes (a
// fraction of 0), never a division by zero.
double minutesToDays(double minutes, double dayMinutes);

// PRZEL_ETAT and DZIES_ETAT as public functions.
void registerFractionFunctions(context::App& app);

}  // namespace worktime
