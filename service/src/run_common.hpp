// Pieces shared by the subsystem's runs: scope guards of the selected area
// and a table's place, the walk over a range of employees, field types.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/value.hpp"
#include "dbf/workspace.hpp"
#include "shell/app.hpp"

namespace service::detail {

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

// Type letter of a column of the table ('N' for F too); 0 when it has none.
char columnType(dbf::Area& a, std::string_view name);
// Decimals of a column (0 when it has none).
int columnDecimals(dbf::Area& a, std::string_view name);

// Runs `each` for the employees of a range kind 1-4 (ZAKRES's tab and
// indeks); kind 4 through GEN_MERVO with `title`. `each` returns false to
// stop the run. Returns the number of employees visited.
long runRange(shell::App& app, int kind, const core::Value& tab, const core::Value& indeks,
              const std::function<bool()>& each, std::string_view title);

// The employee number MAIN stands on ("" at its end).
std::string mainNumber(shell::App& app);

// The summary box of a run (type-ahead emptied first).
void summary(shell::App& app, const std::vector<std::string>& lines);

}  // namespace service::detail
