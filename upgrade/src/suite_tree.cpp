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

std::string upperTrim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string trimmed(const core::Value& v) {
  if (!v.isString()) return {};
  std::string_view s = v.str();
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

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
  if (there < 0) throw core::IoError(op, p.string(), errno);
  return there > 0;
}

}  // namespace

KeyCompiler::KeyCompiler(dbf::Workspace& ws) : impl_(std::make_unique<Impl>(ws)) {
  expr::registerBuiltins(impl_->registry);
  ws.useExpressions(impl_->ctx);
}

KeyCompiler::~KeyCompiler() { impl_->ws.setCompiler({}); }

dbf::Structure structureOf(std::span<const FieldDef> fields) {
  dbf::Structure s;
  s.reserve(fields.size());
  for (const auto& f : fields) s.push_back({std::string(f.name), f.type, f.len, f.dec});
  return s;
}

fs::path suitePath(const fs::path& root, std::string_view name) { return core::resolvePath(root, name); }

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

core::Value memDefault(const MemVarDef& v) {
  std::string_view s = v.init;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return core::Value(s.substr(1, s.size() - 2));
  std::string u = upperTrim(s);
  if (u == ".T." || u == ".Y.") return core::Value(true);
  if (u == ".F." || u == ".N.") return core::Value(false);
  try {
    std::size_t used = 0;
    double d = std::stod(std::string(s), &used);
    if (used == s.size()) {
      auto dot = s.find('.');
      int dec = dot == std::string_view::npos ? 0 : static_cast<int>(s.size() - dot - 1);
      return core::Value::number(d, -1, dec);
    }
  } catch (const std::exception&) {
  }
  throw core::ArgumentError("memory file default", std::string(v.name) + ": \"" + std::string(v.init) + "\"");
}

void createDirectories(const fs::path& root) {
  core::fio::makeDirs(root.string(), "suite tree");
  for (const auto& d : directories()) {
    if (d.path.empty()) continue;
    std::string name(d.path);
    if (name.back() == '\\') name.pop_back();
    core::fio::makeDirs(suitePath(root, name).string(), "suite tree");
  }
}

void buildTags(const fs::path& file, std::span<const TagDef> tags, dbf::Workspace& ws) {
  if (tags.empty()) return;
  dbf::Area& a = ws.open(file.string(), "TREE_IDX", dbf::Share::Exclusive);
  try {
    for (const auto& t : tags) a.indexOn(std::string(t.name), std::string(t.key), std::string(t.forCond));
  } catch (...) {
    ws.close(a.number());
    throw;
  }
  ws.close(a.number());
}

bool createTable(const fs::path& root, const TableDef& t, dbf::Workspace& ws, const TreeOptions& opts) {
  fs::path file = tableFile(root, t);
  if (present(file, "create table")) return false;
  dbf::Table::create(file.string(), structureOf(t));
  if (opts.buildIndexes) buildTags(file, t.tags, ws);
  return true;
}

int writeCatalogue(const fs::path& root) {
  const TableDef& cat = catalogueTable();
  const TableDef& dirs = directoryTable();
  fs::path dbn = catalogueFile(root);
  fs::path dbp = directoryListFile(root);
  dbf::Workspace ws;
  ws.setAutoIndex(false);

  if (!present(dbp, "catalogue")) {
    dbf::Table::create(dbp.string(), structureOf(dirs));
    int last = 1;
    for (const auto& d : directories()) last = std::max(last, d.number);
    dbf::Area& a = ws.open(dbp.string(), "MERVODBP", dbf::Share::Exclusive);
    // Record k is directory k + 1.
    for (int n = 2; n <= last; ++n) {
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
  for (a.goTop(); !a.eof(); a.skip()) have.push_back(upperTrim(trimmed(a.get("BASE_NAME"))));
  int added = 0;
  for (const auto& t : allTables()) {
    if (std::find(have.begin(), have.end(), upperTrim(t.name)) != have.end()) continue;
    const DirDef* d = findDirectory(t.dir);
    a.appendBlank();
    put(a, "BASE_NAME", core::Value(t.name));
    put(a, "BASE_ALIAS", core::Value(t.alias));
    put(a, "BASE_PATH", core::Value(d ? d->number : 1));
    put(a, "INDEX_NAME", core::Value(indexNames(t.tags)));
    put(a, "INDEX_KEY", core::Value(indexKeys(t.tags)));
    put(a, "DBTFILE", core::Value(t.memo));
    put(a, "PRIORYTET", core::Value(t.priority));
    if (fresh && added == 0) put(a, "uwagi", core::Value(catalogueMarker));
    a.commit();
    ++added;
  }
  ws.close(a.number());
  return added;
}

void setCatalogueTags(const fs::path& root, std::string_view table, const std::string& names,
                      const std::string& keys) {
  dbf::Workspace ws;
  ws.setAutoIndex(false);
  dbf::Area& a = ws.open(catalogueFile(root).string(), "MERVODBN", dbf::Share::Exclusive);
  const std::string want = upperTrim(table);
  bool done = false;
  for (a.goTop(); !a.eof() && !done; a.skip()) {
    if (upperTrim(trimmed(a.get("BASE_NAME"))) != want) continue;
    put(a, "INDEX_NAME", core::Value(names));
    put(a, "INDEX_KEY", core::Value(keys));
    a.commit();
    done = true;
  }
  ws.close(a.number());
  if (!done) throw core::ArgumentError("catalogue", "no row for " + std::string(table));
}

int writeMemFiles(const fs::path& root) {
  int added = 0;
  for (const auto& m : zuntaMemFiles()) {
    fs::path file = memFile(root, m);
    std::vector<vars::MemVar> have;
    if (present(file, "memory file")) have = vars::readMemFile(file);
    std::vector<vars::MemVar> missing;
    for (const auto& v : m.vars) {
      bool found = std::any_of(have.begin(), have.end(),
                               [&](const vars::MemVar& h) { return upperTrim(h.name) == upperTrim(v.name); });
      if (!found) missing.push_back({upperTrim(v.name), memDefault(v)});
    }
    if (missing.empty()) continue;
    vars::updateMemFile(file, missing);
    added += static_cast<int>(missing.size());
  }
  return added;
}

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
  dbf::Area& a = ws.open(tableFile(root, *findTable("BAZY_KD")).string(), "BAZY_KD", dbf::Share::Exclusive);
  if (a.recCount() != 0) {
    ws.close(a.number());
    return 0;
  }
  for (const auto& c : kFixed) {
    a.appendBlank();
    put(a, "kod_b", core::Value(c.code));
    put(a, "baza", core::Value(c.baza));
    put(a, "opis", core::Value(c.opis));
    put(a, "wiele", core::Value(false));
    put(a, "usuwalna", core::Value(false));
    put(a, "priorytet", core::Value(findTable(c.baza)->priority));
    a.commit();
  }
  ws.close(a.number());
  return static_cast<int>(std::size(kFixed));
}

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

void addMainLinkColumn(const fs::path& root, std::string_view skrot, dbf::Workspace& ws, const TreeOptions& opts) {
  const TableDef* main = findTable("MAIN");
  fs::path file = tableFile(root, *main);
  const std::string column = "SL_" + upperTrim(skrot);
  if (column.size() > 10) throw core::ArgumentError("dictionary link", column + ": name longer than 10");
  dbf::Structure s;
  {
    auto t = dbf::Table::open(file.string(), dbf::Share::Exclusive);
    if (t->fieldIndex(column) >= 0) return;
    s = t->structure();
    s.push_back({column, 'C', 3, 0});
    dbf::rebuildTable(*t, s);
  }
  // The tags of MAIN: its own, then one per link column.
  std::vector<std::string> names, keys;
  for (const auto& t : main->tags) {
    names.emplace_back(t.name);
    keys.emplace_back(t.key);
  }
  for (const auto& f : s)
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
  setCatalogueTags(root, "MAIN", indexNames(tags), indexKeys(tags));
}

void writeWorkstationSettings(const fs::path& file, const suite::WorkstationSettings& s) {
  core::fio::makeDirs(file.parent_path().string(), "workstation settings");
  suite::IniFile ini = suite::IniFile::load(file);
  ini.set("Default", "QVR", std::to_string(s.QVR));
  ini.set("Default", "QVR_LPT", std::to_string(s.QVR_LPT));
  ini.set("Default", "QOXOPERATOR", s.QOXOPERATOR);
  ini.set("Default", "QVR_EXE", s.QVR_EXE);
  ini.save(file);
}

}  // namespace upgrade
