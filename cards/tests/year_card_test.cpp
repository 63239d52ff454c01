// The yearly card of demo employees printed to a file and compared byte for
// byte with reviewed expected files: both frame kinds, the three kinds of
// row separation, a total too long for its format.
#include <algorithm>

#include "year_fixture.hpp"

namespace {

using namespace ctest;

class YearCard : public YearCardTest {
protected:
  void SetUp() override {
    YearCardTest::SetUp();
    open();
    // hours and minutes, days, decimal hours, days without a format (under
    // a heading of three letters, one of them Polish), plain hours
    layout("X01", "N", 0, "", "", 1, "Godz", "99:99");
    layout("X01", "T", 0, "", "", 2, "Dni", "99");
    layout("X03", "N", 0, "", "", 3, "Urlop", "99.99");
    layout("X04", "T", 0, "", "", 4, "S`w.", "");
    layout("X06", "N", 0, "", "", 5, "Razem", "999");
    // employee 1 worked 1000 hours in November
    dbf::Area& v = area("EW_MIES");
    v.appendBlank();
    v.put("nr_prac", Value(nr(1)));
    v.put("rok", Value(2026));
    v.put("mies", Value(11));
    v.put("G01", Value(60000));
    v.put("D01", Value(21));
    v.put("G03", Value(455));
    v.commit();
    v.unlock(v.recno());
    // employee 3 has no monthly record
    for (v.goTop(); !v.eof(); v.skip())
      if (v.text("nr_prac") == nr(3)) {
        ASSERT_TRUE(v.lock(v.recno()));
        v.deleteRecord();
        v.commit();
        v.unlock(v.recno());
      }
    app().vars.declarePublic("dev_u_on") = Value("\x1b-1");
    app().vars.declarePublic("dev_u_off") = Value("\x1b-0");
  }
  std::string print(bool graphic, const std::vector<std::pair<int, int>>& employeesAndSeparation) {
    app().vars.declarePublic("p_graf") = Value(graphic);
    cards::YearRun run;
    run.year = 2026;
    run.first = 2;
    run.last = 12;
    const fs::path out = openDevice();
    for (const auto& [n, rozdz] : employeesAndSeparation) {
      app().vars.declarePublic("_p_rozdz") = Value(rozdz);
      employee(n);
      EXPECT_TRUE(cards::printYearCard(app(), run));
    }
    return closeDevice(out);
  }
};

TEST_F(YearCard, DemoEmployeesInBothFramesAndEverySeparation) {
  expectFile(print(true, {{1, 2}, {2, 2}}), "year_box.txt");
  expectFile(print(false, {{1, 3}, {2, 1}, {3, 2}}), "year_plain.txt");
}

TEST_F(YearCard, WithoutColumnsTheFrameStillCloses) {
  for (const char* kod : {"X01", "X03", "X04", "X06"})
    for (const char* d : {"N", "T"}) layout(kod, d, 0, "", "", 0, "", "");
  const std::string got = print(false, {{1, 2}});
  EXPECT_EQ(got, "/----\\\n| Mc |\n\\----/\n\f");
}

TEST_F(YearCard, TheHeaderDocumentStandsAboveEachCard) {
  std::ofstream(fs::path(app().pathKadr()) / "nagl.dok", std::ios::binary) << "Dokument {{nr_prac}}\n";
  app().vars.declarePublic("p_graf") = Value(false);
  cards::YearRun run;
  run.year = 2026;
  run.first = 12;
  run.last = 12;
  run.headerDocument = "nagl";
  const fs::path out = openDevice();
  for (int n : {1, 3}) {
    employee(n);
    EXPECT_TRUE(cards::printYearCard(app(), run));
  }
  const std::string got = closeDevice(out);
  // employee 3 has no monthly record: no page, not even his document
  EXPECT_EQ(got.substr(0, got.find('\n') + 1), "Dokument     1\n") << got;
  EXPECT_EQ(got.find("Dokument     3"), std::string::npos) << got;
  EXPECT_EQ(std::count(got.begin(), got.end(), '\f'), 1) << got;
  EXPECT_EQ(got.back(), '\f');
}

// The demo's own document of the yearly card names the employee and the year
// (data_biez stands in the period while the cards print).
TEST_F(YearCard, TheDemosDocumentNamesTheEmployeeAndTheYear) {
  app().vars.declarePublic("p_graf") = Value(false);
  cards::YearRun run;
  run.year = 2026;
  run.first = 12;
  run.last = 12;
  run.headerDocument = "NAGL_B";
  const Value day = app().get("data_biez");
  app().vars.assign("data_biez", Value(core::makeDate(2026, 12, 1)));
  const fs::path out = openDevice();
  employee(1);
  EXPECT_TRUE(cards::printYearCard(app(), run));
  const std::string got = closeDevice(out);
  app().vars.assign("data_biez", day);
  EXPECT_EQ(got.rfind("ROCZNA KARTA CZASU PRACY\nPracownik: 1  ", 0), 0u) << got;
  EXPECT_NE(got.find("\nRok: 2026\n/-"), std::string::npos) << got;
}

}  // namespace
