// Reader of the old memory-variable format (".MEM" files and settings files
// such as "zas.zus" written by other programs).
//
// The file is a sequence of records without a file header. Each record is a
// 32-byte header followed by its value:
//
//   offset 0   10 bytes  name, ending at the first NUL (all 10 without one)
//   offset 11   1 byte   type letter + 128 ('C', 'N', 'D', 'L'; taken mod 128)
//   offset 16   1 byte   length (type C: low byte of the stored length)
//   offset 17   1 byte   decimals (type C: high byte of the stored length)
//   offset 32            value:
//     C  stored length bytes: the text and one terminating byte
//     N  8 bytes, IEEE 754 double
//     D  8 bytes, the Julian day number as an IEEE 754 double
//     L  1 byte, 0 is false
//
// Reading stops when fewer than two bytes remain or at a record of another
// type letter. A record that runs past the end of the file is refused with
// core::FormatError naming the file. Texts are given as stored (the
// conversion decides about line ends and end-of-file marks); numbers lose
// their length and decimals; a day number below 1 (the empty date is eight
// zero bytes) gives the empty date.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "vars/memfile.hpp"

namespace vars {

// The variables in file order, repeated names included.
std::vector<MemVar> readOldMem(std::string_view bytes, std::string_view fileName);
std::vector<MemVar> readOldMemFile(const std::filesystem::path& path);

}  // namespace vars
