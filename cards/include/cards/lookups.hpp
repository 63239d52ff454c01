// The lookups of the card columns that state a condition by picking a
// value: an employee by surname (my_wyb_prac) and an employee status
// (daj_st). Each gives the picked value in the column's form: the surname,
// the status name. The rows are read apart from the pick list.
#pragma once

#include <string>
#include <vector>

#include "core/value.hpp"

namespace context {
class App;
}

namespace cards {

struct LookupRow {
  std::string label;  // what the list shows
  std::string value;  // what a pick gives, trailing blanks off
  std::string key;    // what typing looks for (collation form)
};

// The employees the operator may see, by surname and first name: surname,
// first name and number shown, the surname given. MAIN is left where it
// stood; nothing when it is not open.
std::vector<LookupRow> surnameRows(context::App& app);

// The employee statuses by code: code and name shown, the name given.
std::vector<LookupRow> statusRows(context::App& app);

// The pick list of the rows under a title: the picked row's value, NIL on
// Esc (the last key then Esc). An empty list shows nothing and gives NIL
// with the last key left as it was, so that the value may be typed.
core::Value pickLookup(context::App& app, const std::string& title, const std::vector<LookupRow>& rows);

core::Value my_wyb_prac(context::App& app);
core::Value daj_st(context::App& app);

}  // namespace cards
