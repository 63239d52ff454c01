/*
 * Lays out a suite's directory tree under a root: directories first, then tables with their index
 * tags, then the catalogue of those tables, memory-variable files and the starting category rows.
 * Table, directory and variable definitions drive each step, and a step looks at what is on disk
 * before adding to it, so a repeated run keeps existing tables, rows and variables. Work on tables
 * goes through a workspace area that is opened exclusively and closed again, either in the
 * caller's workspace or, for the catalogue, in a local one. Later changes, such as a new link
 * column in MAIN, must keep table, index and catalogue row in step.
 */
#include "upgrade/suite_tree.hpp"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <system_error>

#include "core/error.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "expr/builtins.hpp"
#include "expr/compiler.hpp"
#include "expr/context.hpp"
#include "vars/memfile.hpp"
#include "vars/store.hpp"

namespace upgrade {
namespace fs = std::filesystem;

namespace {

// Normal form for comparing names: outer blanks go and letters are raised byte by byte, so " main
// " and "MAIN" match. Only the space character is trimmed, not tabs.
std::string upperTrim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  std::string out(s);
  // The cast to unsigned char matters because toupper is undefined for negative char values, which
  // bytes above 127 can be.
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A value that is not a string yields an empty string instead of an error, so callers can pass a
// field straight from a row.
std::string trimmed(const core::Value& v) {
  if (!v.isString()) return {};
  std::string_view s = v.str();
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

// Joins one piece of text per tag with '|' and no trailing separator: tags A and B give "A|B".
// Names and keys go through the same loop, so both lists keep the same tag order.
template <class Get>
std::string joinTags(std::span<const TagDef> tags, Get get) {
  std::string out;
  for (const auto& t : tags) {
    if (!out.empty()) out += '|';
    out += get(t);
  }
  return out;
}

void put(dbf::Area& a, std::string_view field, const core::Value& v) { a.put(field, v); }

}  // namespace

// Holds what key expressions need while the workspace uses them. The store and registry are
// declared before the context because the context is constructed from them and must be destroyed
// first. The workspace is only referenced, so it has to outlive this object.
struct KeyCompiler::Impl {
  vars::Store store;
  expr::Registry registry;
  expr::Context ctx;
  dbf::Workspace& ws;
  explicit Impl(dbf::Workspace& w) : ctx(store, registry, &w, &w.tableFunctions()), ws(w) {}
};

namespace {

// Whether a file of the tree is there, through the file seam; a path that
// cannot be looked at is an error naming it.
bool present(const fs::path& p, const char* op) {
  const int there = core::fio::exists(p.c_str());
  // errno is read right after the failed check, before another call can overwrite it.
  if (there < 0) throw core::IoError(op, p.string(), errno);
  return there > 0;
}

}  // namespace

// The built-in functions are registered before the workspace is given the context, so they are
// there for the first key it compiles.
KeyCompiler::KeyCompiler(dbf::Workspace& ws) : impl_(std::make_unique<Impl>(ws)) {
  expr::registerBuiltins(impl_->registry);
  ws.useExpressions(impl_->ctx);
}

// Clears the workspace's compiler while the context still exists, because impl_ is destroyed only
// after this body has run.
KeyCompiler::~KeyCompiler() { impl_->ws.setCompiler({}); }

dbf::Structure structureOf(std::span<const FieldDef> fields) {
  dbf::Structure s;
  s.reserve(fields.size());
  for (const auto& f : fields) s.push_back({std::string(f.name), f.type, f.len, f.dec});
  return s;
}

fs::path suitePath(const fs::path& root, std::string_view name) { return core::resolvePath(root, name); }

// Directory and name are joined with nothing between them, so a non-empty dir has to end in its
// own separator.
fs::path tableFile(const fs::path& root, const TableDef& t) {
  return suitePath(root, std::string(t.dir) + std::string(t.name) + ".dbf");
}

fs::path catalogueFile(const fs::path& root) { return suitePath(root, "mervo.dbn"); }
fs::path directoryListFile(const fs::path& root) { return suitePath(root, "mervo.dbp"); }

fs::path memFile(const fs::path& root, const MemFileDef& m) {
  return suitePath(root, std::string(m.dir) + std::string(m.name) + std::string(memExtension));
}

std::string indexNames(std::span<const TagDef> tags) {
  return joinTags(tags, [](const TagDef& t) { return std::string(t.name); });
}
std::string indexKeys(std::span<const TagDef> tags) {
  return joinTags(tags, [](const TagDef& t) { return std::string(t.key); });
}

// Turns the text of a definition into a typed value, trying quoted string, then logical, then
// number. Quotes come first, so ".T." inside quotes stays text. Blanks inside the quotes are kept,
// as only the outside is trimmed.
core::Value memDefault(const MemVarDef& def) {
  std::string_view text = def.init;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    return core::Value(text.substr(1, text.size() - 2));
  std::string u = upperTrim(text);
  if (u == ".T." || u == ".Y.") return core::Value(true);
  if (u == ".F." || u == ".N.") return core::Value(false);
  try {
    std::size_t used = 0;
    double parsed = std::stod(std::string(text), &used);
    // The whole text must be consumed: "12abc" parses as 12 with two characters used out of five,
    // and so ends in the error below.
    if (used == text.size()) {
      auto dot = text.find('.');
      // Decimals are counted from the written text, since the parsed double no longer shows
      // trailing zeros: "12.50" has size 5 and its dot at 2, giving 5 - 2 - 1 = 2.
      int dec = dot == std::string_view::npos ? 0 : static_cast<int>(text.size() - dot - 1);
      return core::Value::number(parsed, -1, dec);
    }
  } catch (const std::exception&) {
  }
  // Reached by empty text, by text that is no number and by numbers out of range, since the
  // exceptions of stod are swallowed above.
  throw core::ArgumentError("memory file default", std::string(def.name) + ": \"" + std::string(def.init) + "\"");
}

void createDirectories(const fs::path& root) {
  core::fio::makeDirs(root.string(), "suite tree");
  for (const auto& d : directories()) {
    // An empty path stands for the root itself, which was made before the loop.
    if (d.path.empty()) continue;
    std::string name(d.path);
    if (name.back() == '\\') name.pop_back();
    core::fio::makeDirs(suitePath(root, name).string(), "suite tree");
  }
}

// Opens the table exclusively and adds the tags one at a time. On failure the area is closed
// before the exception goes on, so the caller's workspace is not left holding the table.
void buildTags(const fs::path& file, std::span<const TagDef> tags, dbf::Workspace& ws) {
  if (tags.empty()) return;
  dbf::Area& treeidx = ws.open(file.string(), "TREE_IDX", dbf::Share::Exclusive);
  try {
    for (const auto& t : tags) treeidx.indexOn(std::string(t.name), std::string(t.key), std::string(t.forCond));
  } catch (...) {
    ws.close(treeidx.number());
    throw;
  }
  ws.close(treeidx.number());
}

// Returns true only when the table was made here. An existing file is left as it is, with neither
// its structure compared nor its tags rebuilt.
bool createTable(const fs::path& root, const TableDef& def, dbf::Workspace& ws, const TreeOptions& opts) {
  fs::path file = tableFile(root, def);
  if (present(file, "create table")) return false;
  dbf::Table::create(file.string(), structureOf(def));
  if (opts.buildIndexes) buildTags(file, def.tags, ws);
  return true;
}

// Writes the directory list if its file is missing, then appends a catalogue row for table
// definitions not yet listed. Returns the number of rows appended; existing rows are not updated.
int writeCatalogue(const fs::path& root) {
  const TableDef& cat = catalogueTable();
  const TableDef& dirs = directoryTable();
  fs::path dbn = catalogueFile(root);
  fs::path dbp = directoryListFile(root);
  dbf::Workspace ws;
  ws.setAutoIndex(false);

  if (!present(dbp, "catalogue")) {
    dbf::Table::create(dbp.string(), structureOf(dirs));
    // Starting at 1 means the loop below writes nothing when no directory has a higher number.
    int last = 1;
    for (const auto& d : directories()) last = std::max(last, d.number);
    dbf::Area& a = ws.open(dbp.string(), "MERVODBP", dbf::Share::Exclusive);
    // Record k is directory k + 1.
    for (int n = 2; n <= last; ++n) {
      // A record is appended even for a number that no directory uses, because position carries
      // the number. With directories 2 and 4, record 1 holds 2, record 2 stays blank and record 3
      // holds 4.
      a.appendBlank();
      for (const auto& d : directories())
        if (d.number == n) put(a, "PATH_TEXT", core::Value(d.path));
      a.commit();
    }
    ws.close(a.number());
  }

  bool fresh = !present(dbn, "catalogue");
  if (fresh) dbf::Table::create(dbn.string(), structureOf(cat));
  dbf::Area& a = ws.open(dbn.string(), "MERVODBN", dbf::Share::Exclusive);
  std::vector<std::string> have;
  // The names already present are collected before anything is appended, in the same normal form
  // used for the lookup below.
  for (a.goTop(); !a.eof(); a.skip()) have.push_back(upperTrim(trimmed(a.get("BASE_NAME"))));
  int added = 0;
  for (const auto& def : allTables()) {
    if (std::find(have.begin(), have.end(), upperTrim(def.name)) != have.end()) continue;
    const DirDef* d = findDirectory(def.dir);
    a.appendBlank();
    put(a, "BASE_NAME", core::Value(def.name));
    put(a, "BASE_ALIAS", core::Value(def.alias));
    // A table whose dir matches no directory definition is filed under number 1.
    put(a, "BASE_PATH", core::Value(d ? d->number : 1));
    put(a, "INDEX_NAME", core::Value(indexNames(def.tags)));
    put(a, "INDEX_KEY", core::Value(indexKeys(def.tags)));
    put(a, "DBTFILE", core::Value(def.memo));
    put(a, "PRIORYTET", core::Value(def.priority));
    // The marker goes only into the first row of a catalogue created in this call, so a later run
    // that adds rows does not write it again.
    if (fresh && added == 0) put(a, "uwagi", core::Value(catalogueMarker));
    a.commit();
    ++added;
  }
  ws.close(a.number());
  return added;
}

// Replaces the tag names and keys in the first row whose name matches, ignoring case and outer
// blanks. Both strings are expected in the '|' form, with entries in the same order.
void setCatalogueTags(const fs::path& root, std::string_view table, const std::string& names,
                      const std::string& keys) {
  dbf::Workspace ws;
  ws.setAutoIndex(false);
  dbf::Area& mervodbn = ws.open(catalogueFile(root).string(), "MERVODBN", dbf::Share::Exclusive);
  const std::string want = upperTrim(table);
  bool done = false;
  for (mervodbn.goTop(); !mervodbn.eof() && !done; mervodbn.skip()) {
    if (upperTrim(trimmed(mervodbn.get("BASE_NAME"))) != want) continue;
    put(mervodbn, "INDEX_NAME", core::Value(names));
    put(mervodbn, "INDEX_KEY", core::Value(keys));
    mervodbn.commit();
    done = true;
  }
  ws.close(mervodbn.number());
  // Thrown only after the area has been closed, so a missing row leaves nothing open.
  if (!done) throw core::ArgumentError("catalogue", "no row for " + std::string(table));
}

// Adds only variables that a file lacks, matched by name without regard to case, so values already
// stored there are not replaced by defaults. Returns how many were added over the files.
int writeMemFiles(const fs::path& root) {
  int added = 0;
  for (const auto& memDef : zuntaMemFiles()) {
    fs::path file = memFile(root, memDef);
    std::vector<vars::MemVar> have;
    if (present(file, "memory file")) have = vars::readMemFile(file);
    std::vector<vars::MemVar> missing;
    for (const auto& v : memDef.vars) {
      bool found = std::any_of(have.begin(), have.end(),
                               [&](const vars::MemVar& h) { return upperTrim(h.name) == upperTrim(v.name); });
      if (!found) missing.push_back({upperTrim(v.name), memDefault(v)});
    }
    // A file that already has its variables is not written at all.
    if (missing.empty()) continue;
    vars::updateMemFile(file, missing);
    added += static_cast<int>(missing.size());
  }
  return added;
}

// Fills BAZY_KD only when it has no records and returns the number of rows written, 0 or 4. The
// table must already exist, so this runs after table creation.
int writeInstallationRows(const fs::path& root, dbf::Workspace& ws) {
  struct Category {
    int code;
    const char* baza;
    const char* opis;
  };
  // Single-valued dictionary items in MAIN, other single-valued items in
  // MAIN_2, payroll input and archive items.
  static constexpr Category kFixed[] = {
      {1, "MAIN", "Dane pojedyncze sl`ownikowe"},
      {2, "MAIN_2", "Dane pojedyncze"},
      {3, "DANE_WE", "Dane wejs`ciowe pl`acowe"},
      {4, "ARCHIW", "Dane archiwalne pl`acowe"},
  };
  dbf::Area& bazykd = ws.open(tableFile(root, *findTable("BAZY_KD")).string(), "BAZY_KD", dbf::Share::Exclusive);
  if (bazykd.recCount() != 0) {
    ws.close(bazykd.number());
    return 0;
  }
  for (const auto& fixed : kFixed) {
    bazykd.appendBlank();
    put(bazykd, "kod_b", core::Value(fixed.code));
    put(bazykd, "baza", core::Value(fixed.baza));
    put(bazykd, "opis", core::Value(fixed.opis));
    put(bazykd, "wiele", core::Value(false));
    put(bazykd, "usuwalna", core::Value(false));
    // Taken from the table's own definition, the same source as PRIORYTET in the catalogue, so the
    // two agree.
    put(bazykd, "priorytet", core::Value(findTable(fixed.baza)->priority));
    bazykd.commit();
  }
  ws.close(bazykd.number());
  return static_cast<int>(std::size(kFixed));
}

// The order matters: tables need their directories, and the category rows need their table. The
// report separates what was created from what was kept.
TreeReport createSuiteTree(const fs::path& root, dbf::Workspace& ws, const TreeOptions& opts) {
  TreeReport r;
  createDirectories(root);
  for (const auto& t : allTables()) {
    if (createTable(root, t, ws, opts)) r.tablesCreated.emplace_back(t.name);
    else ++r.tablesKept;
  }
  r.catalogueRowsAdded = writeCatalogue(root);
  r.memVarsAdded = writeMemFiles(root);
  r.installationRows = writeInstallationRows(root, ws);
  return r;
}

// Adds a three-character link column to MAIN and brings index and catalogue into line with it:
// "bank" becomes column SL_BANK with a tag of the same name. If the column is already there, the
// call returns without changing anything.
void addMainLinkColumn(const fs::path& root, std::string_view skrot, dbf::Workspace& ws, const TreeOptions& opts) {
  const TableDef* main = findTable("MAIN");
  fs::path file = tableFile(root, *main);
  const std::string column = "SL_" + upperTrim(skrot);
  // The prefix takes three of the ten characters, leaving seven for the abbreviation.
  if (column.size() > 10) throw core::ArgumentError("dictionary link", column + ": name longer than 10");
  dbf::Structure layout;
  {
    // The handle lives only in this block, so the table is released before the tags are built
    // through a second exclusive open.
    auto t = dbf::Table::open(file.string(), dbf::Share::Exclusive);
    if (t->fieldIndex(column) >= 0) return;
    layout = t->structure();
    layout.push_back({column, 'C', 3, 0});
    dbf::rebuildTable(*t, layout);
  }
  // The tags of MAIN: its own, then one per link column.
  std::vector<std::string> names, keys;
  for (const auto& t : main->tags) {
    names.emplace_back(t.name);
    keys.emplace_back(t.key);
  }
  // The layout already includes the new column, so this one pass picks up older link columns and
  // the new one alike.
  for (const auto& f : layout)
    if (upperTrim(f.name).starts_with("SL_")) {
      names.push_back(upperTrim(f.name));
      keys.push_back(upperTrim(f.name));
    }
  std::vector<TagDef> tags;
  for (std::size_t i = 0; i < names.size(); ++i) tags.push_back({names[i], keys[i], ""});
  // The old production index lacks the new tag: built anew, or left to the
  // next open that finds it missing.
  core::fio::unlink(core::resolvePath(root, std::string(main->dir) + "MAIN.cdx").c_str());
  if (opts.buildIndexes) buildTags(file, tags, ws);
  // The catalogue gets the full tag list even when index building is switched off, so it describes
  // the tags the table is meant to have.
  setCatalogueTags(root, "MAIN", indexNames(tags), indexKeys(tags));
}

// Loads the settings file and sets four entries in it before saving, so other entries that were
// loaded are carried along. The parent directory is made first, so that the save has somewhere to
// write.
void writeWorkstationSettings(const fs::path& file, const suite::WorkstationSettings& settings) {
  core::fio::makeDirs(file.parent_path().string(), "workstation settings");
  suite::IniFile ini = suite::IniFile::load(file);
  ini.set("Default", "QVR", std::to_string(settings.QVR));
  ini.set("Default", "QVR_LPT", std::to_string(settings.QVR_LPT));
  ini.set("Default", "QOXOPERATOR", settings.QOXOPERATOR);
  ini.set("Default", "QVR_EXE", settings.QVR_EXE);
  ini.save(file);
}

}  // namespace upgrade
