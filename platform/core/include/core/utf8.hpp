// UTF-8 encoding and decoding of Unicode code points.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

void appendUtf8(std::string& out, char32_t c);
std::string encodeUtf8(std::u32string_view s);
// Decodes the character at s[i] and advances i; an invalid, overlong or cut
// sequence gives `bad` and advances by one byte.
char32_t decodeUtf8(std::string_view s, std::size_t& i, char32_t bad = 0xFFFD);
std::u32string decodeUtf8(std::string_view s, char32_t bad = 0xFFFD);

}  // namespace core
