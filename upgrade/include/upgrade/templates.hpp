// Structure templates: an empty table file <name>.STM (with its .DBT when the
// structure has memo fields) in the target structure of the table, one per
// entry of structureTemplates() whose structure is known here.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace upgrade {

struct TemplatesReport {
  std::vector<std::string> written;  // template names, in list order
  std::vector<std::string> unknown;  // listed templates without a structure here
};

// Writes the templates into dir (created when missing), replacing any there.
TemplatesReport writeTemplates(const std::filesystem::path& dir);

// The template file of a table in dir, found without regard to case.
std::filesystem::path templateFile(const std::filesystem::path& dir, std::string_view name);

}  // namespace upgrade
