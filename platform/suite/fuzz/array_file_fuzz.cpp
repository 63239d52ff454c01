// Array files: any bytes are read or refused; what is read writes back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/error.hpp"
#include "suite/services.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  core::Value v;
  try {
    v = suite::arrayFromBytes(bytes);
  } catch (const core::FormatError&) {
    return 0;
  }
  if (suite::arrayFileBytes(v) != bytes) std::abort();
  return 0;
}
