// The first step of an update (uzup_bazy): the release's table archive
// _QVR_BAZ\$y.rar is unpacked into the installer's work directory, the rows
// of its catalogue that the installed mervo.dbn lacks are added, the files of
// those new tables are copied where they are missing, and the catalogue is
// written back sorted on PRIORYTET.
//
// The extractor is an outside program run with an argument vector (never
// through a shell) in the work directory; its exit status is checked, its
// member list is read first and an absolute or ".." member name refuses the
// whole archive. Directories of the new catalogue must stay inside the suite
// tree. Files are copied beside their target and renamed; mervo.dbn is
// replaced the same way, so a killed step leaves the old or the new catalogue
// and a second run finishes it. The work directory's contents are removed at
// the end only when it is a directory below the suite root.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "upgrade/table_access.hpp"

namespace upgrade {

struct Extractor {
  std::vector<std::string> list;     // prints the member names, one a line; the archive name is appended
  std::vector<std::string> extract;  // extracts into the current directory, overwriting; the archive appended
};
// The RAR archiver of the system's path.
Extractor rarExtractor();

// A member name that stays in the directory it is extracted into.
bool safeMemberName(std::string_view name);

// Runs argv in dir and waits; stdout is appended to outFile when it is not
// empty, else captured into *captured. The exit status (-1 when it could not
// be started).
int runProgram(const std::vector<std::string>& argv, const std::string& dir, const std::string& outFile,
               std::string* captured = nullptr);

// DELSTRUCT: removes the contents of dir, which must be a directory below
// root (not root itself). False when it refused or failed.
bool DELSTRUCT(const std::string& root, const std::string& dir);

// uzup_bazy: rob is the work directory relative to the root (or absolute
// below it), ending with a backslash. False when the archive could not be unpacked (the installed
// catalogue is then untouched); true otherwise, also without an archive.
bool uzup_bazy(UpgradeContext& context, std::string_view rob, const Extractor& ex = rarExtractor());

}  // namespace upgrade
