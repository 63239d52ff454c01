/*
 * Turns the current demo tables back into an older layout, with some fields missing, narrower or
 * holding earlier values. Structure changes go through one helper that rebuilds a table only if
 * something differs, and the field widths are measured from the data beforehand. Value changes
 * follow as separate passes over the records, and the indexes are rebuilt last, once the areas are
 * closed.
 */
#include "upgrade/demo_old.hpp"

#include <algorithm>

#include "step_util.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"
#include "upgrade/upgrade_run.hpp"

namespace upgrade::demo {
namespace fs = std::filesystem;
using namespace step;

namespace {

// Rebuilds the table without the named fields, with the given widths.
bool oldStructure(UpgradeContext& context, std::string_view table, std::initializer_list<const char*> drop,
                  std::initializer_list<std::pair<const char*, int>> widths) {
  // A missing table or one that already has the wanted layout returns false, so the caller does
  // not list it as changed. Fields not found in the structure are passed over.
  const std::string file = tableFile(context, table);
  if (!context.exists(file)) return false;
  dbf::Structure s = structureOfFile(context, file);
  const std::size_t fields = s.size();
  for (const char* d : drop)
    if (int p = fieldAt(s, d); p >= 0) s.erase(s.begin() + p);
  // A smaller field count shows that something was dropped; the width loop can then also clear the
  // flag.
  bool same = s.size() == fields;
  for (const auto& [f, w] : widths)
    if (int p = fieldAt(s, f); p >= 0 && s[static_cast<std::size_t>(p)].len != w) {
      s[static_cast<std::size_t>(p)].len = w;
      same = false;
    }
  // Without a difference the file is not rewritten.
  if (same) return false;
  rebuild(context, file, s, kStepsBox);
  return true;
}

// Longest trimmed value of a character field.
std::size_t longest(UpgradeContext& c, std::string_view table, std::string_view field) {
  // A missing table or field gives 0, and the callers then fall back on their minimum width.
  const std::string file = tableFile(c, table);
  if (!c.exists(file)) return 0;
  Open old(c, file, "_OLD");
  std::size_t n = 0;
  if (old->fieldPos(field) == 0) return 0;
  for (old->goTop(); !old->eof(); old->skip()) {
    std::string v = old->text(field);
    while (!v.empty() && v.back() == ' ') v.pop_back();
    n = std::max(n, v.size());
  }
  return n;
}

}  // namespace

std::vector<std::string> writeOldLayout(const fs::path& root, dbf::Workspace& ws) {
  UpgradeContext context(root, ws);
  loadCatalogue(context);
  std::vector<std::string> changed;
  // The width follows the longest surname between limits of 20 and 24: a longest name of 17 gives
  // 20, one of 22 gives 22.
  const int surname = static_cast<int>(std::max<std::size_t>(20, longest(context, "MAIN", "NAZWISKO")));
  if (oldStructure(context, "MAIN", {"NAZWISKO2", "DNI_POZA", "DATA_ZAMKN", "OPERATOR", "DATA_WPR", "POWOD_WPR"},
                   {{"NAZWISKO", std::min(surname, 24)}}))
    changed.push_back("MAIN");
  if (oldStructure(context, "MAIN_2", {"KONTO0", "KONTO0_2", "KONTO0_3"}, {})) changed.push_back("MAIN_2");
  const int kedu = static_cast<int>(std::max<std::size_t>(10, longest(context, "SLOWNIK", "KOD_KEDU")));
  // KOD_KEDU is narrowed to 10 or 11 depending on its longest value. From 12 on the whole
  // structure step is skipped, so ZM_ED and OBL_ZAS stay as well.
  if (kedu < 12 && oldStructure(context, "SLOWNIK", {"ZM_ED", "OBL_ZAS"}, {{"KOD_KEDU", kedu}})) changed.push_back("SLOWNIK");
  {
    const std::string file = tableFile(context, "SLOWNIK");
    if (context.exists(file)) {
      Open t(context, file, "_OLD");
      // Fields filled with three 0xFF bytes are set to three blanks; other contents are kept.
      for (t->goTop(); !t->eof(); t->skip())
        for (const char* f : {"PTRUP1", "PTRUP2", "PTRUP3"})
          if (t->fieldPos(f) && t->text(f) == std::string(3, '\xFF')) {
            t->put(f, std::string("   "));
            t->commit();
          }
    }
  }
  {
    const std::string file = tableFile(context, "DANE_KD");
    if (context.exists(file)) {
      Open t(context, file, "_OLD");
      for (t->goTop(); !t->eof(); t->skip()) {
        const std::string a = trim(t->text("ATRYBUT"));
        // Picks leave items such as U_NOM_1 or U_BP_1 that still have length 5. Their size becomes
        // 6 with 2 decimals, so a second pass would no longer match them.
        if (a.rfind("U_", 0) == 0 && a.size() <= 7 && a.back() == '1' && t->number("DLUGOSC") == 5) {
          t->put("DLUGOSC", core::Value(6.0));
          t->put("PO_KROPCE", core::Value(2.0));
          t->commit();
          // The name is added once, however many items change, because it stays last in the list
          // during this loop.
          if (changed.empty() || changed.back() != "DANE_KD") changed.push_back("DANE_KD");
        }
      }
    }
  }
  ws.closeAll();
  rebuildIndexes(root, ws, context.reindex);
  return changed;
}

}  // namespace upgrade::demo
