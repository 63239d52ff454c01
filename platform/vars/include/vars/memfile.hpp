// Memory files: variables saved by name mask and restored additively.
//
// File layout (integers little-endian):
//
//   offset size
//   0      8    magic "ZNMEMXPF"
//   8      2    format version, 1
//   10     2    zero (byte 11 is never a type letter of the old format, so
//               the old-format reader finds no variable in such a file)
//   12     4    number of entries
//   16     ...  entries, each:
//                 1     name length n, 1..255
//                 n     name, upper case
//                 1     type letter 'C', 'N', 'D' or 'L'
//                 value:
//                   C   4-byte length, then the bytes (any bytes, NUL too)
//                   N   8 bytes: the bits of the IEEE 754 double,
//                       2 bytes width, 2 bytes decimals (signed; -1 = unknown)
//                   D   4-byte signed Julian day number; 0 is the empty date
//                   L   1 byte, 0 or 1
//   end-4  4    CRC-32 (the zlib polynomial) of every byte before it
//
// A file is accepted only when all of it checks: magic, version, checksum,
// every entry inside the file, the count, and nothing left over. Otherwise
// reading throws core::FormatError naming the file.
//
// Names are stored in upper case; the store finds names without regard to
// case, so a restore assigns to whatever spelling the program declared.
// Only character, number, date and logical values are saved: NIL, arrays and
// code blocks are skipped.
//
// Restore is additive: a variable that exists keeps its scope and takes the
// stored value; a stored variable that does not exist becomes a private of
// the current frame (a program that wants it public declares it PUBLIC
// before restoring); nothing is removed. The file is parsed completely
// before any variable is assigned, so a damaged file changes nothing.
//
// Writes are atomic: a temporary file in the same directory is written,
// flushed and renamed over the target, and the directory is flushed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "vars/store.hpp"

namespace vars {

struct MemVar {
  std::string name;
  core::Value value;
};

// Whether a name matches a mask with `*` (any run) and `?` (any one
// character), without regard to case.
bool matchesMask(std::string_view name, std::string_view mask);

// Whether a value can be kept in a memory file (C, N, D or L).
bool isSavable(const core::Value& v);

// The file image of the variables. Throws core::ArgumentError for a value
// that cannot be saved or a name that is empty or longer than 255 bytes.
std::string encodeMemFile(const std::vector<MemVar>& vars);
// Parses a file image; fileName is used in error messages only.
std::vector<MemVar> decodeMemFile(std::string_view bytes, std::string_view fileName);

// Whole files. read throws core::IoError when the file cannot be read and
// core::FormatError when it is damaged; write replaces the file atomically.
std::vector<MemVar> readMemFile(const std::filesystem::path& path);
void writeMemFile(const std::filesystem::path& path, const std::vector<MemVar>& vars);

// SAVE ALL LIKE / EXCEPT: every visible variable whose name matches one of
// `like` (all names when `like` is empty) and none of `except`; the file is
// replaced. Returns the number of variables written.
std::size_t saveMemory(Store& store, const std::filesystem::path& path, const std::vector<std::string>& like,
                       const std::vector<std::string>& except = {});

// RESTORE ADDITIVE (see above). Returns the number of variables restored.
std::size_t restoreMemory(Store& store, const std::filesystem::path& path);

// Replaces or adds exactly the given variables in the file and keeps every
// other variable of it untouched, under an exclusive lock on the sidecar
// file path + ".lck" (left in place; it holds no data), so that concurrent
// updates from several processes or machines never lose one another's
// variables. A missing file is created; a damaged one is refused
// (core::FormatError) and left as it is.
void updateMemFile(const std::filesystem::path& path, const std::vector<MemVar>& vars);
// The same lock around a change that depends on the file's own values: the
// variables as the file holds them now (none when it is missing) are handed
// to `change`, and the file is written when it returns true.
void modifyMemFile(const std::filesystem::path& path, const std::function<bool(std::vector<MemVar>&)>& change);

}  // namespace vars
