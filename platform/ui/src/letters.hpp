// Letter comparison for hot keys and letter search.
#pragma once

#include <string_view>

#include "term/screen.hpp"
#include "ui/ui.hpp"

namespace ui::detail {

inline char32_t lowerChar(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  constexpr std::u32string_view up = U"ĄĆĘŁŃÓŚŹŻ", lo = U"ąćęłńóśźż";
  if (auto p = up.find(c); p != std::u32string_view::npos) return lo[p];
  return c;
}

// The first displayed character of a stored text that is not a blank, in lower case.
inline char32_t firstChar(std::string_view stored) {
  for (char32_t c : term::decodeUtf8(shown(stored)))
    if (c != U' ') return lowerChar(c);
  return 0;
}

}  // namespace ui::detail
