// The absence listing: the checklist of absence kinds and, per employee,
// the runs of consecutive days of one marked kind with their day counts (or
// the working hours of annual leave), printed through the device layer.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "context/app.hpp"

namespace vacations {

struct ListingContext;

// The checklist and the listing while they run, for the functions the
// program calls by name.
struct ListingSlot {
  // OPER_MNU: the checklist's handling of a key; its command for the list
  // (0 end, 1 take the item, 2 go on).
  std::function<int(int key)> checklistKey;
  // BUMELKI_FACETA, SPRAWDZ_ZAKRES: the listing's state.
  const ListingContext* run = nullptr;
};

// WSKAZ_NIEOBY: the checklist over the absence list (its first entry left
// out). The marks text: "N" for the first entry, then "T" or "N" per entry;
// "" on Esc. Enter with nothing marked takes the current kind.
std::string WSKAZ_NIEOBY(context::App& app, ListingSlot* slot = nullptr);
// CZY_ZAZNACZONY: the code is marked in `marks` (entries 2.. of nieob).
bool CZY_ZAZNACZONY(context::App& app, const std::string& marks, std::string_view kod);

// What the listing of one employee needs.
struct ListingContext {
  bool dates = true;         // a period of two dates, else of months
  core::Date from, to;       // the period (months: first and last day)
  std::string marks;         // nieoby
  bool printEmpty = false;   // czy_druk
  bool pseudo = false;       // czy_pseudo
  std::string registerAlias = "CZAS_P";
};

// BUMELKI_FACETA: the printed lines (stored text) of the employee where MAIN
// stands; none when he has no marked absence and printEmpty is false. Looks
// up day statuses without waiting for a key (the device may be open).
std::vector<std::string> BUMELKI_FACETA(context::App& app, const ListingContext& c);
// Prints the lines of BUMELKI_FACETA on the open device. With a page length
// (p_licz_wie) a box that does not fit in the rest of the page starts on the
// next one; a box longer than a page is closed by its bottom rule at the foot
// of the page and opened again with its heading on the next.
void printListing(context::App& app, const std::vector<std::string>& lines);
// The width of the listing's lines.
int listingWidth(context::App& app);

// SPRAWDZ_ZAKRES: the register (area `alias`) holds, within its scope, an
// entry of employee nrPrac with a code marked in `marks`. Walks from the
// first entry; the register's place is kept.
bool SPRAWDZ_ZAKRES(context::App& app, const std::string& marks, const std::string& alias, std::string_view nrPrac);

// _ROB_TYTUL: the page title of the listing.
void ROB_TYTUL_(context::App& app);

// The status line of the listing's employee checklist, fitted to the row.
inline constexpr const char* kChecklistKeys =
    "\x18\x19/Znak-Wybo`r,Ins-Oznacz/Anuluj,F3-Wszystkie,Enter-Potwierdzenie,Esc-Rezygnacja";

// ZEST_NIEOBEC(czy_daty): the option.
void ZEST_NIEOBEC(context::App& app, bool dates, ListingSlot* slot = nullptr);

}  // namespace vacations
