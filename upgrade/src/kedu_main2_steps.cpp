// Steps on the KEDU document tables, MAIN_2's vacation counters and jubilee
// fields, and the parameter file of the configuration module.
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "core/numbers.hpp"
#include "step_util.hpp"
#include "suite/services.hpp"
#include "upgrade/conversion_steps.hpp"
#include "vars/memfile.hpp"

namespace upgrade {
namespace fs = std::filesystem;
using namespace step;

namespace {

const char* kContact = "Prosze` skontaktowac` sie` z producentem systemu.";

// NIL matches no type letter, so an absent setting is not stored.
bool sameType(const core::Value& value, char type) {
  switch (type) {
    case 'C':
    case 'M': return value.isString();
    case 'N':
    case 'F': return value.isNumber();
    case 'L': return value.isLogical();
    case 'D': return value.isDate();
    default: return false;
  }
}

// Stores v into the field when the area has it with v's type.
void putIf(dbf::Area& a, std::string_view name, const core::Value& v) {
  // Position 0 means that the area lacks the field. A missing field or a differing type is passed
  // over silently, which lets settings move between tables of different layouts.
  const int p = a.fieldPos(name);
  if (p && sameType(v, a.field(p).type)) a.put(p, v);
}

// The number is set in three places so that text order equals block order: "  2" sorts before "
// 10", as plain "2" would not.
std::string formKey(dbf::Area& a) { return a.text("ZN_FORM") + core::STR(a.number("KOLEJ_BLOK"), 3); }

}  // namespace

// ---- KEDU tables

void MOD_KEDUDANE(UpgradeContext& context) {
  // Builds the table anew from the release's rows and structure and carries the installed settings
  // over by ID_POLA. Codes that only the installed table has are not carried over. Unless both
  // files exist, nothing changes.
  WaitBox box(context, "modyfikacja zawartos`ci bazy kedudane");
  const std::string file = tableFile(context, "KEDUDANE"), release = std::string(workDir) + "KEDUDANE.DBF";
  if (!context.exists(file) || !context.exists(release)) return;
  static constexpr const char* kSettings[] = {"SLOWNIK", "KOD_DANEJ", "KOD_SL", "N_BAZY", "N_POLA", "CZY_POK"};
  // The settings of each field as the installed table has them (of its last
  // row with that code).
  std::map<std::string, std::vector<core::Value>> settings;
  {
    Open k(context, file, "KEDUDANE");
    need(k, file, {"ID_POLA"});
    for (k->goTop(); !k->eof(); k->skip()) {
      std::vector<core::Value> v;
      // An absent field is kept as NIL, so the vector's indexes stay aligned with kSettings.
      for (const char* f : kSettings) v.push_back(k->fieldPos(f) ? k->get(f) : core::Value());
      settings[k->text("ID_POLA")] = std::move(v);
    }
  }
  const dbf::Structure s = structureOfFile(context, release);
  replaceBuilt(context, file, std::string(workDir) + "KEDUDANE.NEW", s, [&](dbf::Area& out) {
    Open nk(context, release, "NEWKEDU");
    need(nk, release, {"ID_POLA"});
    std::set<std::string> seen;  // only the first row of a code takes the settings
    for (nk->goTop(); !nk->eof(); nk->skip()) {
      out.appendBlank();
      out.copyRecordFrom(*nk);
      const std::string id = nk->text("ID_POLA");
      auto it = settings.find(id);
      // The insert comes first in the condition so that the code is recorded even when it has no
      // settings. A repeated code keeps the release's values in its later rows.
      if (seen.insert(id).second && it != settings.end()) {
        for (std::size_t i = 0; i < std::size(kSettings); ++i) {
          // For 010003 the release's CZY_POK stands, whatever was installed.
          if (std::string_view(kSettings[i]) == "CZY_POK" && id == "010003") continue;
          if (!(it->second[i] == core::Value())) putIf(out, kSettings[i], it->second[i]);
        }
        // Runs after the carried settings, so these values win over what was installed.
        if (id == "030005") {
          putIf(out, "PROCEDURA", core::Value(std::string("scal_nazwisko()")));
          putIf(out, "N_BAZY", core::Value(std::string()));
          putIf(out, "N_POLA", core::Value(std::string()));
        }
      }
      out.commit();
    }
  });
}

void FORM_XML(UpgradeContext& context) {
  // Replaces forms in two passes: the first notes record numbers to drop and to append, the second
  // writes the new table from them. A form is exchanged when its block 1 has ZN_XML 1 in the
  // pattern and 0 in the installed table.
  const std::string file = tableFile(context, "KEDUFORM"), release = std::string(workDir) + "KEDUFORM.DBF";
  if (!context.exists(file) || !context.exists(release)) return;
  WaitBox box(context, " sprawdzanie spo`jnos`ci bazy KEDUFORM.DBF");
  std::set<std::uint32_t> removed;    // installed rows replaced
  std::vector<std::uint32_t> added;   // pattern rows appended
  dbf::Structure layout;
  {
    Open wz(context, release, "keduwzor");
    Open kf(context, file, "keduform");
    need(wz, release, {"ZN_FORM", "KOLEJ_BLOK", "ZN_XML"});
    need(kf, file, {"ZN_FORM", "KOLEJ_BLOK", "ZN_XML"});
    layout = kf->table().structure();
    const auto installed = keyOrder(*kf, formKey);
    std::set<std::string> replaced;
    // Key order brings a form's block 1 ahead of its higher blocks, so replaced is settled before
    // they are tested.
    for (const auto& [key, rec] : keyOrder(*wz, formKey)) {
      (void)key;
      wz->goTo(rec);
      if (wz->number("ZN_XML") != 1) continue;
      const std::string form = wz->text("ZN_FORM");
      if (wz->number("KOLEJ_BLOK") == 1 && !replaced.count(form)) {
        const std::string first = form + core::STR(1, 3);
        auto at = std::lower_bound(installed.begin(), installed.end(), first,
                                   [](const auto& e, const std::string& v) { return e.first < v; });
        if (at != installed.end() && at->first == first) {
          kf->goTo(at->second);
          if (kf->number("ZN_XML") == 0) {
            // Rows of a form lie together in the sorted list, so the walk stops at the first other
            // form. With blocks 1 to 8 installed, eight record numbers are noted.
            for (auto it = at; it != installed.end(); ++it) {
              kf->goTo(it->second);
              if (kf->text("ZN_FORM") != form) break;
              removed.insert(it->second);
            }
            replaced.insert(form);
          }
        }
      }
      if (replaced.count(form)) added.push_back(rec);
    }
  }
  if (removed.empty() && added.empty()) return;
  // Nothing was written since the first pass, so the record numbers still hold after reopening.
  replaceBuilt(context, file, std::string(workDir) + "KEDUFORM.NEW", layout, [&](dbf::Area& out) {
    Open kf(context, file, "keduform");
    Open wz(context, release, "keduwzor");
    for (kf->goTop(); !kf->eof(); kf->skip()) {
      if (removed.count(kf->recno())) continue;
      out.appendBlank();
      out.copyRecordFrom(*kf);
      out.commit();
    }
    for (std::uint32_t r : added) {
      wz->goTo(r);
      out.appendBlank();
      out.copyRecordFrom(*wz);
      out.commit();
    }
  });
}

void KDU_KODDBL(UpgradeContext& context) {
  static constexpr std::pair<const char*, const char*> kPairs[] = {
      {"830004", "83-104"}, {"830004", "83-204"}, {"840004", "84-104"}, {"840004", "84-204"},
      {"830008", "83-108"}, {"840008", "84-108"}, {"830012", "83-212"}, {"840012", "84-212"}};
  const std::string file = tableFile(context, "KEDUDANE");
  if (!context.exists(file)) return;
  Open k(context, file, "KEDUDANE");
  need(k, file, {"ID_POLA", "KOD_DANEJ"});
  WaitBox box(context, "modyfikacja zawartos`ci bazy kedudane");
  // Still valid after the writes below, as KOD_DANEJ is not part of the key.
  const auto order = keyOrder(*k, [](dbf::Area& a) { return a.text("ID_POLA"); });
  auto find = [&](std::string_view id) -> std::uint32_t {
    // A seek on the six-character code: the first key beginning with it.
    auto it = std::lower_bound(order.begin(), order.end(), id,
                               [](const auto& e, std::string_view v) { return std::string_view(e.first) < v; });
    return it != order.end() && std::string_view(it->first).substr(0, id.size()) == id ? it->second : 0;
  };
  for (const auto& [src, dup] : kPairs) {
    const std::uint32_t s = find(src);
    if (!s) continue;
    k->goTo(s);
    // Copied before the next goTo, which moves the area to another record.
    const std::string bound = k->text("KOD_DANEJ");
    const std::uint32_t d = find(dup);
    if (!d || trim(bound).empty()) continue;
    k->goTo(d);
    // A target that already has a binding keeps it.
    if (!trim(k->text("KOD_DANEJ")).empty()) continue;
    k.change().put("KOD_DANEJ", core::Value(bound));
    k->commit();
  }
}

// ---- MAIN_2

void KONW_URLOP(UpgradeContext& context) {
  static constexpr const char* kCounters[] = {"U_NOM_1", "U_ZDP_1", "U_ZP_1", "U_BDP_1", "U_BP_1"};
  const std::string file = tableFile(context, "MAIN_2");
  if (!context.exists(file)) return;
  dbf::Structure structure = structureOfFile(context, file);
  bool rebuildIt = false, missing = false;
  // The loop goes on after a missing counter so that each one gets its message.
  for (const char* name : kCounters) {
    auto it = std::find_if(structure.begin(), structure.end(), [&](const dbf::FieldSpec& f) { return f.name == name; });
    if (it == structure.end()) {
      context.message({"Niewl`as`ciwa struktura bazy main_2.", kContact});
      missing = true;
      continue;
    }
    if (it->len != 5 || it->dec != 0) rebuildIt = true;
  }
  // A counter missing: the structure is not the one the change was made for.
  if (missing || !rebuildIt) return;
  // Every stored counter must fit five places as whole minutes.
  {
    Open main2(context, file, "MAIN_2");
    for (main2->goTop(); !main2->eof(); main2->skip())
      for (const char* name : kCounters) {
        const core::Value value = main2->get(name);
        if (!value.isNumber()) continue;
        const double r = std::round(value.num());
        // The sign takes one of the five places, hence -9999 as the lower limit. The check is on
        // the rounded value: 99999.4 passes as 99999, while 99999.5 becomes 100000 and stops the
        // step before anything is written.
        if (r <= 99999 && r >= -9999) continue;
        context.message({"Niewl`as`ciwa struktura bazy main_2.",
                   "Wartos`c` " + trim(core::STR(value.num(), 12, 2)) + " pola " + name + " pracownika " +
                       trim(main2->text("NR_PRAC")) + " nie mies`ci sie` w 5 cyfrach.",
                   "Baza nie zostal`a zmieniona. " + std::string(kContact)});
        return;
      }
  }
  // AKT_STR: the counters 5 wide without decimals, the type kept.
  for (auto& f : structure)
    for (const char* name : kCounters)
      if (f.name == name) f.len = 5, f.dec = 0;
  rebuild(context, file, structure, kStepsBox);  // a progress window only
}

void MAIN2_POLA(UpgradeContext& context) {
  const std::string file = tableFile(context, "MAIN_2");
  if (!context.exists(file)) return;
  dbf::Structure structure = structureOfFile(context, file);
  bool changed = false;
  // The list order becomes the column order: with both missing, the result is LATA_JUB, DATA_JUB,
  // GR_INW.
  for (const dbf::FieldSpec& jub : {dbf::FieldSpec{"LATA_JUB", 'N', 2, 0}, dbf::FieldSpec{"DATA_JUB", 'D', 8, 0}}) {
    // Searches afresh on each use, because insert invalidates iterators.
    auto named = [&](std::string_view n) {
      return std::find_if(structure.begin(), structure.end(), [&](const dbf::FieldSpec& f) { return trim(f.name) == n; });
    };
    if (named(jub.name) != structure.end()) continue;
    // Right before GR_INW; at the end of a table without it.
    structure.insert(named("GR_INW"), jub);
    changed = true;
  }
  if (!changed) return;
  WaitBox box(context, "modyfikacja bazy \"main_2.dbf\"");
  rebuild(context, file, structure, kStepsBox);
}

// ---- configuration module

void MOD_PAR_INST(UpgradeContext& context) {
  const std::string name = "inst\\" + suite::FMEMORXPF("par_inst.mem");
  if (!context.exists(name)) return;  // nothing to keep the labels in
  const fs::path path = context.file(name);
  std::vector<vars::MemVar> saved;
  try {
    saved = vars::readMemFile(path);
  } catch (const std::exception& e) {
    throw UpgradeError("Nie mox`na odczytac` " + path.string() + ": " + core::errorText(e));
  }
  // Encoded before the loop below moves variables out of saved; the comparison at the end uses it
  // to avoid rewriting an unchanged file.
  const std::string before = vars::encodeMemFile(saved);
  // Variables outside the pi_ mask are dropped from the file.
  std::vector<vars::MemVar> keep;
  for (auto& m : saved)
    if (vars::matchesMask(m.name, "pi_*")) keep.push_back(std::move(m));
  for (const auto& label : {std::pair<const char*, const char*>{"pi_data_1", "Data zatrudnienia"},
                            {"pi_data_2", "Data urodzenia"}}) {
    const std::string n = label.first, text = label.second;
    // Names are compared without regard to case. An existing label is overwritten in its place, a
    // missing one is added at the end.
    auto it = std::find_if(keep.begin(), keep.end(), [&](const vars::MemVar& m) { return upper(m.name) == upper(n); });
    if (it != keep.end()) it->value = core::Value(std::string(text));
    else keep.push_back({upper(n), core::Value(std::string(text))});
  }
  if (vars::encodeMemFile(keep) == before) return;
  try {
    vars::writeMemFile(path, keep);
  } catch (const std::exception& e) {
    throw UpgradeError("Nie mox`na zapisac` " + path.string() + ": " + core::errorText(e));
  }
  context.note("Zapisano " + name);
}

}  // namespace upgrade
