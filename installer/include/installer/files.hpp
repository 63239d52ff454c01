// File services of the installer: names found without regard to case, DOS
// error numbers, file creation with retry, the restart batch, the clean-ups,
// the base-file copy, the fonts, the update guard and the unpacking of the
// module archives.
//
// Directories are texts ending with "/" (a trailing backslash is taken for
// one). Nothing here follows a symbolic link while it deletes or searches.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/operator.hpp"

namespace installer {

// The DOS printing utility's stem (its archive is stem + ".0") and the
// second utility's.
inline constexpr std::string_view kPrintUtility = "QVRDOS";
inline constexpr std::string_view kSecondUtility = "QVROKN";

// dir + name, each component found without regard to case (new ones in
// lower case). name may hold backslashes.
std::filesystem::path resolveName(std::string_view dir, std::string_view name);
bool isDir(std::string_view dir, std::string_view name = {});

// errno as the DOS error number of the file functions (0 when none).
int dosError(int err);
std::string dosErrorText(int nr);
// The display name of a file in the retry dialog: whole up to 33 characters,
// else "..." and the last 30.
std::string displayName(std::string_view path);
// blad_ferror: the lines explaining a DOS error number.
Lines blad_ferror(int nr, std::string_view name);

// SHARECREATE: creates (empties) the file and writes the text; on failure the
// operator may read the error, retry or give up (BreakOff is thrown). Returns
// false once done. A short write counts as a failure.
bool SHARECREATE(Operator& op, const std::filesystem::path& file, std::string_view text);

// ZMODYFIKUJ_BATCHA: writes "DORVEL.bat" into flop ("" = the current
// directory): the plain form when dokad is empty, else the restart form.
std::string restartBatch(std::string_view dokad, std::string_view flop);
bool ZMODYFIKUJ_BATCHA(Operator& op, std::string_view dokad, std::string_view flop);

// WYWAL_CDX: every *.CDX and *.SEM below dir, depth first; links are not
// followed, files without write permission for us stay.
void WYWAL_CDX(const std::filesystem::path& dir);
// DELFILE: files of dir matching the mask (not recursive).
void DELFILE(const std::filesystem::path& dir, std::string_view mask);
// SPR_CZY_MOZNA: mervo.dbn's first record says "Konwersja ok"; false after
// the message. maker: the name in the refusal's last line.
bool SPR_CZY_MOZNA(Operator& op, std::string_view dokad, std::string_view maker = "Tarn-Qvr");

// Copies a file over `to` (a new file beside it renamed over it: never half
// written). False after telling the operator which copy failed.
bool copyFile(Operator& op, const std::filesystem::path& from, const std::filesystem::path& to);
// Called before a file of the target is written: false when its old content
// cannot be kept (the write is then not made).
using BeforeWrite = std::function<bool(const std::filesystem::path&)>;
// INSTALUJ: memory files (not for an update) and *.TXT files of skad into
// dokad. Stops at the first copy that fails (told): false.
bool INSTALUJ(Operator& op, std::string_view kind, std::string_view skad, std::string_view dokad,
              const BeforeWrite& before = {});
// KOP_FONTY: the fonts of kat_instal/fonty into kat_firmy/fonty and the font
// installer tool of kat_instal/setup into kat_firmy/exe. `before` is told
// every file and folder it writes or removes (and then removes it itself).
bool KOP_FONTY(Operator& op, std::string_view katInstal, std::string_view katFirmy, const BeforeWrite& before = {});
// CZYT_WERSJA: ver_praxel of a memory file ("" when missing or unreadable).
std::string CZYT_WERSJA(const std::filesystem::path& file);
// POSPRZATAJ: empties skad (when given), removes MODYFIK and the work files of
// dokad; what could not be removed comes back.
std::vector<std::string> POSPRZATAJ(std::string_view skad, std::string_view dokad);
// Removes a directory and everything in it without following links; nothing
// when it is not a directory. False when something of it is left.
bool removeTree(const std::filesystem::path& dir);

// The archive extractor, started with an argument vector (never a shell).
struct Extractor {
  std::string program = "bsdtar";
  // Lists the archive's member names; false when the program cannot run or fails.
  bool list(const std::filesystem::path& archive, std::vector<std::string>& names) const;
  // Unpacks into dir; false when it cannot run or fails.
  bool extract(const std::filesystem::path& archive, const std::filesystem::path& dir) const;
  // False when the program cannot be started at all.
  bool starts() const;
};
// Runs a program with arguments and waits; its exit status, -1 when it
// could not be started. Output goes to `out` when given, else /dev/null;
// with `terminal` the program keeps this process's input and output.
int runProgram(const std::vector<std::string>& argv, std::string* out = nullptr,
               const std::filesystem::path& cwd = {}, bool terminal = false);

// The package batch of the installation: the batch `co` + ".bat" must lie in
// skad; the archives are unpacked in order into dokad + gdzie. Every member
// name of an archive is checked before anything is unpacked: an absolute
// name, a drive or ".." refuses the archive. An extractor that cannot be
// started is told as the batch's shell that cannot run. On failure the
// message, the clean-up of rob (and of dokad + gdzie when usun) and BreakOff.
// `before` is told every file and new folder the batch and the archives write.
void RUN_PRG(Operator& op, const Extractor& ex, std::string_view skad, std::string_view dokad, std::string_view rob,
             std::string_view co, std::string_view gdzie, std::string_view kom, bool usun,
             const std::vector<std::string>& archives, const BeforeWrite& before = {});
// One archive unpacked into dir with its member names checked; false after a
// message. `before` is told each member's file and each folder the unpacking
// makes, before anything is unpacked.
bool unpackArchive(Operator& op, const Extractor& ex, const std::filesystem::path& archive,
                   const std::filesystem::path& dir, const BeforeWrite& before = {});

}  // namespace installer
