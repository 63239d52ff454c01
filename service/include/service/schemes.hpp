// Service-length and copy schemes: their rows, the HR data items they name,
// and their array files in the HR data directory.
//
// A service-length scheme row names five items of one multi-valued category:
// the result (N), the start and end dates (D), the counting flag (L) and the
// unpaid days (N, or "" for none). A copy scheme row holds six texts: source,
// target, additional target, additional single-valued item, change date and
// the jubilee marker "Tak"/"Nie". Items are named by their trimmed column
// name (atrybut), payroll input items by their two-character code.
//
// Files are read whole and written whole: a new file beside the old one,
// renamed over it. A file that cannot be read is reported, never taken for
// an empty scheme. The editors write only when their list differs from what
// they loaded and ask before overwriting a file another workstation changed
// meanwhile.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"

namespace context {
class App;
}

namespace service {

using SchemeRow = std::vector<std::string>;
using Scheme = std::vector<SchemeRow>;

inline constexpr const char* kStazFile = "staz.stz";
inline constexpr const char* kCopyBasic = "sch_prze.stz";
inline constexpr const char* kCopyExtra = "sch_prz2.stz";
// The placeholder code of a blank choice.
inline constexpr const char* kBlankCode = "XXXXXXXXXX";

// One HR data item as the schemes see it (_dane_kd): display name in stored
// form (trimmed, its ";" line breaks made blanks), code, type letter,
// category.
struct Item {
  std::string name;
  std::string code;
  std::string typ;
  int kodB = 0;
};
using Items = std::vector<Item>;

// Candidates of the service-length scheme: items of type N, D or L of the
// multi-valued categories (kod_b > 9), in DANE_KD order. Empty when DANE_KD
// cannot be opened.
Items wczytaj_dane_kd(context::App& app);
// The copy-scheme item list: categories 1, 2 and >= 10 by column name,
// category 3 by payroll code; categories 4-9 left out.
Items wczytaj_obl_kd(context::App& app);

// Categories (kod_b) of the DANE_KD items, by column name and by payroll
// item code.
struct ItemCategories {
  std::map<std::string, int> byColumn;   // upper-case trimmed atrybut
  std::map<std::string, int> byPayCode;  // first two characters of kod_dk
  // The item of a column name (cell 1 of a row, always a column).
  std::optional<int> column(std::string_view name) const;
  // A reference of the form codeKey tells apart: a column name or a payroll
  // item code.
  std::optional<int> reference(std::string_view ref) const;
};
ItemCategories readCategories(context::App& app);

// A stored code as it is compared: trimmed when it begins with "DK" or is
// longer than three characters, unchanged otherwise.
std::string codeKey(std::string_view code);
// The item with that code (codeKey), or nullptr.
const Item* findItem(const Items& items, std::string_view code);

// The item name of a cell padded to 33, or 33 blanks.
std::string dekdane(const Items& items, std::string_view cell);
// Cell `cell` (1-based) of row `pos` (1-based) of a scheme. Cell 6 of a copy
// scheme: "Tak"/"Nie" when the row's source is a service-length result item
// of the scheme staz, 3 blanks otherwise.
std::string dekdane(const Items& items, const Scheme& scheme, int pos, int cell, const Scheme* staz = nullptr);
// The code is a numeric multi-valued item and the result item of a row of
// the service-length scheme.
bool czy_staz(const Items& items, std::string_view code, const Scheme& staz);
// The code is a numeric multi-valued item.
bool czy_numer(const Items& items, std::string_view code);

// Copy-scheme rows widened to six elements: every row shorter than six keeps
// all its elements, empty texts fill up to five and "Nie" is the sixth; a
// longer row is cut to six.
Scheme KONW_TABPRZEP(const Scheme& scheme);
// Service-length rows widened to five cells (an empty unpaid-days cell).
Scheme widenStaz(const Scheme& scheme);

// Array value <-> scheme (a cell that is not a text reads as "").
Scheme schemeFromValue(const core::Value& v);
core::Value schemeToValue(const Scheme& s);

// The file of a scheme in the HR data directory.
std::filesystem::path schemePath(context::App& app, std::string_view file);

// A scheme file as it was read.
struct SchemeFile {
  std::filesystem::path path;
  bool exists = false;
  std::string bytes;  // the file as read (to see whether it changed since)
  Scheme rows;
};

// Reads the file. A missing file is an empty scheme (exists false). False,
// with the reason, when the file exists but cannot be read or is not a
// scheme.
bool readScheme(const std::filesystem::path& path, SchemeFile& out, std::string& error);
// Reads a scheme file for a run or an editor; tells the operator when it is
// damaged (nullopt then).
std::optional<SchemeFile> loadScheme(context::App& app, std::string_view file);
// The file is no longer what `loaded` read.
bool changedSince(const SchemeFile& loaded);
// Writes the rows (beside, then renamed); false with the reason.
bool writeScheme(const std::filesystem::path& path, const Scheme& rows, std::string& error);
// The editors' save on leaving: nothing when the rows are those loaded (or
// there is no file and no row); asks before overwriting a file changed
// meanwhile; tells a failed write. True when the file holds the rows.
bool saveEditedScheme(context::App& app, const SchemeFile& loaded, const Scheme& rows);

}  // namespace service
