#include "vars/oldmem.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/error.hpp"
#include "fileio.hpp"

namespace vars {

namespace {

constexpr std::size_t kHeader = 32;

std::uint64_t le(std::string_view s, std::size_t at, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

core::Date dayNumber(double jd) {
  // Beyond the last day of year 9999 no date exists either.
  if (!(jd >= 1.0 && jd < 5373485.0)) return core::Date{};
  return core::Date{static_cast<std::int32_t>(std::floor(jd))};
}

}  // namespace

std::vector<MemVar> readOldMem(std::string_view d, std::string_view fileName) {
  auto tooShort = [&](std::size_t at, std::string_view name) {
    throw core::FormatError("RESTORE", std::string(fileName),
                            "damaged memory file (variable " + std::string(name) + " at offset " +
                                std::to_string(at) + " runs past the end)");
  };
  std::vector<MemVar> out;
  std::size_t at = 0;
  while (d.size() - at >= 2) {
    std::string_view name = d.substr(at, std::min<std::size_t>(10, d.size() - at));
    name = name.substr(0, name.find('\0'));
    if (d.size() - at < 12) tooShort(at, name);
    char type = static_cast<char>(static_cast<unsigned char>(d[at + 11]) % 128);
    std::size_t valueSize;
    switch (type) {
      case 'C': valueSize = 0; break;  // read once the header is known to fit
      case 'N':
      case 'D': valueSize = 8; break;
      case 'L': valueSize = 1; break;
      default: return out;
    }
    if (d.size() - at < kHeader) tooShort(at, name);
    if (type == 'C') valueSize = static_cast<std::size_t>(le(d, at + 16, 2));
    if (d.size() - at - kHeader < valueSize) tooShort(at, name);
    std::size_t v = at + kHeader;
    MemVar var{std::string(name), {}};
    switch (type) {
      case 'C': var.value = core::Value(std::string(d.substr(v, valueSize == 0 ? 0 : valueSize - 1))); break;
      case 'N': var.value = core::Value(std::bit_cast<double>(le(d, v, 8))); break;
      case 'D': var.value = core::Value(dayNumber(std::bit_cast<double>(le(d, v, 8)))); break;
      default: var.value = core::Value(d[v] != 0); break;
    }
    out.push_back(std::move(var));
    at = v + valueSize;
  }
  return out;
}

std::vector<MemVar> readOldMemFile(const std::filesystem::path& path) {
  return readOldMem(detail::readWholeFile(path, "RESTORE"), path.string());
}

}  // namespace vars
