// The installation package VALDRIM.DAT: a 32-byte header, a directory of
// 128-byte entries (the last one carries the end marker) and the members'
// bytes. Four-byte numbers are little-endian. The checksum is a CRC-32 (zlib
// polynomial) of the whole file with its own four bytes (offset 12) read as
// zeros.
//
// The reader trusts nothing of the file: entry sizes and positions are checked
// against the file's size, and a member path is written only below the
// directory it is extracted into (no "..", no drive, no leading separator;
// links on the way may not lead out). Failures are told to the operator in
// the installer's messages and returned as false; nothing missing counts as
// done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/operator.hpp"

namespace installer {

inline constexpr std::string_view kPackageName = "VALDRIM.DAT";
inline constexpr std::string_view kSignature = "Tarn-Qvr";
inline constexpr std::string_view kEntrySignature = "FILE0001";
inline constexpr std::uint32_t kEndMarker = 0xFFFFFFFEu;
inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kEntrySize = 128;
inline constexpr std::size_t kChunk = 16384;

// BIN2N / N2BIN.
std::uint32_t BIN2N(std::string_view four);
std::string N2BIN(std::uint32_t n);

// CRC-32 of the package image with bytes 12..15 taken as zeros.
std::uint32_t packageChecksum(std::string_view image);

// One member of a package to build.
struct MemberSpec {
  MemberSpec(std::string p, std::string d, std::string a = {}, std::string dt = "20260101", std::string tm = "120000")
      : path(std::move(p)), data(std::move(d)), attrib(std::move(a)), date(std::move(dt)), time(std::move(tm)) {}
  std::string path;  // "_QVR_BAZ\ZUNTA.0"
  std::string data;
  std::string attrib;  // "R", "RS", ""
  std::string date;
  std::string time;
};
// The package image of the members (the last one carries the end marker).
// The package builder of the project; tests and the demo use it.
std::string buildPackage(const std::vector<MemberSpec>& members);

// One directory entry as the reader keeps it (a row of _TMP_QVR).
struct Entry {
  std::string sciezka;  // NULs removed
  std::string attrib;
  std::string data;     // YYYYMMDD as stored (NULs removed)
  std::string czas;     // HHMMSS as stored
  std::uint32_t wielkosc = 0;
  std::uint32_t pozycja = 0;
};

// EXTRACT_NAME: the file-name part of a member path.
std::string EXTRACT_NAME(std::string_view path);
// REL_PATH: the directory part with its trailing backslash; a leading ".\" dropped.
std::string REL_PATH(std::string_view path);
// SPLIT_PATH: the levels of a path, each ending with a backslash.
std::vector<std::string> SPLIT_PATH(std::string_view path);

// "dir" with one trailing "/" (a backslash is taken for one).
std::string withSlash(std::string_view dir);

// CD_EDITION: the marker "dysk_1" of `startDir` says "CD" or "DD" and the
// package lies beside it. dd is set for a diskette set.
bool CD_EDITION(const std::filesystem::path& startDir, bool& dd);

// SPRAWDZ_SUME: the package in src is whole and unchanged.
bool SPRAWDZ_SUME(Operator& op, std::string_view src);

// The package directory of one run: LISTA_PLIKOW reads it (and writes the
// work table _TMP_QVR.DBF into dst); extract() takes members out of it.
class PackageDirectory {
public:
  // LISTA_PLIKOW(src, dst).
  bool LISTA_PLIKOW(Operator& op, std::string_view src, std::string_view dst);
  const std::vector<Entry>& entries() const { return entries_; }
  std::uint64_t endPosition() const { return end_; }
  bool read() const { return read_; }
  // The first entry whose file name is exactly `name` (case aside); nullptr
  // when there is none.
  const Entry* find(std::string_view name) const;
  // EXTRACT_FILE(file, src, dst, newName): the member written under dst plus
  // its directory part, with its attributes, date and time. False (with a
  // message) when it is not in the package, the package cannot be read, its
  // path would leave dst, a directory cannot be created or the copy fails.
  bool EXTRACT_FILE(Operator& op, std::string_view file, std::string_view src, std::string_view dst,
                    std::string_view newName = {});
  // Progress of the copy (done, total), once a chunk.
  std::function<void(std::uint64_t, std::uint64_t)> progress;

private:
  std::vector<Entry> entries_;
  std::uint64_t end_ = 0;
  bool read_ = false;
};

// TREECREATE: every missing level of dir (a real path) below base; false
// after the message naming the level.
bool TREECREATE(Operator& op, const std::filesystem::path& base, std::string_view rel);

// The member list of an installation: pairs (member, file written).
using MemberList = std::vector<std::pair<std::string, std::string>>;
// FMEMORXPF: a ".mem" name in the memory-file format in use (".xpf").
std::string FMEMORXPF(std::string_view name);
MemberList installMembers(std::string_view modules, std::string_view kind);
// PRZYG_INST: extracts the list in order; false at the first failure.
bool PRZYG_INST(Operator& op, PackageDirectory& dir, std::string_view modules, std::string_view kind,
                std::string_view src, std::string_view dst);

// WLK_FIRMADAT: the package size in the header of a part; 0 after a message.
std::uint32_t WLK_FIRMADAT(Operator& op, const std::filesystem::path& part);
// POLACZ_PLIK: joins the parts of a diskette set from src into dst +
// "valdrim.dat" (the target file is emptied first). `insert(n)` is asked for
// diskette n (true: the operator changed it; false: he gave up); the parts
// must add up to the header's size exactly: a part that overshoots fails.
// A source that cannot be looked at (a failing device) is thrown as
// core::IoError naming the file, for the installation's message.
bool POLACZ_PLIK(Operator& op, std::string_view src, std::string_view dst);

}  // namespace installer
