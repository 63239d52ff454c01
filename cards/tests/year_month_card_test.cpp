// The monthly-yearly card of demo employees printed to a file and compared
// byte for byte with reviewed expected files; the option's refusals.
#include "year_fixture.hpp"

namespace {

using namespace ctest;

class MonthYearCard : public YearCardTest {
protected:
  // Columns: worked hours (decimal), worked days, vacation (hh:mm), sick
  // days under the monthly card's name and format, the sum item's hours.
  void demoLayout() {
    layout("X01", "N", 1, "Pr", "999.99");
    layout("X01", "T", 2, "Dn", "99");
    layout("X03", "N", 3, "Ur", "999:99");
    layout("X04", "T", 4, "", "", 0, "Chor.", "99");
    layout("X06", "N", 5, "Ra", "999");
  }
  std::string print(const std::string& pict, bool twoPages, bool graphic) {
    cards::MonthYearRun run;
    run.year = 2026;
    run.first = 11;
    run.last = 12;
    run.twoPages = twoPages;
    run.rows.pict = pict;
    run.rows.lenKomor = std::max<int>(2, static_cast<int>(pict.size()));
    run.rows.graphic = graphic;
    cards::loadMonthYearColumns(app(), run);
    const fs::path out = openDevice();
    for (int n : {1, 2, 3}) {
      employee(n);
      EXPECT_TRUE(cards::printMonthYearCard(app(), run));
    }
    return closeDevice(out);
  }
};

TEST_F(MonthYearCard, DemoEmployeesOnOneAndOnTwoPages) {
  open();
  demoLayout();
  // employee 3 has no entries in the period: no page for him
  dbf::Area& r = area("CZAS_P");
  for (r.goTop(); !r.eof(); r.skip())
    if (r.text("nr_prac") == nr(3)) {
      ASSERT_TRUE(r.lock(r.recno()));
      r.deleteRecord();
      r.commit();
      r.unlock(r.recno());
    }
  addEntry(1, core::makeDate(2026, 11, 30), kOvertime, 75);
  expectFile(print("99:99", false, true), "month_year_one_page.txt");
  expectFile(print("99", true, false), "month_year_two_pages.txt");
}

}  // namespace
