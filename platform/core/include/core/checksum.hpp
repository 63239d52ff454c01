// CRC-32 with the polynomial of zlib and zip (0xEDB88320, reflected).
#pragma once

#include <cstdint>
#include <string_view>

namespace core {

// The checksum of data; a running checksum goes on from the one given
// (crc32(b, crc32(a)) == crc32(a + b)).
std::uint32_t crc32(std::string_view data, std::uint32_t crc = 0);

}  // namespace core
