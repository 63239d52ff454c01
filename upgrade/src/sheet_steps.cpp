// Steps on the spreadsheet tables, the declaration tables and the tables of
// the civil-contracts program.
#include <cstdlib>
#include <map>
#include <set>

#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "step_util.hpp"
#include "upgrade/conversion_steps.hpp"

namespace upgrade {
using namespace step;

namespace {

// Four blanks and the digit. Tables are compared after trimming on the right only, so a wider
// field matches while the leading blanks still count.
const std::string kZero = "    0";

// Rows of employee number "    0" left out of a table (rebuilt only when it
// has such a row).
void dropEmployeeZero(UpgradeContext& context, const std::string& file, const char* alias) {
  if (!context.exists(file)) return;
  dbf::Structure layout;
  {
    Open opened(context, file, alias);
    need(opened, file, {"NR_PRAC"});
    bool any = false;
    // Stops at the first such row, since one is enough to require the rebuild.
    for (opened->goTop(); !opened->eof() && !any; opened->skip()) any = core::RTRIM(opened->text("NR_PRAC")) == kZero;
    if (!any) return;
    // Copied out because the table is closed at the end of this block, before the rebuild needs
    // the layout.
    layout = opened->table().structure();
  }
  rebuild(context, file, layout, kStepsBox, {},
          [](dbf::Table& old, const char* rec) { return core::RTRIM(rawText(old, rec, "NR_PRAC")) != kZero; });
}

}  // namespace

// Removes employee-zero rows from those FELDOR tables whose code letter has OBL_PION set in
// FELD_OPIS. MOD_FELDOPIS clears that flag in all records, so this step finds work only if it runs
// before it.
void FeldUsun0Prac(UpgradeContext& context) {
  WaitBox box(context, "sprawdzanie baz feldor");
  const std::string opis = tableFile(context, "FELD_OPIS");
  if (!context.exists(opis)) return;
  // obl_pion of the first description of each code letter, in KOD_FELD order.
  std::map<unsigned char, bool> byLetter;
  {
    Open t(context, opis, "FELD_OPIS");
    need(t, opis, {"KOD_FELD", "OBL_PION"});
    for (const auto& [key, rec] : keyOrder(*t, [](dbf::Area& a) { return a.text("KOD_FELD"); })) {
      if (key.empty()) continue;
      t->goTo(rec);
      const core::Value v = t->get("OBL_PION");
      // Only the first byte of the code is the key, and emplace keeps the first description met
      // for it.
      byLetter.emplace(static_cast<unsigned char>(key[0]), v.isLogical() && v.logical());
    }
  }
  for (const auto& row : context.catalogue.dbn) {
    if (trim(row.alias) != "FELDOR") continue;
    const std::string name = trim(row.name);
    if (upper(name).rfind("FELD", 0) != 0) continue;
    // The digits after FELD are the decimal code of the letter: "FELD65" looks up 'A'.
    const std::string digits = trim(name.substr(4));
    const long code = std::strtol(digits.c_str(), nullptr, 10);
    // Codes outside 0 to 255 cannot be a letter and are skipped, which also keeps the cast from
    // wrapping them onto another one.
    auto it = code >= 0 && code < 256 ? byLetter.find(static_cast<unsigned char>(code)) : byLetter.end();
    if (it == byLetter.end() || !it->second) continue;
    dropEmployeeZero(context, PATH_TO_DBF_(context.catalogue, name) + name + ".dbf", "FELDOR");
  }
}

// Unlike FeldUsun0Prac, this asks no flag: each catalogue table with alias TRIVAN is checked.
void UzUsun0Prac(UpgradeContext& context) {
  WaitBox box(context, "sprawdzanie baz umo`w zlecen`");
  for (const auto& row : context.catalogue.dbn) {
    if (trim(row.alias) != "TRIVAN") continue;
    const std::string name = trim(row.name);
    dropEmployeeZero(context, PATH_TO_DBF_(context.catalogue, name) + name + ".dbf", "TRIVAN");
  }
}

// Supplies the memo file only where the table exists without one; an installed memo file is never
// replaced.
void COPYFELD_NAG(UpgradeContext& context) {
  const std::string dir = PATH_TO_DBF_(context.catalogue, "FELD_NAG");
  const std::string release = std::string(workDir) + "FELD_NAG.DBT";
  if (context.exists(dir + "FELD_NAG.DBF") && !context.exists(dir + "FELD_NAG.DBT") && context.exists(release))
    replaceFile(context, release, dir + "FELD_NAG.DBT");
}

void MOD_FELDXX(UpgradeContext& context) {
  for (const auto& row : context.catalogue.dbn) {
    if (row.priority != 47 || row.name.rfind("FELD", 0) != 0) continue;
    const std::string name = trim(row.name);
    const std::string file = PATH_TO_DBF_(context.catalogue, name) + name + ".DBF";
    if (!context.exists(file)) continue;
    dbf::Structure structure = structureOfFile(context, file);
    // A table that already has the field is passed over, so repeating the step changes nothing.
    if (fieldAt(structure, "SL_KOSZT3") >= 0) continue;
    const int p = fieldAt(structure, "SL_KOSZT2");
    structure.insert(structure.begin() + (p + 1), dbf::FieldSpec{"SL_KOSZT3", 'C', 3, 0});
    rebuild(context, file, structure, "modyfikacja bazy " + name);  // the memo file, if any, stays with the table
  }
}

// Sets OBL_PION to false wherever it is true. Records already false are not written.
void MOD_FELDOPIS(UpgradeContext& context) {
  WaitBox box(context, "modyfikacja baz feld_opis");
  const std::string file = tableFile(context, "FELD_OPIS");
  if (!context.exists(file)) return;
  Open feldopis(context, file, "FELD_OPIS");
  need(feldopis, file, {"OBL_PION"});
  for (feldopis->goTop(); !feldopis->eof(); feldopis->skip()) {
    const core::Value v = feldopis->get("OBL_PION");
    if (!v.isLogical() || !v.logical()) continue;
    feldopis.change().put("OBL_PION", core::Value(false));
    feldopis->commit();
  }
}

// Brings DEKL_A and DEKL_X in line with the release in two stages. Rows the release has and the
// table lacks are appended in place; afterwards a table holding rows unknown to the release is
// rebuilt without them. Rows present in both keep their installed contents.
void MOD_DEKL(UpgradeContext& context) {
  WaitBox box(context, "modyfikacja baz dekl_a i dekl_x");
  struct Pair {
    const char* name;
    const char* number;  // NR_POLA or NR_STRONY
  };
  constexpr Pair kPairs[] = {{"DEKL_A", "NR_POLA"}, {"DEKL_X", "NR_STRONY"}};
  std::string files[2], releases[2];
  for (int i = 0; i < 2; ++i) {
    files[i] = tableFile(context, kPairs[i].name);
    releases[i] = std::string(workDir) + kPairs[i].name + ".DBF";
    // Either both tables are refreshed or neither.
    if (!context.exists(files[i]) || !context.exists(releases[i])) return;
  }
  // The number is formatted to width 3, so 7 adds "  7" to the symbol and keys sort by number
  // within a symbol.
  auto keyOf = [](const char* number) {
    return [number](dbf::Area& a) { return a.text("SYMBOL") + core::STR(a.number(number), 3); };
  };
  dbf::Structure structures[2];
  std::set<std::string> releaseKeys[2];
  bool drop[2] = {false, false};
  {
    Open a(context, files[0], "DEKL_A"), x(context, files[1], "DEKL_X");
    Open aa(context, releases[0], "AKT_A"), ax(context, releases[1], "AKT_X");
    Open* installed[2] = {&a, &x};
    Open* release[2] = {&aa, &ax};
    for (int i = 0; i < 2; ++i) {
      // All four tables are checked before the first row is appended, so a missing field stops the
      // step with both tables unchanged.
      need(*installed[i], files[i], {"SYMBOL", kPairs[i].number});
      need(*release[i], releases[i], {"SYMBOL", kPairs[i].number});
    }
    for (int i = 0; i < 2; ++i) {
      dbf::Area& in = **installed[i];
      dbf::Area& rel = **release[i];
      const auto key = keyOf(kPairs[i].number);
      std::set<std::string> have;
      for (in.goTop(); !in.eof(); in.skip()) have.insert(key(in));
      for (rel.goTop(); !rel.eof(); rel.skip()) releaseKeys[i].insert(key(rel));
      // Computed before the appending below, while have still holds the installed keys alone. One
      // key missing from the release is enough to rebuild the table.
      for (const auto& k : have) drop[i] = drop[i] || !releaseKeys[i].count(k);
      // The release's rows the table lacks (the first of equal keys, in key order).
      for (const auto& [k, rec] : keyOrder(rel, key)) {
        // A key that cannot be inserted is already in the table or was just added from an earlier
        // release row.
        if (!have.insert(k).second) continue;
        rel.goTo(rec);
        installed[i]->change().appendBlank();
        in.copyRecordFrom(rel);
        in.commit();
        context.note("Dopisano do " + context.file(files[i]).string() + ": " + k);
      }
      structures[i] = in.table().structure();
    }
  }
  // Rows the release no longer has are left out of a rebuilt table.
  for (int i = 0; i < 2; ++i) {
    if (!drop[i]) continue;
    const char* number = kPairs[i].number;
    const std::set<std::string>& keep = releaseKeys[i];
    // Must build the key exactly as keyOf does, or valid rows would be dropped. It works on the
    // raw record, and a number field without a numeric value counts as 0.
    rebuild(context, files[i], structures[i], kStepsBox, {}, [&keep, number](dbf::Table& old, const char* rec) {
      core::Value n;
      old.getField(rec, old.fieldIndex(number), n);
      return keep.count(rawText(old, rec, "SYMBOL") + core::STR(n.isNumber() ? n.num() : 0, 3)) > 0;
    });
  }
}

}  // namespace upgrade
