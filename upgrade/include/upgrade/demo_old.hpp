// The demo directory in the layout of an older release, for trying the
// upgrade: MAIN without the fields the upgrade adds, MAIN_2 without the
// account prefixes, the dictionaries with blank empty values and a narrower
// classification code, the vacation counters of DANE_KD still six wide. Only
// structures and stored forms change: every value the demo holds survives,
// so an upgrade brings the directory back to the current release.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "dbf/workspace.hpp"

namespace upgrade::demo {

// Rewrites the demo at root in the old layout (ws needs an expression
// compiler for the indexes); returns the tables changed.
std::vector<std::string> writeOldLayout(const std::filesystem::path& root, dbf::Workspace& ws);

}  // namespace upgrade::demo
