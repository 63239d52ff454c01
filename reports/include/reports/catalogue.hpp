// The user-composed HR reports: the column catalogues handed to the report
// engine GENERUJ and the two menu options over it.
//
// A column is the element at one index of the parallel lists pola (value
// blocks), typy (descriptors), naglowki (headings) and dzieci (table
// markers "NN|"). Value blocks are native: a block reads its table's field
// by name, or calls the function named in its text; its text() gives the
// call as the report texts write it, for the operator and for checks. Item
// names, columns and pictures read from the dictionary are never compiled.
//
// Both options open their tables shared, write nothing, and close what they
// opened (from DANEPLAC on) on every way out.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "report/generuj.hpp"
#include "context/app.hpp"

namespace reports {

struct Catalogue {
  core::Value pola = core::Value::array();
  core::Value typy = core::Value::array();
  core::Value naglowki = core::Value::array();
  core::Value dzieci = core::Value::array();
  void add(core::Value block, std::string typ, std::string naglowek, std::string dziecko = " 0|");
  std::size_t size() const { return pola.arr()->size(); }
};

// A native block whose text() is `text`.
core::Value nativeBlock(std::string text, std::function<core::Value()> f);

// The HR item and payroll columns of every item of DANE_KD (in code order):
// single-valued items read on the employee's row; items of a multi-valued
// category only when its table is in `child` (marker: its 1-based place
// there); payroll input and archive items through ODCZYT_DP. DANE_KD,
// BAZY_KD and DANEPLAC must be open.
void PRZYG_T_KD(context::App& app, Catalogue& cat, const std::vector<std::string>* child);

// ---- report-time functions (public: report texts name them)
// The value of payroll input item `code` for the employee MAIN stands on, or
// with two month bounds the sum of his archive values of those relative
// months (earlier down to later). CHR(30) stands for a double quote and
// CHR(31) for an apostrophe in the code.
double ODCZYT_DP(context::App& app, std::string_view code, std::optional<int> from = {}, std::optional<int> to = {});
// The employment fraction of a word of the fraction dictionary, decimal.
double ETAT_DZIES(context::App& app, std::string_view code);
// Minutes of one day of leave for the current employee: 8 hours times his
// employment fraction (never 0).
double GEN_ETAT(context::App& app);

// DAJ_US_SKARBOWY(nr, co): the employee's tax office name (35 characters;
// blanks unless co is 1 and both records are found).
std::string DAJ_US_SKARBOWY(context::App& app, std::string_view nr, int co);
// SEL_SKARBOWY(co): the office the operator picks ("" on Esc or co != 1).
std::string SEL_SKARBOWY(context::App& app, int co);

// The birth-date order: reports/birth_order.hpp.

// ---- GEN_ZEST
// A report's call of the engine by named fields: the catalogue as built and
// the rest of the request.
struct ReportCall {
  Catalogue cat;
  report::Source source;
  report::Definition initial;
  std::string extension;
  // The engine's request; throws report::CatalogueError for a column the
  // engine cannot read.
  report::Request request() const;
};
// Builds the call of the HR and payroll report (tables open as GEN_ZEST opens
// them, MAIN selected); false when a category table cannot be opened.
bool buildGenZest(context::App& app, ReportCall& call);
void GEN_ZEST(context::App& app);

// ---- GEN_ZEST2
// Kinds of dictionary text chosen for the division dictionary.
std::string SLPOLE(context::App& app);
// The grouped report's catalogue for division dictionary `slownik` (its
// letter first); `kind` is SLPOLE's answer.
void PrzygTabGen(context::App& app, Catalogue& cat, std::string_view slownik, std::string_view kind);

struct Division {
  std::string kod;    // header code of the dictionary
  int order = 0;      // MAIN's order by its link column
  std::string field;  // the link column "SL_" + short name
};
// The division dictionaries: MAIN's orders on dictionary link columns.
std::vector<Division> divisionDictionaries(context::App& app);
// Builds the grouped report's call for `div` (tables open, SLOWNIK filtered).
void buildGenZest2(context::App& app, const Division& div, std::string_view kind, ReportCall& call);
void GEN_ZEST2(context::App& app);

// ---- dictionary text columns
std::string POM_ZAS(context::App& app, std::string_view code, bool full);
std::string GET_ZAS(context::App& app, std::string_view letter);
std::string POM_ZAS_1(context::App& app, std::string_view code, std::string_view kind, long width);
std::string GET_ZAS_1(context::App& app, std::string_view letter, std::string_view kind, long width);

// The subsystem's registration list.
void registerFunctions(context::App& app);

}  // namespace reports
