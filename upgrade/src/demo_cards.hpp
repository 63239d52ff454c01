// The demo's monthly working-time card: the columns of the card and the
// benefits module's settings file naming its dictionary.
#pragma once

#include "upgrade/demo.hpp"

namespace upgrade::demo {

// Columns on the monthly, the yearly and the monthly-yearly card for the demo
// items, each card's when no layout record has one of it yet; "zas.zus" in the special-files directory naming the absence
// dictionary as the benefits dictionary when the file is missing.
bool demoCards(Context& context);

}  // namespace upgrade::demo
