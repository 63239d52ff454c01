// Character functions of the runtime. Texts are byte strings; positions are
// 1-based as in the runtime. Functions whose runtime form also takes other
// types (PADR and friends) have an overload for Value.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/value.hpp"

namespace core {

// Only a core::Value binds to these overloads (string literals go to the
// string_view ones).
template <class T>
concept ValueArg = std::same_as<std::remove_cvref_t<T>, Value>;

// The text a value pads as: texts as they are, numbers as STR() without
// leading blanks, dates as DTOC(), logicals "T"/"F", NIL "".
std::string padText(const Value& v);

// Pad or cut to n bytes: PADR keeps the left, PADL the right, PADC centres
// (an odd extra blank goes to the right). n <= 0 gives "".
std::string PADR(std::string_view s, long n, char fill = ' ');
std::string PADL(std::string_view s, long n, char fill = ' ');
std::string PADC(std::string_view s, long n, char fill = ' ');
std::string PADR(const ValueArg auto& v, long n, char fill = ' ') { return PADR(padText(v), n, fill); }
std::string PADL(const ValueArg auto& v, long n, char fill = ' ') { return PADL(padText(v), n, fill); }
std::string PADC(const ValueArg auto& v, long n, char fill = ' ') { return PADC(padText(v), n, fill); }

// Blanks (" ") only.
std::string TRIM(std::string_view s);  // trailing
std::string RTRIM(std::string_view s);  // trailing
std::string LTRIM(std::string_view s);  // leading
std::string ALLTRIM(std::string_view s);

// SUBSTR: start 1-based; 0 counts as 1; a negative start counts from the end
// (-1 = last byte); out of range gives "". count < 0 or 0 gives "".
std::string SUBSTR(std::string_view s, long start);
std::string SUBSTR(std::string_view s, long start, long count);
std::string LEFT(std::string_view s, long n);
std::string RIGHT(std::string_view s, long n);

// Position (1-based) of the first / last occurrence, 0 when none or when
// the searched text is empty.
long AT(std::string_view needle, std::string_view hay);
long RAT(std::string_view needle, std::string_view hay);

// STRTRAN(s, search[, replace[, start[, count]]]): start is the number of the
// first occurrence replaced (1 = first), count how many (< 0 = all).
std::string STRTRAN(std::string_view s, std::string_view search, std::string_view replace = {},
                     long start = 1, long count = -1);
// STUFF(s, start, del, ins): delete del bytes at start and insert ins there.
std::string STUFF(std::string_view s, long start, long del, std::string_view ins);
std::string REPLICATE(std::string_view s, long n);
std::string SPACE(long n);
std::string UPPER(std::string_view s);  // ASCII letters
std::string LOWER(std::string_view s);  // ASCII letters
// Equal but for the case of ASCII letters (field names, aliases).
bool iequal(std::string_view a, std::string_view b);
std::string CHR(long code);             // one byte, code modulo 256
int ASC(std::string_view s);            // first byte 0..255; 0 for ""

// Tests on the first byte (false for ""); ASCII.
bool ISDIGIT(std::string_view s);
bool ISALPHA(std::string_view s);
bool ISUPPER(std::string_view s);
bool ISLOWER(std::string_view s);

// EMPTY: NIL, .F., 0, a text of blanks/tabs/CR/LF (or ""), the empty date
// and an empty array are empty; a code block never is.
bool EMPTY(const Value& v);

// The text operator "-": a - b with the trailing blanks of a moved to the end.
std::string concatMinus(std::string_view a, std::string_view b);

// Outside input as a message quotes it: printable ASCII as it is (but for
// the quote, the backslash and the backquote), any other byte as \xHH; cut
// after 40 characters.
std::string shownOutside(std::string_view text);

}  // namespace core
