// Small table descriptions for the upgrade tests: a structure and rows of
// values by field name, written as real DBF files.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "dbf/table.hpp"
#include "dbf/workspace.hpp"
#include "tree_testutil.hpp"

namespace upgradetest {

using Row = std::vector<std::pair<std::string, core::Value>>;

inline void makeTable(const std::filesystem::path& file, const dbf::Structure& s, const std::vector<Row>& rows,
                      const std::vector<bool>& deleted = {}) {
  std::filesystem::create_directories(file.parent_path());
  dbf::Table::create(file.string(), s);
  dbf::Workspace ws;
  ws.setAutoIndex(false);
  dbf::Area& a = ws.open(file.string(), "T", dbf::Share::Exclusive);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    a.appendBlank();
    for (const auto& [n, v] : rows[i]) a.put(n, v);
    if (i < deleted.size() && deleted[i]) a.deleteRecord();
    a.commit();
  }
  ws.closeAll();
}

// Every record (deleted ones too) as field name = value text, for comparisons.
inline std::vector<std::string> dump(const std::filesystem::path& file) {
  auto t = dbf::Table::open(file.string(), dbf::Share::Exclusive);
  std::vector<std::string> out;
  std::vector<char> rec(t->recordLength());
  for (std::uint32_t r = 1; r <= t->recordCount(); ++r) {
    t->readRecord(r, rec.data());
    std::string line(1, rec[0]);
    for (const auto& f : t->fields())
      line += f.name + "=" + std::string(rec.data() + f.offset, static_cast<std::size_t>(f.len)) + ";";
    out.push_back(line);
  }
  return out;
}

inline dbf::Structure structureOfFile(const std::filesystem::path& file) {
  return dbf::Table::open(file.string(), dbf::Share::Exclusive)->structure();
}

inline std::vector<std::string> names(const dbf::Structure& s) {
  std::vector<std::string> out;
  for (const auto& f : s) out.push_back(f.name);
  return out;
}

}  // namespace upgradetest
