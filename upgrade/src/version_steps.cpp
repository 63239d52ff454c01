// The version file, the module memory files and the header-document
// templates of an update, and the order of the run's conversion steps.
#include <fstream>
#include <filesystem>

#include "step_util.hpp"
#include "core/file_io.hpp"
#include "suite/services.hpp"
#include "upgrade/conversion_steps.hpp"
#include "upgrade/structures.hpp"
#include "vars/memfile.hpp"

namespace upgrade {
namespace fs = std::filesystem;
using namespace step;

namespace {

// Links a module letter to the variable that holds its version; letter 0 marks the entry
// MOD_VALDRIMMEM takes without being asked.
struct Letter {
  char letter;
  const char* var;
};
constexpr Letter kLetters[] = {
    {0, "ver_PRAXEL"}, {'P', "ver_MERVO"}, {'B', "ver_VORNA"}, {'K', "ver_ZUNTA"}, {'O', "ver_GORVAS"},
    {'T', "ver_LUNDAR"}, {'Z', "ver_zus"}, {'R', "ver_VESKA"}, {'A', "ver_FELD"}, {'I', "ver_inst"},
    {'U', "ver_TRIVAN"}, {'D', "ver_PELMA"},
};

constexpr const char* kModuleMems[] = {"feld.mem",  "vorna.mem", "pelma.mem",   "zunta.mem", "veska.mem",
                                       "mervo.mem", "gorvask.mem", "zus.mem", "rcp.mem",   "lundar.mem"};

using Vars = std::vector<vars::MemVar>;

// Names match whatever their case. The pointer leads into the vector and may be lost as soon as
// setVar adds a variable.
core::Value* findVar(Vars& v, std::string_view name) {
  for (auto& m : v)
    if (upper(m.name) == upper(std::string(name))) return &m.value;
  return nullptr;
}
void setVar(Vars& v, std::string_view name, core::Value val) {
  if (core::Value* p = findVar(v, name)) *p = std::move(val);
  else v.push_back({std::string(name), std::move(val)});
}
// Adds the file's variables (a loaded one replaces one of the same name).
void load(Vars& v, const fs::path& file) {
  for (auto& m : vars::readMemFile(file)) setVar(v, m.name, std::move(m.value));
}
Vars like(const Vars& v, std::string_view prefix) {
  Vars out;
  for (const auto& m : v)
    if (upper(m.name).rfind(upper(std::string(prefix)), 0) == 0) out.push_back(m);
  return out;
}
// Writes the file only when its bytes would change.
void save(UpgradeContext& context, const fs::path& file, const Vars& saved) {
  const std::string bytes = vars::encodeMemFile(saved);
  std::error_code ec;
  if (fs::is_regular_file(file, ec)) {
    try {
      // The old file is decoded and encoded again for the comparison; if it cannot be read, the
      // exception is swallowed and the file is written anew.
      if (vars::encodeMemFile(vars::readMemFile(file)) == bytes) return;
    } catch (const std::exception&) {
    }
  }
  try {
    vars::writeMemFile(file, saved);
  } catch (const std::exception& e) {
    throw UpgradeError("Nie mox`na zapisac` " + file.filename().string() + ": " + core::errorText(e));
  }
  context.note("Zapisano " + file.filename().string());
}

}  // namespace

std::string_view versionVariable(char letter) {
  for (const auto& l : kLetters)
    if (l.letter == letter) return l.var;
  return {};
}

// Carries version values from the delivered file into the installed one, for letter 0 and the
// letters in moduly; other installed versions stay as they are. With moduly "PD" the variables
// taken are ver_PRAXEL, ver_MERVO and ver_PELMA. Without a delivered file nothing happens.
void MOD_VALDRIMMEM(UpgradeContext& context, std::string_view moduly) {
  const std::string name = suite::FMEMORXPF("valdrim.mem");
  const std::string fresh = "_QVR_BAZ\\" + name;
  if (!context.exists(fresh)) return;
  // A default only: load replaces it when the file has its own value.
  Vars loaded{{"ver_TRIVAN", core::Value(std::string("17.02"))}};
  load(loaded, context.file(fresh));
  std::vector<std::pair<std::string, core::Value>> pairs;
  auto collect = [&](char letter) {
    const std::string_view var = versionVariable(letter);
    if (var.empty()) return;
    // A missing D variable becomes an empty text without a note, because the installed file gets a
    // fallback for it below.
    if (core::Value* found = findVar(loaded, var)) pairs.emplace_back(var, *found);
    else if (letter == 'D') pairs.emplace_back(var, core::Value(std::string()));
    else context.note("Plik wersji nie zawiera zmiennej " + std::string(var));
  };
  collect(0);
  for (char l : moduly) collect(l);
  Vars installed{{"ver_TRIVAN", core::Value(std::string("17.02"))}};
  if (context.exists(name)) load(installed, context.file(name));
  // Variables without the ver_ prefix are dropped, so the saved file holds versions only.
  installed = like(installed, "ver_");
  for (const auto& [n, found] : pairs) setVar(installed, n, found);
  // Looked up after the loop, as an added variable could have moved the values. An absent, blank
  // or non-text version becomes 24.05.
  core::Value* pelma = findVar(installed, "ver_PELMA");
  if (!pelma || !pelma->isString() || trim(pelma->str()).empty()) setVar(installed, "ver_PELMA", std::string("24.05"));
  save(context, context.file(name), installed);
}

void mod_mems(UpgradeContext& context) {
  for (const char* m : kModuleMems) {
    const std::string name = suite::FMEMORXPF(m);
    if (!context.exists(name)) continue;
    Vars values;
    load(values, context.file(name));
    core::Value* pic = findVar(values, "QOX_pic_na");
    // Texts of 25 or more are left alone, so a second run changes nothing; an empty one has no
    // last character to repeat.
    if (!pic || !pic->isString() || pic->str().empty() || pic->str().size() >= 25) continue;
    std::string s = pic->str();
    // The last character fills the rest: AB becomes A followed by 24 times B.
    s.resize(25, s.back());
    *pic = core::Value(s);
    // Only variables starting with qox, in either case, are written back.
    save(context, context.file(name), like(values, "qox"));
  }
}

// Copies files with .DOK in their name from the work folder to hrDataDir, but not over one already
// there. The match is case-sensitive; sorting makes the order independent of the directory
// listing.
void SPR_DOK_TRIV(UpgradeContext& context) {
  const fs::path dir = context.file("MODYFIK");
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file(ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    if (n.find(".DOK") == std::string::npos) continue;
    if (context.exists(std::string(hrDataDir) + n)) continue;
    replaceFile(context, std::string(workDir) + n, std::string(hrDataDir) + n);
  }
}

// Replaces UPR_OPC by UPR_OPC2 once, and only if QOX_MENU is true. UPR_OPC2 must exist and the
// .KNV mark must not.
void mod_upr_opc(UpgradeContext& context) {
  const std::string mem = suite::FMEMORXPF("mervo.mem");
  if (!context.exists(mem)) return;
  Vars v;
  load(v, context.file(mem));  // read apart: no variable of the run is touched
  core::Value* menu = findVar(v, "QOX_MENU");
  if (!menu || !menu->isLogical() || !menu->logical()) return;
  // Needs the catalogue loaded by mergeCatalogues; with no path found dir is empty and the bare
  // file names are used.
  const std::string dir = PATH_TO_DBF_(context.catalogue, "UPR_OPC");
  const std::string opc = dir + "UPR_OPC.DBF", opc2 = dir + "UPR_OPC2.DBF";
  const std::string backup = dir + "UPR_OPC.BAK", done = dir + "UPR_OPC.KNV";
  if (context.exists(done) || !context.exists(opc2)) return;
  // The rights as they were stay in the backup; the mark says the set was
  // taken over, so later upgrades keep the rights the users have set since.
  if (context.exists(opc) && !context.exists(backup)) replaceFile(context, opc, backup);
  // The old index describes the old rows, so it goes before the table is replaced.
  dropProductionIndex(context, opc);
  replaceFile(context, opc2, opc);
  try {
    // The mark comes last: a run stopped before it repeats the copy, and the backup from the first
    // try is kept.
    core::fio::replaceFile(context.file(done).string(), "UPR_OPC2\n", "upgrade mark");
  } catch (const core::Error&) {
    throw UpgradeError("Nie mox`na zapisac` " + done);
  }
  context.note("Baza UPR_OPC przepisana z UPR_OPC2");
}

namespace {
// MODYFIK_ runs these from top to bottom, so the place in the table is the order of execution. A
// step stops the run by throwing.
constexpr RunStep kSteps[] = {
    {"mod_main", mod_main},
    {"mod_archiw", mod_archiw},
    {"UZUP_ARCHIW", UZUP_ARCHIW},
    {"MOD_STRARCHIW", MOD_STRARCHIW},
    {"popr_kdane", popr_kdane},
    {"mod_dane_kd", mod_dane_kd},
    {"zmien_k_form", zmien_k_form},
    {"MOD_KEDUDANE", MOD_KEDUDANE},
    {"COPYFELD_NAG", COPYFELD_NAG},
    {"napr_keduplac", napr_keduplac},
    {"mod_fun_dict", mod_fun_dict},
    {"mod_function", mod_function},
    {"mod_slownik", mod_slownik},
    {"MOD_DOKUMENT_DBF", MOD_DOKUMENT_DBF},
    {"MOD_DANE_WE", MOD_DANE_WE},
    {"spr_keduform", spr_keduform},
    {"main2_konto0", main2_konto0},
    {"zmien_danekd", zmien_danekd},
    {"KONW_URLOP", KONW_URLOP},
    {"MOD_TRANS_KD", MOD_TRANS_KD},
    {"NEW_DANE_WE", NEW_DANE_WE},
    {"NEW2_DANE_WE", NEW2_DANE_WE},
    {"bank_rename", bank_rename},
    {"mod_upr_opc", mod_upr_opc},
    {"MOD_DPLAC", MOD_DPLAC},
    {"FORM_XML", FORM_XML},
    {"naz_main", naz_main},
    {"MOD_MAIN_UR", MOD_MAIN_UR},
    {"MOD_FELDXX", MOD_FELDXX},
    {"MOD_PAR_INST", MOD_PAR_INST},
    {"mod_mems", mod_mems},
    {"MAIN2_POLA", MAIN2_POLA},
    {"KDU_KODDBL", KDU_KODDBL},
};
}  // namespace

std::span<const RunStep> conversionSteps() { return kSteps; }

}  // namespace upgrade
