// A field of the current record read as a text.
#pragma once

#include <string>
#include <string_view>

#include "dbf/workspace.hpp"

namespace suite {

// The field's text; empty when the table has no such field or it is no text.
inline std::string fieldText(const dbf::Area& a, std::string_view field) {
  return a.fieldPos(field) > 0 ? a.text(field) : std::string();
}

}  // namespace suite
