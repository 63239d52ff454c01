// The absence list nieob, the presence pseudo-entry and the dictionary editor
// with a rebuild of the list.
#pragma once

#include <string>
#include <vector>

#include "core/value.hpp"
#include "shell/app.hpp"

namespace shell {

// One row of nieob: short name, name and code; a malformed row reads blank
// so that positions still match the list's rows.
struct AbsenceKind {
  std::string skrot, nazwa, kod;
};
std::vector<AbsenceKind> absenceKinds(const App& app);

// otwierac NIL or true: opens and closes "SLOWNIK | KODY_NO" itself; false:
// the caller has SL and KODY_NO open.
void TWORZ_NIEOB(App& app, const core::Value& otwierac = {});
void WK_OBECNY(App& app);
void ED_SLOWA(App& app);

}  // namespace shell
