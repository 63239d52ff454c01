// Categories of HR data (BAZY_KD): the fixed rows 1 to 4 and the user
// categories 10 and up, each with its table KDR_<n> in the HR data directory,
// registered in the catalogue. The category editor INST_BAZ.
//
// The operations work on BAZY_KD as the editor holds it: open exclusive,
// positioned on the current row. Names are stored in the backquote notation
// and compared by their collation key (_PL), the key of the name order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "context/app.hpp"

namespace dbf {
class Area;
}
namespace suite {
class Runtime;
}

namespace dictionary {

inline constexpr int kMaxMultiValued = 17;
inline constexpr int kFirstUserCode = 10;

// Rows with `wiele` .T., fixed or user.
int multiValuedCount(dbf::Area& bazy);
// The smallest code from 10 upward that no row uses.
int nextCategoryCode(dbf::Area& bazy);
// The row whose name has the same collation key as `stored`; 0 when none.
std::uint32_t findCategoryName(dbf::Area& bazy, std::string_view stored);

enum class CategoryResult { Done, Limit, NameExists, Fixed, HasItems, Unchanged, Failed };

// Adds a user category named `stored`: its table is created, registered and
// indexed first, then its row is appended; any failure undoes what was done.
// A table of the new code holding nothing but nr_prac (left by an add or a
// delete cut short) is cleared first. Done: BAZY_KD in the name order on the
// new row. Failed: `why` (when given) gets the lines that tell the operator
// why, naming the file; nothing is shown here.
CategoryResult addCategory(suite::Runtime& rt, dbf::Area& bazy, std::string_view stored,
                           std::vector<std::string>* why = nullptr);
// Deletes the current category: only a user category (code 10 and up, table
// KDR_<code>) whose table holds nothing but nr_prac. Its BAZY_KD row
// (marked deleted; the next row becomes current), description files,
// catalogue row and the files KDR_<code>.* of the HR data directory go.
// Failed: `why` (when given) gets the lines that tell the operator why;
// nothing is shown here.
CategoryResult deleteCategory(suite::Runtime& rt, dbf::Area& bazy, std::vector<std::string>* why = nullptr);
// Renames the current category: Unchanged when the name is its own.
CategoryResult renameCategory(dbf::Area& bazy, std::string_view stored);

// USUN_Z_GEN: erases XOPISY\*.<code> below `base` (user codes only).
void USUN_Z_GEN(const std::filesystem::path& base, int code);

// The category editor (menu option).
void INST_BAZ(context::App& app);

// Messages of the category rules.
inline constexpr std::string_view kCategoryLimitMsg = "Nie mox`na stworzyc` wie`cej nix` 17 kategorii danych wielokrotnych !";
inline constexpr std::string_view kCategoryExistsMsg = "Podana kategoria danych kadrowych jux` istnieje !";
inline constexpr std::string_view kCategoryHasItemsMsg = "Istnieja` dane kadrowe z tej kategorii - usunie`cie niemox`liwe !";
inline constexpr std::string_view kCategoryFixedMsg = "Wskazana kategoria danych nigdy nie mox`e byc` usunie`ta !";

}  // namespace dictionary
