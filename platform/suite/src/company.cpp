// Company-data services.
#include "suite/company.hpp"

#include <array>

#include "core/polish.hpp"
#include "core/strings.hpp"
#include "expr/registry.hpp"

namespace suite {

std::string ROWNAJ(std::string_view text, long width) { return core::padLeftDisplay(text, width); }
std::string ROWNAJ_L(std::string_view text, long width) { return core::padRightDisplay(text, width); }
std::string CENTR(std::string_view text, long width) { return core::padCenterDisplay(text, width); }

namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool validDate(int year, int month, int day) {
  static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int last = days[static_cast<std::size_t>(month - 1)] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

}  // namespace

bool VPESEL(std::string_view value) {
  std::string_view s = trimBlanks(value);
  if (s.empty()) return true;
  if (s.size() != 11) return false;
  for (char c : s)
    if (!isDigit(c)) return false;
  auto d = [&](std::size_t i) { return s[i] - '0'; };
  static constexpr std::array<int, 10> w{1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
  int sum = 0;
  for (std::size_t i = 0; i < w.size(); ++i) sum += w[i] * d(i);
  if ((10 - sum % 10) % 10 != d(10)) return false;
  int yy = d(0) * 10 + d(1), mm = d(2) * 10 + d(3), dd = d(4) * 10 + d(5);
  static constexpr std::array<int, 5> century{1900, 2000, 2100, 2200, 1800};
  int c = mm / 20;  // 0..4
  return validDate(century[static_cast<std::size_t>(c)] + yy, mm - c * 20, dd);
}

bool VNIP(std::string_view value) {
  std::string_view s = trimBlanks(value);
  if (s.empty()) return true;
  if (!isDigit(s.front()) || !isDigit(s.back())) return false;
  std::string digits;
  for (char c : s) {
    if (isDigit(c))
      digits += c;
    else if (c != '-' && c != ' ')
      return false;
  }
  if (digits.size() != 10) return false;
  static constexpr std::array<int, 9> w{6, 5, 7, 2, 3, 4, 5, 6, 7};
  int sum = 0;
  for (std::size_t i = 0; i < w.size(); ++i) sum += w[i] * (digits[i] - '0');
  int check = sum % 11;
  return check != 10 && check == digits[9] - '0';
}

void registerCompanyFunctions(expr::Registry& r) {
  using C = expr::CallContext;
  auto width = [](C& c) { return c.arg(1).isNumber() ? static_cast<long>(c.arg(1).num()) : 0L; };
  auto text = [](C& c) { return core::padText(c.arg(0)); };
  r.add("ROWNAJ", [=](C& c) { return core::Value(ROWNAJ(text(c), width(c))); });
  r.add("ROWNAJ_L", [=](C& c) { return core::Value(ROWNAJ_L(text(c), width(c))); });
  r.add("CENTR", [=](C& c) { return core::Value(CENTR(text(c), width(c))); });
  r.add("VPESEL", [=](C& c) { return core::Value(VPESEL(text(c))); });
  r.add("VNIP", [=](C& c) { return core::Value(VNIP(text(c))); });
}

}  // namespace suite
