// ZUNTA on a copy of the demo (its monthly-record items X01-X06 and its
// December 2026 register), with the cards' tables open and printouts going
// to a file of the test's directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "cards/functions.hpp"
#include "cards/year_cards.hpp"
#include "core/dates.hpp"
#include "core/strings.hpp"
#include "dbf/workspace.hpp"
#include "monthly/records.hpp"
#include "print/layer.hpp"
#include "suite/scoped.hpp"
#include "testkit/zunta_fixture.hpp"
#include "upgrade/demo.hpp"
#include "vars/memfile.hpp"
#include "worktime/register.hpp"
#include "zntest/rows.hpp"

namespace ctest {

using core::Value;
namespace fs = std::filesystem;

inline const std::string kPresence = std::string(1, upgrade::demo::attendanceDict) + "01";
inline const std::string kOvertime = std::string(1, upgrade::demo::attendanceDict) + "02";
inline const std::string kVacation = std::string(1, upgrade::demo::absenceDict) + "01";
inline const std::string kSick = std::string(1, upgrade::demo::absenceDict) + "03";

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class YearCardTest : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    cards::registerFunctions(app());
    // each test writes the benefits settings it needs (the demo has its own)
    fs::remove(fs::path(app().text("_path_spec")) / "zas.zus");
    // and numbers the columns of the yearly cards itself (the demo numbers some)
    suite::TableSet set(rt(), "EW_DEF_P", "S");
    ASSERT_TRUE(set);
    dbf::Area& p = area("EW_DEF_P");
    for (p.goTop(); !p.eof(); p.skip())
      ASSERT_TRUE(
          zntest::updateRow(p, {{"kol_rok", 0}, {"kol_rokmie", 0}, {"n_rokmie", ""}, {"f_rokmie", ""}}));
  }
  dbf::Area& area(std::string_view alias) {
    dbf::Area* a = app().ws.find(alias);
    if (!a) throw std::runtime_error("not open: " + std::string(alias));
    return *a;
  }
  static std::string nr(int n) { return worktime::employeeKey(std::to_string(n)); }
  void open() {
    ASSERT_TRUE(rt().OPEN_SET_("MAIN | SLOWNIK | EW_DEF_P | EW_DEF | EW_MIES | CZAS_P | CZAS_PA | MAIN_2 | TRANS_KD",
                               "SSSSSSSSS"));
    area("MAIN").setOrder("MAINPRAC");
  }
  void employee(int n) {
    dbf::Area& m = area("MAIN");
    m.setOrder("MAINPRAC");
    ASSERT_TRUE(m.seek(Value(nr(n))));
  }
  // Sets the layout record (kod, "T"/"N") of EW_DEF_P.
  void layout(const std::string& kod, const std::string& dzien, int kolRokmie, const std::string& nRokmie,
              const std::string& fRokmie, int kolRok = 0, const std::string& nMies = "", const std::string& fMies = "") {
    dbf::Area& p = area("EW_DEF_P");
    for (p.goTop(); !p.eof(); p.skip()) {
      if (p.text("kod") != kod || p.text("czy_dzien") != dzien) continue;
      ASSERT_TRUE(zntest::updateRow(p, {{"kol_rokmie", kolRokmie},
                                        {"n_rokmie", nRokmie},
                                        {"f_rokmie", fRokmie},
                                        {"kol_rok", kolRok},
                                        {"n_mies", nMies},
                                        {"f_mies", fMies}}));
      return;
    }
    FAIL() << "no layout record " << kod << dzien;
  }
  void addEntry(int n, core::Date d, const std::string& kod, double minutes, const std::string& alias = "CZAS_P") {
    zntest::Row(area(alias))
        .set("nr_prac", nr(n))
        .set("data", d)
        .set("kod", kod)
        .set("l_godz", minutes)
        .appendAndUnlock();
  }
  // The benefits settings file the cards need.
  void benefits(const std::string& word = "C01") {
    vars::writeMemFile(fs::path(app().text("_path_spec")) / "zas.zus", {{"zsx_slow1", Value(word)}});
  }
  // Opens the print device on a file of the test's directory.
  fs::path openDevice() {
    const fs::path out = root / "card.txt";
    app().vars.declarePublic("urzadzenie") = Value(2);
    app().vars.declarePublic("rap_file") = Value(out.string());
    rt().device().DEV_OPEN();
    return out;
  }
  std::string closeDevice(const fs::path& out) {
    EXPECT_TRUE(rt().device().DEV_CLOSE());
    return slurp(out);
  }
  // Compares with a reviewed file (ZN_WRITE_EXPECTED writes it).
  void expectFile(const std::string& got, const std::string& name) {
    const fs::path expected = fs::path(ZN_CARDS_YEAR_TESTDATA) / name;
    if (std::getenv("ZN_WRITE_EXPECTED")) std::ofstream(expected, std::ios::binary) << got;
    EXPECT_EQ(got, slurp(expected)) << name;
  }
};

}  // namespace ctest
