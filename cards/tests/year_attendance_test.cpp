// The attendance listing: its catalogue read by the report engine, its sort
// orders and employee filter, and listings of the register printed.
#include "cards/attendance.hpp"
#include "report/generuj.hpp"
#include "suite/dictionaries.hpp"
#include "suite/reports.hpp"
#include "testkit/pages.hpp"
#include "testkit/paper.hpp"
#include "year_fixture.hpp"

#include <regex>

namespace {

using namespace ctest;

// Collects the engine's output in the order it comes. A page's end becomes an element of its own
// holding just the form feed, so a test can join lines and page ends back into one text.
struct Lines : report::Sink {
  std::vector<std::string> out;
  void line(std::string_view s) override { out.emplace_back(s); }
  void eject() override { out.emplace_back("\f"); }
};

// Each test starts with the tables open and MAIN_2 tied to MAIN by nr_prac. listing() then runs
// the report engine on a definition built in the test, so no screen dialog takes part.
class Attendance : public YearCardTest {
protected:
  void SetUp() override {
    YearCardTest::SetUp();
    open();
    dbf::Area& m = area("MAIN");
    m.setRelation(area("MAIN_2"), "nr_prac");
  }
  // The listing's lines for the definition, over the months given, on pages
  // of `pageLength` lines ("\f" a page's end).
  std::vector<std::string> listing(int y1, int m1, int y2, int m2, const report::Definition& d, int pageLength = 0,
                                   bool graphic = false) {
    cards::AttendanceRun run(app(), "CZAS_P", y1, m1, y2, m2);
    // MAIN is selected, in order 1 and at its top, before the call is built and run, so a listing
    // does not depend on where an earlier step of the test left the area.
    app().ws.select("MAIN");
    area("MAIN").setOrder(1);
    area("MAIN").goTop();
    const std::vector<Value> args = run.call();
    report::Host h = suite::reportHost(rt());
    // The run hands over the arguments of a report call. Reading them back gives the catalogue and
    // the source, while the columns and the sort come from the test's own definition.
    const report::Request req = report::readCall(h.ctx, h.ws, args);
    report::Env env{h.ctx, h.ws, nullptr};
    Lines sink;
    report::Layout lay;
    lay.pageLength = pageLength;
    lay.graphic = graphic;
    report::run(env, req.catalogue, req.source, d, lay, sink);
    return sink.out;
  }
  // Column numbers count from 1 in the catalogue, so column 1 is the one at index 0 of its types.
  // The sort counts from 1 too: 3 is the last of the three order names, "Wg numeru".
  static report::Definition columns(std::vector<int> cols, int sort) {
    report::Definition d;
    d.title = "Obecnos`ci";
    d.sort = sort;
    for (int c : cols) d.columns.push_back({c, 0, false, ""});
    return d;
  }
  // The number of MAIN's indexes named SL_..., each of which gives the catalogue one dictionary
  // column. The entry columns come after these, so their positions are computed from this count.
  // MAIN must be open.
  int links() {
    int n = 0;
    for (int i = 1; i <= rt().INDEX_COUNT_("MAIN"); ++i) n += core::UPPER(core::LEFT(rt().INDEX_NAME_("MAIN", i), 3)) == "SL_";
    return n;
  }
};

TEST_F(Attendance, CatalogueAndSortOrdersAsTheEngineReadsThem) {
  const cards::AttendanceCatalogue c = cards::attendanceCatalogue(app(), "CZAS_P");
  const int z = links();
  ASSERT_GT(z, 0);
  ASSERT_TRUE(c.pseudo);
  // Seven employee columns, the one of wyb_nr_ps, z dictionary columns and ten of the entry. With
  // z = 3 that makes 21: the dictionaries at indexes 8 to 10, the entry's columns at 11 to 20.
  ASSERT_EQ(c.values.size(), static_cast<std::size_t>(7 + 1 + z + 10));
  EXPECT_EQ(c.types[0], "1n5  ;VAL(WYB_PRAC('', 12))$");
  EXPECT_EQ(c.types[1], "1c25 ; my_wyb_prac ( )");
  EXPECT_EQ(c.types[7], "1c10 ;wyb_nr_ps('', 12)$");
  // The width is padded to three characters, so a len_slow of 25 gives "1c25   ;", eight
  // characters in all.
  EXPECT_EQ(c.types[8].substr(0, 8), "1c" + core::PADR(std::to_string(static_cast<int>(app().num("len_slow"))), 3) + "  ;");
  // a dictionary column's heading begins with the dictionary's short name
  std::string tag;
  for (int i = 1; i <= rt().INDEX_COUNT_("MAIN") && tag.empty(); ++i)
    if (core::LEFT(rt().INDEX_NAME_("MAIN", i), 3) == "SL_") tag = core::ALLTRIM(rt().INDEX_NAME_("MAIN", i));
  // The short name is the index name without its "SL_", so an index SL_DZIAL would give DZIAL. It
  // fills the first len_slow characters of the heading, padded with blanks.
  EXPECT_EQ(core::TRIM(c.headings[8].substr(0, static_cast<std::size_t>(app().num("len_slow")))), tag.substr(3));
  EXPECT_NE(c.headings[8].find(" - "), std::string::npos);
  // Some text has to follow the " - ", not the separator alone.
  EXPECT_GT(c.headings[8].size(), c.headings[8].find(" - ") + 3);
  EXPECT_EQ(c.types[8 + static_cast<std::size_t>(z) + 6], "0n 62;");
  EXPECT_EQ(c.headings.back(), "Uwagi");
  // every type string reads, widths and decimals as written
  report::Host h = suite::reportHost(rt());
  cards::AttendanceRun run(app(), "CZAS_P", 2026, 12, 2026, 12);
  app().ws.select("MAIN");
  std::vector<Value> args = run.call();
  const report::Request req = report::readCall(h.ctx, h.ws, args);
  ASSERT_EQ(req.catalogue.size(), c.values.size());
  const report::Column& hours = req.catalogue[8 + static_cast<std::size_t>(z) + 6];
  EXPECT_EQ(hours.desc.width, 6);
  EXPECT_EQ(hours.desc.decimals, 2);
  EXPECT_EQ(req.catalogue[8 + static_cast<std::size_t>(z) + 1].desc.width, static_cast<int>(app().num("len_slow")));
  EXPECT_EQ(req.source.orderNames, (std::vector<std::string>{"Wg nazwiska i imienia", "Wg numeru dodatkowego", "Wg numeru"}));
  // The switch is read when the call is built, so the arguments are made anew. It swaps the first
  // two orders and leaves "Wg numeru" third, which is why the listings here can sort by 3 under
  // either setting.
  app().vars.assign("QOX_alfa", Value(false));
  args = run.call();
  EXPECT_EQ(report::readCall(h.ctx, h.ws, args).source.orderNames,
            (std::vector<std::string>{"Wg numeru dodatkowego", "Wg nazwiska i imienia", "Wg numeru"}));
  EXPECT_EQ(run.subtitle(), "Wskazany okres: grudzien` 2026 - grudzien` 2026");
}

TEST_F(Attendance, ListsOnlyEmployeesWithEntriesInTheMonthsAndTheirEntries) {
  // March and April 2027 are empty in the demo
  addEntry(5, core::makeDate(2027, 3, 31), kPresence, 480);
  // An entry of zero minutes still counts as an entry. Its date is the day after the one above, so
  // the two fall on either side of the month's end.
  addEntry(5, core::makeDate(2027, 4, 1), kSick, 0);
  // 95 minutes is no whole hour, so the two duration columns differ: 1:35 against 1.58.
  addEntry(2, core::makeDate(2027, 3, 1), kOvertime, 95);
  addEntry(3, core::makeDate(2027, 2, 28), kPresence, 480);  // before the months
  addEntry(4, core::makeDate(2027, 5, 1), kPresence, 480);   // after them
  const int z = links();
  // Counted from 1, as a definition wants it: with z = 3 the day is column 12, at index 11 of the
  // catalogue.
  const int day = 8 + z + 1;
  // number, surname, birth date; day, kind, duration hh:mm and decimal
  const auto lines = listing(2027, 3, 2027, 4, columns({1, 2, 6, day, day + 1, day + 5, day + 6}, 3));
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  expectFile(all, "attendance_march_april.txt");
  // one month: the entry of April 1 is left out
  const auto march = listing(2027, 3, 2027, 3, columns({1, day}, 3));
  std::string m;
  for (const auto& l : march) m += l + "\n";
  EXPECT_NE(m.find("31.03.2027"), std::string::npos);
  EXPECT_EQ(m.find("01.04.2027"), std::string::npos);
  // reversed months list nobody
  const auto none = listing(2027, 4, 2027, 3, columns({1, day}, 3));
  std::string n;
  for (const auto& l : none) n += l + "\n";
  EXPECT_EQ(n.find("2027"), std::string::npos);
}

TEST_F(Attendance, TheKindNameColumnNamesTheEntrysKind) {
  addEntry(5, core::makeDate(2027, 3, 1), kPresence, 480);
  addEntry(5, core::makeDate(2027, 3, 2), kSick, 0);
  const int day = 8 + links() + 1;
  const auto lines = listing(2027, 3, 2027, 3, columns({day, day + 2}, 3));
  suite::Dictionaries dict(rt());
  struct Case {
    std::string date, kind;
  };
  for (const Case& c : {Case{"01.03.2027", kPresence}, Case{"02.03.2027", kSick}}) {
    const std::string name = core::TRIM(dict.NAZWA(c.kind));
    // The first character of a kind's code is the code of its dictionary. The two names must
    // differ, or the checks below could not tell which of them was printed.
    const std::string dictionary = core::TRIM(dict.NAZWA(c.kind.substr(0, 1)));
    ASSERT_NE(name, dictionary);
    bool found = false;
    for (const auto& l : lines)
      if (l.find(c.date) != std::string::npos) {
        found = true;
        // Only the beginnings of the names are compared, so a name cut to the column's width still
        // matches.
        EXPECT_NE(l.find(core::LEFT(name, 14)), std::string::npos) << l;
        EXPECT_EQ(l.find(core::LEFT(dictionary, 6)), std::string::npos) << l;
      }
    // Without this a listing that lacks the entry would pass, as the checks above run only on a
    // line with its date.
    EXPECT_TRUE(found) << c.date;
  }
}

TEST_F(Attendance, TheDemoMonthPrints) {
  const int day = 8 + links() + 1;
  const auto lines = listing(2026, 12, 2026, 12, columns({1, 2, day, day + 1, day + 2, day + 5}, 3));
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  // The listing moves through MAIN, so employee 1 is sought again before the surname is read.
  area("MAIN").setOrder(1);
  ASSERT_TRUE(area("MAIN").seek(Value(nr(1))));
  EXPECT_NE(all.find(core::TRIM(area("MAIN").text("nazwisko"))), std::string::npos);
  EXPECT_NE(all.find("01.12.2026"), std::string::npos);
  EXPECT_GT(lines.size(), 20u);
}

// The demo's December by employee, the hours summed, on pages of 20, 40 and
// 64 lines in both frames: read as paper; each employee's line stands inside
// the frame under a rule without joints into it.
TEST_F(Attendance, TheDemoMonthReadsAsPaperAtEveryPageLength) {
  const int day = 8 + links() + 1;
  report::Definition d = columns({1, 2, day, day + 1, day + 6}, 3);
  d.columns.back().sum = true;
  for (const bool graphic : {true, false}) {
    for (const int pageLength : {20, 40, 64}) {
      SCOPED_TRACE(std::to_string(pageLength) + (graphic ? " lines, box frame" : " lines, plain frame"));
      std::string all;
      // A form feed gets no line end, so the next page's first line follows it directly.
      for (const auto& l : listing(2026, 12, 2026, 12, d, pageLength, graphic)) all += l == "\f" ? l : l + "\n";
      testkit::Paper paper;
      paper.pageLength = pageLength;
      paper.frame = print::FrameChars::of(graphic);
      paper.heading = {"Obecnos`ci Strona: {page}", "", paper.frame.tl, paper.frame.v + "Numer"};
      const std::regex date(R"(\d\d\.12\.2026)");
      // A date of the month marks an entry's row; an employee's line carries none.
      paper.isRow = [&date](std::string_view l) { return std::regex_search(l.begin(), l.end(), date); };
      const std::string totals = paper.frame.v + "Razem";
      paper.isTotals = [&totals](std::string_view l) { return l.rfind(totals, 0) == 0; };
      paper.trailers = {"Liczba pozycji: "};
      EXPECT_EQ(testkit::paperFaults(all, paper), std::vector<std::string>{});
      // Longer pages hold more of the same listing, so at 64 lines two pages are enough, while the
      // shorter ones must give at least three.
      ASSERT_GT(testkit::printedPages(all).size(), pageLength == 64 ? 1u : 2u);
      // the rule above an employee's line has no joints down into it
      const std::vector<std::string> l = testkit::pageLines(all);
      std::size_t employees = 0;
      for (std::size_t i = 1; i < l.size(); ++i) {
        if (l[i].rfind(paper.frame.v, 0) != 0 || paper.isRow(l[i])) continue;
        std::size_t bars = 0;
        for (std::size_t at = l[i].find(paper.frame.v); at != std::string::npos; at = l[i].find(paper.frame.v, at + 1))
          ++bars;
        // Two bars are just the left and right edges, which marks an employee's line running
        // across all columns. Lines with bars between columns, such as the heading, are passed
        // over.
        if (bars != 2) continue;
        ++employees;
        EXPECT_EQ(l[i - 1].find(paper.frame.cross), std::string::npos) << l[i - 1] << "\n" << l[i];
        EXPECT_EQ(l[i - 1].rfind(paper.frame.tLeft, 0), 0u) << l[i - 1] << "\n" << l[i];
      }
      // Keeps the loop from passing with nothing checked. It counts lines, not different
      // employees.
      EXPECT_GT(employees, 3u);
    }
  }
}

}  // namespace
