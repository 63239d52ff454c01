// Rows of a test's tables: a blank record, the fields given, written.
//   zntest::Row(area).set("kod", "A01").set("l_godz", 480).append();
//   zntest::appendRow(area, {{"kod", "A01"}, {"l_godz", 480}});
//   ASSERT_TRUE(zntest::updateRow(area, {{"l_godz", 0}}));
// A NIL value leaves a new record's field blank. In a shared table the new
// record stays locked unless appendAndUnlock() is used. Link zn_dbf.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "dbf/workspace.hpp"

namespace zntest {

struct FieldValue {
  std::string_view name;
  core::Value value;
};

// Appends one record to a; its record number.
inline std::uint32_t appendRow(dbf::Area& a, std::initializer_list<FieldValue> fields) {
  a.appendBlank();
  for (const FieldValue& f : fields)
    if (!f.value.isNil()) a.put(f.name, f.value);
  a.commit();
  return a.recno();
}

// Writes the fields into the current record of a, under its lock (false
// when the lock is refused; nothing is written then).
[[nodiscard]] inline bool updateRow(dbf::Area& a, std::initializer_list<FieldValue> fields) {
  const std::uint32_t r = a.recno();
  if (!a.lock(r, true)) return false;
  for (const FieldValue& f : fields) a.put(f.name, f.value);
  a.commit();
  a.unlock(r);
  return true;
}

class Row {
public:
  explicit Row(dbf::Area& a) : a_(a) {}
  Row& set(std::string_view field, const core::Value& value) {
    fields_.emplace_back(std::string(field), value);
    return *this;
  }
  // Writes the record; its record number.
  std::uint32_t append() {
    a_.appendBlank();
    for (const auto& [name, value] : fields_)
      if (!value.isNil()) a_.put(name, value);
    a_.commit();
    return a_.recno();
  }
  std::uint32_t appendAndUnlock() {
    const std::uint32_t r = append();
    a_.unlock(r);
    return r;
  }

private:
  dbf::Area& a_;
  std::vector<std::pair<std::string, core::Value>> fields_;
};

}  // namespace zntest
