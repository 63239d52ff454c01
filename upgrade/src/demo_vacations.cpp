#include "demo_vacations.hpp"

#include "core/strings.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"
#include "vars/memfile.hpp"

namespace upgrade::demo {

using core::Value;

namespace {

constexpr double kNominal = 26 * 8 * 60;  // minutes of 26 days of 8 hours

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
    dbf::Area& m = c.open("MAIN");
    dbf::Area& m2 = c.open("MAIN_2");
    m2.setOrder(1);
    Random r(20261214);
    for (m.goTop(); !m.eof(); m.skip()) {
      if (m.get("STATUS").num() <= 0) continue;
      if (!m2.seek(m.get("NR_PRAC")) || m2.get("U_NOM_1").num() != 0) continue;
      const double taken = 8 * 60 * r.between(0, 10);
      m2.put("U_NOM_1", Value(kNominal));
      m2.put("U_BP_1", Value(taken));
      m2.put("U_BDP_1", Value(kNominal - taken));
      m2.put("U_ZDP_1", Value(8 * 60 * r.between(0, 6)));
      m2.put("U_ZP_1", Value(0));
      m2.commit();
      did = true;
    }
    c.ws.closeAll();
  }
  return did;
}

}  // namespace upgrade::demo
