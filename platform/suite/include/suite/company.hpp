// Company-data services: alignment of stored texts in a width and the
// PESEL and NIP validators.
#pragma once

#include <string>
#include <string_view>

namespace expr {
class Registry;
}

namespace suite {

// The stored text cut or padded to `width` displayed characters (a backquote
// pair counts as one and is never split): right-aligned, left-aligned, centred.
// The result stays in stored form; it is converted on output.
std::string ROWNAJ(std::string_view text, long width);
std::string ROWNAJ_L(std::string_view text, long width);
std::string CENTR(std::string_view text, long width);

// PESEL: 11 digits (surrounding blanks ignored), a valid birth date (month
// +80 for 1800s, +0 1900s, +20 2000s, +40 2100s, +60 2200s) and the check
// digit of weights 1-3-7-9. A blank text passes (nothing entered).
bool VPESEL(std::string_view value);
// NIP: 10 digits, dashes and blanks between them allowed, the check digit of
// weights 6-5-7-2-3-4-5-6-7 modulo 11 (a remainder of 10 is never valid).
// A blank text passes.
bool VNIP(std::string_view value);

// ROWNAJ, ROWNAJ_L, CENTR, VPESEL, VNIP as functions of texts.
void registerCompanyFunctions(expr::Registry& r);

}  // namespace suite
