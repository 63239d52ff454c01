// The public holidays are date rules of the core; the calendars use them by
// their own names.
#pragma once

#include "core/holidays.hpp"

namespace calendars {

using core::DAJ_SWIETA;
using core::DAJ_ZAW;
using core::easterSunday;
using core::holidayName;
using core::isHoliday;
using core::MDBC;
using core::MDWP;

}  // namespace calendars
