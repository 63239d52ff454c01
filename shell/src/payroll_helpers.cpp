/*
 * Forwards the shell's calls to the suite library, replacing app, where there is one, by its
 * variable store or its runtime.
 */
#include "shell/payroll_helpers.hpp"

#include "suite/dictionaries.hpp"
#include "suite/dictionary_editor.hpp"
#include "suite/printer_codes.hpp"

namespace shell {

using core::Value;

void PRZYP_KODY(context::App& app) { suite::PRZYP_KODY(app.vars); }

long PRZESUNIECIE(long n, long& row, long last, long first) { return suite::PRZESUNIECIE(n, row, last, first); }

// The unnamed fifth argument is ignored, so the "1" passed by DAJ_ETAT has no effect here; current
// goes on as text.
std::string POBSLOWNIK(context::App& app, int row, int col, const Value& current, std::string_view, std::string_view status) {
  return suite::Dictionaries(app.rt).POBSLOWNIK(row, col, core::textOr(current), status);
}

std::string POBSLOWO(context::App& app, int row, int col, int height, std::string_view letter) {
  return suite::Dictionaries(app.rt).POBSLOWO(row, col, height, letter);
}

void MODISLOW(context::App& app, int mode) { suite::MODISLOW(app.rt, mode); }

}  // namespace shell
