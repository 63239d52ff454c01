/*
 * Compares a live table's structure with its template and rewrites the template where the two
 * part. Structures are read by opening a file under a temporary alias and copying its fields
 * before it closes, so the comparisons work on plain lists. Only the template is changed:
 * czy_str_ok can widen it and keep its rows, while uakt_stma gives it the live fields plus its own
 * and drops its rows.
 */
#include "upgrade/template_check.hpp"

#include <algorithm>

#include "core/paths.hpp"

namespace upgrade {

namespace {

const dbf::FieldSpec* byName(const dbf::Structure& s, std::string_view name) {
  for (const auto& f : s)
    if (f.name == name) return &f;
  return nullptr;
}

dbf::Structure structureOfFile(UpgradeContext& c, std::string_view file, std::string_view alias) {
  DB_OPEN_(c, file, false, std::string(alias));
  dbf::Structure s = c.ws.at(alias).table().structure();
  DB_CLOSE_(c.ws, alias);
  return s;
}

bool containsText(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

std::string upperAscii(std::string_view v) {
  std::string s(v);
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

// Rewrites the template file in place through the engine's safe replace.
void replaceTemplate(UpgradeContext& context, std::string_view file, const dbf::Structure& structure, bool keepRows) {
  DB_OPEN_(context, file, false, "WZORSTM_N");
  dbf::Area& a = *context.ws.find("WZORSTM_N");
  try {
    // A '*' in the first byte marks a deleted DBF record; those go in either mode, and without
    // keepRows all records go.
    dbf::rebuildTable(a.table(), structure, [keepRows](const char* rec) { return keepRows && rec[0] != '*'; });
  } catch (const std::exception& e) {
    // Closed before the throw, or the alias would stay taken after the error.
    DB_CLOSE_(context.ws, "WZORSTM_N");
    throw UpgradeError("Nie mox`na zapisac` wzorca " + context.file(file).string() + ": " + core::errorText(e));
  }
  DB_CLOSE_(context.ws, "WZORSTM_N");
}

}  // namespace

bool sameStructure(const dbf::Structure& live, const dbf::Structure& tpl) {
  // With equal counts a one-way lookup is enough; field order does not matter.
  if (live.size() != tpl.size()) return false;
  for (const auto& f : live) {
    const dbf::FieldSpec* t = byName(tpl, f.name);
    if (!t || t->type != f.type || t->len != f.len || t->dec != f.dec) return false;
  }
  return true;
}

bool czy_str_ok(UpgradeContext& context, std::string_view source, std::string_view destination, bool czy_spr) {
  AreaGuard g(context.ws);
  bool ok = true;
  const bool srcExists = context.exists(core::defaultExtension(source, ".dbf"));
  if (srcExists && context.exists(destination)) {
    const dbf::Structure live = structureOfFile(context, source, "baza1");
    const dbf::Structure tpl = structureOfFile(context, destination, "baza2");
    ok = sameStructure(live, tpl);
    // The answer stays false after the rewrite. Live fields A, B and template B, C give A, B, C;
    // with no extra template field, a difference in length alone leaves the template as it is.
    if (!ok && czy_spr) {
      dbf::Structure wide = live;
      for (const auto& f : tpl)
        if (!byName(live, f.name)) wide.push_back(f);
      if (wide.size() > live.size()) replaceTemplate(context, destination, wide, true);
    }
  }
  const std::string up = upperAscii(source);
  if (ok && srcExists && (containsText(up, "FELD_OPIS") || containsText(up, "UZ_OPIS"))) {
    const char* numberField = containsText(up, "FELD_OPIS") ? "NR_FELD" : "NR_UZ";
    DB_OPEN_(context, source, false, "bazaopis");
    dbf::Area& a = *context.ws.find("bazaopis");
    if (a.fieldPos(numberField) > 0) {
      for (a.goTop(); !a.eof(); a.skip()) {
        core::Value v = a.get(numberField);
        // A number must fill its field up to the last character; an empty one, or one ending in a
        // blank, fails the table.
        if (v.isString() && (v.str().empty() || v.str().back() == ' ')) {
          ok = false;
          break;
        }
      }
    }
    DB_CLOSE_(context.ws, "bazaopis");
  }
  return ok;
}

void uakt_stma(UpgradeContext& context, std::string_view baza, std::string_view wzorzec) {
  AreaGuard g(context.ws);
  if (!context.exists(core::defaultExtension(baza, ".dbf")) || !context.exists(wzorzec)) return;
  dbf::Structure work = structureOfFile(context, baza, "bazakl");
  const dbf::Structure tpl = structureOfFile(context, wzorzec, "wzorstm");
  bool inserted = false;
  for (std::size_t i = 0; i < tpl.size(); ++i) {
    if (byName(work, tpl[i].name)) continue;
    auto at = work.begin();
    if (i > 0) {
      // The field before it in the template is already in work, found or inserted in an earlier
      // pass, so live A, C and template A, B, C give A, B, C.
      at = std::find_if(work.begin(), work.end(), [&](const dbf::FieldSpec& f) { return f.name == tpl[i - 1].name; });
      at = at == work.end() ? work.end() : at + 1;
    }
    work.insert(at, tpl[i]);
    inserted = true;
  }
  if (inserted) replaceTemplate(context, wzorzec, work, false);
}

}  // namespace upgrade
