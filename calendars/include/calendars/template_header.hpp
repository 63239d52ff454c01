// The header of a calendar template: the form of a new template or a copy,
// the editing of the name, year, word and working time in the list row, the
// word validation and the F2 pick lists.
#pragma once

#include <string>
#include <string_view>

#include "context/app.hpp"

namespace calendars {

// The form over a freshly appended, locked row of WZORCE (selected); key -7
// is the copy variant. False when left with Esc (the row is then deleted);
// otherwise the row holds its name, year, word and number and stays locked.
// The copy's row is written marked deleted by the caller and made whole by
// copyTemplate once the form is confirmed; false, the row left deleted,
// also when the copy could not be made (told).
bool ED_NEW_GLOBAL(context::App& app, int key = -1);
// Editing in the list row, at screen row/col: column 1 name, 2 year, other
// the word. The row is locked by the caller and stays locked. A new year
// takes the template's month rows along and a new number when its own is
// taken in that year.
void ED_GLOBAL(context::App& app, int column, int row, int col);
void ED_GLOBAL(context::App& app, int column);
// The working time from-to, edited at row/col; the row is locked by the caller.
void ED_CZASPRAC(context::App& app, int row, int col);
void ED_CZASPRAC(context::App& app);
// The word field's validation: true when it may be left; code receives the
// chosen word's code. symbol (when given) stands in for the variable _sl and
// receives the chosen word's short symbol.
bool OK_SL(context::App& app, std::string& code, std::string* symbol = nullptr);
// F2 inside the header entry, for the field of that variable.
void O_SLOWNIKU(context::App& app, std::string_view variable);
// Surname and first name of an employee picked from the list.
std::string WZ_WYB_PRAC(context::App& app);

// The functions above as public functions.
void registerHeaderFunctions(context::App& app);

}  // namespace calendars
