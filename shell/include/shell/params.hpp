// Parameter options: program parameters, print parameters, the calendar
// dictionary and the absence kind of days outside employment.
#pragma once

#include <string>
#include <string_view>

#include "context/app.hpp"

namespace shell {

// "Parametry programu": the ten wz_ parameters, saved into ZUNTA_wz.
void ED_PAR2(context::App& app);
// Display form of a label; were[n] := its width + 2.
std::string DLEN_(context::App& app, std::string_view text, int n);
// Validation of wz_pict.
bool SPR_WZ_P(context::App& app);
// Validation of the hour format of the monthly-yearly card.
bool OK_RM_PICT(context::App& app, std::string_view format);

// "Parametry wydruku": the _p_ parameters, saved into ZUNTA_pd.
void PAR_WYD(context::App& app);

// Calendar dictionary wz_sl; absence kind wz_dnizz.
void ED_PAR1(context::App& app);
bool DAJ_NIEOBEC(context::App& app);

}  // namespace shell
