// The day detail panel: a framed two-line pane at the bottom of the register's
// screens showing, for the employee where MAIN stands and one day, the date,
// the week number, the day's total, the kind of the day's first entry and
// its remarks. Drawn in colour set 38; the caller's colour set is kept.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/value.hpp"
#include "context/app.hpp"

namespace worktime {

class DayPanel {
public:
  // SZABLON_CP: the labels at row r, column c; without a day also the chosen
  // day of data_p and its week number.
  void labels(context::App& app, int r, int c, bool withDay = true);
  // DANE_O_CP: the values from the register's current record (positioned by
  // the caller on the day's first entry, or off the employee's entries). The
  // entry part is redrawn when the kind is not blank, or the kind shown last
  // was not blank, or `update`. dt: the day for the date and week fields;
  // with dt and !presence the first absence entry of the day is the one
  // shown, else the first entry. The register's record is kept.
  void values(context::App& app, int r, int c, bool update = false, std::optional<core::Date> dt = {},
              bool presence = false);
  // The kind shown last (blank when none).
  const std::string& lastKind() const { return last_; }

private:
  std::string last_ = "   ";
};

// SZABLON_CP and DANE_O_CP as public functions over one panel.
void registerPanelFunctions(context::App& app, std::shared_ptr<DayPanel> panel);

}  // namespace worktime
