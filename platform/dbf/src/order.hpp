// An open order of a work area: one tag of an index file with its compiled
// key and FOR expressions.
#pragma once

#include <cstdint>

namespace dbf {

class Area;

class Order {
public:
  // Walks in key order within the scope, loading visible records into the area.
  bool first(Area& a);
  bool last(Area& a);
  bool step(Area& a, int dir);
  // Puts the cursor on the area's current record.
  void sync(Area& a);
};

}  // namespace dbf
