// Hour and minute conversions of the working-time and vacation screens.
// wzRozUr is the program parameter wz_roz_ur: 1 = vacation in full hours,
// 2 = in hours and minutes.
#pragma once

#include <functional>
#include <string_view>

#include "core/value.hpp"

namespace shell {

// Minutes to hours: a number (hours x 100 + minutes, or whole hours), or a
// text formatted by the picture when `picture` is a non-empty text. poPrzec:
// a logical chooses hours and minutes; anything else follows wzRozUr == 2.
core::Value NA_GODZINY(const core::Value& minuty, const core::Value& picture, const core::Value& poPrzec,
                       int wzRozUr);

// An entered hours value (text with or without a colon, or a number) to minutes.
double NA_MINUTY(const core::Value& godzina, int wzRozUr);

// Validation of the minutes part of an hours:minutes entry; `message` shows
// the refusal. True when the entry is accepted.
bool POPR_CZAS(const core::Value& dana, const core::Value& picture, const core::Value& wymusMinuty, int wzRozUr,
               const std::function<void(std::string_view)>& message);

}  // namespace shell
