// Scope guards of the editor's work areas: the selected area, and a
// table's order and record, put back at the end of a scope.
#pragma once

#include <cstdint>

#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"

namespace hrdata {

// the selected area, and a table's order and record, kept by the engine's guard
using KeepArea = dbf::KeepPlace;
using KeepPlace = dbf::KeepPlace;

}  // namespace hrdata
