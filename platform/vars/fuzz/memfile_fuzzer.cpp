// Both memory-file readers over arbitrary bytes. The first byte picks how the
// rest is used: as a whole file, or as the body of a current-format file whose
// header and checksum are made valid here, so that the entry parser is reached.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "vars/memfile.hpp"
#include "vars/oldmem.hpp"

namespace {

std::string withValidFrame(std::string_view body) {
  // Let encodeMemFile build a header, then put the fuzzed count and entries
  // in and recompute the checksum the way a writer would.
  std::string empty = vars::encodeMemFile({});
  std::string image = empty.substr(0, 12) + std::string(body);
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : image) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  c ^= 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) image.push_back(static_cast<char>((c >> (8 * i)) & 0xFF));
  return image;
}

bool same(const core::Value& a, const core::Value& b) {
  if (a.type() != b.type()) return false;
  if (!a.isNumber()) return a == b;
  return std::bit_cast<std::uint64_t>(a.numberInfo().v) == std::bit_cast<std::uint64_t>(b.numberInfo().v) &&
         a.numberInfo().width == b.numberInfo().width && a.numberInfo().dec == b.numberInfo().dec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string image = (data[0] & 1) ? withValidFrame(rest) : std::string(rest);

  try {
    auto vars = vars::decodeMemFile(image, "fuzz");
    // What was read is written back to the same variables.
    auto again = vars::decodeMemFile(vars::encodeMemFile(vars), "fuzz");
    if (again.size() != vars.size()) std::abort();
    for (std::size_t i = 0; i < vars.size(); ++i)
      if (again[i].name != vars[i].name || !same(again[i].value, vars[i].value)) std::abort();
  } catch (const core::FormatError&) {
  }
  try {
    (void)vars::readOldMem(image, "fuzz");
  } catch (const core::FormatError&) {
  }
  return 0;
}
