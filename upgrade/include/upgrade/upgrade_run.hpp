// The upgrade run MODYFIK and its catalogue stage: the module catalogues of
// MODYFIK\ merged into mervo.dbn, the index tags the release needs, the
// catalogue written back sorted on PRIORYTET and the loaded catalogue filled;
// then the copy and structure stages (structure_sync.hpp) and the field
// table of MAIN_2 (main2_fields.hpp).
//
// The run works on the suite root of its context with every table exclusive
// and decides everything from the data, so a second run changes nothing.
// mervo.dbn is replaced only through a new file renamed over it, and only
// when its rows changed; a backup (MODYFIK\mervo.bak) stays until the new
// catalogue is in place. A missing module catalogue is skipped and logged.
// Work files of the run are removed at its end. A failed open, copy or rename
// stops the run with an UpgradeError naming the file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "suite/workstations.hpp"
#include "upgrade/table_access.hpp"

namespace upgrade {

// A module catalogue of MODYFIK\ and when rows the main catalogue lacks are appended.
enum class AppendWhen { Never, Always, IfFileExists };
struct ModuleCatalogue {
  std::string_view file;
  AppendWhen when;
  std::string_view marker;  // the file whose presence allows appending
};
std::span<const ModuleCatalogue> moduleCatalogues();

// sprawdz_konta: whether a MAIN_2 table has KONTO2_2 and KONTO2_3 (both false
// when it is missing).
std::pair<bool, bool> sprawdz_konta(UpgradeContext& context, std::string_view file);

// param_idx on the catalogue under merge (open as alias MERVO); false after a
// stop with a message.
bool param_idx(UpgradeContext& context, std::string_view stem, std::string_view alias, std::string_view tagStem,
               std::string_view key, bool numbered);

// Stage 1: merges the module catalogues and fills context.catalogue.
void mergeCatalogues(UpgradeContext& context);
// Fills context.catalogue from mervo.dbn (in BASE_NAME order) and mervo.dbp.
void loadCatalogue(UpgradeContext& context);

// MODYFIK: stages 1 to 4 (catalogue, copy, structure sync, MAIN_2 field
// table) and the conversion steps; true when all ran. The tables whose
// production index it removed are listed in the suite root's reindexList
// (with those a killed run listed); upgradeSuite indexes them and removes it.
bool MODYFIK_(UpgradeContext& context);

// Holds the suite for one DORVEL (shared within the process, so that the
// installer may hold it around the upgrade it runs).
using SuiteLock = suite::UpgradeLock;

// Builds the production indexes of the named tables (no table open): the
// tags of their structures and those their catalogue rows add. Returns the
// tables indexed.
std::vector<std::string> rebuildIndexes(const std::filesystem::path& root, dbf::Workspace& ws,
                                        std::vector<std::string> names);

struct SuiteUpgrade {
  bool ok = false;
  std::string error;                  // why it stopped
  std::vector<std::string> log;       // notes of the run
  std::vector<std::string> messages;  // lines shown to the operator
  std::vector<std::string> reindexed;
};

// DORVEL's upgrade of the suite at root: holds the suite lock, provides the
// release's structure templates in MODYFIK\ when the folder is absent (and
// removes the folder it made), runs MODYFIK and rebuilds the production
// indexes that the run removed. ws needs an expression compiler for the keys.
// setup, when given, prepares the run's context first (its screen); run,
// when given, runs MODYFIK in its place (the program calls it by name).
SuiteUpgrade upgradeSuite(const std::filesystem::path& root, dbf::Workspace& ws,
                          const std::function<void(UpgradeContext&)>& setup = {},
                          const std::function<void(UpgradeContext&)>& run = {});

}  // namespace upgrade
