// Scope guards of the editor's work areas: the selected area, and a
// table's order and record, put back at the end of a scope.
#pragma once

#include <cstdint>

#include "dbf/workspace.hpp"

namespace hrdata {

class KeepArea {
public:
  explicit KeepArea(dbf::Workspace& ws) : ws_(ws), sel_(ws.selected()) {}
  ~KeepArea() { ws_.setSelected(sel_); }
  KeepArea(const KeepArea&) = delete;
  KeepArea& operator=(const KeepArea&) = delete;

private:
  dbf::Workspace& ws_;
  int sel_;
};

class KeepPlace {
public:
  explicit KeepPlace(dbf::Area& a) : a_(a), order_(a.order()), recno_(a.eof() ? 0 : a.recno()) {}
  ~KeepPlace() {
    a_.setOrder(order_);
    if (recno_) a_.goTo(recno_);
    else {
      a_.goBottom();
      if (!a_.eof()) a_.skip();
    }
  }
  KeepPlace(const KeepPlace&) = delete;
  KeepPlace& operator=(const KeepPlace&) = delete;

private:
  dbf::Area& a_;
  int order_;
  std::uint32_t recno_;
};

}  // namespace hrdata
