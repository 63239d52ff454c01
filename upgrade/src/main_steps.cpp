// Steps on MAIN, MAIN_2, the bank description files and the payroll archive.
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "core/file_io.hpp"
#include "core/numbers.hpp"
#include "step_util.hpp"
#include "suite/payroll_values.hpp"
#include "suite/services.hpp"
#include "upgrade/conversion_steps.hpp"
#include "vars/memfile.hpp"

namespace upgrade {
namespace fs = std::filesystem;
using namespace step;

namespace {

// The new field goes directly behind the one named in after; if that one is absent, mod_main skips
// the entry.
struct NewField {
  const char* name;
  char type;
  int len;
  const char* after;
};
// Order matters for entries sharing an anchor: each lands right behind NOTKA and pushes the
// earlier ones back, so the table ends up with NOTKA, OPERATOR, DATA_WPR, POWOD_WPR.
constexpr NewField kMainFields[] = {
    {"DNI_POZA", 'N', 2, "DNI_RDZ"}, {"DATA_ZAMKN", 'D', 8, "ROK_ARC"}, {"POWOD_WPR", 'C', 50, "NOTKA"},
    {"DATA_WPR", 'D', 8, "NOTKA"},   {"OPERATOR", 'C', 20, "NOTKA"},    {"NAZWISKO2", 'C', 15, "NAZWISKO"},
};

// The first input value of an item in the packed layout of DANE_WE (one
// record per employee, slots of a 2-character code and 4 value bytes; a long
// item takes the next slot too).
double packedValue(UpgradeContext& context, dbf::Area& we, const std::string& nr, const std::string& code,
                   const std::vector<std::string>& longItems) {
  // Records are scanned from the top, and a record of the employee without the code does not end
  // the search. If no record has it, the result is 0.
  for (we.goTop(); !we.eof(); we.skip()) {
    if (trim(we.text("NR_PRAC")) != trim(nr)) continue;
    const std::string packed = we.text("WARTOSCI");
    const int slots = static_cast<int>(we.number("OFF_KON"));
    // Slot i starts at byte 6 * i: slot 2 has its code at 12 and its value at 14. The size test
    // stops the loop at the first slot that does not fit, even if OFF_KON counts more.
    for (int i = 0; i < slots && static_cast<std::size_t>(6 * i + 6) <= packed.size();) {
      const std::string k = packed.substr(static_cast<std::size_t>(6 * i), 2);
      const bool longItem = std::find(longItems.begin(), longItems.end(), k) != longItems.end();
      if (k == code) {
        // A long value runs on through the code bytes of the next slot. If the text ends before 8
        // bytes, the shorter piece is decoded as a normal value.
        const std::string bytes = packed.substr(static_cast<std::size_t>(6 * i + 2), longItem ? 8 : 4);
        return suite::decodeValue(bytes, longItem && bytes.size() == 8);
      }
      // The second slot of a long item has to be stepped over, or its value bytes would be
      // compared as a code.
      i += longItem ? 2 : 1;
    }
  }
  (void)context;
  return 0;
}

}  // namespace

// Fills DNI_POZA in MAIN with the value packedValue finds for each employee. Every return gives
// true, also when a file, the field or the code is missing and nothing was updated.
bool akt_main(UpgradeContext& context) {
  if (!context.exists(suite::FMEMORXPF("zus.mem"))) return true;
  const std::string mainFile = tableFile(context, "MAIN"), weFile = tableFile(context, "DANE_WE"),
                    dpFile = tableFile(context, "DANEPLAC");
  for (const auto* f : {&mainFile, &weFile, &dpFile})
    if (!context.exists(*f)) {
      context.message({"Wysta`pil` problem podczas pro`by otwarcia bazu " + upper(fs::path(*f).stem().string()) + " !"});
      return true;
    }
  Open we(context, weFile, "DANE_WE");
  const int wpos = we->fieldPos("WARTOSCI");
  if (wpos == 0 || we->field(wpos).type != 'C') return true;
  need(we, weFile, {"NR_PRAC", "OFF_KON"});
  std::string code;
  if (context.exists("SPEC\\zas.zus")) {
    // The name is matched without regard to case, and a later match replaces an earlier one.
    for (const auto& v : vars::readMemFile(context.file("SPEC\\zas.zus")))
      if (upper(v.name) == "ZSX_DNI11" && v.value.isString()) code = v.value.str();
  }
  if (trim(code).empty()) return true;
  // Slot codes are exactly two characters, so a shorter code is padded to compare equal: "7"
  // becomes "7 ".
  code.resize(2, ' ');
  std::vector<std::string> longItems;
  {
    Open dp(context, dpFile, "DANEPLAC");
    need(dp, dpFile, {"KOD"});
    // A DANEPLAC without the field DLUGI ends the loop at once; longItems stays empty and each
    // item then counts as one slot.
    for (dp->goTop(); !dp->eof() && dp->fieldPos("DLUGI"); dp->skip()) {
      core::Value d = dp->get("DLUGI");
      if (d.isLogical() && d.logical()) longItems.push_back(dp->text("KOD").substr(0, 2));
    }
  }
  Open mainTable(context, mainFile, "MAIN");
  need(mainTable, mainFile, {"NR_PRAC", "DNI_POZA"});
  for (mainTable->goTop(); !mainTable->eof(); mainTable->skip()) {
    const double v = packedValue(context, *we, mainTable->text("NR_PRAC"), code, longItems);
    core::Value old = mainTable->get("DNI_POZA");
    // Records that already hold the value are not written. An employee without the item gets 0.
    if (old.isNumber() && old.num() == v) continue;
    mainTable.change().put("DNI_POZA", core::Value(v));
    mainTable->commit();
  }
  return true;
}

// Adds the missing kMainFields to MAIN. Fields already present are left alone, so a second run
// finds nothing to insert and does not rebuild.
void mod_main(UpgradeContext& context) {
  const std::string file = tableFile(context, "MAIN");
  if (!context.exists(file)) {
    context.message({"Wysta`pil` problem podczas modyfikacji bazy MAIN !"});
    return;
  }
  dbf::Structure structure = structureOfFile(context, file, "MAIN");
  bool any = false, dniPoza = false;
  for (const auto& field : kMainFields) {
    if (fieldAt(structure, field.name) >= 0) continue;
    // The anchor is searched again for each entry because earlier insertions shift the positions.
    const int p = fieldAt(structure, field.after);
    if (p < 0) continue;
    structure.insert(structure.begin() + p + 1, dbf::FieldSpec{field.name, field.type, field.len, 0});
    any = true;
    if (std::string_view(field.name) == "DNI_POZA") dniPoza = true;
  }
  if (!any) return;
  rebuild(context, file, structure, "modyfikacja bazy MAIN !");
  // A newly added DNI_POZA is filled only after the rebuild, since akt_main needs the field in the
  // table itself.
  if (dniPoza) akt_main(context);
}

// Only ever widens the field: a length of 15 becomes 25, while 25 or more is left as it is.
void naz_main(UpgradeContext& context) {
  const std::string file = tableFile(context, "MAIN");
  if (!context.exists(file)) return;
  dbf::Structure structure = structureOfFile(context, file, "MAIN");
  const int p = fieldAt(structure, "NAZWISKO");
  if (p < 0 || structure[static_cast<std::size_t>(p)].type != 'C' || structure[static_cast<std::size_t>(p)].len >= 25) return;
  structure[static_cast<std::size_t>(p)].len = 25;
  rebuild(context, file, structure, "modyfikacja bazy MAIN !");
}

void main2_konto0(UpgradeContext& context) {
  const std::string file = tableFile(context, "MAIN_2");
  if (!context.exists(file)) return;
  dbf::Structure structure = structureOfFile(context, file, "main_2");
  bool changed = false;
  for (const char* sfx : {"", "_2", "_3"}) {
    const int j = fieldAt(structure, std::string("KONTO2") + sfx);
    if (j < 0 || fieldAt(structure, std::string("KONTO0") + sfx) >= 0) continue;
    // Inserting at position j puts the new field directly before its KONTO2 partner and moves that
    // one back.
    structure.insert(structure.begin() + j, dbf::FieldSpec{std::string("KONTO0") + sfx, 'C', 2, 0});
    changed = true;
  }
  if (changed) rebuild(context, file, structure, "modyfikacja bazy \"main_2.dbf\"");
}

// Gives files in OPISY with one of four extensions the extension .EBP. A file that cannot be
// renamed keeps its old name and the loop goes on.
void bank_rename(UpgradeContext& context) {
  const fs::path dir = context.file("OPISY");
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  for (std::string_view ext : {".PKO", ".001", ".IMP", ".TXT"}) {
    // Names are collected before anything is renamed, because a directory iterator may or may not
    // show entries changed during the walk. Sorting fixes which file gets a contested target name:
    // the first in order.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      const std::string n = e.path().filename().string();
      if (n.size() > ext.size() && upper(n.substr(n.size() - ext.size())) == ext) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
      // The test above ignores case, this one does not, so a name with the extension in lower case
      // is not renamed.
      if (n.find(ext) == std::string::npos) continue;
      std::string to = n;
      // Every occurrence is replaced, not just the last: "A.PKO.PKO" becomes "A.EBP.EBP". The step
      // of 4 moves past the inserted text.
      for (std::size_t at = 0; (at = to.find(ext, at)) != std::string::npos; at += 4) to.replace(at, ext.size(), ".EBP");
      // link and unlink: an existing target is never replaced
      if (core::fio::link((dir / n).c_str(), (dir / to).c_str()) != 0) continue;
      // If the old name cannot be removed, the new link is taken back so that the file does not
      // stay under two names.
      if (core::fio::unlink((dir / n).c_str()) != 0) {
        core::fio::unlink((dir / to).c_str());
        continue;
      }
      context.note("Zmieniono nazwe` " + (dir / n).string() + " na " + to);
    }
  }
}

// The width of WARTOSCI allows four bytes a month: 3 years are 36 months, hence 144. Only longer
// periods are offered, so a width of 144 leaves 5 and 10 years, and 480 leaves none.
std::vector<std::pair<std::string, int>> archivePeriods(int width) {
  std::vector<std::pair<std::string, int>> out;
  if (width < 144) out.emplace_back("3 lata", 144);
  if (width < 240) out.emplace_back("5 lat", 240);
  if (width < 480) out.emplace_back("10 lat", 480);
  return out;
}

// Lets the user lengthen the period kept in ARCHIW and rebuilds the table with wider fields.
// Nothing is changed if the longest period is already reached or the user declines.
void mod_archiw(UpgradeContext& context) {
  const std::string file = tableFile(context, "ARCHIW");
  if (!context.exists(file)) {
    context.message({"Wysta`pil` problem podczas otwierania bazy ARCHIW !"});
    return;
  }
  dbf::Structure structure = structureOfFile(context, file, "ARCHIW");
  const int wp = fieldAt(structure, "WARTOSCI");
  if (wp < 0) {
    context.message({"Podczas modyfikacji bazy danych archiwalnych wysta`pil` bl`a`d !"});
    return;
  }
  const int width = structure[static_cast<std::size_t>(wp)].len;
  auto periods = archivePeriods(width);
  if (periods.empty()) return;
  std::vector<std::string> options;
  for (const auto& p : periods) options.push_back(p.first);
  options.push_back("Bez zmian");
  // Choices count from 1, so the size of the list is the number of its last entry, "Bez zmian",
  // which is also the default.
  const int def = static_cast<int>(options.size());
  // Two decimals appear only when the width is not a multiple of four: 144 is shown as 36, 146 as
  // 36.50.
  const int choice =
      context.ask("Czas przechowywania danych:", options, def,
            {"System VALDRIM obecnie przechowuje dane pl`acowe ",
             "w archiwum przez okres " + trim(core::STR(width / 4.0, 10, width % 4 ? 2 : 0)) + " miesie`cy.",
             "Czas ten mox`na wydl`ux`yc` do max. 10 lat.", "Wybierz jeden z zaproponowanych okreso`w przechowywania",
             "danych archiwalnych"});
  if (choice <= 0 || choice >= def) return;
  // The periods stand first in options and in the same order, so choice 1 is periods[0].
  const int n = periods[static_cast<std::size_t>(choice - 1)].second;
  structure[static_cast<std::size_t>(wp)].len = n;
  // NR_LIST takes two bytes a month against four in WARTOSCI, so its length is half: 240 goes with
  // 120. The field is optional.
  const int lp = fieldAt(structure, "NR_LIST");
  if (lp >= 0) structure[static_cast<std::size_t>(lp)].len = n / 2;
  rebuild(context, file, structure, "modyfikacja bazy ARCHIW !", [&](dbf::Table& ot, const char* oldRec, dbf::Table& nt, char* newRec) {
    // The months beyond the old width are empty: NUL bytes in both fields.
    std::string v = rawText(ot, oldRec, "WARTOSCI");
    // archivePeriods offers only widths above the old one, so this adds bytes and cuts none off.
    v.resize(static_cast<std::size_t>(n), '\0');
    rawPut(nt, newRec, "WARTOSCI", v);
    if (lp >= 0) {
      std::string l = rawText(ot, oldRec, "NR_LIST");
      l.resize(static_cast<std::size_t>(n / 2), '\0');
      rawPut(nt, newRec, "NR_LIST", l);
    }
  });
}

}  // namespace upgrade
