/*
 * Brings the structure of MAIN_2.DBF to the layout in kFields and folds the parts spread over the
 * KONTO fields into the three KONTO2 fields. The table is opened once to work out the new layout;
 * only if that differs is it closed, its production index dropped, and the table opened again and
 * rebuilt record by record. A copy of the original structure steers the joining in both phases,
 * because the new layout no longer holds the kObsolete source fields.
 */
#include "upgrade/main2_fields.hpp"

#include <algorithm>

#include "upgrade/structure_sync.hpp"

namespace upgrade {

namespace {

// A missing field is appended when add is true; with add false it appears only if a join needs it
// as target. For an existing field the length alone is compared.
struct Desc {
  const char* name;
  char type;
  int len;
  bool add;
};

constexpr Desc kFields[] = {
    {"KONTO2", 'C', 48, false},    {"KONTO2_2", 'C', 48, false}, {"KONTO2_3", 'C', 48, false},
    {"POWIAT", 'C', 23, true},     {"PIT8S", 'L', 1, true},      {"GUS_GMINY", 'C', 7, true},
    {"CZY_PRZ_UR", 'L', 1, true},  {"KRAJ_KOD", 'C', 2, true},   {"DRUK_NIP", 'L', 1, true},
    {"REZYDENT", 'N', 1, true},    {"ZAGRNRID", 'C', 20, true},  {"RODZNRID", 'N', 1, true},
    {"KRAJNRID", 'C', 2, true},    {"STREET", 'C', 28, true},    {"HOUSE_NO", 'C', 5, true},
    {"FLAT_NO", 'C', 4, true},     {"CITY", 'C', 23, true},      {"ZIPCODE", 'C', 9, true},
};
constexpr const char* kObsolete[] = {"KONTO3",   "KONTO4",   "KONTO5",   "KONTO3_2", "KONTO4_2",
                                     "KONTO5_2", "KONTO3_3", "KONTO4_3", "KONTO5_3"};

// Joined field and its parts.
struct Join {
  const char* target;
  const char* parts[4];
};
// parts[1] doubles as the switch for the whole join: it runs only if that field is a character
// field in the old structure.
constexpr Join kJoins[] = {
    {"KONTO2", {"KONTO2", "KONTO3", "KONTO4", "KONTO5"}},
    {"KONTO2_2", {"KONTO2_2", "KONTO3_2", "KONTO4_2", "KONTO5_2"}},
    {"KONTO2_3", {"KONTO2_3", "KONTO3_3", "KONTO4_3", "KONTO5_3"}},
};

std::string trim(std::string_view v) {
  auto b = v.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(v.substr(b, v.find_last_not_of(' ') - b + 1));
}

auto findField(dbf::Structure& s, std::string_view name) {
  return std::find_if(s.begin(), s.end(), [&](const dbf::FieldSpec& f) { return f.name == name; });
}

bool isCharField(const dbf::Structure& s, std::string_view name) {
  auto it = std::find_if(s.begin(), s.end(), [&](const dbf::FieldSpec& f) { return f.name == name; });
  return it != s.end() && it->type == 'C';
}

}  // namespace

// Blank parts leave no stray dash: "12 ", "", "34", "" gives "12-34", and four blank parts give an
// empty string.
std::string tworz_konto(std::string_view k1, std::string_view k2, std::string_view k3, std::string_view k4) {
  std::string r = trim(k1);
  for (std::string_view k : {k2, k3, k4}) {
    std::string p = trim(k);
    if (p.empty()) continue;
    if (!r.empty()) r += '-';
    r += p;
  }
  return r;
}

// Returns true only after a rebuild; a missing file or a layout that already fits gives false.
bool mainTwoFields(UpgradeContext& context) {
  AreaGuard g(context.ws);
  context.ws.setAutoIndex(false);
  const std::string file = PATH_TO_DBF_(context.catalogue, "MAIN_2") + "MAIN_2.DBF";
  if (!context.exists(file)) {
    context.note("Brak bazy " + context.file(file).string());
    return false;
  }
  WaitBox box(context, "modyfikacja bazy: MAIN_2");
  DB_OPEN_(context, file, false, "GLOWNA");
  dbf::Table& old = context.ws.at("GLOWNA").table();
  // Taken by value, since the table behind old is closed before the rebuild still needs this
  // structure.
  const dbf::Structure was = old.structure();
  dbf::Structure layout = was;
  bool changed = false;
  if (!layout.empty()) {
    for (const auto& field : kFields) {
      auto it = findField(layout, field.name);
      const dbf::FieldSpec spec{field.name, field.type, field.len, 0};
      bool joinTarget = false;
      for (const auto& j : kJoins)
        if (std::string_view(j.target) == field.name && isCharField(was, j.parts[1])) joinTarget = true;
      if (it != layout.end()) {
        if (it->len != field.len) *it = spec, changed = true;
      } else if (field.add || joinTarget) {
        layout.push_back(spec);
        changed = true;
      }
    }
    // Each name is looked up afresh because erase invalidates earlier iterators.
    for (const char* o : kObsolete)
      if (auto it = findField(layout, o); it != layout.end()) layout.erase(it), changed = true;
  }
  if (!changed) {
    DB_CLOSE_(context.ws, "GLOWNA");
    return false;
  }
  DB_CLOSE_(context.ws, "GLOWNA");
  dropProductionIndex(context, file);
  DB_OPEN_(context, file, false, "GLOWNA");
  dbf::Table& glowna = context.ws.at("GLOWNA").table();
  try {
    // A DBF record starts with its deletion flag, so records marked '*' fail this filter.
    dbf::rebuildTable(
        glowna, layout, [](const char* rec) { return rec[0] != '*'; },
        [&](const char* oldBuf, dbf::Table& nt, char* newBuf) {
          core::Value value;
          for (const auto& j : kJoins) {
            // Without a second part in the old table there is nothing to join, so the target is
            // not written here.
            if (!isCharField(was, j.parts[1])) continue;
            std::string parts[4];
            for (int i = 0; i < 4; ++i)
              if (int at = glowna.fieldIndex(j.parts[i]); at >= 0) {
                glowna.getField(oldBuf, at, value);
                if (value.isString()) parts[i] = value.str();
              }
            if (int at = nt.fieldIndex(j.target); at >= 0)
              nt.putField(newBuf, at, core::Value(tworz_konto(parts[0], parts[1], parts[2], parts[3])));
          }
        });
  } catch (const std::exception& e) {
    // The work area is released before the error leaves as an UpgradeError naming the file.
    DB_CLOSE_(context.ws, "GLOWNA");
    throw UpgradeError("Nie mox`na przebudowac` " + context.file(file).string() + ": " + core::errorText(e));
  }
  DB_CLOSE_(context.ws, "GLOWNA");
  context.rebuilt(file);
  return true;
}

}  // namespace upgrade
