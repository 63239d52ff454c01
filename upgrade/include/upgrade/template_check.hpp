// Structure templates against live tables: whether a table already has its
// template's structure (czy_str_ok), and folding a live table's structure into
// its template (uakt_stma).
//
// Neither function changes a live table. A template is rewritten only through
// the safe replace of the table engine (a new file beside it, filled, flushed
// and renamed over it), so a failure leaves the former template. Both open
// their files exclusive and leave no table open and the caller's area current.
#pragma once

#include <string_view>

#include "dbf/table.hpp"
#include "upgrade/table_access.hpp"

namespace upgrade {

// Same fields by exact name, type, length and decimals, in any order.
bool sameStructure(const dbf::Structure& live, const dbf::Structure& tpl);

// czy_str_ok: true when the table needs no rebuild: either file missing, or
// equal structures (and, for FELD_OPIS and UZ_OPIS, no record whose NR_FELD or
// NR_UZ ends in a blank). With czy_spr, a differing template is first widened
// to the live structure followed by the template's own fields (its rows kept);
// nothing is written when the template adds no field.
bool czy_str_ok(UpgradeContext& context, std::string_view source, std::string_view destination, bool czy_spr);

// uakt_stma: inserts into the live structure every template field it lacks,
// each after the field that precedes it in the template (the first at the
// front), and writes that as the template, empty. Nothing is written when no
// field was inserted or when the live table or the template is missing.
void uakt_stma(UpgradeContext& context, std::string_view baza, std::string_view wzorzec);

}  // namespace upgrade
