// The absence list nieob, the presence pseudo-entry and the dictionary editor
// with a rebuild of the list.
#pragma once

#include "core/value.hpp"
#include "shell/app.hpp"

namespace shell {

// otwierac NIL or true: opens and closes "SLOWNIK | KODY_NO" itself; false:
// the caller has SL and KODY_NO open.
void TWORZ_NIEOB(App& app, const core::Value& otwierac = {});
void WK_OBECNY(App& app);
void ED_SLOWA(App& app);

}  // namespace shell
