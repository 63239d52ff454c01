// The employee's status in MAIN and its dismissal date: the only writes of
// MAIN's status and data_zwol. Each change is entered in the action log
// RAPORT (302 the new status; 332 a dismissal date that changed).
#pragma once

#include <string>
#include <vector>

#include "core/value.hpp"
#include "context/app.hpp"

namespace hrdata {

struct StatusName {
  int code = 0;
  std::string name;  // stored form, trimmed
};

// The statuses of table STATUS, sorted by the collation key of the name.
std::vector<StatusName> statusList(context::App& app);
// Name of a status; "" when unknown.
std::string statusName(const std::vector<StatusName>& list, int code);

enum class StatusResult { Changed, Same, Locked, NotClosed };

struct StatusChange {
  StatusResult result = StatusResult::Same;
  std::vector<std::string> refusal;  // NotClosed: the three lines of the message
  bool dateChanged = false;          // a dismissal moved data_zwol
};

// Sets the status of the employee MAIN stands on under his record lock. A
// dismissal (status 0) is refused while the payroll program has not closed
// his month (stat_obl other than 1); it sets data_zwol to `dataBiez`
// (every dismissal, also a repeated one). The record lock is the form's own:
// a guard held on the record stays held. A write that fails is thrown
// (core::Error), reported nowhere, and the area holds the record as the
// file has it: nothing of the change is written by a later move.
StatusChange changeStatus(context::App& app, int newStatus, const std::string& newName, core::Date dataBiez);

}  // namespace hrdata
