// Polish text. Stored texts write a Polish letter as its base letter and a
// backquote: a` c` e` l` n` o` s` z` x` are ą ć ę ł ń ó ś ź ż, and A` C` E`
// L` N` O` S` Z` X` the capitals (z` = ź, x` = ż). Other single bytes above
// 127 are characters of the DOS code page 852 (box drawing and the like).
// Texts are converted only on output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

enum class CodePage {
  Utf8,       // the terminal
  Cp852,      // DOS Latin 2: bytes above 127 pass unchanged
  Mazovia,    // DOS Mazovia (CP437 with Polish letters)
  Iso8859_2,  // ISO Latin 2
  Cp1250,     // Windows Central European
  Plain,      // no Polish letters: a pair gives its base letter; other bytes pass unchanged
};

// Unicode of a stored pair (letter, backquote); 0 when `letter` has none.
char32_t polishLetter(char letter);
// True when s[i], s[i+1] is a Polish pair.
bool isPolishPair(std::string_view s, std::size_t i);
// Unicode of a byte of code page 852 (ASCII below 128).
char32_t cp852ToUnicode(unsigned char b);

// _P: the display form. Each pair becomes one character of `cp`, bytes above
// 127 (code page 852) are converted too; everything else passes unchanged. A
// character that `cp` lacks becomes a close ASCII character ("-", "|", "+" for
// box drawing) or "?".
std::string P_(std::string_view stored, CodePage cp = CodePage::Utf8);
// The stored text as Unicode characters (one per displayed character).
std::u32string toCodePoints(std::string_view stored);
// UTF-8 (typed or from outside) to the stored form: Polish letters become pairs,
// characters of code page 852 its bytes, anything else "?".
std::string storedFromUtf8(std::string_view utf8);
// Number of characters in UTF-8 text (invalid bytes count one each).
std::size_t utf8Length(std::string_view utf8);

// _PL: collation key. Keys compare byte-wise in Polish alphabetical order
// (a ą b c ć d e ę f g h i j k l ł m n ń o ó p q r s ś t u v w x y z ź ż),
// without regard to case. Blank, digits and punctuation sort before letters.
// The key has exactly as many bytes as the text (a pair gives two bytes), so a
// fixed-width text gives a fixed-width key and the key of a prefix is a prefix
// of the key.
std::string PL_(std::string_view stored);

// _UPPER: upper case of ASCII letters and Polish letters (pairs and code-page
// 852 bytes); the stored form is kept.
std::string UPPER_(std::string_view stored);

// Displayed characters of a stored text: a pair counts as one.
std::size_t displayWidth(std::string_view stored);
// The stored text cut or padded with blanks to `width` displayed characters,
// aligned left, right or centred (an odd extra blank goes right). A pair is
// never split.
std::string padRightDisplay(std::string_view stored, long width);
std::string padLeftDisplay(std::string_view stored, long width);
std::string padCenterDisplay(std::string_view stored, long width);

}  // namespace core
