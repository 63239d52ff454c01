// Every production index of a suite against its table: each tag holds one
// entry for each record its condition takes, each record is found under its
// own key, and opening the table leaves the index file as it was (an index
// the engine finds behind its table is rebuilt silently at open, which would
// hide the fault). The workspace needs an expression compiler.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dbf/workspace.hpp"

namespace upgradetest {

inline std::string lowerExtension(const std::filesystem::path& p) {
  std::string e = p.extension().string();
  for (char& ch : e) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return e;
}

// The index file beside a table ("" when there is none).
inline std::filesystem::path indexOf(const std::filesystem::path& table) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(table.parent_path(), ec))
    if (e.path().stem() == table.stem() && lowerExtension(e.path()) == ".cdx") return e.path();
  return {};
}

// The tables below root that have a production index.
inline std::vector<std::filesystem::path> indexedTables(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file() && lowerExtension(e.path()) == ".dbf" && !indexOf(e.path()).empty())
      out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

inline std::string fileBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// What is wrong with the index of one table, one line a fault.
inline std::vector<std::string> indexFaults(const std::filesystem::path& table, dbf::Workspace& ws) {
  std::vector<std::string> out;
  const std::filesystem::path cdx = indexOf(table);
  const std::string before = fileBytes(cdx);
  const bool was = ws.autoIndex();
  ws.setAutoIndex(true);
  dbf::Area& a = ws.open(table.string(), "_CHECK", dbf::Share::Exclusive);
  const std::uint32_t records = a.recCount();
  for (int n = 1; n <= a.orderCount(); ++n) {
    a.setOrder(n);
    const std::string tag = table.filename().string() + " " + a.orderName(n);
    const std::string forText = a.orderFor(n);
    const dbf::Expr cond = forText.empty() ? dbf::Expr{} : ws.compile(forText, true);
    std::uint64_t taken = 0;
    for (std::uint32_t r = 1; r <= records; ++r) {
      a.goTo(r);
      if (cond) {
        const core::Value v = cond.fn();
        if (!v.isLogical() || !v.logical()) continue;
      }
      ++taken;
      const core::Value key = a.keyValue();
      std::vector<std::uint32_t> at;
      a.recordsBetween(key, key, at);
      if (std::find(at.begin(), at.end(), r) == at.end()) out.push_back(tag + ": record " + std::to_string(r) + " not found by its key");
    }
    a.clearScope();
    const std::uint64_t keys = a.keyCount();
    if (keys != taken)
      out.push_back(tag + ": " + std::to_string(keys) + " keys for " + std::to_string(taken) + " records");
  }
  ws.close(a.number());
  ws.setAutoIndex(was);
  if (fileBytes(cdx) != before) out.push_back(cdx.filename().string() + ": rebuilt when its table was opened");
  return out;
}

// The faults of every index below root.
inline std::vector<std::string> suiteIndexFaults(const std::filesystem::path& root, dbf::Workspace& ws) {
  std::vector<std::string> out;
  for (const auto& t : indexedTables(root))
    for (auto& f : indexFaults(t, ws)) out.push_back(std::filesystem::relative(t, root).string() + ": " + f);
  return out;
}

}  // namespace upgradetest
