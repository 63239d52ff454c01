#include "core/polish.hpp"

#include "core/utf8.hpp"

#include "codepage_tables.hpp"

namespace core {

namespace {

struct Pair {
  char base;
  char32_t lower, upper;
};
// Base letters of the pairs with the letters they stand for.
constexpr Pair kPairs[] = {
    {'a', 0x0105, 0x0104}, {'c', 0x0107, 0x0106}, {'e', 0x0119, 0x0118},
    {'l', 0x0142, 0x0141}, {'n', 0x0144, 0x0143}, {'o', 0x00F3, 0x00D3},
    {'s', 0x015B, 0x015A}, {'z', 0x017A, 0x0179}, {'x', 0x017C, 0x017B},
};

// Collation rank of a Polish letter (lower or upper case), -1 otherwise.
int polishRank(char32_t c) {
  static constexpr struct {
    char32_t lower, upper;
    int rank;
  } kRanks[] = {
      {0x0105, 0x0104, 1},  {0x0107, 0x0106, 4},  {0x0119, 0x0118, 7},
      {0x0142, 0x0141, 15}, {0x0144, 0x0143, 18}, {0x00F3, 0x00D3, 20},
      {0x015B, 0x015A, 25}, {0x017A, 0x0179, 33}, {0x017C, 0x017B, 34},
  };
  for (const auto& r : kRanks)
    if (c == r.lower || c == r.upper) return r.rank;
  return -1;
}

// Rank of an ASCII letter among the 35 letters of the Polish order.
int asciiRank(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c < 'a' || c > 'z') return -1;
  static constexpr int kRank[26] = {0,  2,  3,  5,  6,  8,  9,  10, 11, 12, 13, 14, 16,
                                    17, 19, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 32};
  return kRank[c - 'a'];
}

constexpr unsigned char kLetterBase = 0x47;
constexpr unsigned char kPairMark = 0x01;

unsigned char weight(unsigned char c) {
  if (c < 0x41) return c;
  int r = asciiRank(static_cast<char>(c));
  if (r >= 0) return static_cast<unsigned char>(kLetterBase + r);
  if (c >= 0x5B && c <= 0x60) return static_cast<unsigned char>(0x41 + (c - 0x5B));
  if (c >= 0x7B && c <= 0x7F) return static_cast<unsigned char>(0x6A + (c - 0x7B));
  int pr = polishRank(cp852ToUnicode(c));
  if (pr >= 0) return static_cast<unsigned char>(kLetterBase + pr);
  return c;
}

const char16_t* tableOf(CodePage cp) {
  switch (cp) {
    case CodePage::Cp852: return cp::kCp852;
    case CodePage::Mazovia: return cp::kMazovia;
    case CodePage::Iso8859_2: return cp::kIso8859_2;
    case CodePage::Cp1250: return cp::kCp1250;
    default: return nullptr;
  }
}

char asciiFallback(char32_t c) {
  if (c >= 0x2500 && c <= 0x257F) {
    static constexpr char32_t kHoriz[] = {0x2500, 0x2501, 0x2504, 0x2505, 0x2508, 0x2509, 0x2550};
    static constexpr char32_t kVert[] = {0x2502, 0x2503, 0x2506, 0x2507, 0x250A, 0x250B, 0x2551};
    for (char32_t h : kHoriz)
      if (c == h) return '-';
    for (char32_t v : kVert)
      if (c == v) return '|';
    return '+';
  }
  if (c >= 0x2580 && c <= 0x259F) return '#';
  return '?';
}

// Base ASCII letter of a Polish letter, 0 otherwise.
char baseLetter(char32_t c) {
  for (const auto& p : kPairs) {
    if (c == p.lower) return p.base == 'x' ? 'z' : p.base;
    if (c == p.upper) return static_cast<char>((p.base == 'x' ? 'z' : p.base) - 'a' + 'A');
  }
  return 0;
}

void appendIn(std::string& out, char32_t c, CodePage cp) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  if (cp == CodePage::Utf8) {
    appendUtf8(out, c);
    return;
  }
  const char16_t* t = tableOf(cp);
  for (int k = 0; k < 128; ++k)
    if (t[k] == c) {
      out += static_cast<char>(0x80 + k);
      return;
    }
  char b = baseLetter(c);
  out += b ? b : asciiFallback(c);
}

}  // namespace

char32_t polishLetter(char letter) {
  for (const auto& p : kPairs) {
    if (letter == p.base) return p.lower;
    if (letter == static_cast<char>(p.base - 'a' + 'A')) return p.upper;
  }
  return 0;
}

bool isPolishPair(std::string_view s, std::size_t i) {
  return i + 1 < s.size() && s[i + 1] == '`' && polishLetter(s[i]) != 0;
}

char32_t cp852ToUnicode(unsigned char b) { return b < 0x80 ? b : cp::kCp852[b - 0x80]; }

std::string P_(std::string_view stored, CodePage cp) {
  std::string out;
  out.reserve(stored.size() + stored.size() / 4);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(stored[i]);
    if (isPolishPair(stored, i)) {
      char32_t c = polishLetter(stored[i]);
      if (cp == CodePage::Plain) out += baseLetter(c);
      else appendIn(out, c, cp);
      ++i;
    } else if (b < 0x80 || cp == CodePage::Cp852) {
      out += static_cast<char>(b);
    } else if (cp == CodePage::Plain) {
      char base = baseLetter(cp852ToUnicode(b));
      out += base ? base : static_cast<char>(b);
    } else {
      appendIn(out, cp852ToUnicode(b), cp);
    }
  }
  return out;
}

std::u32string toCodePoints(std::string_view stored) {
  std::u32string out;
  out.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (isPolishPair(stored, i)) {
      out += polishLetter(stored[i]);
      ++i;
    } else {
      out += cp852ToUnicode(static_cast<unsigned char>(stored[i]));
    }
  }
  return out;
}

std::string storedFromUtf8(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = decodeUtf8(utf8, i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    bool done = false;
    for (const auto& p : kPairs) {
      if (c == p.lower || c == p.upper) {
        out += c == p.lower ? p.base : static_cast<char>(p.base - 'a' + 'A');
        out += '`';
        done = true;
        break;
      }
    }
    if (done) continue;
    for (int k = 0; k < 128 && !done; ++k)
      if (cp::kCp852[k] == c) {
        out += static_cast<char>(0x80 + k);
        done = true;
      }
    if (!done) out += '?';
  }
  return out;
}

std::size_t utf8Length(std::string_view utf8) {
  std::size_t n = 0, i = 0;
  while (i < utf8.size()) {
    decodeUtf8(utf8, i);
    ++n;
  }
  return n;
}

std::string PL_(std::string_view stored) {
  std::string key;
  key.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (isPolishPair(stored, i)) {
      key += static_cast<char>(kLetterBase + polishRank(polishLetter(stored[i])));
      key += static_cast<char>(kPairMark);
      ++i;
    } else {
      key += static_cast<char>(weight(static_cast<unsigned char>(stored[i])));
    }
  }
  return key;
}

std::string UPPER_(std::string_view stored) {
  // code page 852: lower-case Polish letter byte -> upper-case byte
  static constexpr unsigned char kUp[][2] = {
      {0xA5, 0xA4}, {0x86, 0x8F}, {0xA9, 0xA8}, {0x88, 0x9D}, {0xE4, 0xE3},
      {0xA2, 0xE0}, {0x98, 0x97}, {0xAB, 0x8D}, {0xBE, 0xBD},
  };
  std::string out(stored);
  for (char& ch : out) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b >= 'a' && b <= 'z') {
      ch = static_cast<char>(b - 'a' + 'A');
    } else if (b >= 0x80) {
      for (const auto& u : kUp)
        if (b == u[0]) ch = static_cast<char>(u[1]);
    }
  }
  return out;
}

std::size_t displayWidth(std::string_view stored) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (isPolishPair(stored, i)) ++i;
    ++n;
  }
  return n;
}

namespace {
// The longest prefix of at most `width` displayed characters.
std::string_view cutDisplay(std::string_view stored, std::size_t width, std::size_t& shown) {
  std::size_t i = 0;
  shown = 0;
  while (i < stored.size() && shown < width) {
    i += isPolishPair(stored, i) ? 2 : 1;
    ++shown;
  }
  return stored.substr(0, i);
}
}  // namespace

std::string padRightDisplay(std::string_view stored, long width) {
  if (width <= 0) return {};
  std::size_t shown;
  std::string r(cutDisplay(stored, static_cast<std::size_t>(width), shown));
  r.append(static_cast<std::size_t>(width) - shown, ' ');
  return r;
}

std::string padLeftDisplay(std::string_view stored, long width) {
  if (width <= 0) return {};
  std::size_t shown;
  std::string_view cut = cutDisplay(stored, static_cast<std::size_t>(width), shown);
  std::string r(static_cast<std::size_t>(width) - shown, ' ');
  r.append(cut);
  return r;
}

std::string padCenterDisplay(std::string_view stored, long width) {
  if (width <= 0) return {};
  std::size_t shown;
  std::string_view cut = cutDisplay(stored, static_cast<std::size_t>(width), shown);
  std::size_t left = (static_cast<std::size_t>(width) - shown) / 2;
  std::string r(left, ' ');
  r.append(cut);
  r.append(static_cast<std::size_t>(width) - shown - left, ' ');
  return r;
}

}  // namespace core
