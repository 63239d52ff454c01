// The monthly-yearly card of demo employees printed to a file and compared
// byte for byte with reviewed expected files; the option's refusals.
#include <set>

#include "testkit/pages.hpp"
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

// Every employee of the demo with the demo's header document, on one page
// and on two: every page ends with a form feed, the file with one too; each
// document stands on a page of its own card, right above the card's frame;
// an employee without entries in the period gets no page, not even his
// document.
TEST_F(MonthYearCard, AllEmployeesNoPageHoldsOnlyTheHeaderDocument) {
  open();
  demoLayout();
  ASSERT_TRUE(rt().OPEN_SET_("BAZY_KD | DANE_KD | DOKUMENT", "SSS"));
  app().vars.declarePublic("p_graf") = Value(false);
  const Value kept = app().get("data_biez");
  app().vars.assign("data_biez", Value(core::makeDate(2026, 11, 1)));
  for (const bool twoPages : {false, true}) {
    SCOPED_TRACE(twoPages);
    cards::MonthYearRun run;
    run.year = 2026;
    run.first = 11;
    run.last = 11;
    run.twoPages = twoPages;
    run.rows.pict = "99";
    run.rows.lenKomor = 2;
    run.rows.graphic = false;
    run.headerDocument = "NAGL_C";
    cards::loadMonthYearColumns(app(), run);
    // entries of November for employees 1 and 3 only
    addEntry(1, core::makeDate(2026, 11, 2), kPresence, 480);
    addEntry(3, core::makeDate(2026, 11, 3), kPresence, 480);
    const fs::path out = openDevice();
    std::set<std::string> carded, blank;
    dbf::Area& m = area("MAIN");
    for (m.goTop(); !m.eof(); m.skip()) {
      const std::string who = core::ALLTRIM(m.text("nr_prac"));
      (cards::hasEntries(app(), "CZAS_P", 2026, 11, 11) ? carded : blank).insert(who);
      EXPECT_TRUE(cards::printMonthYearCard(app(), run));
    }
    const std::string got = closeDevice(out);
    ASSERT_EQ(carded, (std::set<std::string>{"1", "3"}));
    ASSERT_FALSE(blank.empty());
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), '\f');
    std::set<std::string> named;
    std::size_t documents = 0;
    const std::vector<std::string> pages = testkit::printedPages(got);
    EXPECT_EQ(pages.size(), carded.size() * (twoPages ? 2 : 1));
    for (const std::string& page : pages) {
      const std::vector<std::string> lines = testkit::pageLines(page);
      ASSERT_GE(lines.size(), 3u) << page;
      std::size_t frame = 0;
      if (lines[0] == "MIESI\xa8" "CZNO-ROCZNA KARTA CZASU PRACY") {
        ++documents;
        ASSERT_EQ(lines[1].rfind("Pracownik: ", 0), 0u) << page;
        const std::string rest = lines[1].substr(11);
        named.insert(rest.substr(0, rest.find(' ')));
        frame = 3;
      }
      // the card's frame and its heading follow at once
      ASSERT_GT(lines.size(), frame + 1) << page;
      EXPECT_EQ(lines[frame].rfind("/----", 0), 0u) << page;
      EXPECT_EQ(lines[frame + 1].rfind("| Mc |", 0), 0u) << page;
    }
    EXPECT_EQ(documents, carded.size());
    EXPECT_EQ(named, carded);
    // the entries go again for the next mode
    dbf::Area& r = area("CZAS_P");
    for (r.goTop(); !r.eof(); r.skip())
      if (r.get("data").date() == core::makeDate(2026, 11, 2) || r.get("data").date() == core::makeDate(2026, 11, 3)) {
        ASSERT_TRUE(r.lock(r.recno()));
        r.deleteRecord();
        r.commit();
        r.unlock(r.recno());
      }
  }
  app().vars.assign("data_biez", kept);
}

}  // namespace
