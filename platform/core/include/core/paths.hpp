// File names written Windows-style ("ZUNTA\staz.stz", "MODYFIK\mervo.new",
// "WZG_TMP.DBF") on a case-sensitive file system.
//
// Backslashes become slashes and each component is found without regard to
// (ASCII) case: an exact match wins, then a lower-case one, then the first in
// byte order. A component that does not exist, and every component after it,
// gets lower case, so new files and directories are always created in lower
// case ("WZG_TMP.DBF" is created as "wzg_tmp.dbf").
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace core {

// A file name that would lead outside the directory it must stay in.
struct PathError : Error {
  PathError(std::string op, std::string msg) : Error(ErrorKind::Argument, std::move(op), std::move(msg)) {}
};

std::string toSlashes(std::string_view name);
// dir and name joined by exactly one "/" (either may use backslashes; an empty
// dir gives name).
std::string joinPath(std::string_view dir, std::string_view name);

// The real path of `name` relative to `base` (an absolute name ignores base).
// "." is dropped and ".." goes up.
std::filesystem::path resolvePath(const std::filesystem::path& base, std::string_view name);
// resolvePath for a name that must stay under base (a name read from a
// catalogue, a table, a document or a setting): throws PathError naming the
// text when it is absolute, has a drive letter or a ".." component, or when a
// symbolic link on the way leads out of base.
std::filesystem::path resolveInside(const std::filesystem::path& base, std::string_view name);
// path lies in dir or is dir, after following the links of both as far as
// they exist.
bool isInside(const std::filesystem::path& dir, const std::filesystem::path& path);
// The path exists (a file, a directory or anything else); false when it
// does not (ENOENT, ENOTDIR). A look that fails otherwise (a folder that may
// not be read, a failing device) is thrown as IoError naming the path, with
// the system's error number, so that the caller tells its cause. Made
// through the file seam (fio::exists).
bool pathExists(const std::filesystem::path& path);
// FILE(): pathExists of the name resolved against base (resolvePath).
bool fileExists(const std::filesystem::path& base, std::string_view name);
// Regular files matching a pattern whose last component may hold * and ?
// ("XOPISY\*.K01", "KDR_5.*"; "*.*" also matches names without a dot),
// without regard to case, sorted by name.
std::vector<std::filesystem::path> findFiles(const std::filesystem::path& base, std::string_view pattern);
// Wildcard match of one name, without regard to case.
bool matchWildcard(std::string_view pattern, std::string_view name);

// Extension with its dot (".dbf"), "" when none; only the last component counts.
std::string fileExtension(std::string_view name);
// name with its extension replaced (ext with or without the dot; "" removes it).
std::string replaceExtension(std::string_view name, std::string_view ext);
// name with ext added when it has none.
std::string defaultExtension(std::string_view name, std::string_view ext);
// Last component ("staz.stz"), and the directory part with its trailing "/"
// ("ZUNTA/"; "" when none). Both take backslashes too.
std::string fileBaseName(std::string_view name);
std::string fileDirName(std::string_view name);

// True when the open file lives on a local file system, whose page cache is
// the file: a shared mapping of it then shows every other process's writes as
// soon as they are made. False for network and user-space file systems (and
// any not known), which may cache per machine until a lock is taken.
bool onLocalFileSystem(int fd);

}  // namespace core
