// The screens of the HR data editor, inside the subsystem: the set screen's
// state handed to the entries it starts.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "hrdata/items.hpp"
#include "hrdata/payroll.hpp"
#include "hrdata/status.hpp"
#include "context/app.hpp"

namespace hrdata {

// Screen places of the header of the set screen.
inline constexpr int kHeadRow = 3, kNameRow = 4;
inline constexpr int kNumberCol = 21, kStatusCol = 40, kSurnameCol = 13, kFirstNameCol = 44, kPseudoRow = 5,
                     kPseudoCol = 20;
// The status name in the header: as wide as the box leaves room for.
inline constexpr int kStatusWidth = 17;

inline constexpr const char* kEditForbidden = "Edycja wybranej danej kadrowej jest zabroniona !";
inline constexpr const char* kNoEditRights = "Brak uprawnien` do edycji";
// A value whose write failed (told with the cause; its entry opens again
// with it), and one stored though a step after its write failed.
inline constexpr const char* kNotSaved = "Nie zapisano danej kadrowej !";
inline constexpr const char* kSaved = "Dana kadrowa zostal`a zapisana";
inline constexpr const char* kSavedNotLogged =
    "Dana kadrowa zostal`a zapisana, lecz nie zapamie`tano jej poprzedniej wartos`ci !";
inline constexpr const char* kDismissalNote[] = {"Jes`li pracownik otrzyma wynagrodzenie po dacie zwolnienia,",
                                                 "nalex`y zmienic` kod tytul`u ubezpieczenia umowy o prace`",
                                                 "na kod po ustaniu tytul`u do ubezpieczen`!"};

// The state of one set screen.
struct Editor {
  explicit Editor(context::App& a) : app(a), guard(a) {}
  context::App& app;
  std::vector<Item> items;
  PayrollGuard guard;
  bool blokada = false, danePw = false, danePa = false;
  bool czyPseudo = false;
  std::vector<StatusName> statuses;
  // What the key's entry stored, said with a failure of the rows read after
  // it, so that a stored value is not taken for one that failed.
  std::string stored;
};

// The employee's number, status, names (and additional number) in the header.
void paintHeader(Editor& e);
void paintNames(Editor& e);

// E_DANEJ_J. Table mode (no pending value): the value is entered and
// written to the item's table; memory mode: the pending value is entered and
// returned. A payroll item's entered value is returned in both modes. A
// dictionary item is picked (row and col unused).
core::Value E_DANEJ_J(Editor& e, const Item& item, int row, int col, const core::Value* pending = nullptr,
                      bool blank = true);
// The range check of a typed entry with its question; true accepts.
bool POPRAWNY_Z(context::App& app, const core::Value& v, double low, double high);
// EDYCJA_URL: entry of a vacation balance at the screen place.
void EDYCJA_URL(Editor& e, const Item& item, int row, int col);
// ZMIANA_STAT: the status dialog; true when the caller repaints.
bool ZMIANA_STAT(Editor& e);
// E_DANEJ_W: the rows of the multi-valued item at `index` of the items.
void E_DANEJ_W(Editor& e, std::size_t index);
// A value's write that failed, told with its cause.
void toldNotSaved(context::App& app, const std::exception& failure);
// A value written: noted as stored, and what did not follow it (the index
// of its table, its log entry) told.
void toldSaved(Editor& e, const Item& item, const std::exception_ptr& logFailure = {});
// The vacation days message (F9).
void vacationDays(Editor& e);
// ED_DANYCH for the current employee and the chosen set.
void ED_DANYCH(context::App& app);

}  // namespace hrdata
