// The absence list nieob, the presence pseudo-entry and the dictionary editor
// with a rebuild of the list.
#pragma once

#include <string>
#include <vector>

#include "core/value.hpp"
#include "context/app.hpp"

namespace shell {

// One row of nieob: short name, name and code; a malformed row reads blank
// so that positions still match the list's rows.
struct AbsenceKind {
  std::string skrot, nazwa, kod;
};
std::vector<AbsenceKind> absenceKinds(const context::App& app);

// otwierac NIL or true: opens and closes "SLOWNIK | KODY_NO" itself; false:
// the caller has SL and KODY_NO open.
void TWORZ_NIEOB(context::App& app, const core::Value& otwierac = {});
void WK_OBECNY(context::App& app);
void ED_SLOWA(context::App& app);

}  // namespace shell
