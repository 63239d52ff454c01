// ZUNTA on the demo with the HR data items and sets, a second multi-valued
// category too wide for a table (schools), a data set for the forms and the
// report functions registered.
#pragma once

#include <string>
#include <vector>

#include "core/dates.hpp"
#include "core/strings.hpp"
#include "dbf/table.hpp"
#include "dbf/workspace.hpp"
#include "dictionary/functions.hpp"
#include "reports/catalogue.hpp"
#include "suite/employees.hpp"
#include "testkit/zunta_fixture.hpp"
#include "upgrade/demo_categories.hpp"
#include "upgrade/demo_hrdata.hpp"
#include "upgrade/structures.hpp"
#include "upgrade/suite_tree.hpp"
#include "zntest/rows.hpp"

namespace reptest {

using core::Value;
namespace fs = std::filesystem;

// Ties the set's row in ZESTAWY to its items in ZEST_DK, and is the number the tests load the set
// by.
inline constexpr int kFormSet = 5;

// Prepares the tables on disk before each test and offers helpers for opening them, aiming the
// printer at a file and finding an employee. Tests of single pieces call openFormTables; tests of
// the whole option do not, and then frame_ stays empty.
class ReportsTest : public testkit::ZuntaTest {
protected:
  void SetUp() override {
    {
      // This workspace is separate from the application's and ends with the block, so the test
      // data is finished before the application opens the same tables. The demo data comes first
      // because addSchools adds to its tables.
      dbf::Workspace ws;
      upgrade::KeyCompiler keys(ws);
      upgrade::demo::Context c{root, ws, {}};
      upgrade::demo::demoHrData(c);
      addSchools(c);
    }
    dictionary::registerFunctions(app());
    reports::registerFunctions(app());
  }
  void TearDown() override {
    // A frame is present only if openFormTables was called. Relations are cleared while the tables
    // they join are still open, and the frame goes last.
    if (frame_) {
      if (dbf::Area* m = app().ws.find("MAIN")) m->clearRelations();
      rt().CLOSE_SET_("DANEPLAC");
      frame_.reset();
    }
  }

  // The forms' tables, shared, MAIN related to its HR data tables.
  void openFormTables() {
    // The frame comes first, so that variables declared private later in the test, such as those
    // of deviceToFile, end with it.
    frame_.emplace(rt().vars());
    // The second argument has one mode letter for each table, in the same order.
    ASSERT_TRUE(rt().OPEN_SET_("DANEPLAC | MAIN | SLOWNIK | DANE_WE | ARCHIW | CZAS_P | BAZY_KD | DANE_KD | ZESTAWY | "
                               "ZEST_DK | URLOPY",
                               "SSSSSSSSSSS"));
    ASSERT_TRUE(suite::OTWARCIE_BW(rt(), "S"));
    ASSERT_TRUE(rt().OPEN_SET_("MAIN_2", "S"));
    area("DANEPLAC").setOrder("DP_KOD");
    // Relations are set last, when the tables they lead to are open.
    suite::ZAKLADANIE_REL(rt());
  }
  dbf::Area& area(std::string_view alias) {
    dbf::Area* a = app().ws.find(alias);
    // Throws because a function returning a reference has nothing to return for a missing table
    // and cannot use a gtest ASSERT.
    if (!a) throw std::runtime_error("not open: " + std::string(alias));
    return *a;
  }
  // The print device set to write into a file of the test's directory, lines
  // of `width` characters, bold marked ESC E .. ESC F; the file's path.
  fs::path deviceToFile(int width) {
    auto& v = rt().vars();
    const fs::path out = root / "wydruk.txt";
    v.declarePrivate("urzadzenie") = Value(2);
    v.declarePrivate("rap_file") = Value(out.string());
    v.declarePrivate("dev_ll") = Value(0);
    v.declarePrivate("dev_ss") = Value(0);
    v.declarePrivate("_p_il_zn") = Value(width);
    // The literal is split because a hex escape takes in every hex digit that follows: written
    // together, the E would become part of the number.
    v.declarePrivate("wyr_on") = Value("\x1b" "E");
    v.declarePrivate("wyr_off") = Value("\x1b" "F");
    return out;
  }
  void goEmployee(const std::string& nr) {
    dbf::Area& m = area("MAIN");
    // The seek goes through the order in force, so it is set each time. The number must be padded
    // to five characters as in the table, "    1" and not "1".
    m.setOrder(1);
    ASSERT_TRUE(m.seek(Value(nr)));
  }

  std::optional<vars::Store::Frame> frame_;

private:
  static void addSchools(upgrade::demo::Context& c) {
    // Too wide for a table on a 110-column form: the columns need 40 + 40 + 10 + 30 = 120,
    // counting the date as printed, and only 108 fit between the bars.
    upgrade::demo::addCategory(c, 41, "Wyksztal`cenie",
                               {{"szkola", 'C', 40, 0}, {"kierunek", 'C', 40, 0}, {"data_uk", 'D', 8, 0}, {"tytul", 'C', 30, 0}});
    const upgrade::demo::ItemDef defs[] = {{"17 ", "Szkol`a", 41, "SZKOLA", "C", 40},
                                           {"18 ", "Kierunek;ksztal`cenia", 41, "KIERUNEK", "C", 40},
                                           {"19 ", "Data ukon`czenia", 41, "DATA_UK", "D", 8},
                                           {"27 ", "Tytul`", 41, "TYTUL", "C", 30}};
    dbf::Area& dk = c.open("DANE_KD");
    for (const auto& d : defs) upgrade::demo::appendItem(dk, d);
    zntest::appendRow(c.open("ZESTAWY"), {{"kod_zs", kFormSet}, {"nazwa", "Formularz kadrowy"}});
    dbf::Area& zd = c.open("ZEST_DK");
    int np = 0;
    // The position np is counted up from 1, so the item at index i of the loaded set has np i + 1:
    // "01 " is index 0 and "A1 " index 18. The codes are deliberately out of order, which shows
    // that np decides and not the code. Moving an entry shifts the indexes used in the tests.
    for (const char* kod : {"01 ", "02 ", "04 ", "05 ", "06 ", "08 ", "16 ", "12 ", "13 ", "14 ", "15 ", "03 ", "17 ",
                            "18 ", "19 ", "27 ", "A2 ", "C2 ", "A1 "})
      zntest::appendRow(zd, {{"kod_zs", kFormSet}, {"kod_dk", kod}, {"np", ++np}});
    // Everything is closed before the history tables are opened exclusively below; dk and zd must
    // not be used after this.
    c.ws.closeAll();
    // absence rows for employee 1 only; schools: three for employee 1, one for 2
    dbf::Area& k40 = c.ws.open(upgrade::demo::categoryFile(c, 40).string(), "KDR_40", dbf::Share::Exclusive);
    // The demo's own rows are removed, so the printed absences are exactly the two added here.
    k40.zap();
    // The rows differ on purpose: i = 0 has month 3, automat false and a short note, i = 1 has
    // month 4, automat true and a longer one.
    for (int i = 0; i < 2; ++i)
      zntest::appendRow(k40, {{"nr_prac", "    1"},
                              {"od_dnia", core::makeDate(2025, 3 + i, 10)},
                              {"do_dnia", core::makeDate(2025, 3 + i, 14)},
                              {"automat", i == 1},
                              {"uwagi", i ? "Opieka nad dzieckiem - wpis dl`ugi" : "Zwolnienie lekarskie"}});
    dbf::Area& k41 = c.ws.open(upgrade::demo::categoryFile(c, 41).string(), "KDR_41", dbf::Share::Exclusive);
    struct School {
      const char *nr, *szkola, *kierunek;
      int year;
      const char* tytul;
    };
    const School schools[] = {
        {"    1", "Technikum Mechaniczne w Radomiu", "Mechanika precyzyjna", 1998, "technik mechanik"},
        {"    1", "Politechnika Warszawska", "Mechanika i budowa maszyn", 2003, "magister inx`ynier"},
        {"    1", "Szkol`a Gl`o`wna Handlowa", "Zarza`dzanie kadrami", 2010, "studia podyplomowe"},
        {"    2", "Liceum Ogo`lnokszstal`ca`ce im. M. Kopernika", "ogo`lny", 2005, "s`wiadectwo dojrzal`os`ci"},
    };
    for (const School& s : schools)
      zntest::appendRow(k41, {{"nr_prac", s.nr},
                              {"szkola", s.szkola},
                              {"kierunek", s.kierunek},
                              {"data_uk", core::makeDate(s.year, 6, 30)},
                              {"tytul", s.tytul}});
    c.ws.closeAll();
  }
};

}  // namespace reptest
