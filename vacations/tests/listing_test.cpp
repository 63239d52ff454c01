// The absence checklist and the absence listing of the demo's month printed
// to a file, compared byte for byte with reviewed expected files (box and
// plain frames).
#include <fstream>
#include <sstream>

#include "core/strings.hpp"
#include "fixture.hpp"
#include "print/layer.hpp"
#include "testkit/pages.hpp"
#include "vacations/listing.hpp"

namespace {

using namespace vactest;
namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Listing : public VacationTest {
protected:
  // Employees 1 and 2 of the demo, December 2026, every kind marked, printed
  // to a file with the frames chosen.
  std::string print(bool graphic, int pageLines = 64, int p_pol = 2, std::vector<int> who = {1, 2, 4}) {
    const fs::path out = root / "listing.txt";
    app().vars.declarePublic("p_graf") = Value(graphic);
    vars::Store::Frame frame(app().vars);
    app().vars.declarePrivate("p_pol") = Value(p_pol);
    rt().device().setPageLines(pageLines);
    app().vars.declarePrivate("urzadzenie") = Value(2);
    app().vars.declarePrivate("rap_file") = Value(out.string());
    app().vars.declarePrivate("tytul_proc") = Value("_rob_tytul");
    vacations::ListingContext c;
    c.from = day(2026, 12, 1);
    c.to = day(2026, 12, 31);
    c.marks = "N" + std::string(app().get("nieob").arr()->size() - 1, 'T');
    c.printEmpty = true;
    print::DeviceLayer& dev = rt().device();
    dev.DEV_OPEN();
    for (int n : who) {
      if (n == 0) {
        // every employee
        main->setOrder(1);
        for (main->goTop(); !main->eof(); main->skip()) vacations::printListing(app(), vacations::BUMELKI_FACETA(app(), c));
        continue;
      }
      employee(n);
      vacations::printListing(app(), vacations::BUMELKI_FACETA(app(), c));
    }
    // the employee run ends the last page
    dev.DEV_EJECT();
    EXPECT_TRUE(dev.DEV_CLOSE());
    return slurp(out);
  }
  // The page structure of a listing with plain frames: every page ends with
  // a form feed, opens with the page title and holds whole boxes, each
  // opened and closed on that page; a box's rows follow its heading.
  static void expectWholeBoxes(const std::string& got, int pageLines) {
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), '\f');
    int number = 0;
    for (const std::string& page : testkit::printedPages(got)) {
      const std::vector<std::string> lines = testkit::pageLines(page);
      ASSERT_GE(lines.size(), 2u) << page;
      EXPECT_EQ(lines[0].rfind("str  " + core::PADL(std::to_string(++number), 3), 0), 0u) << page;
      // the title counts as two lines
      EXPECT_LE(static_cast<int>(lines.size()) + 1, pageLines) << page;
      int open = 0, boxes = 0;
      for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.rfind("/---", 0) == 0) {
          EXPECT_EQ(open, 0) << page;
          open = 1;
          ++boxes;
          ASSERT_LT(i + 5, lines.size()) << page;
          EXPECT_NE(lines[i + 1].find("Zestawienie nieobecno"), std::string::npos) << page;
          EXPECT_NE(lines[i + 4].find("LP."), std::string::npos) << page;
        } else if (l.rfind("\\---", 0) == 0) {
          EXPECT_EQ(open, 1) << page;
          open = 0;
        } else if (l.rfind("|", 0) == 0) {
          EXPECT_EQ(open, 1) << "a row outside its box\n" << page;
        }
      }
      EXPECT_EQ(open, 0) << "a box left open at the page's end\n" << page;
      EXPECT_GE(boxes, 1) << "a page without a box\n" << page;
    }
  }
};

// Every employee of the demo, pages of 20 lines: no box split by a page
// end, every page ended by a form feed.
TEST_F(Listing, AllEmployeesInWholeBoxes) {
  for (const int lines : {20, 30}) {
    SCOPED_TRACE(lines);
    expectWholeBoxes(print(false, lines, 2, {0}), lines);
  }
}

// A box longer than a page: closed at the foot of each page, opened again
// with its heading on the next; the totals stay with the last rows.
TEST_F(Listing, ABoxLongerThanAPageIsClosedAndOpenedAgain) {
  for (int d = 1; d <= 29; d += 2) addEntry(2, day(2026, 12, d), kSick, 480);
  const std::string got = print(false, 20, 2, {1, 2, 4});
  expectWholeBoxes(got, 20);
  const std::vector<std::string> pages = testkit::printedPages(got);
  std::size_t named = 0, totals = 0;
  for (const std::string& page : pages) {
    if (page.find(": " + nr(2)) != std::string::npos) ++named;
    if (page.find(": " + nr(2)) != std::string::npos) totals += page.find("Razem:") != std::string::npos;
  }
  EXPECT_GE(named, 2u) << got;
  EXPECT_GE(totals, 1u) << got;
}

TEST_F(Listing, DemoMonthInBoxAndPlainFrames) {
  // a run split by a presence entry, and two entries of one kind on one day
  addEntry(2, day(2026, 12, 21), kSick, 480);
  addEntry(2, day(2026, 12, 22), kPresence, 480);
  addEntry(2, day(2026, 12, 22), kSick, 480);
  addEntry(2, day(2026, 12, 23), kSick, 480);
  addEntry(2, day(2026, 12, 23), kSick, 480);
  for (bool graphic : {true, false}) {
    const std::string got = print(graphic);
    const fs::path expected = fs::path(ZN_VACATIONS_TESTDATA) / (graphic ? "absence_listing_box.txt" : "absence_listing_plain.txt");
    if (std::getenv("ZN_WRITE_EXPECTED")) std::ofstream(expected, std::ios::binary) << got;
    EXPECT_EQ(got, slurp(expected)) << (graphic ? "box" : "plain");
  }
}

// Over pages of 20 lines the printing layer ends each page and the page
// title opens the next one; both frames, both printer code pages.
TEST_F(Listing, PagesOfTwentyLines) {
  const struct {
    bool graphic;
    int p_pol;
    const char* file;
  } cases[] = {{true, 2, "absence_listing_p20_box_cp852.txt"},
               {true, 1, "absence_listing_p20_box_mazovia.txt"},
               {false, 2, "absence_listing_p20_plain_cp852.txt"},
               {false, 1, "absence_listing_p20_plain_mazovia.txt"}};
  for (const auto& c : cases) {
    const std::string got = print(c.graphic, 20, c.p_pol);
    const fs::path expected = fs::path(ZN_VACATIONS_TESTDATA) / c.file;
    if (std::getenv("ZN_WRITE_EXPECTED")) std::ofstream(expected, std::ios::binary) << got;
    EXPECT_EQ(got, slurp(expected)) << c.file;
    EXPECT_NE(got.find("\fstr    2"), std::string::npos) << c.file;
  }
}

// The option for an employee without absences in the period, employees
// without absences left out: no file is written, and the summary says that
// nothing was printed.
TEST_F(Listing, NothingToPrintWritesNoFileAndSaysSo) {
  const fs::path out = root / "nic.txt";
  app().vars.assign("QOX_data", Value(day(2020, 1, 15)));
  app().vars.declarePublic("urzadzenie") = Value(2);
  app().vars.declarePublic("rap_file") = Value(out.string());
  std::string summary;
  // the dates as preset, the first kind, "No" to employees without
  // absences, one employee (the first of the pick list), the file and its
  // name; the summary
  keys->script("Ctrl+W Enter Enter J Enter Enter Enter").then([&] { summary = screen(); }).script("Enter");
  vacations::ZEST_NIEOBEC(app(), true);
  EXPECT_TRUE(keys->scriptDone()) << screen();
  EXPECT_FALSE(fs::exists(out));
  EXPECT_NE(summary.find("Żaden z nich nie ma danych do wydruku:"), std::string::npos) << summary;
  EXPECT_NE(summary.find("nic nie zostało wydrukowane."), std::string::npos) << summary;
}

// Lines wider than the printer's line: both widths told and "Drukować mimo
// to ?" asked before the employees; No prints nothing, Yes prints.
TEST_F(Listing, WiderThanThePrintersLineAsksFirst) {
  const fs::path out = root / "szeroka.txt";
  app().vars.assign("QOX_data", Value(day(2026, 12, 15)));
  app().vars.declarePublic("urzadzenie") = Value(2);
  app().vars.declarePublic("rap_file") = Value(out.string());
  app().vars.assign("_p_il_zn", Value(80));
  const int width = static_cast<int>(app().num("len_slow")) + 81;
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    std::string asked, summary;
    // the dates, every kind, employees without absences printed too
    keys->script("Ctrl+W F3 Enter T").then([&] { asked = screen(); });
    if (yes)
      keys->script("T J Enter Enter Enter").then([&] { summary = screen(); }).script("Enter");
    else
      keys->script("Enter");
    vacations::ZEST_NIEOBEC(app(), true);
    EXPECT_TRUE(keys->scriptDone()) << screen();
    EXPECT_NE(asked.find("Drukować mimo to ?"), std::string::npos) << asked;
    EXPECT_NE(asked.find("Wydruk ma szerokość " + std::to_string(width) + " znaków,"), std::string::npos) << asked;
    EXPECT_NE(asked.find("a wiersz strony 80 znaków."), std::string::npos) << asked;
    EXPECT_EQ(fs::exists(out), yes);
    if (yes) {
      const std::string got = slurp(out);
      EXPECT_NE(got.find("Zestawienie nieobecno"), std::string::npos) << got;
      EXPECT_EQ(got.back(), '\f');
      EXPECT_EQ(summary.find("nic nie zosta"), std::string::npos) << summary;
    }
  }
}

TEST_F(Listing, ChecklistMarks) {
  const std::size_t n = app().get("nieob").arr()->size();
  // Enter at once: the kind under the cursor
  keys->script("Enter");
  EXPECT_EQ(vacations::WSKAZ_NIEOBY(app()), "NT" + std::string(n - 2, 'N'));
  // Ins on two kinds, Enter on a third: the two
  keys->script("Ins Ins Enter");
  EXPECT_EQ(vacations::WSKAZ_NIEOBY(app()), "NTT" + std::string(n - 3, 'N'));
  // F3, then Ins on the first: all but that one
  keys->script("F3 Ins Enter");
  const std::string marks = vacations::WSKAZ_NIEOBY(app());
  EXPECT_EQ(marks, "NN" + std::string(n - 2, 'T'));
  // Esc: nothing
  keys->script("Ins Esc");
  EXPECT_EQ(vacations::WSKAZ_NIEOBY(app()), "");
  // the console closed: nothing either, and nothing more is read
  keys->script("Ins Close");
  EXPECT_THROW(vacations::WSKAZ_NIEOBY(app()), term::ConsoleClosed);
  EXPECT_TRUE(keys->scriptDone());
  // the presence code is never marked
  EXPECT_FALSE(vacations::CZY_ZAZNACZONY(app(), std::string(n, 'T'), "   "));
  const Value first = (*app().get("nieob").arr())[1];
  EXPECT_FALSE(vacations::CZY_ZAZNACZONY(app(), marks, (*first.arr())[2].str()));
  const Value second = (*app().get("nieob").arr())[2];
  EXPECT_TRUE(vacations::CZY_ZAZNACZONY(app(), marks, (*second.arr())[2].str()));
}

TEST_F(Listing, AMarkedKindShowsTheListsMarkCharacter) {
  std::string first, status;
  keys->script("Ins");
  keys->then([&] {
    first = keys->line(10);
    status = keys->line(24);
  });
  keys->script("Esc");
  EXPECT_EQ(vacations::WSKAZ_NIEOBY(app()), "");
  EXPECT_NE(first.find("■"), std::string::npos) << first;
  // every key with a label in whole words, within the row
  EXPECT_EQ(core::TRIM(status), "↑↓/Znak-Wybór,Ins-Oznacz/Anuluj,F3-Wszystkie,Enter-Potwierdzenie,Esc-Rezygnacja");
}

TEST_F(Listing, DatesFormHasABlankAfterEachLabel) {
  app().vars.assign("QOX_data", Value(day(2026, 12, 15)));
  std::string shown;
  keys->then([&] { shown = screen(); });
  keys->script("Esc");
  vacations::ZEST_NIEOBEC(app(), true);
  EXPECT_NE(shown.find("Wprowadź daty"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Data początkowa:  01.12.2026 Data końcowa:  31.12.2026"), std::string::npos) << shown;
}

}  // namespace
