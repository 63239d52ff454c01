// File names found without regard to case under a base directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace suite::detail {

// base joined with a relative name written with "\" or "/": each existing
// component is found without regard to case, missing ones get lower case.
// The names come from the catalogue, tables, documents and settings, so the
// result must stay under base: an absolute name, a ".." or a link that leads
// out throws core::PathError naming the text.
std::filesystem::path resolve(const std::filesystem::path& base, std::string_view name);
// p exists (by its directory's kept listing while there is one).
bool there(const std::filesystem::path& p);
// A directory as text ending with "/".
std::string withSlash(const std::filesystem::path& dir);

}  // namespace suite::detail
