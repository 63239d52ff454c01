// What the cards built on the report engine hand it alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/value.hpp"

namespace cards::detail {

// A block of no arguments around a C++ reader.
inline core::Value block(std::function<core::Value()> f) {
  return core::Value(core::makeBlock([f = std::move(f)](std::span<core::Value>) { return f(); }));
}

// The first eleven arguments of GENERUJ (the number 8, the catalogue, the
// title, the sort orders and the list columns) in a list of n positions.
inline std::vector<core::Value> engineCall(std::size_t n, const core::Value& wartosci, const core::Value& typy,
                                           const core::Value& naglowki, const std::string& title, core::Value orders,
                                           core::Value orderNames, core::Value listBlocks, core::Value listHeadings) {
  std::vector<core::Value> a(n);
  a[0] = core::Value(8);
  a[2] = wartosci;
  a[3] = typy;
  a[4] = naglowki;
  a[6] = core::Value(title);
  a[7] = std::move(orders);
  a[8] = std::move(orderNames);
  a[9] = std::move(listBlocks);
  a[10] = std::move(listHeadings);
  return a;
}

}  // namespace cards::detail
