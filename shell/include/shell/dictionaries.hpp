// Roles of the suite's dictionaries: absence and attendance dictionaries,
// the hours-worked words, and the employment-fraction dictionary.
#pragma once

#include "core/value.hpp"
#include "context/app.hpp"

namespace shell {

// czyOb false: absence role, true: attendance role.
void WYBOR_KN(context::App& app, bool czyOb);
void DAJ_ETAT(context::App& app);
// F8 in DAJ_ETAT's dictionary list: unlinks the dictionary chosen before.
void ODL_ETAT(context::App& app);

}  // namespace shell
