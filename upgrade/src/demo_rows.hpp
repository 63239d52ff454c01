// A demo row: a blank record, its fields, committed.
#pragma once

#include <initializer_list>

#include "core/value.hpp"
#include "dbf/workspace.hpp"

namespace upgrade::demo {

struct Field {
  const char* name;
  core::Value value;  // NIL leaves the field blank
};

inline void appendRow(dbf::Area& a, std::initializer_list<Field> fields) {
  a.appendBlank();
  for (const Field& f : fields)
    if (!f.value.isNil()) a.put(f.name, f.value);
  a.commit();
}

}  // namespace upgrade::demo
