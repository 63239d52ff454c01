// Conversion of the old memory-variable files (".MEM", fixed byte layout) of
// an installed suite into the memory-file format in use (".XPF"), before an
// update unpacks anything into the program directory.
//
// The program directory's own ".MEM" files and those of its immediate
// subdirectories become <BASE NAME>.XPF beside them; the four settings files
// of SPEC and the printer definitions PRINTER\*.DRU are rewritten under their
// own names. Files are read apart from any program's variables (nothing of
// the caller's store is touched).
//
// An old file is deleted only after its new file was written and read back
// with the same variables, or when its new file was there already; a file
// that yields no variable or is damaged (a record running past its end)
// stays as it is. A file already in the new format is left untouched. A
// failed deletion abandons the walk.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "vars/memfile.hpp"

namespace upgrade {

struct MemConversion {
  std::filesystem::path base;  // relative names are taken from here
  // A message box (KOM3 with 0, 0, 3); optional.
  std::function<void(const std::vector<std::string>&)> show;
  // Waits for a key after an empty name; optional.
  std::function<void()> waitKey;
  std::vector<std::string> messages;  // every line shown
  std::vector<std::string> log;       // files converted, deleted, kept
  void message(const std::vector<std::string>& lines) {
    messages.insert(messages.end(), lines.begin(), lines.end());
    if (show) show(lines);
  }
};

// GetVarName: cString up to and including the first cSearchFor (all of it
// when absent), blank-padded on the right to nEndPoint (never cut).
std::string GetVarName(std::string_view cSearchFor, std::string_view cString, std::size_t nEndPoint);
// NumToDate: the date of a Julian day number (empty outside the dates held).
core::Date NumToDate(double nDate);
// A text of the old file as the new file keeps it: a closing CHR(26)
// dropped, line ends made CR LF (CR LF, CHR(141) LF and CHR(141)).
std::string oldMemText(std::string_view raw);
// The variables of an old file's bytes: texts converted, oDeskTop left out,
// a name given twice kept once (first place, later value). Throws
// core::FormatError when a record runs past the end.
std::vector<vars::MemVar> oldMemVariables(std::string_view bytes, std::string_view fileName);

enum class MemResult {
  Written,     // new file written and read back
  NoVariable,  // nothing read: no file written
  Damaged,     // a record runs past the end: no file written
  AlreadyNew,  // the file holds the new format already
  Failed,      // the old file could not be read or the new one not written
};
// MemToXpf: one old file into a new file.
MemResult MemToXpf(MemConversion& conversion, const std::filesystem::path& file, const std::filesystem::path& xpf);

// KONWMAIN: a file name or mask (".MEM" added when it has no dot); the new
// name is the old one up to its last dot followed by "XPF" when not given.
void KONWMAIN(MemConversion& conversion, std::string_view cMemFile, std::string_view cXpfFile = {}, bool lKom = true);
// KONQVRM2X: the walk of a program directory; false when it was abandoned
// because an old file could not be deleted.
bool KONQVRM2X(MemConversion& conversion, const std::filesystem::path& dir);
// M2X_E: checks the program directory (a non-empty text holding MERVO.DBN)
// and walks it; false after a message, or when the walk was abandoned.
bool M2X_E(MemConversion& conversion, const core::Value& cKatGl);

}  // namespace upgrade
