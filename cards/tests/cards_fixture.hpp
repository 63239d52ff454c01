// ZUNTA on a copy of the demo with the cards' functions registered and the
// tables of the monthly card open. The demo's month is December 2026; its
// items are X01 presence, X02 extra hours, X03 vacation, X04 sick leave,
// X05 nominal time (NOM) and X06 = X01+X02.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cards/functions.hpp"
#include "core/dates.hpp"
#include "dbf/workspace.hpp"
#include "testkit/zunta_fixture.hpp"
#include "upgrade/demo.hpp"
#include "vars/memfile.hpp"
#include "worktime/register.hpp"
#include "zntest/rows.hpp"

namespace cardtest {

using core::Value;
namespace fs = std::filesystem;

inline const std::string kPresence = std::string(1, upgrade::demo::attendanceDict) + "01";
inline const std::string kExtra = std::string(1, upgrade::demo::attendanceDict) + "02";
inline const std::string kSick = std::string(1, upgrade::demo::absenceDict) + "03";

inline core::Date day(int d) { return core::makeDate(2026, 12, d); }

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class CardTest : public testkit::ZuntaTest {
protected:
  void SetUp() override { cards::registerFunctions(app()); }
  dbf::Area& area(std::string_view alias) {
    dbf::Area* a = app().ws.find(alias);
    if (!a) throw std::runtime_error("not open: " + std::string(alias));
    return *a;
  }
  static std::string nr(int n) { return worktime::employeeKey(std::to_string(n)); }
  void employee(int n) {
    dbf::Area& m = area("MAIN");
    m.setOrder(1);
    ASSERT_TRUE(m.seek(Value(nr(n))));
  }
  void addEntry(int n, core::Date d, const std::string& kod, double minutes, const std::string& uwagi = "") {
    zntest::Row(area("CZAS_P"))
        .set("nr_prac", nr(n))
        .set("data", d)
        .set("kod", kod)
        .set("l_godz", minutes)
        .set("uwagi", uwagi)
        .appendAndUnlock();
  }
  // No layout record on the card (the demo puts some there).
  void noColumns() {
    dbf::Area& p = area("EW_DEF_P");
    for (p.goTop(); !p.eof(); p.skip()) ASSERT_TRUE(zntest::updateRow(p, {{"kol_mies", 0}}));
  }
  // The layout record of an item's variant on the card.
  void column(const std::string& kod, const char* variant, int kol, const std::string& heading, const std::string& format) {
    dbf::Area& p = area("EW_DEF_P");
    p.setOrder(0);
    for (p.goTop(); !p.eof(); p.skip()) {
      if (p.text("kod") != kod || p.text("czy_dzien") != variant) continue;
      ASSERT_TRUE(zntest::updateRow(p, {{"kol_mies", kol}, {"n_mies", heading}, {"f_mies", format}}));
      return;
    }
    FAIL() << kod << variant;
  }
  // The benefits module's settings file naming the dictionary.
  void benefits(const std::string& slow) {
    const fs::path dir = app().text("_path_spec");
    fs::create_directories(dir);
    vars::writeMemFile(dir / "zas.zus", {{"ZSX_SLOW1", Value(slow)}});
  }
  // Compares with the reviewed file (ZN_WRITE_EXPECTED=1 writes it).
  static void expectFile(const std::string& got, const std::string& name) {
    const fs::path expected = fs::path(ZN_CARDS_TESTDATA) / name;
    if (std::getenv("ZN_WRITE_EXPECTED")) std::ofstream(expected, std::ios::binary) << got;
    EXPECT_EQ(got, slurp(expected)) << name;
  }
};

}  // namespace cardtest
