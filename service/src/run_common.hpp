// Pieces shared by the subsystem's runs: scope guards of the selected area
// and a table's place, the walk over a range of employees, field types.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/value.hpp"
#include "dbf/keep_place.hpp"
#include "dbf/workspace.hpp"
#include "context/app.hpp"

namespace service::detail {

// the selected area, and a table's order and record, kept by the engine's guard
using KeepArea = dbf::KeepPlace;
using KeepPlace = dbf::KeepPlace;

// Type letter of a column of the table ('N' for F too); 0 when it has none.
char columnType(dbf::Area& a, std::string_view name);
// Decimals of a column (0 when it has none).
int columnDecimals(dbf::Area& a, std::string_view name);

// Runs `each` for the employees of a range kind 1-4 (ZAKRES's tab and
// indeks); kind 4 through GEN_MERVO with `title`, whose own summary is left
// out: the run shows its own. `each` returns false to stop the run.
void runRange(context::App& app, int kind, const core::Value& tab, const core::Value& indeks,
              const std::function<bool()>& each, std::string_view title);

// The suite's semaphore, taken by the caller, and a record's lock taken
// through `lock`: both go back on every way out of the write.
class SemaphoreAndRecord {
public:
  SemaphoreAndRecord(context::App& app, dbf::Area& area) : app_(app), area_(area), rec_(area.recno()) {}
  ~SemaphoreAndRecord() {
    if (locked_) area_.release(rec_);
    app_.rt.SEMAF_F();
  }
  SemaphoreAndRecord(const SemaphoreAndRecord&) = delete;
  SemaphoreAndRecord& operator=(const SemaphoreAndRecord&) = delete;
  // Locks the record; false when another workstation holds it.
  bool lock() { return locked_ = app_.rt.REC_LOCK_(rec_); }
  std::uint32_t record() const { return rec_; }

private:
  context::App& app_;
  dbf::Area& area_;
  std::uint32_t rec_;
  bool locked_ = false;
};

// The employee number MAIN stands on ("" at its end).
std::string mainNumber(context::App& app);

// runRange broken off by a failure its step throws (a full disk, a device
// gone): the failure's Polish sentence, "" when the run went through.
std::string runRangeTold(context::App& app, int kind, const core::Value& tab, const core::Value& indeks,
                         const std::function<bool()>& each, std::string_view title);

// The summary box of a run (type-ahead emptied first); a run broken off by
// `broken` says so first, with the failure's sentence.
void summary(context::App& app, std::vector<std::string> lines, const std::string& broken = {});

}  // namespace service::detail
