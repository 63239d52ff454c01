/*
 * Gives a demo suite an employment history: a category table of earlier jobs, the item definitions
 * that describe its columns, two payroll items and two scheme files. The work runs in stages, and
 * the stages that open tables close the workspace before the next one starts. The item H_STAZ in
 * DANE_KD is the mark of an earlier run, so a second call returns false without writing. The
 * generated periods hang on MAIN's hire dates, so MAIN has to be filled beforehand.
 */
#include "upgrade/demo_service.hpp"
#include "upgrade/demo_categories.hpp"
#include "demo_rows.hpp"

#include "core/dates.hpp"
#include "core/strings.hpp"
#include "dbf/table.hpp"
#include "suite/services.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"

namespace upgrade::demo {

namespace fs = std::filesystem;
using core::Value;

namespace {

constexpr int kCategory = 50;
constexpr const char* kTable = "KDR_50";

// The first seven rows mirror the columns passed to addCategory in demoService, so a name, type or
// width changed here has to change there too. D1 and D2 belong to category 3 and are not columns
// of that table. The codes are padded to three characters.
const ItemDef kItems[] = {
    {"20 ", "Zakl`ad pracy", kCategory, "H_ZAKL", "C", 30},
    {"21 ", "Okres zatrudnienia;od dnia", kCategory, "H_OD", "D", 8},
    {"22 ", "Okres zatrudnienia;do dnia", kCategory, "H_DO", "D", 8},
    {"23 ", "Wliczany;do stax`u", kCategory, "H_LICZ", "L", 1},
    {"24 ", "Dni bezpl`atne", kCategory, "H_BEZPL", "N", 4},
    {"25 ", "Stax` w okresie", kCategory, "H_STAZ", "N", 7, 3},
    {"26 ", "Data wpisu", kCategory, "H_ZMIANA", "D", 8},
    {"D1 ", "Stax` poprzedni - lata", 3, "", "N", 0, 0, "'99 999 999.99'"},
    {"D2 ", "Stax` poprzedni - dni", 3, "", "N", 0, 0, "'99 999 999.99'"},
};

const char* const kEmployers[] = {"Zakl`ady Mie`sne Sp. z o.o.", "Przedsie`biorstwo Budowlane",
                                  "Urza`d Gminy", "Spo`l`dzielnia Mleczarska", "Hurtownia Spox`ywcza"};

// Compares the trimmed attribute in a scan from the top. It leaves DANE_KD open on both returns,
// so the caller closes the workspace.
bool haveItem(Context& c, const char* atrybut) {
  dbf::Area& dk = c.open("DANE_KD");
  for (dk.goTop(); !dk.eof(); dk.skip())
    if (core::ALLTRIM(dk.get("atrybut").str()) == atrybut) return true;
  return false;
}

}  // namespace

bool demoService(Context& context) {
  // Built on the HR demo's dictionary, once.
  if (context.empty("DANE_KD")) return false;
  const bool have = haveItem(context, "H_STAZ");
  context.ws.closeAll();
  if (have) return false;
  addCategory(context, kCategory, "Historia zatrudnienia",
              {{"h_zakl", 'C', 30, 0},
               {"h_od", 'D', 8, 0},
               {"h_do", 'D', 8, 0},
               {"h_licz", 'L', 1, 0},
               {"h_bezpl", 'N', 4, 0},
               {"h_staz", 'N', 7, 3},
               {"h_zmiana", 'D', 8, 0}});
  {
    dbf::Area& dk = context.open("DANE_KD");
    for (const ItemDef& d : kItems) appendItem(dk, d);
    context.ws.closeAll();
  }
  {
    dbf::Area& dp = context.open("DANEPLAC");
    bool d1 = false, d2 = false;
    for (dp.goTop(); !dp.eof(); dp.skip()) {
      const std::string k = core::ALLTRIM(dp.get("kod").str());
      // D1 and D2 are looked up separately, so a table that holds just one of them still gets the
      // other.
      d1 = d1 || k == "D1";
      d2 = d2 || k == "D2";
    }
    const std::pair<const char*, const char*> add[] = {{"D1", "Stax` poprzedni - lata"}, {"D2", "Stax` poprzedni - dni"}};
    for (const auto& [kod, nazwa] : add) {
      if ((kod[1] == '1' && d1) || (kod[1] == '2' && d2)) continue;
      appendRow(dp, {{"kod", Value(kod)},
                     {"nazwa", Value(nazwa)},
                     {"skrot", Value(kod[1] == '1' ? "STAZ_L" : "STAZ_D")},
                     {"NR_KL", Value("D")}});
    }
    context.ws.closeAll();
  }
  // Earlier employment of the employed: one or two closed periods before the
  // hire date; every third employee also has his current period open.
  {
    // The constant starting value lets the same MAIN give the same history; an extra draw in the
    // loop shifts the values of those after it.
    Random random(20261201);
    dbf::Area& mainTable = context.open("MAIN");
    dbf::Area& categories = context.ws.open(categoryFile(context, kCategory).string(), kTable, dbf::Share::Exclusive);
    for (mainTable.goTop(); !mainTable.eof(); mainTable.skip()) {
      if (mainTable.get("STATUS").num() <= 0) continue;
      const std::string nr = mainTable.get("NR_PRAC").str();
      const core::Date hired = mainTable.get("DATA_ZATR").date();
      if (hired.empty()) continue;
      // Periods are built backwards from the hire date and cannot overlap. Hired on 2020-03-01
      // with a draw of 10, the latest job ends on 2020-02-20; its start lies at least 300 days
      // earlier, and the job before it ends at least one day before that start.
      core::Date end = core::addDays(hired, -random.between(1, 60));
      const int periods = random.between(1, 2);
      for (int p = 0; p < periods; ++p) {
        const core::Date from = core::addDays(end, -random.between(300, 3000));
        const char* employer = kEmployers[random.below(static_cast<int>(std::size(kEmployers)))];
        // About four periods in five are counted, and about one in three has unpaid days; the rest
        // store 0.
        const bool counted = random.below(5) != 0;
        const int unpaid = random.below(3) == 0 ? random.between(5, 40) : 0;
        appendRow(categories, {{"nr_prac", Value(nr)},
                      {"h_zakl", Value(employer)},
                      {"h_od", Value(from)},
                      {"h_do", Value(end)},
                      {"h_licz", Value(counted)},
                      {"h_bezpl", Value(unpaid)},
                      {"h_zmiana", Value(core::makeDate(2026, 12, random.between(1, 14)))}});
        end = core::addDays(from, -random.between(1, 90));
      }
      if (random.below(3) == 0) {
        // No h_do is given, so the field stays blank and the period is open.
        appendRow(categories, {{"nr_prac", Value(nr)}, {"h_zakl", Value("Zakl`ad biex`a`cy")}, {"h_od", Value(hired)}, {"h_licz", Value(true)}});
      }
    }
    context.ws.closeAll();
  }
  // The schemes: the period's length into H_STAZ; the summed length into the
  // payroll items of prior service, counted for jubilees.
  const fs::path hr = suitePath(context.root, "ZUNTA");
  auto row = [](std::initializer_list<const char*> cells) {
    core::Array a;
    for (const char* s : cells) a.emplace_back(s);
    return Value::array(std::move(a));
  };
  // A scheme file that already exists is kept as it is.
  if (!fs::exists(hr / "staz.stz"))
    suite::ARYWRITE((hr / "staz.stz").string(), Value::array({row({"H_STAZ", "H_OD", "H_DO", "H_LICZ", "H_BEZPL"})}));
  if (!fs::exists(hr / "sch_prze.stz"))
    suite::ARYWRITE((hr / "sch_prze.stz").string(), Value::array({row({"H_STAZ", "D1", "D2", "", "", "Tak"})}));
  return true;
}

}  // namespace upgrade::demo
