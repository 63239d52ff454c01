/*
 * Packs small signed numbers into a fixed 16-character string and reads them back, and builds
 * fixed-width text keys, all without shared state.
 */
#include "payroll/control.hpp"

#include <cstdint>

namespace payroll {

namespace {

std::string number(int n, std::size_t width) {
  std::string s = std::to_string(n);
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

std::string emptySlots() { return std::string(2 * kSlots, '\0'); }

std::optional<std::string> LAD_STR(std::string_view slots, int nr, long value) {
  if (nr < 1 || nr > kSlots || value > kMaxInt || value < kMinInt) return std::nullopt;
  std::string s(slots);
  if (s.size() < 2 * kSlots) s.resize(2 * kSlots, '\0');
  // -2 becomes 0xFFFE, stored as FE then FF; the cast in WART_LICZB restores the sign.
  const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
  const std::size_t p = 2 * static_cast<std::size_t>(nr - 1);
  s[p] = static_cast<char>(v & 0xFF);
  s[p + 1] = static_cast<char>(v >> 8);
  return s;
}

long WART_LICZB(std::string_view slots, int nr) {
  const std::size_t p = 2 * static_cast<std::size_t>(nr - 1);
  // For nr 0, p wraps so that p + 2 is 0 and passes the size test, hence the check of nr.
  if (nr < 1 || p + 2 > slots.size()) return 0;
  const auto lo = static_cast<unsigned char>(slots[p]), hi = static_cast<unsigned char>(slots[p + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

// March 2024 begins "2024 3", blank-padded, not zero-padded.
std::string controlKey(int year, int month, std::string_view nrPrac, std::string_view kind) {
  return number(year, 4) + number(month, 2) + std::string(nrPrac) + std::string(kind);
}

}  // namespace payroll
