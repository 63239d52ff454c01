// The field side of expressions. The table engine implements it; the
// expression compiler resolves names through it.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/value.hpp"

namespace expr {

class FieldProvider {
public:
  virtual ~FieldProvider() = default;

  // Work area number (1-based) of an alias, without regard to case; 0 if none.
  virtual int areaOf(std::string_view alias) const = 0;
  // The selected work area; 0 when none is in use.
  virtual int selectedArea() const = 0;
  // Field position (1-based) of a name in an area, without regard to case; 0 if none.
  virtual int fieldPos(int area, std::string_view name) const = 0;
  // Reads a field of the area's current record into out (reusing out's storage).
  virtual void getField(int area, int pos, core::Value& out) const = 0;
  // Writes a field of the area's current record (the caller holds the lock).
  virtual void putField(int area, int pos, const core::Value& v) = 0;
  // Changes whenever areas are opened, closed or re-aliased, so that cached
  // (area, position) resolutions can be checked cheaply.
  virtual std::uint64_t layoutVersion() const = 0;
};

}  // namespace expr
