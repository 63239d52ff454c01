#include "core/strings.hpp"

#include <algorithm>
#include <cstdio>

#include "core/dates.hpp"
#include "core/numbers.hpp"

namespace core {

std::string padText(const Value& v) {
  switch (v.type()) {
    case Type::Character: return v.str();
    case Type::Number: return LTRIM(STR(v.numberInfo()));
    case Type::Date: return DTOC(v.date());
    case Type::Logical: return v.logical() ? "T" : "F";
    default: return {};
  }
}

std::string PADR(std::string_view s, long n, char fill) {
  if (n <= 0) return {};
  std::size_t w = static_cast<std::size_t>(n);
  if (s.size() >= w) return std::string(s.substr(0, w));
  std::string r(s);
  r.append(w - s.size(), fill);
  return r;
}

std::string PADL(std::string_view s, long n, char fill) {
  if (n <= 0) return {};
  std::size_t w = static_cast<std::size_t>(n);
  if (s.size() >= w) return std::string(s.substr(0, w));
  std::string r(w - s.size(), fill);
  r.append(s);
  return r;
}

std::string PADC(std::string_view s, long n, char fill) {
  if (n <= 0) return {};
  std::size_t w = static_cast<std::size_t>(n);
  if (s.size() >= w) return std::string(s.substr(0, w));
  std::size_t left = (w - s.size()) / 2;
  std::string r(left, fill);
  r.append(s);
  r.append(w - r.size(), fill);
  return r;
}

std::string RTRIM(std::string_view s) {
  std::size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}
std::string TRIM(std::string_view s) { return RTRIM(s); }
std::string LTRIM(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}
std::string ALLTRIM(std::string_view s) { return LTRIM(RTRIM(s)); }

namespace {
// 0-based start index for a runtime start position, or npos when out of range.
std::size_t startIndex(std::string_view s, long start) {
  long len = static_cast<long>(s.size());
  if (start < 0) {
    start += len + 1;
    if (start < 1) start = 1;
  }
  if (start == 0) start = 1;
  if (start > len) return std::string_view::npos;
  return static_cast<std::size_t>(start - 1);
}
}  // namespace

std::string SUBSTR(std::string_view s, long start) {
  std::size_t i = startIndex(s, start);
  return i == std::string_view::npos ? std::string() : std::string(s.substr(i));
}

std::string SUBSTR(std::string_view s, long start, long count) {
  if (count <= 0) return {};
  std::size_t i = startIndex(s, start);
  return i == std::string_view::npos ? std::string()
                                     : std::string(s.substr(i, static_cast<std::size_t>(count)));
}

std::string LEFT(std::string_view s, long n) {
  if (n <= 0) return {};
  return std::string(s.substr(0, static_cast<std::size_t>(n)));
}

std::string RIGHT(std::string_view s, long n) {
  if (n <= 0) return {};
  std::size_t k = static_cast<std::size_t>(n);
  return k >= s.size() ? std::string(s) : std::string(s.substr(s.size() - k));
}

long AT(std::string_view needle, std::string_view hay) {
  if (needle.empty()) return 0;
  std::size_t p = hay.find(needle);
  return p == std::string_view::npos ? 0 : static_cast<long>(p) + 1;
}

long RAT(std::string_view needle, std::string_view hay) {
  if (needle.empty()) return 0;
  std::size_t p = hay.rfind(needle);
  return p == std::string_view::npos ? 0 : static_cast<long>(p) + 1;
}

std::string STRTRAN(std::string_view s, std::string_view search, std::string_view replace, long start,
                    long count) {
  if (search.empty() || count == 0) return std::string(s);
  if (start < 1) start = 1;
  std::string r;
  std::size_t pos = 0;
  long seen = 0, done = 0;
  while (true) {
    std::size_t p = s.find(search, pos);
    if (p == std::string_view::npos) break;
    ++seen;
    r.append(s.substr(pos, p - pos));
    if (seen >= start && (count < 0 || done < count)) {
      r.append(replace);
      ++done;
    } else {
      r.append(search);
    }
    pos = p + search.size();
  }
  r.append(s.substr(pos));
  return r;
}

std::string STUFF(std::string_view s, long start, long del, std::string_view ins) {
  long len = static_cast<long>(s.size());
  if (start < 1) start = 1;
  if (start > len + 1) start = len + 1;
  if (del < 0) del = 0;
  std::size_t i = static_cast<std::size_t>(start - 1);
  std::size_t d = static_cast<std::size_t>(std::min(del, len - (start - 1)));
  std::string r(s.substr(0, i));
  r.append(ins);
  r.append(s.substr(i + d));
  return r;
}

std::string REPLICATE(std::string_view s, long n) {
  std::string r;
  if (n <= 0 || s.empty()) return r;
  r.reserve(s.size() * static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) r.append(s);
  return r;
}

std::string SPACE(long n) { return n <= 0 ? std::string() : std::string(static_cast<std::size_t>(n), ' '); }

std::string UPPER(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::string LOWER(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool iequal(std::string_view a, std::string_view b) {
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return up(x) == up(y); });
}

std::string CHR(long code) {
  return std::string(1, static_cast<char>(static_cast<unsigned char>(((code % 256) + 256) % 256)));
}

int ASC(std::string_view s) { return s.empty() ? 0 : static_cast<unsigned char>(s[0]); }

bool ISDIGIT(std::string_view s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }
bool ISUPPER(std::string_view s) { return !s.empty() && s[0] >= 'A' && s[0] <= 'Z'; }
bool ISLOWER(std::string_view s) { return !s.empty() && s[0] >= 'a' && s[0] <= 'z'; }
bool ISALPHA(std::string_view s) { return ISUPPER(s) || ISLOWER(s); }

bool EMPTY(const Value& v) {
  switch (v.type()) {
    case Type::Nil: return true;
    case Type::Logical: return !v.logical();
    case Type::Number: return v.num() == 0;
    case Type::Character:
      for (char c : v.str())
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
      return true;
    case Type::Date: return v.date().empty();
    case Type::Array: return !v.arr() || v.arr()->empty();
    case Type::Block: return false;
  }
  return false;
}

std::string concatMinus(std::string_view a, std::string_view b) {
  std::size_t e = a.find_last_not_of(' ');
  std::size_t keep = e == std::string_view::npos ? 0 : e + 1;
  std::string r(a.substr(0, keep));
  r.append(b);
  r.append(a.size() - keep, ' ');
  return r;
}

std::string shownOutside(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (out.size() >= 40) return out + "...";
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\' && c != '`') {
      out += c;
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", b);
      out += esc;
    }
  }
  return out;
}

}  // namespace core
