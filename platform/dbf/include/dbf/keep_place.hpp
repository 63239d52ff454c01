// Scope guard of a place in the work areas: the selected area and the order
// and record (or end of file) of chosen areas, returned to on every way out of
// the scope. An area closed meanwhile is skipped. Left by an exception, the
// guard first gives up each kept area's change not written (a write that
// failed is never made by the move back).
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "dbf/workspace.hpp"

namespace dbf {

class KeepPlace {
public:
  // Keeps the selected area.
  explicit KeepPlace(Workspace& ws) : ws_(ws), selected_(ws.selected()) {}
  // Keeps the selected area and the place of a.
  KeepPlace(Workspace& ws, Area& a) : KeepPlace(ws) { keep(a); }
  // Keeps the place of a only; the selection is left as it will be.
  explicit KeepPlace(Area& a) : ws_(a.workspace()) { keep(a); }
  ~KeepPlace() {
    if (released_) return;
    const bool unwinding = std::uncaught_exceptions() > unwinding_;
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      Area* a = ws_.area(it->area);
      if (!a || &a->table() != it->table) continue;
      if (unwinding) a->discard();
      try {
        a->setOrder(it->order);
        if (it->eof) {
          a->goBottom();
          a->skip();
        } else {
          a->goTo(it->recno);
        }
      } catch (...) {
        // a place that cannot be read back again is left where it is
      }
    }
    if (selected_) ws_.setSelected(*selected_);
  }
  KeepPlace(const KeepPlace&) = delete;
  KeepPlace& operator=(const KeepPlace&) = delete;

  // Also keeps the order and record of a (its first call counts).
  void keep(Area& a) {
    for (const auto& s : saved_)
      if (s.area == a.number()) return;
    saved_.push_back({a.number(), &a.table(), a.order(), a.recno(), a.eof()});
  }
  // Nothing is returned to.
  void release() { released_ = true; }

private:
  struct Saved {
    int area;
    const Table* table;
    int order;
    std::uint32_t recno;
    bool eof;
  };
  Workspace& ws_;
  std::optional<int> selected_;
  std::vector<Saved> saved_;
  bool released_ = false;
  int unwinding_ = std::uncaught_exceptions();
};

}  // namespace dbf
