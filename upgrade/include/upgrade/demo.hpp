// The demo directory: a suite tree with a sample employer, built through the
// same table, catalogue and memory-file code the programs use. Deterministic:
// the same data on every machine.
//
// Each step fills its tables only when they are empty, so running the demo on
// an existing directory adds what is missing and changes nothing else. Later
// subsystems add their own step to demoSteps().
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/workspace.hpp"
#include "upgrade/suite_tree.hpp"

namespace upgrade::demo {

// Dictionary letters of the sample employer (first character of SLOWNIK.kod).
inline constexpr char absenceDict = 'A';     // "NIEOB", absence role
inline constexpr char attendanceDict = 'B';  // "OBEC", attendance role
inline constexpr char divisionDict = 'D';    // "DZIAL"
inline constexpr char fractionDict = 'E';    // "ETAT", employment fractions
inline constexpr char calendarDict = 'K';    // "KALEND", calendar words
inline constexpr int employeeCount = 60;

// The fixed pseudo-random sequence of the demo (splitmix64).
class Random {
public:
  explicit Random(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next();
  // 0 .. n-1
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }

private:
  std::uint64_t s_;
};

struct Context {
  std::filesystem::path root;
  dbf::Workspace& ws;
  TreeOptions tree;
  Random rnd{20260101};
  // Opens a table of the tree exclusive under its catalogue name.
  dbf::Area& open(std::string_view table);
  // True when the table has no record.
  bool empty(std::string_view table);
};

struct Step {
  std::string_view name;
  // Fills its data; false when there was nothing to do.
  std::function<bool(Context&)> run;
};

// The steps in the order they run.
std::span<const Step> demoSteps();

// The steps of this release.
bool demoDictionaries(Context& context);     // SLOWNIK, FUNCTION and the symbols that name them
bool demoStatuses(Context& context);         // STATUS
bool demoDictionaryRoles(Context& context);  // KODY_NO
bool demoEmployees(Context& context);        // MAIN with its link columns, MAIN_2
bool demoPayrollItems(Context& context);     // DANEPLAC and the parameters that name items
bool demoPayrollValues(Context& context);    // DANE_WE input values, ARCHIW closed months
bool demoCalendars(Context& context);        // WZORCE with WZ_GODZ and WZ_GODZ2 of three years
bool demoOperators(Context& context);        // UPR_OPER
bool demoWorkstation(Context& context);      // the workstation settings file

// The settings directory of the demo workstation, inside the demo directory
// (programs find it through ZN_SETTINGS_DIR), and its file under the default
// settings file name.
std::filesystem::path settingsDir(const std::filesystem::path& root);
std::filesystem::path settingsFile(const std::filesystem::path& root);

// The day statuses of a month in the demo's templates ("0" working, "1" day
// off): the calendar's, and for every holiday on a Saturday another day off.
std::string daysOfMonth(int month, int year);

// 4-byte little-endian integer, as SLOWNIK.wart holds it.
std::string wartBytes(std::int32_t v);

struct Report {
  TreeReport tree;
  std::vector<std::string> stepsRun;  // steps that added data
};

// Creates or completes the demo directory at root.
Report buildDemo(const std::filesystem::path& root, dbf::Workspace& ws, const TreeOptions& opts = {});

}  // namespace upgrade::demo
