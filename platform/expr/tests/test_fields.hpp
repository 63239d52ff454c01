// In-memory work areas for the expression tests.
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "expr/fields.hpp"
#include "expr/table_functions.hpp"

namespace expr::test {

inline bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

struct Area {
  std::string alias;
  std::vector<std::string> fields;
  std::vector<std::vector<core::Value>> records;
  std::size_t rec = 0;  // 0-based current record
};

class MemTables : public FieldProvider, public TableFunctions {
public:
  std::vector<Area> areas;
  int selected = 0;
  std::uint64_t version = 1;

  int open(Area a) {
    areas.push_back(std::move(a));
    ++version;
    return static_cast<int>(areas.size());
  }
  Area& cur() {
    if (selected <= 0) throw core::Error(core::ErrorKind::Other, "test", "no area");
    return areas[static_cast<std::size_t>(selected) - 1];
  }

  int areaOf(std::string_view alias) const override {
    for (std::size_t i = 0; i < areas.size(); ++i)
      if (sameName(areas[i].alias, alias)) return static_cast<int>(i + 1);
    return 0;
  }
  int selectedArea() const override { return selected; }
  int fieldPos(int area, std::string_view name) const override {
    if (area <= 0 || area > static_cast<int>(areas.size())) return 0;
    const auto& f = areas[static_cast<std::size_t>(area) - 1].fields;
    for (std::size_t i = 0; i < f.size(); ++i)
      if (sameName(f[i], name)) return static_cast<int>(i + 1);
    return 0;
  }
  void getField(int area, int pos, core::Value& out) const override {
    const Area& a = areas[static_cast<std::size_t>(area) - 1];
    const core::Value& v = a.records[a.rec][static_cast<std::size_t>(pos) - 1];
    if (v.isString()) out.setString(v.str());
    else out = v;
  }
  void putField(int area, int pos, const core::Value& v) override {
    Area& a = areas[static_cast<std::size_t>(area) - 1];
    a.records[a.rec][static_cast<std::size_t>(pos) - 1] = v;
  }
  std::uint64_t layoutVersion() const override { return version; }

  bool deleted() override { return false; }
  long recno() override { return static_cast<long>(cur().rec) + 1; }
  bool eof() override { return cur().rec >= cur().records.size(); }
  bool bof() override { return false; }
  bool found() override { return true; }
  int select() override { return selected; }
  int select(std::string_view alias) override { return areaOf(alias); }
  std::string alias(int area) override {
    int a = area == 0 ? selected : area;
    return a > 0 && a <= static_cast<int>(areas.size()) ? areas[static_cast<std::size_t>(a) - 1].alias : "";
  }
  void fieldGet(int pos, core::Value& out) override { getField(selected, pos, out); }
  int fieldPos(std::string_view name) override { return fieldPos(selected, name); }
  int fcount() override { return static_cast<int>(cur().fields.size()); }
  std::string fieldName(int pos) override {
    return pos >= 1 && pos <= fcount() ? cur().fields[static_cast<std::size_t>(pos) - 1] : "";
  }
  long recCount() override { return static_cast<long>(cur().records.size()); }
};

}  // namespace expr::test
