/*
 * Opens, closes and searches the suite's tables by file name and alias, resolving names against
 * the context's root. DB_OPEN_ turns a failed open into an UpgradeError, so callers go on to use
 * the area without testing its result and close it through DB_CLOSE_ under the same alias. The
 * other helpers scan one table or search the loaded catalogue, which must be filled before
 * PATH_TO_DBF_ can answer.
 */
#include "upgrade/table_access.hpp"

#include <cmath>

#include "core/error.hpp"
#include "core/paths.hpp"
#include "core/strings.hpp"

namespace upgrade {
namespace fs = std::filesystem;

namespace {

// Strips spaces only; tabs stay, and a blank text gives an empty string.
std::string trimmed(std::string_view s) {
  auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string upperAscii(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

}  // namespace

fs::path UpgradeContext::file(std::string_view name) const { return core::resolvePath(root, name); }

// The error_code overload makes a path that cannot be examined count as absent instead of
// throwing.
bool UpgradeContext::exists(std::string_view name) const {
  std::error_code ec;
  return fs::is_regular_file(file(name), ec);
}

void UpgradeContext::message(const std::vector<std::string>& lines) {
  messages.insert(messages.end(), lines.begin(), lines.end());
  if (show) show(lines);
}

bool DB_OPEN_(UpgradeContext& context, std::string_view cFile, const core::Value& lshared, const core::Value& cAlias) {
  if (trimmed(cFile).empty()) return false;
  // A value that is not a logical means shared; only an explicit false opens the table exclusive.
  const bool shared = !lshared.isLogical() || lshared.logical();
  std::string alias;
  if (cAlias.isString() && !trimmed(cAlias.str()).empty()) {
    alias = cAlias.str();
  } else {
    // Without an alias the bare file name serves: DATA\SUB.DBF gives SUB.
    alias = std::string(cFile);
    if (auto bs = alias.find_last_of("\\/"); bs != std::string::npos) alias = alias.substr(bs + 1);
    if (auto dot = alias.find_last_of('.'); dot != std::string::npos) alias = alias.substr(0, dot);
  }
  const std::string name = core::defaultExtension(cFile, ".dbf");
  const fs::path p = context.file(name);
  try {
    context.ws.open(p.string(), alias, shared ? dbf::Share::Shared : dbf::Share::Exclusive);
  } catch (const std::exception& e) {
    // the file as the system names it, not as the catalogue spells it
    throw UpgradeError("Nie mox`na otworzyc` " + p.string() + ": " + core::errorText(e));
  }
  return context.ws.current() != nullptr;
}

void DB_CLOSE_(dbf::Workspace& ws, std::string_view cAlias) {
  const int was = ws.selected();
  if (trimmed(cAlias).empty()) return;
  dbf::Area* a = ws.find(trimmed(cAlias));
  if (!a) return;
  a->clearRelations();
  ws.close(a->number());
  // Closing must not move the caller's selection, so the area number taken at entry is put back.
  if (was != 0) ws.setSelected(was);
}

std::string PATH_TO_DBF_(const LoadedCatalogue& cat, std::string_view baza) {
  const std::string want = upperAscii(trimmed(baza));
  for (const auto& r : cat.dbn) {
    if (upperAscii(trimmed(r.name)) != want) continue;
    // The stored number is one more than the 1-based place in dbp, and its sign is ignored: 3 or
    // -3 gives k = 2 and dbp[1], while 1 or 0 gives an empty path.
    const long k = std::lround(std::fabs(r.path)) - 1;
    if (k <= 0 || static_cast<std::size_t>(k) > cat.dbp.size()) return {};
    return trimmed(cat.dbp[static_cast<std::size_t>(k - 1)]);
  }
  return {};
}

bool czy_pusty(UpgradeContext& context, std::string_view plik) {
  AreaGuard g(context.ws);
  DB_OPEN_(context, plik, false, "PLIK");
  dbf::Area* plikArea = context.ws.find("PLIK");
  bool empty = true;
  if (plikArea) {
    plikArea->goTop();
    empty = plikArea->eof();
  }
  DB_CLOSE_(context.ws, "PLIK");
  return empty;
}

std::vector<std::string> DAJ_PRZEDSIEBIORSTWA_(UpgradeContext& context, std::string_view path) {
  AreaGuard g(context.ws);
  context.ws.setAutoIndex(false);
  std::vector<std::string> out;
  // The path is joined as it stands, so it must end with its separator.
  const std::string name = std::string(path) + "PRZEDS.DBF";
  if (!context.exists(name)) {
    context.message({"Brak mox`liwos`ci otwarcia bazy przedsie`biorstw", "Przeindeksowanie systemu niemox`liwe."});
    return out;
  }
  DB_OPEN_(context, name, false, "PRZEDS");
  dbf::Area& a = *context.ws.find("PRZEDS");
  for (a.goTop(); !a.eof(); a.skip()) {
    std::string v = a.text("PRZEDS");
    if (!trimmed(v).empty()) out.push_back(std::move(v));
  }
  DB_CLOSE_(context.ws, "PRZEDS");
  return out;
}

}  // namespace upgrade
