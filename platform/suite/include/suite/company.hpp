// Company-data services: alignment of stored texts in a width and the
// PESEL and NIP validators.
#pragma once

#include <string>
#include <string_view>

namespace expr {
class Registry;
}

namespace suite {

class Runtime;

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

// The company part of the employer's set-up: the payroll program's memory
// file (MERVO.xpf in the suite root), when there is one, gives the working
// date QOX_data (unless the runtime was given one), the employee order
// QOX_alfa and the company name QOX_firma; QOX_firma is "" without it. A
// damaged file is reported and left aside.
void companySetUp(Runtime& rt, bool workingDateGiven);

// Tax-office pick list over SKARBOWY (opened when it is not open), ordered by
// name, opened at the office whose number is `start` (else at the one
// SKARBOWY stands on). Typed text searches incrementally: digits by number,
// letters by name. Enter returns the office's nr_skarb and leaves SKARBOWY on
// it (LASTKEY 13); Esc returns "" and leaves SKARBOWY as it was (LASTKEY 27).
// SKARBOWY, when it was not open, is opened for the call and closed again.
std::string FIND_SKARB(Runtime& rt, std::string_view start = {}, int row = 5);

// FIND_SKARB as a function.
void registerCompanyServices(Runtime& rt);

}  // namespace suite
