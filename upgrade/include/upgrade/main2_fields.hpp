// The field table of the payroll employee table MAIN_2: fields that must
// exist with their width (some added when missing), obsolete account parts
// removed, and the four-part bank accounts joined into one 48-character field
// while the table is rebuilt.
//
// The table is rebuilt only when its structure needs a change, through the
// table engine's safe rebuild (records marked deleted are left out); a second
// run finds nothing to do. An account part KONTO3 (KONTO3_2, KONTO3_3) without
// its joined field KONTO2 (KONTO2_2, KONTO2_3) gets that field added, so no
// digits are lost. A failed open or rebuild stops with an UpgradeError.
#pragma once

#include <string>
#include <string_view>

#include "upgrade/table_access.hpp"

namespace upgrade {

// tworz_konto: the non-empty trimmed parts joined by "-".
std::string tworz_konto(std::string_view k1, std::string_view k2, std::string_view k3, std::string_view k4);

// Stage 4 of the run; true when MAIN_2 was rebuilt.
bool mainTwoFields(UpgradeContext& context);

}  // namespace upgrade
