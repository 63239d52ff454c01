// The item list's lists and the forms it starts (the module's own; the
// tests drive the forms directly).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dictionary/validators.hpp"

namespace context {
class App;
}
namespace dbf {
class Area;
}

namespace dictionary::detail {

// The item form lists, built once per opening of the item list.
struct FormLists {
  struct Dict {
    std::string skrot, nazwa;  // stored form
    char letter = ' ';
  };
  std::vector<Dict> tbl_sl;                         // dictionaries by short name
  std::vector<std::pair<int, std::string>> tbl_bw;  // user categories {kod_b, opis}
  std::vector<std::string> tbl_rd;                  // kinds of a new item
  std::vector<bool> tbl_od;                         // which kinds may be chosen
  std::vector<std::string> tbl_dl;                  // shown forms of a dictionary value
};

// Fills the lists from SLOWNIK and BAZY_KD (both open).
void fillLists(context::App& app, FormLists& l, bool payroll);

// The dictionary and category choices: a letter or "" / a kod_b or 0.
std::string WYBOR_SL(context::App& app, const FormLists& l, std::string_view kod_slow = {});
int WYBOR_DW(context::App& app, const FormLists& l);

// New item (Ins), change of one attribute (Enter), in the item list.
bool DOP_DK(context::App& app, const FormLists& l);
bool ZAKR_ARCH(context::App& app, double& zakr_d, double& zakr_g);
bool MOD_DK(context::App& app, const FormLists& l, int pozycja, int kolumna);

// The validators' context for the item form (new-item mode with form) and
// the modification (without).
CheckContext itemChecks(context::App& app, dbf::Area& dk, FormValues* form);

// Column texts of the list.
std::string PODAJ_S(std::string_view szablon);
std::string DajTakNie(bool co);
int zaglarch(context::App& app);

}  // namespace dictionary::detail
