// The suite's directory tree made from the structures: directories, every
// table (empty) with its production index, the catalogue (mervo.dbn with its
// directory list mervo.dbp) and the memory files ZUNTA restores at start.
//
// Everything is created only where it is missing: an existing table, catalogue
// row or memory-file variable is left as it is.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/table.hpp"
#include "dbf/workspace.hpp"
#include "suite/settings.hpp"
#include "upgrade/structures.hpp"

namespace upgrade {

// The table's fields as a dbf structure.
dbf::Structure structureOf(std::span<const FieldDef> fields);
inline dbf::Structure structureOf(const TableDef& t) { return structureOf(t.fields); }

// Files of the tree, found without regard to case (new ones in lower case).
std::filesystem::path suitePath(const std::filesystem::path& root, std::string_view name);
std::filesystem::path tableFile(const std::filesystem::path& root, const TableDef& t);
std::filesystem::path catalogueFile(const std::filesystem::path& root);      // mervo.dbn
std::filesystem::path directoryListFile(const std::filesystem::path& root);  // mervo.dbp
std::filesystem::path memFile(const std::filesystem::path& root, const MemFileDef& m);

inline constexpr std::string_view memExtension = ".xpf";
inline constexpr std::string_view catalogueMarker = "Konwersja ok";

// The catalogue texts of a table's tags: names and keys joined by "|".
std::string indexNames(std::span<const TagDef> tags);
std::string indexKeys(std::span<const TagDef> tags);

// The value a memory-file default stands for: a quoted text, .T./.F. or a number.
core::Value memDefault(const MemVarDef& v);

// The expression compiler plugged into a workspace for the key and condition
// texts of its indexes: the run-time built-ins, with the workspace's
// fields. The workspace is left without a compiler when this ends.
class KeyCompiler {
public:
  explicit KeyCompiler(dbf::Workspace& ws);
  ~KeyCompiler();
  KeyCompiler(const KeyCompiler&) = delete;
  KeyCompiler& operator=(const KeyCompiler&) = delete;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct TreeOptions {
  // Build each new table's tags into its production index (needs an
  // expression compiler in the workspace, e.g. a KeyCompiler).
  bool buildIndexes = true;
};

struct TreeReport {
  std::vector<std::string> tablesCreated;  // catalogue names
  int tablesKept = 0;
  int catalogueRowsAdded = 0;
  int memVarsAdded = 0;
  int installationRows = 0;
};

// Creates the whole tree under root (which is created too). ws is used for the
// index builds and is left with no table open.
TreeReport createSuiteTree(const std::filesystem::path& root, dbf::Workspace& ws, const TreeOptions& opts = {});

// The steps of createSuiteTree, each on its own.
void createDirectories(const std::filesystem::path& root);
// Creates the table when its file is missing; true when it was created.
bool createTable(const std::filesystem::path& root, const TableDef& t, dbf::Workspace& ws, const TreeOptions& opts);
// Builds the given tags into the table's production index (exclusive open).
void buildTags(const std::filesystem::path& file, std::span<const TagDef> tags, dbf::Workspace& ws);
// Adds the rows the catalogue lacks (and creates mervo.dbn, mervo.dbp when
// missing); returns the number of rows added.
int writeCatalogue(const std::filesystem::path& root);
// Adds the variables the memory files lack; returns their number.
int writeMemFiles(const std::filesystem::path& root);
// The rows the installation brings: the four fixed HR data categories of
// BAZY_KD (written when the table is empty); returns the rows written.
int writeInstallationRows(const std::filesystem::path& root, dbf::Workspace& ws);

// Replaces a catalogue row's tags and keys (the row must exist).
void setCatalogueTags(const std::filesystem::path& root, std::string_view table, const std::string& names,
                      const std::string& keys);

// A dictionary-link column "SL_" + short name (C3) at the end of MAIN, with a
// tag of the same name in its production index and in the catalogue row of
// MAIN. Nothing happens when MAIN has the column already. MAIN must not be open.
void addMainLinkColumn(const std::filesystem::path& root, std::string_view skrot, dbf::Workspace& ws,
                       const TreeOptions& opts);

// The workstation settings file: section "Default" with QVR, QVR_LPT,
// QOXOPERATOR and QVR_EXE. Keys and sections of an existing file are kept.
void writeWorkstationSettings(const std::filesystem::path& file, const suite::WorkstationSettings& s);

}  // namespace upgrade
