// The services of the payroll helper library the shell calls, forwarded to
// the suite's (platform/suite).
#pragma once

#include <string>

#include "core/value.hpp"
#include "context/app.hpp"

namespace shell {

// Fills kody_druk (13 rows of {name, sequence}), kody_spec, kody_TRIV and the
// device-layer emphasis sequences dev_b_on .. dev_i_off from the suite's
// printer definition, so that both forms agree.
void PRZYP_KODY(context::App& app);
// Skip of an array browse: moves row by up to n within first..last; the rows moved.
long PRZESUNIECIE(long n, long& row, long last, long first = 1);
// Dictionary list: the chosen dictionary's header code, or "" on Esc.
std::string POBSLOWNIK(context::App& app, int row, int col, const core::Value& current, std::string_view kind,
                       std::string_view status = {});
// Word of one dictionary: its code, or "" on Esc; SL is left on the word.
std::string POBSLOWO(context::App& app, int row, int col, int height, std::string_view letter);
// Dictionary editor (mode 3); sets pyt_z_kadr when the dictionaries changed.
void MODISLOW(context::App& app, int mode);

}  // namespace shell
