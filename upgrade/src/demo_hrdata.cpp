/*
 * Fills the demo's personnel data: items with their category and sets, the leave type, leave
 * balances, absence periods and some register days. The item definitions gate the first half,
 * which runs only while DANE_KD is empty; the register days have their own check. Tables are
 * opened through the shared workspace and closed between steps, since rebuilding a table needs
 * exclusive access to its file. Random values come from fixed seeds, so the same starting data
 * gives the same demo.
 */
#include "upgrade/demo_hrdata.hpp"
#include "upgrade/demo_categories.hpp"
#include "demo_rows.hpp"
#include "demo_vacations.hpp"

#include "core/dates.hpp"
#include "core/strings.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"
#include "vars/memfile.hpp"

namespace upgrade::demo {

using core::Value;

namespace {

constexpr int kYear = 2026;
// The number must agree with the table name below, because addCategory forms the name as "KDR_"
// plus this code.
constexpr int kCategory = 40;
constexpr const char* kCategoryTable = "KDR_40";
// Absence codes that feed the category: sick leave and care leave.
const std::string kLinked = std::string(1, absenceDict) + "03" + std::string(1, absenceDict) + "04";

// The column the item editor gives item "16 " (DK and the code's bytes in hex).
constexpr const char* kChildren = "DK313620";

// A column of MAIN_2 of its own, as the item editor adds it; a few children.
void childrenColumn(Context& context) {
  std::string file;
  dbf::Structure layout;
  {
    dbf::Area& m2 = context.open("MAIN_2");
    // An existing column means its values are kept, so nothing is rebuilt or drawn again.
    if (m2.fieldPos(kChildren) > 0) {
      context.ws.closeAll();
      return;
    }
    file = m2.table().path();
    layout = m2.table().structure();
    // Path and structure are copied out before closing, as the area is gone afterwards and the
    // exclusive open below needs the file free.
    context.ws.closeAll();
  }
  layout.push_back({kChildren, 'N', 2, 0});
  {
    // The inner block ends the exclusive handle before MAIN_2 is opened again through the context.
    auto t = dbf::Table::open(file, dbf::Share::Exclusive);
    dbf::rebuildTable(*t, layout);
  }
  dbf::Area& m2 = context.open("MAIN_2");
  // The rebuild rewrote the table, so its indexes are made anew before records are walked and
  // changed.
  m2.reindex();
  Random r(20261216);
  for (m2.goTop(); !m2.eof(); m2.skip()) {
    const int n = r.below(6);
    // Draws of 0, 1 and 2 all give no children; 3 gives 1, 4 gives 2 and 5 gives 3.
    m2.put(kChildren, Value(n < 3 ? 0 : n - 2));
    m2.commit();
  }
  context.ws.closeAll();
}

// Codes are three characters wide including the trailing space, and kSets repeats them exactly.
// The items of kCategory name the columns that hrItems passes to addCategory, so types and lengths
// must be changed in both places.
const ItemDef kItems[] = {
    {"01 ", "Nazwisko", 1, "NAZWISKO", "C", 25},
    {"02 ", "Imie`", 1, "IMIE", "C", 15},
    {"03 ", "Data zwolnienia", 1, "DATA_ZWOL", "D", 8},
    {"04 ", "Dzial`", 1, "SL_DZIAL", "C", 3, 0, "", divisionDict},
    {"05 ", "PESEL", 2, "NR_PESEL", "C", 11, 0, "'99999999999'"},
    {"06 ", "Data urodzenia", 2, "DATA_UR", "D", 8},
    {"07 ", "Urlop nominalny", 2, "U_NOM_1", "N", 5},
    {"08 ", "Urlop biex`a`cy do pobrania", 2, "U_BDP_1", "N", 5},
    {"09 ", "Urlop biex`a`cy pobrany", 2, "U_BP_1", "N", 5},
    {"10 ", "Urlop zalegl`y do pobrania", 2, "U_ZDP_1", "N", 5},
    {"11 ", "Urlop zalegl`y pobrany", 2, "U_ZP_1", "N", 5},
    {"12 ", "Nieobecnos`c`;od dnia", kCategory, "OD_DNIA", "D", 8},
    {"13 ", "Nieobecnos`c`;do dnia", kCategory, "DO_DNIA", "D", 8},
    {"14 ", "Wpis;automatyczny", kCategory, "AUTOMAT", "L", 1},
    {"15 ", "Uwagi", kCategory, "UWAGI", "C", 20},
    {"16 ", "Liczba dzieci", 2, kChildren, "N", 2, 0, "", 0, 0, 10},
    {"A2 ", "Premia regulaminowa", 3, "", "N", 0, 0, "'99 999 999.99'"},
    {"C2 ", "Nadgodziny 50%", 3, "", "N", 0, 0, "'99 999 999.99'"},
    {"A1 ", "Wynagrodzenie zasadnicze;(3 miesia`ce)", 4, "", "N", -1, 0, "'99 999 999.99'", 0, 2, 0},
};

struct SetDef {
  int kod;
  const char* nazwa;
  std::vector<const char*> items;
};

// The order of codes in a set becomes its stored order. An item may stand in more than one set, as
// "12 " does in 1 and 4. Codes are not checked against kItems when written.
const SetDef kSets[] = {
    {1, "Dane osobowe", {"01 ", "02 ", "05 ", "06 ", "04 ", "03 ", "16 ", "12 "}},
    {2, "Urlopy", {"07 ", "08 ", "09 ", "10 ", "11 "}},
    {3, "Dane pl`acowe", {"A2 ", "C2 ", "A1 "}},
    {4, "Okresy nieobecnos`ci", {"12 ", "13 ", "14 ", "15 "}},
};

// Items, categories, sets, the vacation type and the balances.
bool hrItems(Context& context) {
  // Items already present mean this whole step is done, including the balances and periods further
  // down.
  if (!context.empty("DANE_KD")) return false;
  // Item "16 " refers to this column of MAIN_2, so the column is added before the item is
  // described.
  childrenColumn(context);
  {
    addCategory(context, kCategory, "Okresy nieobecnos`ci",
                {{"od_dnia", 'D', 8, 0}, {"do_dnia", 'D', 8, 0}, {"automat", 'L', 1, 0}, {"uwagi", 'C', 20, 0}}, kLinked);
    dbf::Area& dk = context.open("DANE_KD");
    for (const ItemDef& d : kItems) appendItem(dk, d);
    dbf::Area& zs = context.open("ZESTAWY");
    dbf::Area& zd = context.open("ZEST_DK");
    for (const SetDef& set : kSets) {
      appendRow(zs, {{"kod_zs", Value(set.kod)}, {"nazwa", Value(set.nazwa)}});
      // Numbering restarts for each set, and the first item gets 1.
      int np = 0;
      for (const char* kod : set.items) {
        appendRow(zd, {{"kod_zs", Value(set.kod)}, {"kod_dk", Value(kod)}, {"np", Value(++np)}});
      }
    }
    context.ws.closeAll();
  }
  // Annual leave of the first vacation type, kept in minutes.
  if (context.empty("URLOPY")) {
    const std::string type = std::string(1, absenceDict) + "01";
    appendLeaveLinks(context.open("URLOPY"), type);
    context.ws.closeAll();
    // ZUNTA_pp receives the same leave code that was just linked in URLOPY, so the two must come
    // from one variable.
    for (const auto& m : zuntaMemFiles())
      if (m.name == "ZUNTA_pp") vars::updateMemFile(memFile(context.root, m), {{"SYMBOL_U_1", Value(type)}});
  }
  // Balances (unless the vacations' step gave them), closed payroll months
  // and the category's rows.
  {
    Random random(20260401);
    const auto fractions = employeeFractions(context);
    dbf::Area& mainTable = context.open("MAIN");
    dbf::Area& main2 = context.open("MAIN_2");
    dbf::Area& kdr = context.ws.open(categoryFile(context, kCategory).string(), kCategoryTable, dbf::Share::Exclusive);
    // MAIN and MAIN_2 are walked in step, with no comparison of employee numbers. The pairing
    // relies on both listing the employees in the same order, and the loop ends with the shorter
    // one.
    for (mainTable.goTop(), main2.goTop(); !mainTable.eof() && !main2.eof(); mainTable.skip(), main2.skip()) {
      // Both tables still advance after this, because the skips stand in the loop header.
      if (mainTable.get("STATUS").num() <= 0) continue;
      mainTable.put("STAT_OBL", Value(1));
      mainTable.put("MIES_ARC", Value(12));
      mainTable.put("ROK_ARC", Value(kYear - 1));
      mainTable.commit();
      // A day of leave shrinks with the working-time fraction: at one half, 26 days of leave come
      // to 13 full days' worth of minutes.
      const double day = kFullDay * fractions.at(mainTable.get("NR_PRAC").str());
      // Both draws are made even when the balance below is kept, so the random sequence for later
      // employees does not depend on it.
      const double taken = day * random.between(0, 10);
      const double overdue = day * random.between(0, 6);
      // A nominal balance that is not zero is left alone. Otherwise taken and remaining leave add
      // up to the nominal 26 days: with 4 taken, 22 remain.
      if (main2.get("U_NOM_1").num() == 0) {
        main2.put("U_NOM_1", Value(26 * day));
        main2.put("U_BP_1", Value(taken));
        main2.put("U_BDP_1", Value(26 * day - taken));
        main2.put("U_ZDP_1", Value(overdue));
        main2.commit();
      }
      const std::string nr = mainTable.get("NR_PRAC").str();
      if (random.below(3) == 0) {
        const int month = random.between(1, 12);
        // The start is no later than the 20th and the end at most 7 days on, so a period reaches
        // the 27th at the latest and stays within its month.
        const core::Date from = core::makeDate(kYear - 1, month, random.between(1, 20));
        appendRow(kdr, {{"nr_prac", Value(nr)},
                        {"od_dnia", Value(from)},
                        {"do_dnia", Value(core::addDays(from, random.between(1, 7)))},
                        {"automat", Value(false)},
                        {"uwagi", Value("Zwolnienie lekarskie")}});
      }
    }
    context.ws.closeAll();
  }
  return true;
}

// Register days the fill run turns into periods (other steps may have filled
// other months of the register already).
bool hrDays(Context& context) {
  bool haveDays = false;
  {
    dbf::Area& cp = context.open("CZAS_P");
    for (cp.goTop(); !cp.eof() && !haveDays; cp.skip()) {
      const core::Date d = cp.get("data").date();
      // Employee 1 in March of the demo year stands for the whole set of days added below; entries
      // in other months do not count.
      haveDays = cp.text("nr_prac") == "    1" && core::YEAR(d) == kYear && core::MONTH(d) == 3;
    }
    context.ws.closeAll();
  }
  if (!haveDays) {
    dbf::Area& cp = context.open("CZAS_P");
    // Each entry covers a full 480 minutes, that is 8 hours, of one absence code.
    auto day = [&](const char* nr, int m, int d, const std::string& kod) {
      appendRow(cp, {{"nr_prac", Value(nr)},
                     {"data", Value(core::makeDate(kYear, m, d))},
                     {"kod", Value(kod)},
                     {"l_godz", Value(480)}});
    };
    const std::string sick = std::string(1, absenceDict) + "03", care = std::string(1, absenceDict) + "04";
    // Monday to Friday of sick leave are followed after the weekend by two days of care leave,
    // giving neighbouring runs with different codes.
    for (int d = 9; d <= 13; ++d) day("    1", 3, d, sick);
    for (int d = 16; d <= 17; ++d) day("    1", 3, d, care);
    // The 4th has no entry, so employee 2 gets two single days with a gap between them.
    day("    2", 2, 3, sick);
    day("    2", 2, 5, sick);
    context.ws.closeAll();
  }
  return !haveDays;
}

}  // namespace

bool demoHrData(Context& c) {
  // Both steps run before the results are joined; calling them inside the || would skip the
  // register days whenever items were added.
  const bool items = hrItems(c);
  const bool days = hrDays(c);
  return items || days;
}

}  // namespace upgrade::demo
