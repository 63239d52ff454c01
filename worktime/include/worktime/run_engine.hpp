// The employee-run engine GEN as the register's and the vacations' runs call
// it: the list of employees in its orders (by name, by number, by the
// additional number when MAIN has that order) with its columns, the data
// columns for the engine's conditions, and the run's three steps.
#pragma once

#include <functional>
#include <string>

#include "core/value.hpp"
#include "context/app.hpp"

namespace worktime {

struct RunSteps {
  std::function<bool()> before;        // false: no employee is visited
  std::function<core::Value()> each;   // "T" ends the run
  std::function<void()> after;         // always, once before() ran
};
// Where a run shows its steps while the engine runs it (nullptr otherwise).
struct RunStepsSlot {
  const RunSteps* open = nullptr;
};

// Calls GEN with MAIN selected; pola, typy and naglowki are the data columns.
// Once the employees are chosen the run starts on the operator's "Wykonaj";
// Esc there runs none of the steps.
void runEngine(context::App& app, const std::string& title, const core::Value& pola, const core::Value& typy,
               const core::Value& naglowki, const RunSteps& steps);

// The variables the engine reads (kod, T_Glob, extension, p_query), in the
// caller's frame.
void declareEngineVariables(context::App& app, const std::string& extension);

// The tables of a run in the engine: the set (beginning with DANEPLAC), the
// payroll side's further tables and MAIN_2, opened under the wait box. When
// it goes, MAIN's relations are cleared, the set is closed from DANEPLAC and
// the work area selected before is selected again.
class EngineTables {
public:
  EngineTables(context::App& app, const std::string& names, const std::string& shares);
  ~EngineTables();
  EngineTables(const EngineTables&) = delete;
  EngineTables& operator=(const EngineTables&) = delete;
  explicit operator bool() const { return ok_; }
  // DANEPLAC and the register (alias) in their second orders, MAIN selected
  // at its top; false after the message when there is no employee.
  bool employees(const std::string& registerAlias);

private:
  context::App& app_;
  int selected_;
  bool opened_ = false, ok_ = false;
};

// A code block of the function.
core::Value codeBlock(std::function<core::Value()> f);

}  // namespace worktime
