// The items of one HR data set for the employee editor, their display text
// and the writes of single values with the identity-change log.
//
// Every function works in the tables of the editor's table set (MAIN,
// MAIN_2, SLOWNIK, KEDUMAIN when present, DANE_KD, BAZY_KD, ZEST_DK and the
// multi-valued category tables) and leaves the selected work area as it
// found it. The item's table stands on the employee's record (MAIN's
// relations) or, for a multi-valued table, on the row being edited.
//
// Writes lock the record to change with a lock of their own, taken once
// (never waiting) and released after the write; a lock this workstation
// holds already on that record (the payroll guard on MAIN) is used and kept.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "context/app.hpp"

namespace hrdata {

// Categories of BAZY_KD.
inline constexpr int kCatMain = 1, kCatMain2 = 2, kCatPayInput = 3, kCatPayArchive = 4;

// One item of the chosen data set.
struct Item {
  int kod_b = 0;           // category
  int dlugosc = 0;         // column length; 0 payroll input, -1 payroll archive
  std::string nazwa;       // name on one line (stored form)
  std::string nazwaNag;    // name with its ";" line breaks
  bool edycja = false;     // meant to be edited
  std::string szablon;     // picture as stored (a quoted text)
  double zakresD = 0, zakresG = 0;
  // ordinary items
  std::string baza;        // the category's table
  std::string atrybut;     // field name, trimmed
  std::string typ;         // C N L D
  int poKropce = 0;
  bool slownik = false;    // the value is a SLOWNIK code
  std::string typSl;       // which text of the dictionary entry is shown
  std::string kodSlow;     // dictionary letter
  bool wiele = false;      // multi-valued category
  // payroll items
  std::string kodPl;       // two-character payroll component
  double value = 0;        // current value
  double readValue = 0;    // value as read

  bool payroll() const { return dlugosc <= 0; }
  bool payInput() const { return kod_b == kCatPayInput; }
  bool dictionary() const { return !payroll() && slownik; }
  bool logical() const { return !payroll() && typ == "L"; }
};

// The items of set `setCode` in the order ZEST_DK lists them. Items whose
// definition or category is missing are left out.
std::vector<Item> loadItems(context::App& app, int setCode);

// The picture of a stored `szablon`: the text between its quotes (a text
// without quotes is taken as it stands). The stored text is never
// evaluated.
std::string pictureOf(std::string_view szablon);

// The item's stored value for the current employee (or the current row of a
// multi-valued table); NIL when the table is not open or has no such field.
core::Value storedValue(context::App& app, const Item& item);

// Text of a dictionary code for a display kind ("3" kod_kedu, "2" mnemo,
// other nazwa), padded to the kind's width; blanks for an empty code or one
// beginning with character 255, "?" over the width for a code that is not
// an entry of dictionary `letter`.
std::string dictionaryText(context::App& app, std::string_view code, std::string_view letter, std::string_view kind);

// WAR_TAB: the value column's text, at least 40 characters, of the stored
// value or, when given, of a pending value of the row entry.
std::string WAR_TAB(context::App& app, const Item& item, const core::Value* pending = nullptr);
// WAR_BAZA for one cell of the multi-valued rows browse.
core::Value cellValue(context::App& app, const Item& item);

// SPR_ATR: the log field of an identity field, "" for other fields.
std::string SPR_ATR(std::string_view field, std::string_view dok1 = {}, std::string_view dok2 = {});

// POPRAWNY_Z without its question: nullopt when the value is accepted,
// otherwise the lines that explain the refusal (a number above the limit
// gives the one line of its own message and may not be overridden).
struct RangeRefusal {
  std::vector<std::string> lines;
  bool overridable = true;
};
std::optional<RangeRefusal> rangeRefusal(const core::Value& v, double low, double high);
inline constexpr double kNumberLimit = 2000000000;
inline constexpr const char* kTooLarge = "Zbyt dux`a wartos`c` liczby !";

enum class WriteResult { Written, Unchanged, Locked, EmptyName, NoTable, WrittenNotLogged };

// Writes a value into the item's field of its table's current record (a
// logical item takes "T"/"N" or a logical). An unchanged value is written
// back and reported Unchanged. An emptied surname or first name is refused
// before anything is locked. A changed identity item is logged in KEDUMAIN
// only after its write succeeded; a log that cannot be written leaves the
// value written: WrittenNotLogged, the failure in `logFailure` when given.
// MAIN_2's DATA_UR is copied to MAIN's data_ur: both records locked first,
// Locked and nothing written when either is held elsewhere. A write that
// fails is thrown (core::Error) and the area holds the record as the file
// has it: nothing of the value is written by a later move.
WriteResult writeValue(context::App& app, const Item& item, const core::Value& value,
                       std::exception_ptr* logFailure = nullptr);
// MAIN_2's DATA_UR, written to the employee's MAIN record as well.
bool copiedToMain(const Item& item);

// Writes old values into the employee's KEDUMAIN record (created when
// missing): {log field, value} pairs. False when KEDUMAIN is not open or its
// record cannot be held; nothing is logged then.
bool logIdentity(context::App& app, std::string_view nr, const std::vector<std::pair<std::string, core::Value>>& old);

// The log only keeps real changes: true when the two values differ (texts
// compared without trailing blanks).
bool changed(const core::Value& a, const core::Value& b);

// Messages.
inline constexpr const char* kNameRequired = "Modyfikowana dana kadrowa musi byc` wypel`niona !";

}  // namespace hrdata
