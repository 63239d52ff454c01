// Checks of an HR data item definition as the operator types it: each
// shows its own message and answers false to keep the cursor in the field.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dbf {
class Area;
}

namespace dictionary {

// The entered values of the new-item form that the checks read and adjust.
struct FormValues {
  std::string typ = "C";
  int dlugosc = 10;
  int po_kropce = 0;
  std::string szablon;
  double zakres_d = 0, zakres_g = 0;
};

// What the checks work with: the message box (position 0, 0, time 3), the
// item table (current row = the item being modified; current order = the
// name order), the new-item form (new-item mode) and the archive depth.
struct CheckContext {
  std::function<void(std::string_view)> say;
  dbf::Area* daneKd = nullptr;
  FormValues* form = nullptr;
  int zaglarch = 0;
  std::function<void(bool)> cursor;  // false hides the cursor, true restores it
};

// The key a name is sought by: the collation key of the stored name padded
// to the width of the name field.
std::string nameKey(std::string_view stored);

bool TEST_NAZWA(const CheckContext& c, std::string_view wartosc, bool dopisanie = false);
bool TEST_TYP(const CheckContext& c, std::string_view wartosc, bool dopisanie = true);
bool TEST_DLUGOSC(const CheckContext& c, int wartosc, std::string_view typ_dk, int ilosc_md, bool dopisanie = false);
bool TEST_PO_KROPCE(const CheckContext& c, int wartosc, int dlugosc, bool dopisanie = false);
bool TEST_SZABLON(const CheckContext& c, std::string_view wartosc, std::string_view typ_dk, int ilm_przed_k);
bool TEST_ZAKRES(const CheckContext& c, double wartosc, bool dolny, bool dopisanie = false);

}  // namespace dictionary
