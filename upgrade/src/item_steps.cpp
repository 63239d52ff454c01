// Steps on the HR item definitions, the KEDU tables, the function table and
// the dictionaries.
#include <set>

#include "core/strings.hpp"
#include "step_util.hpp"
#include "upgrade/conversion_steps.hpp"

namespace upgrade {
using namespace step;

namespace {

bool logical(const dbf::Area& a, std::string_view f) {
  core::Value v = a.get(f);
  return v.isLogical() && v.logical();
}

// Marks deleted the records after the first of each key (in key order) and
// returns how many it marked.
template <class KeyFn>
int markDuplicates(Open& t, KeyFn key) {
  // keyOrder yields pairs of key and record number with equal keys side by side, so a comparison
  // with the previous pair finds repeats: keys A, A, A, B lose the second and third record. The
  // list is complete before the first deletion, so marking records does not disturb the walk.
  dbf::Area& area = *t;
  auto order = keyOrder(area, key);
  int marked = 0;
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (order[i].first != order[i - 1].first) continue;
    area.goTo(order[i].second);
    t.change().deleteRecord();
    area.commit();
    ++marked;
  }
  return marked;
}

// The table file holds records marked deleted.
bool holdsDeleted(dbf::Area& a) {
  // The count relies on the walk passing over deleted records: 8 visited out of 10 stored gives
  // true. It also notices deletions made before this run.
  std::uint32_t visible = 0;
  for (a.goTop(); !a.eof(); a.skip()) ++visible;
  return visible != a.table().recordCount();
}

struct ItemSetting {
  const char* atrybut;
  int dlugosc;
  int po_kropce;  // -1: unchanged
  const char* szablon;  // nullptr: unchanged
};
// The five counters get the width of 5 without decimals that KONW_URLOP gives their MAIN_2
// columns, so the two have to change together. NAZWISKO has just its length set.
constexpr ItemSetting kItemSettings[] = {
    {"U_BDP_1", 5, 0, "'999:99'"}, {"U_BP_1", 5, 0, "'999:99'"},  {"U_NOM_1", 5, 0, "'999:99'"},
    {"U_ZDP_1", 5, 0, "'999:99'"}, {"U_ZP_1", 5, 0, "'999:99'"},  {"NAZWISKO", 25, -1, nullptr},
};

struct FormBlock {
  const char* form;
  int pos;
  const char* block;
};
constexpr FormBlock kFormBlocks[] = {
    {"RCA", 1, "DORCA"}, {"RCA", 2, "DIPL"},   {"RCA", 3, "DDORCA"},  {"RCA", 4, "DDORCA2"}, {"RCA", 5, "DDORCA3"},
    {"RCA", 6, "DDORCA4"}, {"RCA", 7, "DDORCA5"}, {"RCA", 8, "OPLR"},  {"RNA", 1, "DORNA"},   {"RNA", 2, "DIPL"},
    {"RNA", 3, "DDORNA"}, {"RNA", 4, "DDORNA2"}, {"RNA", 5, "DDORNA3"}, {"RNA", 6, "DDORNA4"}, {"RNA", 7, "DDORNA5"},
    {"RNA", 8, "OPLR"},  {"RZA", 1, "DORZA"},   {"RZA", 2, "DIPL"},    {"RZA", 3, "DDORZA"},  {"RZA", 4, "DDORZA2"},
    {"RZA", 5, "DDORZA3"}, {"RZA", 6, "OPLR"},
};

// digits lists the DDORCA block suffixes that call for the field: "2345" applies when at least one
// of the four blocks is present, "2" needs DDORCA2.
struct FieldFlag {
  const char* digits;
  const char* id;
};
constexpr FieldFlag kFieldFlags[] = {
    {"2", "050114"},    {"2345", "050117"}, {"2345", "050118"}, {"2", "840003"}, {"2", "840004"}, {"2", "840005"},
    {"2", "840006"},    {"2", "840007"},    {"2", "840008"},    {"2", "840009"}, {"2", "840010"}, {"2", "840011"},
    {"2", "840012"},    {"2", "840013"},    {"2", "841005"},    {"2", "841009"}, {"3", "050214"}, {"3", "850003"},
    {"3", "850005"},    {"3", "850009"},    {"3", "850010"},    {"3", "850011"}, {"3", "850013"}, {"4", "050314"},
    {"4", "860005"},    {"4", "860009"},    {"4", "860013"},    {"4", "861005"}, {"4", "861009"}, {"5", "050414"},
    {"5", "870003"},    {"5", "870010"},    {"5", "870011"},    {"5", "870013"},
};

// The code begins with a blank that belongs to it; mod_function trims just the right side before
// comparing.
struct SumFunction {
  const char* code;
  const char* name;
  const char* mess;
};
constexpr SumFunction kSumFunctions[] = {
    {" R", " \xE4 0.0-0.0", "Suma wartos`ci z archiwum za okres:  0.0-0.0"},
    {" S", " \xE4 0.0-0.0", "Suma wartos`ci z archiwum za okres:  0.0-0.0"},
    {" T", " \xE4 0.0-0.0", "Suma wartos`ci z archiwum za okres:  0.0-0.0"},
    {" U", " biex`a`cy rok + XII", "Suma wartos`ci z archiwum od grudnia ubiegl`ego roku"},
};

// Leaves the table untouched when the stored value already matches, so a repeat run makes no
// change. Text is compared without trailing blanks because fields are padded, and differing types
// count as a difference. changed is raised but never cleared, so several calls can share one flag
// and lead to a single commit.
void putIfOther(Open& table, std::string_view field, const core::Value& value, bool& changed) {
  core::Value old = table->get(field);
  if (old.isString() && value.isString() && core::RTRIM(old.str()) == core::RTRIM(value.str())) return;
  if (old.isNumber() && value.isNumber() && old.num() == value.num()) return;
  if (old.isLogical() && value.isLogical() && old.logical() == value.logical()) return;
  table.change().put(field, value);
  changed = true;
}

bool printable(unsigned char ch) { return ch >= 0x21 && ch <= 0x7E; }

}  // namespace

// ---- HR item definitions

void mod_dane_kd(UpgradeContext& context) {
  // Adds the template's items whose attribute DANE_KD does not have yet; existing items are not
  // altered. The attribute decides whether an item is present, while the code is just a slot that
  // has to be free.
  const std::string file = tableFile(context, "DANE_KD");
  const std::string tpl = std::string(workDir) + "DANE_KD.WZR";
  if (!context.exists(tpl) || !context.exists(file)) return;
  Open wzor(context, tpl, "WZOR");
  Open kd(context, file, "DANE_KD");
  need(kd, file, {"ATRYBUT", "KOD_DK"});
  need(wzor, tpl, {"ATRYBUT", "KOD_DK", "KOD_B"});
  std::set<std::string> attrs, codes;
  for (kd->goTop(); !kd->eof(); kd->skip()) {
    attrs.insert(core::RTRIM(kd->text("ATRYBUT")));
    codes.insert(kd->text("KOD_DK"));
  }
  int added = 0;
  for (wzor->goTop(); !wzor->eof(); wzor->skip()) {
    const std::string attr = core::RTRIM(wzor->text("ATRYBUT"));
    if (attrs.count(attr)) continue;
    std::string code = wzor->text("KOD_DK");
    // Padding to three characters makes the code comparable with the stored ones and guarantees
    // that code[1] exists.
    code.resize(3, ' ');
    // Items bound to payroll (categories 3 and 4) keep their code or are not added.
    const int kodB = static_cast<int>(wzor->number("KOD_B"));
    const bool fixed = kodB == 3 || kodB == 4;
    bool taken = codes.count(code) > 0;
    // The second character is raised until a free code turns up: with "07 " and "08 " in use, "09
    // " is taken. The search ends after '~', and then taken stays true. A blank second character
    // is not stepped at all.
    if (taken && !fixed && printable(static_cast<unsigned char>(code[1]))) {
      for (int ch = static_cast<unsigned char>(code[1]) + 1; taken && printable(static_cast<unsigned char>(ch)); ++ch) {
        code[1] = static_cast<char>(ch);
        taken = codes.count(code) > 0;
      }
    }
    // Reached by a payroll item whose code is in use, or by another item with no free variant. It
    // is reported and left out, because two items must not share a code.
    if (taken) {
      context.note("DANE_KD: brak wolnego kodu dla " + attr);
      continue;
    }
    kd.change().appendBlank();
    // The copy brings the template's code with it, so KOD_DK has to be put afterwards.
    kd->copyRecordFrom(*wzor);
    kd->put("KOD_DK", code);
    kd->commit();
    // Both sets grow with the table, so later template rows cannot reuse this attribute or code.
    attrs.insert(attr);
    codes.insert(code);
    ++added;
  }
  if (added) context.note("DANE_KD: dopisane dane kadrowe: " + std::to_string(added));
}

void zmien_danekd(UpgradeContext& c) {
  const std::string file = tableFile(c, "DANE_KD");
  if (!c.exists(file)) return;
  Open kd(c, file, "DANEKD");
  need(kd, file, {"ATRYBUT", "DLUGOSC", "PO_KROPCE", "SZABLON"});
  // The order is built once and stays valid, since the writes below do not touch ATRYBUT.
  auto order = keyOrder(*kd, [](dbf::Area& a) { return core::RTRIM(a.text("ATRYBUT")); });
  for (const auto& setting : kItemSettings) {
    const std::uint32_t r = seek(order, setting.atrybut);
    if (!r) continue;
    kd->goTo(r);
    bool changed = false;
    putIfOther(kd, "DLUGOSC", core::Value(static_cast<double>(setting.dlugosc)), changed);
    if (setting.po_kropce >= 0) putIfOther(kd, "PO_KROPCE", core::Value(static_cast<double>(setting.po_kropce)), changed);
    if (setting.szablon) putIfOther(kd, "SZABLON", core::Value(std::string(setting.szablon)), changed);
    if (changed) kd->commit();
  }
}

// ---- KEDU tables

void popr_kdane(UpgradeContext& context) {
  const std::string file = tableFile(context, "KEDUDANE");
  if (!context.exists(file)) return;
  WaitBox box(context, " sprawdzanie poprawnos`ci bazy KEDUDANE.DBF");
  // The inner block closes the table before the rebuild replaces its file, so the decision is
  // carried out of the block in this flag.
  bool pack = false;
  {
    Open t(context, file, "kedudane");
    need(t, file, {"ID_POLA"});
    markDuplicates(t, [](dbf::Area& a) { return a.text("ID_POLA"); });
    pack = holdsDeleted(*t);
  }
  if (pack) rebuild(context, file, structureOfFile(context, file), kStepsBox);
}

void zmien_k_form(UpgradeContext& c) {
  const std::string file = tableFile(c, "KEDUFORM");
  if (!c.exists(file)) return;
  Open t(c, file, "keduform");
  need(t, file, {"ZN_FORM", "ZN_BLOK", "KOLEJ_BLOK", "NAZWA"});
  auto order = keyOrder(*t, [](dbf::Area& a) { return a.text("ZN_FORM") + a.text("ZN_BLOK"); });
  const auto& fs = t->table().fields();
  // fieldPos counts from 1 and fields() from 0, hence the minus one. The widths are needed to pad
  // form and block as the stored text is padded; otherwise the joined key would match nothing.
  const int formLen = fs[static_cast<std::size_t>(t->fieldPos("ZN_FORM") - 1)].len;
  const int blokLen = fs[static_cast<std::size_t>(t->fieldPos("ZN_BLOK") - 1)].len;
  for (const auto& formBlock : kFormBlocks) {
    std::string key = formBlock.form, blok = formBlock.block;
    key.resize(static_cast<std::size_t>(formLen), ' ');
    blok.resize(static_cast<std::size_t>(blokLen), ' ');
    const std::uint32_t r = seek(order, key + blok);
    if (!r) continue;
    t->goTo(r);
    bool changed = false;
    putIfOther(t, "KOLEJ_BLOK", core::Value(static_cast<double>(formBlock.pos)), changed);
    // Reads the position just stored, so this applies to the row that is now first in its form.
    // The search resumes after the three replaced characters.
    if (trim(t->text("ZN_FORM")) == "RCA" && t->number("KOLEJ_BLOK") == 1) {
      std::string n = t->text("NAZWA");
      for (std::size_t at = 0; (at = n.find("RCX", at)) != std::string::npos; at += 3) n.replace(at, 3, "RCA");
      putIfOther(t, "NAZWA", core::Value(n), changed);
    }
    if (changed) t->commit();
  }
}

void napr_keduplac(UpgradeContext& c) {
  const std::string file = tableFile(c, "KEDUPLAC", "keduplac.dbf");
  if (!c.exists(file)) return;
  Open keduplac(c, file, "KEDUPLAC");
  need(keduplac, file, {"PRZEDS", "ZAKLAD", "KOD_PL", "RODZ_KOD"});
  // The separators keep the parts apart, so "1" with "23" and "12" with "3" give different keys.
  markDuplicates(keduplac, [](dbf::Area& a) { return a.text("PRZEDS") + "\x01" + a.text("ZAKLAD") + "\x01" + a.text("KOD_PL"); });
  for (keduplac->goTop(); !keduplac->eof(); keduplac->skip()) {
    if (keduplac->text("RODZ_KOD") != " ") continue;
    keduplac.change().put("RODZ_KOD", std::string("0"));
    keduplac->commit();
  }
}

void spr_keduform(UpgradeContext& context) {
  const std::string formFile = tableFile(context, "KEDUFORM"), daneFile = tableFile(context, "KEDUDANE");
  if (!context.exists(formFile) || !context.exists(daneFile)) {
    context.note("Brak bazy KEDUFORM lub KEDUDANE");
    return;
  }
  std::set<char> blocks;
  {
    Open f(context, formFile, "KEDUFORM");
    need(f, formFile, {"ZN_BLOK"});
    for (f->goTop(); !f->eof(); f->skip()) {
      // Collects the suffix: "DDORCA3" adds '3'. The length test must come first because b[6] is
      // read, and suffixes outside 2 to 5 are ignored.
      const std::string b = f->text("ZN_BLOK");
      if (b.size() > 6 && b.compare(0, 6, "DDORCA") == 0 && b[6] >= '2' && b[6] <= '5') blocks.insert(b[6]);
    }
  }
  if (blocks.empty()) return;
  Open d(context, daneFile, "KEDUDANE");
  need(d, daneFile, {"ID_POLA", "CZY_POK"});
  auto order = keyOrder(*d, [](dbf::Area& a) { return core::RTRIM(a.text("ID_POLA")); });
  for (char n = '2'; n <= '5'; ++n) {
    if (!blocks.count(n)) continue;
    for (const auto& f : kFieldFlags) {
      if (std::string_view(f.digits).find(n) == std::string_view::npos) continue;
      const std::uint32_t r = seek(order, f.id);
      if (!r) continue;
      d->goTo(r);
      // The flag is only ever switched on. A field listed under several digits is written the
      // first time and skipped afterwards.
      if (logical(*d, "CZY_POK")) continue;
      d.change().put("CZY_POK", core::Value(true));
      d->commit();
    }
  }
}

// ---- function table

void mod_fun_dict(UpgradeContext& context) {
  const std::string funFile = tableFile(context, "FUNCTION"), slFile = tableFile(context, "SLOWNIK");
  if (!context.exists(funFile) || !context.exists(slFile)) {
    context.note("Brak bazy FUNCTION lub SLOWNIK");
    return;
  }
  dbf::Structure fs = structureOfFile(context, funFile), ss = structureOfFile(context, slFile);
  const int sk = fieldAt(ss, "SKROT"), fd = fieldAt(fs, "FUN_DICT");
  // Without SKROT there is no width to follow and the step ends silently; a missing FUN_DICT is
  // reported.
  if (sk < 0) return;
  if (fd < 0) {
    context.message({"Wysta`pil` problem podczas modyfikacji bazy function !"});
    return;
  }
  const int width = ss[static_cast<std::size_t>(sk)].len;
  if (fs[static_cast<std::size_t>(fd)].len == width) return;
  fs[static_cast<std::size_t>(fd)].len = width;
  rebuild(context, funFile, fs, "modyfikacja bazy function");
}

void mod_function(UpgradeContext& context) {
  const std::string file = tableFile(context, "FUNCTION", "function.dbf");
  if (!context.exists(file)) {
    context.note("Brak bazy FUNCTION");
    return;
  }
  Open funold(context, file, "FUN_OLD");
  need(funold, file, {"FUN_CODE", "FUN_NAME", "FUN_MESS", "FUN_DICT"});
  std::set<std::string> have;
  // The codes are gathered before the first append; functions already present keep their own
  // texts.
  for (funold->goTop(); !funold->eof(); funold->skip()) have.insert(core::RTRIM(funold->text("FUN_CODE")));
  for (const auto& function : kSumFunctions) {
    if (have.count(function.code)) continue;
    funold.change().appendBlank();
    funold->put("FUN_CODE", std::string(function.code));
    funold->put("FUN_NAME", std::string(function.name));
    funold->put("FUN_MESS", std::string(function.mess));
    funold->put("FUN_DICT", std::string());
    funold->commit();
  }
}

// ---- dictionaries

std::string normalPtrup(std::string_view v) {
  // A value made up of blanks and \xFF becomes \xFF throughout, at the same length; in others \xFF
  // turns into a blank. So a blank followed by \xFF gives two \xFF, and an A followed by \xFF
  // gives an A and a blank. Applying it again changes nothing, which lets mod_slownik skip values
  // already in order.
  if (v.find_first_not_of(std::string_view(" \xFF", 2)) == std::string_view::npos) return std::string(v.size(), '\xFF');
  std::string s(v);
  for (char& ch : s)
    if (ch == '\xFF') ch = ' ';
  return s;
}

void mod_slownik(UpgradeContext& context) {
  const std::string file = tableFile(context, "SLOWNIK");
  if (!context.exists(file)) return;
  dbf::Structure s;
  {
    Open slownik(context, file, "SLOWNIK");
    for (slownik->goTop(); !slownik->eof(); slownik->skip()) {
      bool changed = false;
      for (const char* field : {"PTRUP1", "PTRUP2", "PTRUP3"}) {
        if (slownik->fieldPos(field) == 0) continue;
        const std::string v = slownik->text(field), n = normalPtrup(v);
        if (n == v) continue;
        slownik.change().put(field, n);
        changed = true;
      }
      if (changed) slownik->commit();
    }
    s = slownik->table().structure();
  }
  static const dbf::FieldSpec kRequired[] = {
      {"KOD_KEDU", 'C', 12, 0}, {"ZM_ED", 'L', 1, 0}, {"NIEDRUK", 'L', 1, 0}, {"DOP_ZUS", 'N', 1, 0}, {"OBL_ZAS", 'N', 1, 0}};
  bool changed = false;
  for (const auto& required : kRequired) {
    const int pos = fieldAt(s, required.name);
    // A missing column goes to the end; a text column that is too narrow is replaced by the whole
    // specification. A wider one, or a column of another type, stays as it is.
    if (pos < 0) {
      s.push_back(required);
      changed = true;
    } else if (s[static_cast<std::size_t>(pos)].type == 'C' && s[static_cast<std::size_t>(pos)].len < required.len) {
      s[static_cast<std::size_t>(pos)] = required;
      changed = true;
    }
  }
  if (changed) rebuild(context, file, s, "modyfikacja bazy sl`ownik");
}

}  // namespace upgrade
