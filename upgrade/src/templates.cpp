/*
 * Writes an empty .STM table into a folder for each listed structure that has a table definition,
 * and reports the names written and those without one.
 */
#include "upgrade/templates.hpp"

#include <system_error>

#include "core/file_io.hpp"
#include "core/paths.hpp"
#include "dbf/table.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"

namespace upgrade {
namespace fs = std::filesystem;

fs::path templateFile(const fs::path& dir, std::string_view name) {
  return core::resolvePath(dir, std::string(name) + ".STM");
}

TemplatesReport writeTemplates(const fs::path& dir) {
  TemplatesReport r;
  core::fio::makeDirs(dir.string(), "structure templates");
  for (const auto& tpl : structureTemplates()) {
    const TableDef* t = findTable(tpl.name);
    if (!t) {
      r.unknown.emplace_back(tpl.name);
      continue;
    }
    fs::path file = templateFile(dir, tpl.name);
    // The old table and its memo file go first, so the new table does not meet a leftover memo.
    core::fio::unlink(file.c_str());
    core::fio::unlink(dbf::memoPathFor(file.string()).c_str());
    dbf::Table::create(file.string(), structureOf(*t));
    r.written.emplace_back(tpl.name);
  }
  return r;
}

}  // namespace upgrade
