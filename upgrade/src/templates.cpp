#include "upgrade/templates.hpp"

#include <system_error>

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
  fs::create_directories(dir);
  for (const auto& tpl : structureTemplates()) {
    const TableDef* t = findTable(tpl.name);
    if (!t) {
      r.unknown.emplace_back(tpl.name);
      continue;
    }
    fs::path file = templateFile(dir, tpl.name);
    std::error_code ec;
    fs::remove(file, ec);
    fs::remove(dbf::memoPathFor(file.string()), ec);
    dbf::Table::create(file.string(), structureOf(*t));
    r.written.emplace_back(tpl.name);
  }
  return r;
}

}  // namespace upgrade
