/*
 * Sets up the demo's annual leave: the link rows in URLOPY, the memory variable naming the type,
 * and minute balances in MAIN_2 for the employed. The two halves of demoVacations have separate
 * guards, an empty URLOPY and a zero U_NOM_1, so either can be completed alone and a repeat run
 * leaves filled data as it is. employeeFractions scales the balances to part-time work and closes
 * the two tables it opens.
 */
#include "demo_vacations.hpp"

#include "core/strings.hpp"
#include "suite/dictionaries.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"
#include "vars/memfile.hpp"

namespace upgrade::demo {

using core::Value;

namespace {

constexpr int kNominalDays = 26;

// Fills SYMBOL_U_1 only when it is missing, blank or not a string; a value already set is kept.
void setTypeList(Context& c, const std::string& codes) {
  for (const auto& m : zuntaMemFiles()) {
    if (m.name != "ZUNTA_pp") continue;
    const auto file = memFile(c.root, m);
    std::string now;
    for (const auto& v : vars::readMemFile(file))
      if (core::UPPER(v.name) == "SYMBOL_U_1" && v.value.isString()) now = v.value.str();
    if (core::TRIM(now).empty()) vars::updateMemFile(file, {{"SYMBOL_U_1", Value(codes)}});
  }
}

}  // namespace

std::map<std::string, double> employeeFractions(Context& context) {
  std::map<std::string, double> wart;
  {
    dbf::Area& sl = context.open("SLOWNIK");
    // Values are held in thousandths, so 875 becomes 0.875.
    for (sl.goTop(); !sl.eof(); sl.skip())
      if (sl.get("kod").str()[0] == fractionDict) wart[sl.get("kod").str()] = suite::wartValue(sl.get("wart").str()) / 1000.0;
    context.ws.close(sl.number());
  }
  std::map<std::string, double> out;
  dbf::Area& mainTable = context.open("MAIN");
  for (mainTable.goTop(); !mainTable.eof(); mainTable.skip()) {
    const auto w = wart.find(mainTable.get("SL_ETAT").str());
    // A missing or non-positive value falls back to full time, which keeps a day's length above
    // zero. The key is the raw NR_PRAC text, so lookups must pass the field text unchanged.
    out[mainTable.get("NR_PRAC").str()] = w != wart.end() && w->second > 0 ? w->second : 1.0;
  }
  context.ws.close(mainTable.number());
  return out;
}

void appendLeaveLinks(dbf::Area& links, const std::string& type) {
  // kind, MAIN_2 counter, the HR item that holds it
  const char* kinds[][3] = {{"NOM", "U_NOM_1", "07 "},
                            {"ZDP", "U_ZDP_1", "10 "},
                            {"ZP ", "U_ZP_1", "11 "},
                            {"BDP", "U_BDP_1", "08 "},
                            {"BP ", "U_BP_1", "09 "}};
  for (const auto& [kind, field, item] : kinds) {
    links.appendBlank();
    links.put("kod_sl", Value(type));
    links.put("rodzaj", Value(kind));
    links.put("kod_dk", Value(item));
    links.put("n_bazy", Value("MAIN_2"));
    links.put("n_pola", Value(field));
    if (std::string(kind) == "NOM") {
      // The 208 hours are 26 days of 8 hours; just the NOM row gets these three fields.
      links.put("stala", Value(26 * 8));
      links.put("kontrola", Value(true));
      links.put("czy_wypocz", Value(true));
    }
    links.commit();
  }
}

bool demoVacations(Context& context) {
  bool did = false;
  const std::string annual = std::string(1, absenceDict) + "01";
  if (context.empty("URLOPY")) {
    appendLeaveLinks(context.open("URLOPY"), annual);
    context.ws.closeAll();
    setTypeList(context, annual);
    did = true;
  }
  {
    // days in hours of the employee's own day (a 7/8 day is 7 hours)
    const auto fractions = employeeFractions(context);
    dbf::Area& mainTable = context.open("MAIN");
    dbf::Area& m2 = context.open("MAIN_2");
    m2.setOrder(1);
    Random random(20261214);
    for (mainTable.goTop(); !mainTable.eof(); mainTable.skip()) {
      if (mainTable.get("STATUS").num() <= 0) continue;
      // The seek needs the order set above. Employees without a MAIN_2 row or with a nominal
      // balance already present are left alone.
      if (!m2.seek(mainTable.get("NR_PRAC")) || m2.get("U_NOM_1").num() != 0) continue;
      // At 7/8 time a day is 480 * 0.875 = 420 minutes and the nominal balance 26 * 420 = 10920;
      // with four days taken, 1680 go to U_BP_1 and 9240 remain in U_BDP_1.
      const double day = kFullDay * fractions.at(mainTable.get("NR_PRAC").str());
      const double nominal = kNominalDays * day;
      const double taken = day * random.between(0, 10);
      m2.put("U_NOM_1", Value(nominal));
      m2.put("U_BP_1", Value(taken));
      m2.put("U_BDP_1", Value(nominal - taken));
      m2.put("U_ZDP_1", Value(day * random.between(0, 6)));
      m2.put("U_ZP_1", Value(0));
      m2.commit();
      did = true;
    }
    context.ws.closeAll();
  }
  return did;
}

}  // namespace upgrade::demo
