/*
 * Adds an employee data category to the demo suite and describes data items in the dictionary of
 * items. A category needs three things that must agree on its name: a table file with an index, an
 * entry in the suite catalogue and a record in BAZY_KD. Items are then appended separately and
 * point to their category through kod_b.
 */
#include "upgrade/demo_categories.hpp"
#include "demo_rows.hpp"

#include "core/strings.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"

namespace upgrade::demo {

namespace fs = std::filesystem;
using core::Value;

// The file goes into the directory of BAZY_KD; code 40 gives kdr_40.dbf there.
fs::path categoryFile(const Context& c, int code) {
  return tableFile(c.root, *findTable("BAZY_KD")).parent_path() / ("kdr_" + std::to_string(code) + ".dbf");
}

// The file and the catalogue entry are made only when missing, but the BAZY_KD record is appended
// on every call. Callers must therefore call this once per code.
void addCategory(Context& context, int code, const char* opis, const dbf::Structure& fields, const std::string& kodSl) {
  const std::string name = "KDR_" + std::to_string(code);
  const fs::path file = categoryFile(context, code);
  if (!fs::exists(file)) {
    // The employee number is put in front of the caller's fields because the index tag below is
    // built on it.
    dbf::Structure all{{"nr_prac", 'C', 5, 0}};
    all.insert(all.end(), fields.begin(), fields.end());
    dbf::Table::create(file.string(), all);
    const TagDef tags[] = {{name.c_str(), "nr_prac", ""}};
    buildTags(file, tags, context.ws);
  }
  {
    // The catalogue is opened exclusively in a workspace of its own, so the caller's open areas
    // are not involved.
    dbf::Workspace ws;
    ws.setAutoIndex(false);
    dbf::Area& cat = ws.open(catalogueFile(context.root).string(), "MERVODBN", dbf::Share::Exclusive);
    Value path;
    bool have = false;
    // One pass both finds the directory entry to copy from BAZY_KD and notices an existing entry.
    // Names are trimmed and upper-cased first, so padding and case do not matter.
    for (cat.goTop(); !cat.eof(); cat.skip()) {
      const std::string base = core::UPPER(core::ALLTRIM(cat.get("BASE_NAME").str()));
      if (base == "BAZY_KD") path = cat.get("BASE_PATH");
      if (base == name) have = true;
    }
    if (!have) {
      // The path is copied from BAZY_KD because the new file lies beside it. The priority is 63 +
      // code, so 103 for code 40, and the BAZY_KD record below repeats it.
      appendRow(cat, {{"BASE_NAME", Value(name)},
                      {"BASE_ALIAS", Value(name)},
                      {"BASE_PATH", path},
                      {"INDEX_NAME", Value(name)},
                      {"INDEX_KEY", Value("nr_prac")},
                      {"DBTFILE", Value(false)},
                      {"PRIORYTET", Value(63 + code)}});
    }
    ws.close(cat.number());
  }
  appendRow(context.open("BAZY_KD"), {{"kod_b", Value(code)},
                                {"baza", Value(name)},
                                {"opis", Value(opis)},
                                {"wiele", Value(true)},
                                {"usuwalna", Value(true)},
                                {"priorytet", Value(63 + code)},
                                {"kod_sl", kodSl.empty() ? Value() : Value(kodSl)}});
}

// A slownik of 0 means no dictionary: the flag becomes false, and kod_slow and typ_sl get empty
// values instead of a code.
void appendItem(dbf::Area& dk, const ItemDef& item) {
  appendRow(dk, {{"kod_dk", Value(item.kod)},
                 {"nazwa", Value(item.nazwa)},
                 {"kod_b", Value(item.kod_b)},
                 {"atrybut", Value(item.atrybut)},
                 {"typ", Value(item.typ)},
                 {"dlugosc", Value(item.dlugosc)},
                 {"po_kropce", Value(item.po_kropce)},
                 {"szablon", Value(item.szablon)},
                 {"slownik", Value(item.slownik != 0)},
                 {"kod_slow", item.slownik ? Value(std::string(1, item.slownik)) : Value()},
                 {"typ_sl", item.slownik ? Value("1") : Value()},
                 {"zakres_d", Value(item.zakresD)},
                 {"zakres_g", Value(item.zakresG)},
                 {"edycja", Value(true)},
                 {"zmiana", Value(true)}});
}

}  // namespace upgrade::demo
