// Pieces both report options build from: item texts, field reads, the
// payroll columns, the option's variables, its wait box and its scope.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/value.hpp"
#include "dbf/workspace.hpp"
#include "context/app.hpp"
#include "ui/guards.hpp"

namespace reports {
struct Catalogue;
}

namespace reports::detail {

// An item's name with each ";" (a heading's line break) turned into a blank.
std::string blanks(std::string s);

// A field of a table read on its current record (NIL when absent).
core::Value fieldOf(dbf::Workspace& ws, const std::string& alias, const std::string& field);

// The column of payroll item `code`: its input value, or with `months` the
// sum of its archive values of those relative months. `textCode` is the code
// as the block's text writes it.
core::Value payrollBlock(context::App& app, const std::string& code, const std::string& textCode,
                         std::optional<std::pair<int, int>> months = {});

// A column value read from a field of a table: its text as the report
// texts write it (table and column as given, blanks and all) and its
// evaluation (on the trimmed names) come from one entry of a table of forms.
enum class FieldForm {
  Plain,     // the field itself
  Hours,     // minutes of a leave balance in hours: / 60
  Days,      // minutes of a leave balance in days: / gen_etat()
  Number,    // a text field as a number: val
  Fraction,  // an entry of the fraction dictionary, decimal: etat_dzies
};
core::Value fieldValue(context::App& app, FieldForm form, const std::string& table, const std::string& column);

// The text of kind `kind` of the dictionary entry a field holds (pom_zas_1),
// in `width` characters (the digits as the text writes them).
core::Value dictionaryValue(context::App& app, const std::string& table, const std::string& column,
                            const std::string& kind, const std::string& width);

// The signature column: 20 blanks under " Podpis".
void addSignature(Catalogue& cat);

// The variables the engine and the catalogue builders read, as privates of
// the option.
void reportVariables(context::App& app, core::Value kod, core::Value extension);

// The box "przygotowanie danych ..." while it is in scope (or until close()).
struct WaitBox : ui::WaitBox {
  explicit WaitBox(context::App& app) : ui::WaitBox(app.ui, "przygotowanie danych ...") {}
};

// What an option leaves behind, undone on every way out: the wait box, MAIN's
// relations, SLOWNIK's filter, the birth-date order and the table set opened
// from DANEPLAC on.
struct OptionScope {
  explicit OptionScope(context::App& a) : app(a), wait(a) {}
  ~OptionScope();
  OptionScope(const OptionScope&) = delete;
  OptionScope& operator=(const OptionScope&) = delete;
  context::App& app;
  WaitBox wait;
  bool opened = false;
  bool birth = false;
  bool dictionaryFilter = false;
};

}  // namespace reports::detail
