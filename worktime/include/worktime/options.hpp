// The register's one registration list: its options and public functions,
// and what it needs from the subsystems above it.
#pragma once

#include <functional>

#include "core/dates.hpp"
#include "context/app.hpp"

namespace worktime {

// A vacation entry of one day written or removed: the amounts the vacation
// register posts (days, and of those working days), type: the entry's type
// position (nr_biez).
struct VacationPosting {
  double sumaUb = 0, liczbaU = 0;  // removed
  double sumaDb = 0, liczbaD = 0;  // written
  int type = 0;
};

// The calls the register makes into subsystems above it. Every hook is set
// at start: registerOptions refuses a hook left empty.
struct Hooks {
  // The vacation register posts a day's vacation entry changed in the entry editor.
  std::function<void(const VacationPosting&)> postVacation;
  // The vacation register's period entry for the day in week wk (1-6),
  // column kk of the month view; 0 when nothing was entered.
  std::function<int(int wk, int kk)> periodEntry;
  // The daily time card of the month of `day` (archive: the archived register).
  std::function<void(core::Date day, bool archive)> dailyCard;
};

// The hooks of a program without the register's screens (the recorder's
// command line, benches): a hook reached there is an error (core::Error).
Hooks unreachableHooks();

void registerOptions(context::App& app, Hooks hooks);

}  // namespace worktime
