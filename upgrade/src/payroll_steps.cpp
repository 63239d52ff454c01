// Steps on MAIN's birth dates, the transfer tables, the payroll input values,
// the payroll item definitions, the payroll archive and the document list.
#include <map>
#include <set>

#include "core/numbers.hpp"
#include "core/strings.hpp"
#include "step_util.hpp"
#include "upgrade/conversion_steps.hpp"

namespace upgrade {
using namespace step;

namespace {

// An absent field counts as not character, so callers need no separate test for presence.
bool isChar(const dbf::Structure& s, std::string_view name) {
  const int p = fieldAt(s, name);
  return p >= 0 && s[static_cast<std::size_t>(p)].type == 'C';
}

// A missing field or one of another type reads as false, so definition tables without the flag can
// still be processed.
bool flag(const dbf::Area& a, std::string_view name) {
  if (a.fieldPos(name) == 0) return false;
  const core::Value v = a.get(name);
  return v.isLogical() && v.logical();
}

bool startsSl(const std::string& name) { return upper(name).rfind("SL_", 0) == 0; }

// A field inserted after another (found without regard to case), at the end
// when that one is absent.
void insertAfter(dbf::Structure& s, dbf::FieldSpec f, std::string_view after) {
  // With the named field at index 2 the new one lands at index 3.
  const int p = fieldAt(s, after);
  if (p < 0) s.push_back(std::move(f));
  else s.insert(s.begin() + p + 1, std::move(f));
}

}  // namespace

// ---- MAIN birth dates and transfer-table headers

void MOD_MAIN_UR(UpgradeContext& context) {
  // Carries birth dates from MAIN_2 over to MAIN, matching records by NR_PRAC. Employees known
  // only to MAIN_2 are not added.
  WaitBox box(context, "modyfikacja bazy main");
  const std::string main2 = tableFile(context, "MAIN_2"), main = tableFile(context, "MAIN");
  if (!context.exists(main2) || !context.exists(main)) return;
  Open m2(context, main2, "MAIN_2");
  Open m(context, main, "MAIN");
  need(m2, main2, {"NR_PRAC", "DATA_UR"});
  need(m, main, {"NR_PRAC", "DATA_UR"});
  // The index is built once. It stays valid through the loop because only DATA_UR is written,
  // never the key.
  const auto byNumber = keyOrder(*m, [](dbf::Area& a) { return a.text("NR_PRAC"); });
  for (m2->goTop(); !m2->eof(); m2->skip()) {
    const core::Value born = m2->get("DATA_UR");
    // An empty date in MAIN_2 says nothing: MAIN keeps the date it has.
    if (!born.isDate() || born.date().empty()) continue;
    // Zero means that MAIN has no such number.
    const std::uint32_t at = seek(byNumber, m2->text("NR_PRAC"));
    if (!at) continue;
    m->goTo(at);
    // Equal dates are passed over before change() is called, so a repeated run writes nothing.
    if (m->get("DATA_UR") == born) continue;
    m.change().put("DATA_UR", born);
    m->commit();
  }
}

// Gives each table of transfer rows, whose symbols start with T, a header row starting with N.
// Symbol "T01" asks for "N01", named "Tabela 01".
void MOD_TRANS_KD(UpgradeContext& context) {
  const std::string file = tableFile(context, "TRANS_KD");
  if (!context.exists(file)) return;
  WaitBox box(context, "modyfikacja bazy trans_kd");
  Open t(context, file, "TRANS_KD");
  need(t, file, {"SYMBOL", "NAZWA"});
  std::set<std::string> symbols;
  std::vector<std::string> rows;
  for (t->goTop(); !t->eof(); t->skip()) symbols.insert(t->text("SYMBOL"));
  for (const auto& [sym, rec] : keyOrder(*t, [](dbf::Area& a) { return a.text("SYMBOL"); })) {
    (void)rec;
    if (sym.empty() || sym[0] != 'T') continue;
    const std::string header = "N" + sym.substr(1);
    // In a sorted set the symbols beginning with header follow each other, and lower_bound lands
    // on the first of them. One lookup therefore also accepts a longer symbol: "N012" satisfies
    // "N01".
    auto it = symbols.lower_bound(header);
    if (it != symbols.end() && it->rfind(header, 0) == 0) continue;
    rows.push_back(header);
    t.change().appendBlank();
    t->put("SYMBOL", core::Value(header));
    t->put("NAZWA", core::Value("Tabela " + trim(header.substr(1))));
    t->commit();
    // Read back from the record, so the set holds the symbol as the field stores it. The next T
    // row with the same symbol then finds its header and adds no second one.
    symbols.insert(t->text("SYMBOL"));
  }
  if (!rows.empty()) context.note("Dopisane nagl`o`wki tabel przesyl`u: " + std::to_string(rows.size()));
}

// ---- payroll input values

std::vector<PackedItem> unpackSlots(std::string_view w, int offKon, const std::function<bool(std::string_view)>& isLong) {
  // Each slot has 6 bytes: a 2-byte code and a 4-byte value. A long item also takes the whole next
  // slot, which makes its value 4 + 6 = 10 bytes. With offKon 3 and BB long, "AA1234BB1234567890"
  // gives AA with "1234" in slot 0 and BB with "1234567890" in slot 1; slot 2 yields nothing.
  std::vector<PackedItem> out;
  // A start past the end gives an empty string and a piece near the end comes out short, so an
  // offKon larger than the data produces empty items instead of an exception.
  auto bytes = [&](std::size_t at, std::size_t n) {
    return at >= w.size() ? std::string() : std::string(w.substr(at, n));
  };
  for (int i = 0; i < offKon; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * 6;
    PackedItem item;
    item.kod = bytes(at, 2);
    // The slot number is kept, not the item's position in the result: NEW_DANE_WE finds an item's
    // marks by it, and the two differ after a long item.
    item.slot = i;
    const bool lng = isLong(item.kod);
    item.wartosc = bytes(at + 2, lng ? 10 : 4);
    out.push_back(std::move(item));
    if (lng) ++i;  // the continuation slot yields no record
  }
  return out;
}

// Prepares the packed table for NEW_DANE_WE by making both mark fields character fields of at
// least 18. That function cuts them 3 characters per slot, so 18 cover six slots. A table without
// a character WARTOSCI is left alone.
void MOD_DANE_WE(UpgradeContext& context) {
  const std::string file = tableFile(context, "DANE_WE");
  if (!context.exists(file)) return;
  dbf::Structure structure = structureOfFile(context, file);
  if (!isChar(structure, "WARTOSCI")) return;
  bool work = false;
  // The order counts: UZ_PRZEP is placed behind FELD_PRZEP, which must be in the structure by
  // then.
  const std::pair<const char*, const char*> marks[] = {{"FELD_PRZEP", "WARTOSCI"}, {"UZ_PRZEP", "FELD_PRZEP"}};
  for (const auto& [name, after] : marks) {
    const int pos = fieldAt(structure, name);
    if (pos < 0) {
      insertAfter(structure, dbf::FieldSpec{name, 'C', 18, 0}, after);
      work = true;
    } else if (auto& f = structure[static_cast<std::size_t>(pos)]; f.type != 'C' || f.len < 18) {
      // A numeric mark has no width to compare: it becomes the character mark.
      f = dbf::FieldSpec{f.name, 'C', 18, 0};
      work = true;
    }
  }
  if (!work) return;
  WaitBox box(context, "modyfikacja bazy dane_we");
  rebuild(context, file, structure, kStepsBox);
}

// Turns each packed record of DANE_WE into one record per payroll item. DANEPLAC decides which
// codes are long and which dictionary fields an item takes, so its definitions are loaded first.
void NEW_DANE_WE(UpgradeContext& context) {
  const std::string file = tableFile(context, "DANE_WE"), dpFile = tableFile(context, "DANEPLAC");
  if (!context.exists(file) || !context.exists(dpFile)) return;
  WaitBox box(context, "modyfikacja dane_we");
  struct Item {
    bool dlugi = false;
    bool slow[3] = {false, false, false};
  };
  std::map<std::string, Item> items;  // the first definition of a code in code order
  {
    Open dp(context, dpFile, "DANEPLAC");
    need(dp, dpFile, {"KOD"});
    for (const auto& [kod, rec] : keyOrder(*dp, [](dbf::Area& a) { return a.text("KOD"); })) {
      dp->goTo(rec);
      Item it;
      it.dlugi = flag(*dp, "DLUGI");
      for (int k = 0; k < 3; ++k) it.slow[k] = flag(*dp, "SLOW" + std::to_string(k + 1));
      // emplace leaves an existing entry untouched, which is what makes the first definition win.
      items.emplace(kod, it);
    }
  }
  dbf::Structure packed = structureOfFile(context, file);
  // The layout built below has no WARTOSCI, so a table already converted stops here and is not
  // unpacked twice.
  if (!isChar(packed, "WARTOSCI")) return;
  dbf::Structure structure{{"NR_PRAC", 'C', 5, 0}, {"KOD", 'C', 2, 0}, {"WARTOSC", 'C', 10, 0},
                   {"FELD_PRZEP", 'C', 3, 0}, {"UZ_PRZEP", 'C', 3, 0}};
  std::vector<std::string> sl;
  // The order of the SL_ fields in the table matters: SLOW1 to SLOW3 refer to the first three of
  // them by position.
  for (const auto& f : packed)
    if (startsSl(f.name)) {
      structure.push_back(f);
      sl.push_back(f.name);
    }
  auto find = [&](std::string_view kod) -> const Item* {
    auto it = items.find(std::string(kod));
    return it == items.end() ? nullptr : &it->second;
  };
  std::set<std::string> dropped;  // dictionary fields 4 and later holding a value
  replaceBuilt(context, file, std::string(workDir) + "DANE_NEW.DBF", structure, [&](dbf::Area& out) {
    Open we(context, file, "DANE_WE");
    need(we, file, {"NR_PRAC", "OFF_KON"});
    for (we->goTop(); !we->eof(); we->skip()) {
      const std::string nr = we->text("NR_PRAC");
      const int offKon = static_cast<int>(we->number("OFF_KON"));
      // Runs before the record can be skipped, so values in "dummy" records and in records without
      // items are reported too. Blank text, zero, an empty date and false do not count as values.
      for (std::size_t k = 3; k < sl.size(); ++k) {
        const core::Value v = we->get(sl[k]);
        if (!(v == core::Value()) && !(v.isString() && trim(v.str()).empty()) && !(v.isNumber() && v.num() == 0) &&
            !(v.isDate() && v.date().empty()) && !(v.isLogical() && !v.logical()))
          dropped.insert(sl[k]);
      }
      // Such a record yields no rows at all, so an employee whose only records have no items does
      // not appear in the new table.
      if (nr == "dummy" || offKon <= 0) continue;
      const std::string feld = we->text("FELD_PRZEP"), uz = we->text("UZ_PRZEP");
      // Slot 2 takes characters 6 to 8. A long item takes the mark of its first slot, and a mark
      // field that is too short gives an empty mark.
      auto mark = [](const std::string& m, int slot) {
        const std::size_t at = static_cast<std::size_t>(slot) * 3;
        return at >= m.size() ? std::string() : m.substr(at, 3);
      };
      // A code missing from DANEPLAC is read as a short item, and further down it receives no
      // dictionary values.
      for (const auto& p : unpackSlots(we->text("WARTOSCI"), offKon, [&](std::string_view kod) {
             const Item* it = find(kod);
             return it && it->dlugi;
           })) {
        const Item* it = find(p.kod);
        out.appendBlank();
        out.put("NR_PRAC", core::Value(nr));
        out.put("KOD", core::Value(p.kod));
        out.put("WARTOSC", core::Value(p.wartosc));
        out.put("FELD_PRZEP", core::Value(mark(feld, p.slot)));
        out.put("UZ_PRZEP", core::Value(mark(uz, p.slot)));
        // The packed record has one value per SL_ field for all its items; it is repeated in just
        // those items whose definition sets the matching SLOW flag.
        for (std::size_t k = 0; k < sl.size() && k < 3; ++k)
          if (it && it->slow[k]) out.put(sl[k], we->get(sl[k]));
        out.commit();
      }
    }
  });
  if (!dropped.empty()) {
    std::string names;
    for (const auto& n : dropped) names += (names.empty() ? "" : ", ") + n;
    context.message({"Tabela DANE_WE: wartos`ci po`l " + names + " nie zostal`y przeniesione",
               "(przenoszone sa` tylko trzy pierwsze pola sl`ownikowe)."});
  }
}

// Adds the archive fields to the layout NEW_DANE_WE produces, so it has to run after that step. A
// character AWARTOSC shows that the work is done.
void NEW2_DANE_WE(UpgradeContext& context) {
  const std::string file = tableFile(context, "DANE_WE");
  if (!context.exists(file)) return;
  const dbf::Structure cur = structureOfFile(context, file);
  if (isChar(cur, "AWARTOSC")) return;
  // Only a table in the per-item layout: a packed one (its items not yet
  // unpacked) keeps its values.
  if (fieldAt(cur, "WARTOSCI") >= 0 || fieldAt(cur, "KOD") < 0 || fieldAt(cur, "WARTOSC") < 0) {
    context.note("Baza DANE_WE nie ma ukl`adu jednego skl`adnika w rekordzie: pola archiwalne nie zostal`y dodane");
    return;
  }
  WaitBox box(context, "modyfikacja dane_we");
  // The new structure is these five fields, the SL_ fields and the archive fields; other fields of
  // the table are not taken over.
  dbf::Structure structure{{"NR_PRAC", 'C', 5, 0}, {"KOD", 'C', 2, 0}, {"WARTOSC", 'C', 10, 0},
                   {"FELD_PRZEP", 'C', 3, 0}, {"UZ_PRZEP", 'C', 3, 0}};
  // Collected apart so that the archive fields come after the last SL_ field. Each SL_ field gets
  // a partner with the same ending: SL_KOSZT2 is followed up by SA_KOSZT2.
  dbf::Structure archive{{"AWARTOSC", 'C', 960, 0}};
  for (const auto& f : cur) {
    if (!startsSl(f.name)) continue;
    structure.push_back(f);
    std::string sa = f.name;
    sa.replace(0, 3, "SA_");
    archive.push_back({sa, 'C', 480, 0});
  }
  structure.insert(structure.end(), archive.begin(), archive.end());
  rebuild(context, file, structure, kStepsBox);
}

// ---- payroll item definitions

void MOD_DPLAC(UpgradeContext& context) {
  // Works in two passes: the first only finds which shipped codes are missing, the second writes a
  // new table from both sources. With nothing missing the installed table is not rewritten.
  WaitBox box(context, "modyfikacja zawartos`ci bazy daneplac");
  const std::string file = tableFile(context, "DANEPLAC"), list = std::string(workDir) + "DANE_OBL.DBF";
  if (!context.exists(file) || !context.exists(list)) return;
  dbf::Structure layout;
  std::vector<std::uint32_t> added;  // records of the shipped list to add
  {
    Open dp(context, file, "DANEPLAC");
    Open obl(context, list, "DANE_OBL");
    need(dp, file, {"KOD"});
    need(obl, list, {"KOD"});
    std::set<std::string> codes;
    for (dp->goTop(); !dp->eof(); dp->skip()) codes.insert(core::RTRIM(dp->text("KOD")));
    const int width = dp->field(dp->fieldPos("KOD")).len;
    for (obl->goTop(); !obl->eof(); obl->skip()) {
      std::string kod = obl->text("KOD");
      // The shipped KOD may have another width, so it is padded or cut to the installed one before
      // comparing. At width 2, "A" becomes "A ".
      kod.resize(static_cast<std::size_t>(width), ' ');
      // The insertion is also the test: it succeeds once per code, so a code repeated in the
      // shipped list is added from its first record only.
      if (codes.insert(core::RTRIM(kod)).second) added.push_back(obl->recno());
    }
    // The new table keeps the installed layout, even where the shipped list is built differently.
    layout = dp->table().structure();
  }
  if (added.empty()) return;
  replaceBuilt(context, file, std::string(workDir) + "dplacstm.dbf", layout, [&](dbf::Area& out) {
    Open dp(context, file, "DANEPLAC");
    Open obl(context, list, "DANE_OBL");
    // Installed rows and the added ones, by code (equal codes in that order).
    struct Row {
      std::string kod;
      bool shipped;
      std::uint32_t rec;
    };
    std::vector<Row> rows;
    for (dp->goTop(); !dp->eof(); dp->skip()) rows.push_back({dp->text("KOD"), false, dp->recno()});
    const int width = dp->field(dp->fieldPos("KOD")).len;
    for (std::uint32_t r : added) {
      obl->goTo(r);
      std::string kod = obl->text("KOD");
      kod.resize(static_cast<std::size_t>(width), ' ');
      // The code is stored at the installed width here as well, so that sorting compares like with
      // like.
      rows.push_back({kod, true, r});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.kod < b.kod; });
    for (const auto& r : rows) {
      dbf::Area& from = r.shipped ? *obl : *dp;
      from.goTo(r.rec);
      out.appendBlank();
      out.copyRecordFrom(from);
      out.commit();
    }
  });
  context.note("Dopisane skl`adniki pl`acowe: " + std::to_string(added.size()));
}

// ---- payroll archive

void UZUP_ARCHIW(UpgradeContext& context) {
  // Adds NR_LIST and NR_BIEZ where they are absent. When both exist the table is not rebuilt.
  const std::string file = tableFile(context, "ARCHIW");
  if (!context.exists(file)) return;
  dbf::Structure structure = structureOfFile(context, file);
  const int wp = fieldAt(structure, "WARTOSCI");
  if (wp < 0) return;  // no values to halve (the archive step has said so)
  std::vector<std::pair<std::string, int>> fills;
  if (fieldAt(structure, "NR_LIST") < 0) {
    // Half of WARTOSCI, by integer division: a width of 100 gives 50.
    const int width = structure[static_cast<std::size_t>(wp)].len / 2;
    insertAfter(structure, dbf::FieldSpec{"NR_LIST", 'C', width, 0}, "WARTOSCI");
    fills.emplace_back("NR_LIST", width);
  }
  if (fieldAt(structure, "NR_BIEZ") < 0) {
    insertAfter(structure, dbf::FieldSpec{"NR_BIEZ", 'C', 2, 0}, "MIES_BIEZ");
    fills.emplace_back("NR_BIEZ", 2);
  }
  if (fills.empty()) return;
  try {
    rebuild(context, file, structure, "modyfikacja bazy ARCHIW !", [&](dbf::Table&, const char*, dbf::Table& nt, char* rec) {
      // New fields are filled with zero bytes, not blanks. Fields that were already present are
      // not in fills and keep their contents.
      for (const auto& [name, width] : fills) rawPut(nt, rec, name, std::string(static_cast<std::size_t>(width), '\0'));
    });
  } catch (const UpgradeError&) {
    // The message only informs the user; the exception goes on, so the caller still learns that
    // the step failed.
    context.message({"Wysta`pil` problem podczas modyfikacji bazy ARCHIW !"});
    throw;
  }
}

// Gives archive records a one-character item class taken from DANEPLAC. A character NR_KL means
// the step has nothing to do; one of another type is replaced in its place.
void MOD_STRARCHIW(UpgradeContext& context) {
  const std::string file = tableFile(context, "ARCHIW");
  if (!context.exists(file)) return;
  dbf::Structure structure = structureOfFile(context, file);
  if (isChar(structure, "NR_KL")) return;
  if (const int p = fieldAt(structure, "NR_KL"); p >= 0) {
    structure[static_cast<std::size_t>(p)] = dbf::FieldSpec{structure[static_cast<std::size_t>(p)].name, 'C', 1, 0};
  } else {
    insertAfter(structure, dbf::FieldSpec{"NR_KL", 'C', 1, 0}, "NR_PRAC");
  }
  // The class of an item: DANEPLAC's NR_KL (CHR(32 + class)), blank when unknown.
  std::map<std::string, std::string> classes;
  const std::string dpFile = tableFile(context, "DANEPLAC");
  if (context.exists(dpFile)) {
    Open dp(context, dpFile, "DANEPLAC");
    if (dp->fieldPos("KOD") && dp->fieldPos("NR_KL"))
      for (const auto& [kod, rec] : keyOrder(*dp, [](dbf::Area& a) { return core::RTRIM(a.text("KOD")); })) {
        dp->goTo(rec);
        const std::string k = dp->text("NR_KL");
        // Class 3 is stored as CHR(35). The cast keeps bytes above 127 from comparing as negative
        // and being taken for blank.
        classes.emplace(kod, k.empty() || static_cast<unsigned char>(k[0]) <= 32 ? std::string(" ") : k.substr(0, 1));
      }
  }
  WaitBox box(context, "modyfikacja bazy archiw");
  rebuild(context, file, structure, kStepsBox, [&](dbf::Table& old, const char* o, dbf::Table& nt, char* rec) {
    // Codes are right-trimmed on both sides, so differing widths of KOD and SK_PLAC do not prevent
    // a match.
    auto it = classes.find(core::RTRIM(rawText(old, o, "SK_PLAC")));
    rawPut(nt, rec, "NR_KL", it == classes.end() ? std::string(" ") : it->second);
  });
}

// ---- document list

void MOD_DOKUMENT_DBF(UpgradeContext& context) {
  // Padded to eight characters because they are compared with the text of ZBIOR as it stands,
  // trailing blanks included.
  static const std::set<std::string> kContractDocs = {"ROZZLEC ", "ROZZLOBC", "1TRIVOBC", "1TRIVPR ",
                                                      "ROZDZO20", "ROZDZO50", "ROZDZPR ", "1UMDZIEL",
                                                      "ROZRYCZ ", "ROZPRAUT", "1TRIVOBZ"};
  const std::string file = tableFile(context, "DOKUMENT"), release = std::string(workDir) + "DOKUMENT.DBF";
  if (!context.exists(file) || !context.exists(release)) return;
  if (!context.exists("exe\\trivan.exe")) return;  // the civil-contracts program is not installed
  Open dokument(context, file, "DOKUMENT");
  Open nd(context, release, "NEWDOK");
  need(dokument, file, {"ZBIOR"});
  need(nd, release, {"ZBIOR"});
  std::set<std::string> have;
  for (dokument->goTop(); !dokument->eof(); dokument->skip()) have.insert(dokument->text("ZBIOR"));
  for (nd->goTop(); !nd->eof(); nd->skip()) {
    const std::string zbior = nd->text("ZBIOR");
    // Documents outside the contract list are passed over even when the installed table lacks
    // them, and an installed document is never overwritten.
    if (!kContractDocs.count(zbior) || have.count(zbior)) continue;
    dokument.change().appendBlank();
    dokument->copyRecordFrom(*nd);
    dokument->commit();
    have.insert(zbior);
    context.note("Dopisano dokument " + zbior);
  }
}

}  // namespace upgrade
