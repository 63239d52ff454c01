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

std::map<std::string, double> employeeFractions(Context& c) {
  std::map<std::string, double> wart;
  {
    dbf::Area& sl = c.open("SLOWNIK");
    for (sl.goTop(); !sl.eof(); sl.skip())
      if (sl.get("kod").str()[0] == fractionDict) wart[sl.get("kod").str()] = suite::wartValue(sl.get("wart").str()) / 1000.0;
    c.ws.close(sl.number());
  }
  std::map<std::string, double> out;
  dbf::Area& m = c.open("MAIN");
  for (m.goTop(); !m.eof(); m.skip()) {
    const auto w = wart.find(m.get("SL_ETAT").str());
    out[m.get("NR_PRAC").str()] = w != wart.end() && w->second > 0 ? w->second : 1.0;
  }
  c.ws.close(m.number());
  return out;
}

void appendLeaveLinks(dbf::Area& u, const std::string& type) {
  // kind, MAIN_2 counter, the HR item that holds it
  const char* kinds[][3] = {{"NOM", "U_NOM_1", "07 "},
                            {"ZDP", "U_ZDP_1", "10 "},
                            {"ZP ", "U_ZP_1", "11 "},
                            {"BDP", "U_BDP_1", "08 "},
                            {"BP ", "U_BP_1", "09 "}};
  for (const auto& [kind, field, item] : kinds) {
    u.appendBlank();
    u.put("kod_sl", Value(type));
    u.put("rodzaj", Value(kind));
    u.put("kod_dk", Value(item));
    u.put("n_bazy", Value("MAIN_2"));
    u.put("n_pola", Value(field));
    if (std::string(kind) == "NOM") {
      u.put("stala", Value(26 * 8));
      u.put("kontrola", Value(true));
      u.put("czy_wypocz", Value(true));
    }
    u.commit();
  }
}

bool demoVacations(Context& c) {
  bool did = false;
  const std::string annual = std::string(1, absenceDict) + "01";
  if (c.empty("URLOPY")) {
    appendLeaveLinks(c.open("URLOPY"), annual);
    c.ws.closeAll();
    setTypeList(c, annual);
    did = true;
  }
  {
    // days in hours of the employee's own day (a 7/8 day is 7 hours)
    const auto fractions = employeeFractions(c);
    dbf::Area& m = c.open("MAIN");
    dbf::Area& m2 = c.open("MAIN_2");
    m2.setOrder(1);
    Random r(20261214);
    for (m.goTop(); !m.eof(); m.skip()) {
      if (m.get("STATUS").num() <= 0) continue;
      if (!m2.seek(m.get("NR_PRAC")) || m2.get("U_NOM_1").num() != 0) continue;
      const double day = kFullDay * fractions.at(m.get("NR_PRAC").str());
      const double nominal = kNominalDays * day;
      const double taken = day * r.between(0, 10);
      m2.put("U_NOM_1", Value(nominal));
      m2.put("U_BP_1", Value(taken));
      m2.put("U_BDP_1", Value(nominal - taken));
      m2.put("U_ZDP_1", Value(day * r.between(0, 6)));
      m2.put("U_ZP_1", Value(0));
      m2.commit();
      did = true;
    }
    c.ws.closeAll();
  }
  return did;
}

}  // namespace upgrade::demo
