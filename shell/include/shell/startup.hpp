// Start-up of ZUNTA: the shared variables with their defaults, the memory
// files, the absence and status lists, the menu engine and the orderly end.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "context/app.hpp"

namespace shell {

inline constexpr std::string_view kTitle = "System VALDRIM - program ZUNTA";
inline constexpr std::string_view kPresenceDefault = "KAS  Kasow.nieobec.";

// Opens the console window with the program title.
void APPSYS(context::App& app);
// The main procedure: start-up, the menu engine, the orderly end. Its
// privates live while it runs; it leaves through MFKONIEC.
int MAIN(context::App& app);
// MAIN's start-up up to the menu: its privates go into the caller's frame;
// ends the program (MFKONIEC) when a required parameter file is missing.
void prepareRun(context::App& app);
// Set-up of the run, called by MAIN.
void TOTAL_POD(context::App& app);

// The steps of MAIN that create the shared variables (steps 9 and 10).
void createSharedVariables(context::App& app);
// Steps 11 to 15: restores the memory files; false (after the message) when
// a required one is missing.
bool restoreParameters(context::App& app);
// symb_ua from symbol_u_1, appending.
void DEF_TAB_U(context::App& app);
// wyr_on / wyr_off from _p_wytl and kody_druk.
void setEmphasis(context::App& app);
// data_biez from QOX_data and today's day.
core::Date workingDay(core::Date qoxData, core::Date today);
// Element of tbl_stat for a STATUS record.
std::string statusEntry(double kodStat, std::string_view nazwa);
void TWORZ_TS(context::App& app);

// The program's exit code when it ends because it cannot work: a table or
// parameter file it needs cannot be had, its operator cannot log in, DORVEL
// works on the suite. Leaving the menu ends it with 0.
inline constexpr int kStartFailed = 1;

// Opens a table set, trying again for a while when another workstation
// holds one of its tables; on failure names the table and ends the program
// (kStartFailed).
void openSetOrEnd(context::App& app, std::string_view names, std::string_view modes);

// Runs a public function by name with arguments.
core::Value runPublic(context::App& app, std::string_view name, std::span<const core::Value> args);
// What an option changed in the open work areas, the libraries' own RAPORT
// and UPR_OPER aside (the workstation registry's calls close them and an
// option reopens them): the tables it left open (open after it, not before)
// and the tables open before it that it closed.
struct OptionTables {
  std::vector<std::string> open, closed;
  bool empty() const { return open.empty() && closed.empty(); }
};
OptionTables tablesLeft(const std::vector<std::string>& before, const std::vector<std::string>& after);

// The menu engine's leaf runner: runPublic. An option leaves the work areas
// as it found them: what it left open is closed here and returned (in builds
// with assertions the option and its tables are written to the error stream
// and the assertion fails). When the option fails, the tables it left open
// are closed before the error goes on (the menu engine puts back windows,
// colour set and status line); one that cannot be closed is kept in the
// runtime's closeFailures(). An option that ended the program (MFKONIEC)
// whose close failed ends it with ProgramEnd{1}.
OptionTables runOption(context::App& app, std::string_view name, std::span<const core::Value> args);

}  // namespace shell
