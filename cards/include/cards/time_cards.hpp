// Time cards over the monthly records, composed by the operator through the
// report engine GENERUJ: by employees (kind "1", one row per employee for a
// month) or by months (kind "2", one row per monthly record of each employee
// over a period of months). The program hands the engine a column catalogue
// (value blocks, descriptors, headings), the initial column choice, MAIN's
// sort orders and list columns and the per-employee test MY_FUN.
//
// Tables: MAIN, SLOWNIK, EW_DEF and the values table (EW_MIES, or EW_MIES1
// for "M1") shared, and MAIN_2 related to MAIN for the birth-date column;
// only read.
#pragma once

#include <string>
#include <vector>

#include "core/value.hpp"
#include "suite/employees.hpp"

namespace context {
class App;
}

namespace cards {

struct TimeCardRun {
  std::string rodzaj = "1";       // "1" by employees, "2" by months
  std::string values = "EW_MIES"; // alias of the values table
  int year1 = 0, month1 = 0;      // miesp
  int year2 = 0, month2 = 0;      // miesk
  suite::DivisionRights rights;   // bufor
  bool byMonths() const { return rodzaj == "2"; }
};

// The catalogue and the whole argument list of GENERUJ (27 positions).
struct TimeCardCall {
  core::Value wartosci = core::Value::array();
  core::Value typy = core::Value::array();
  core::Value naglowki = core::Value::array();
  std::string wybrane;            // the initial choice: a layout position per column
  std::vector<core::Value> args;
  std::string title, subtitle;
};

// PRZYG_GEN: the catalogue, in the order: employee columns, dictionary link
// columns, (by months) month and year, then per item its days and decimal
// hours, then per item its hours and minutes. The tables must be open.
void PRZYG_GEN(context::App& app, TimeCardRun& run, TimeCardCall& call);

// The whole call of GENERUJ; MAIN selected, in order 1.
void buildTimeCard(context::App& app, TimeCardRun& run, TimeCardCall& call);

// MY_FUN: false when the employee where MAIN stands gives rows, "T" when he
// is left out (not allowed to the operator, or no monthly record in the
// month or period). Positions the values table on his record (by
// employees) or filters it to his records of the period (by months).
core::Value MY_FUN(context::App& app, TimeCardRun& run);

// _DAJ_KODEK: the header code of the dictionary whose column `column`
// (1-based) is; SLOWNIK's order is kept.
std::string DAJ_KODEK_(context::App& app, const core::Value& naglowki, int column);

// GEN_CZAS(rodzaj, _baza): the option.
// `open`, when given, holds the run while the engine works (for MY_FUN by name).
void GEN_CZAS(context::App& app, const std::string& rodzaj, const std::string& baza, TimeCardRun** open = nullptr);

inline constexpr const char* kNoEmployees = "Baza pracowniko`w jest pusta !";

}  // namespace cards
