// The copy and rebuild stages of the upgrade run: tables the package brings
// whole (copied when missing or empty, a few always replaced, KEDUDANE merged
// by ID_POLA) and tables rebuilt into the structure of their templates
// MODYFIK\<name>.STM, with the conversions and fill values of the new fields.
//
// Every replacement is safe: a rebuild goes through the table engine's
// rebuild (new file beside, copy by field name, flush, rename), a package copy
// is written beside the installed file and renamed over it; records marked
// deleted are not carried over. The installed table's memo file is kept and
// grows (a first memo field gets an empty one), and its production index,
// stale after a change, is removed before the change and noted for the
// re-index at the end of the run. A file that cannot be opened, copied or
// renamed stops the stage with an UpgradeError naming it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "upgrade/structures.hpp"
#include "upgrade/table_access.hpp"

namespace upgrade {

inline constexpr std::string_view workDir = "MODYFIK\\";

// Copies src over dst: written beside dst, flushed, renamed. Throws
// UpgradeError naming the file that failed; dst is then unchanged.
void replaceFile(UpgradeContext& context, std::string_view src, std::string_view dst);

// Removes the production index of a table file (dir + name + ".DBF") and notes
// the table for the re-index, also in the suite root's list reindexList, so
// that the next run indexes it when this one is killed.
inline constexpr std::string_view reindexList = "dorvel.rix";
void dropProductionIndex(UpgradeContext& context, std::string_view tableFile);

// Stage 2: tables the package brings whole.
void copyNewTables(UpgradeContext& context, std::span<const CopyDef> list = copiedTables());

// Stage 3: the templates of the release, after folding the live CZAS_P and
// DANEPLAC into theirs. Returns the names of the rebuilt tables.
std::vector<std::string> syncStructures(UpgradeContext& context, std::span<const TemplateDef> list = structureTemplates());

// One table against its template; true when it was rebuilt.
bool syncTable(UpgradeContext& context, const TemplateDef& t);

// Fill values of the rebuild (also public for the steps that name them).
std::string UZUP0(std::string_view dana, int newdl);

}  // namespace upgrade
